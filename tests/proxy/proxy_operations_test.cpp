// Every operation on the wire: SOAPAction, request element, Content-Length,
// the answer element read back; the calendaring status and the connection.

#include "tests/proxy/proxy_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vsc::proxytest {
namespace {

using testkit::Request;
using testkit::Response;

// The service's operations in slot order, as the server knows them.
const std::vector<std::string> kOperationNames = {
    "login", "logout", "get_all_config", "get_system_config", "get_user_config", "set_user_config",
    "modify_group", "add_contact", "lookup_contact", "delete_contact", "modify_contact",
    "set_contact_nickname", "add_acl", "get_acl", "delete_acl", "search_profile", "get_calendaring",
    "set_calendaring", "get_federated_domains", "get_contact_info", "modify_contact_info",
    "delete_contact_info", "get_user_login_info", "get_onetime_password", "get_cluster_info",
    "get_non_presence_aware_contacts", "get_phone_preference", "set_phone_preference", "get_privacy_policy",
    "set_privacy_policy", "get_im_domains"};

// Derives the wire name from the method name: get_contact_info becomes get-contact-info. Only the
// elements use hyphens; the action URI keeps the underscores, so the two must not be swapped.
std::string elementOf(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// The two calendaring operations take different first arguments, one a pointer to a request object
// and the other an enum by value. get() hides that difference from CASE_CAL. The primary template
// has no definition, so an operation with any other argument type stops the build until it has a
// specialization.
template <class T>
struct CalendaringRequest;
template <>
struct CalendaringRequest<_ns1__get_calendaring*> {
    // Held by value, so the pointer from get() is valid as long as the wrapper lives, which in
    // CASE_CAL is until the call has returned.
    _ns1__get_calendaring object;
    _ns1__get_calendaring* get() { return &object; }
};
template <>
struct CalendaringRequest<enum ns1__GenericTrueFalseType> {
    enum ns1__GenericTrueFalseType get() { return ns1__GenericTrueFalseType__false; }
};

// One row of the table that drives the loop over all operations. The flag matters because a
// calendaring call hands back text through status, while the other calls fill a response object
// and leave status alone.
struct OperationCase {
    std::string name;
    bool calendaring;
    // Calls the two-argument form with fresh objects; status is the calendaring text.
    std::function<int(OrsaSoapServiceBindingProxy&, char*& status)> call;
};

// Expands to one initializer with a trailing comma, so the operation list can be pasted straight
// between the braces of kCases. Request and response are new for each call and die with the
// lambda, so only the return code gets out. The element name checked later comes from elementOf,
// not from the element argument.
#define CASE_OP(name, element, Request, Response, typeName)                     \
    {#name, false, [](OrsaSoapServiceBindingProxy& p, char*&) {                  \
         Request request;                                                        \
         Response response;                                                      \
         return p.name(&request, &response);                                     \
     }},
// Status is passed through by reference, so what the proxy stores in it reaches the caller of the
// lambda.
#define CASE_CAL(name, element, Request)                                         \
    {#name, true, [](OrsaSoapServiceBindingProxy& p, char*& status) {           \
         CalendaringRequest<Request> request;                                    \
         return p.name(request.get(), status);                                   \
     }},
// Built from the operation list itself, so an operation added there is exercised here without
// another edit. The hand-written kOperationNames has to be extended along with it.
const std::vector<OperationCase> kCases = {ORSA_SOAP_OPERATIONS(CASE_OP, CASE_CAL)};
#undef CASE_OP
#undef CASE_CAL

// The first element inside the request's SOAP Body.
std::string firstBodyElement(const std::string& body) {
    // Matched literally: a Body tag with another prefix or with attributes gives an empty string,
    // which fails the comparison in the callers.
    const std::string open = "<SOAP-ENV:Body>";
    const size_t at = body.find(open);
    if (at == std::string::npos)
        return "";
    const size_t start = at + open.size();
    // Stops at a blank, a slash or a closing bracket, so attributes and self-closing tags are cut
    // off: "<ns1:get-acl/>" gives "<ns1:get-acl", with the opening bracket kept. If no such
    // character follows, the oversized count makes substr return the rest of the body.
    const size_t end = body.find_first_of(" />", start + 1);
    return body.substr(start, end - start);
}

// Compares whole vectors, so a missing, additional or swapped operation fails, even where the
// number of operations still matches.
TEST(ProxyOperations, ThirtyOneInSlotOrder) {
    std::vector<std::string> names;
    for (const auto& c : kCases)
        names.push_back(c.name);
    EXPECT_EQ(kOperationNames, names);
}

TEST_F(ProxyTest, EachOperationSendsItsActionAndElementWithALength) {
    for (const OperationCase& op : kCases) {
        SCOPED_TRACE(op.name);
        const std::string element = elementOf(op.name);
        // A calendaring answer needs text, because that text is the result; for the others an
        // empty answer element is enough to succeed.
        answerWith(op.calendaring ? answer("<ns1:" + element + "-resp>ok</ns1:" + element + "-resp>")
                                  : answer("<ns1:" + element + "-resp/>"));
        char* status = nullptr;
        ASSERT_EQ(SOAP_OK, op.call(proxy_, status)) << proxy_.soap_fault_string();
        if (op.calendaring) {
            EXPECT_STREQ("ok", status);
        }

        const Request r = lastRequest();
        // The action ends in the method name with underscores, while the element in the body has
        // hyphens.
        const std::string action = "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/" + op.name;
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ("/ORSASoap/service/v100", r.target);
        EXPECT_EQ("\"" + action + "\"", r.header("SOAPAction").value_or(""));
        // SOAP 1.2 carries the action as a parameter of the content type. The separate SOAPAction
        // header is expected as well, with the same value in quotes.
        EXPECT_EQ("application/soap+xml; charset=utf-8; action=\"" + action + "\"",
                  r.header("Content-Type").value_or(""));
        // The fallback "none" can never equal a number, so a missing header fails too. Together
        // with the next check this shows a body framed by its length and not by chunks.
        EXPECT_EQ(std::to_string(r.body.size()), r.header("Content-Length").value_or("none"));
        EXPECT_EQ(0u, r.headerCount("Transfer-Encoding"));
        EXPECT_EQ("keep-alive", r.header("Connection").value_or(""));
        // An exact comparison, so an operation whose name merely begins with the expected one does
        // not pass: modify-contact-info is not accepted for modify-contact.
        EXPECT_EQ("<ns1:" + element, firstBodyElement(r.body)) << r.body;
    }
    // All of them over the one kept-alive connection.
    EXPECT_EQ(1u, server_.connectionCount());
}

// The loop over all operations sends only false, so this covers the other enum value and its
// spelling in the request.
TEST_F(ProxyTest, SetCalendaringWritesTheValueAsText) {
    answerWith(answer("<ns1:set-calendaring-resp>done</ns1:set-calendaring-resp>"));
    char* status = nullptr;
    ASSERT_EQ(SOAP_OK, proxy_.set_calendaring(ns1__GenericTrueFalseType__true, status));
    EXPECT_STREQ("done", status);
    EXPECT_NE(std::string::npos,
              lastRequest().body.find("<ns1:set-calendaring>true</ns1:set-calendaring>"))
        << lastRequest().body;
}

TEST_F(ProxyTest, TheAnswerIsReadIntoTheResponseObject) {
    std::string records;
    for (int i = 0; i < 3; ++i)
        records += "<ns1:contact-info persona-id=\"p" + std::to_string(i) + "\">card" + std::to_string(i) +
                   "</ns1:contact-info>";
    answerWith(answer("<ns1:get-contact-info-resp>" + records + "</ns1:get-contact-info-resp>"));
    ASSERT_EQ(SOAP_OK, callGetContactInfo()) << proxy_.soap_fault_string();
    // Has to stop the test on a mismatch, since the next lines index the array up to 2.
    ASSERT_EQ(3, info_.__sizecontact_info);
    EXPECT_STREQ("p2", info_.contact_info[2]->persona_id);
    EXPECT_STREQ("card2", info_.contact_info[2]->__item);
}

TEST_F(ProxyTest, ACallWithoutResponseObjectSendsAndReadsNothing) {
    // The server drops the connection without a word: reading would fail.
    Response drop;
    drop.closeWithoutAnswer = true;
    answerWith(drop);
    EXPECT_EQ(SOAP_OK, proxy_.get_contact_info(&personas_, nullptr));
    // The call returns without waiting for an answer, so the server may not have recorded the
    // request yet. Without this wait lastRequest() could run too early.
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_EQ("<ns1:get-contact-info", firstBodyElement(lastRequest().body));
    // The same dropped connection fails once a response object is given, which shows that the
    // success above came from not reading.
    EXPECT_NE(SOAP_OK, callGetContactInfo());
}

TEST_F(ProxyTest, CalendaringStatusIsNoneOnceSentAndKeptWhenNothingWasSent) {
    char kept[] = "earlier";
    char* status = kept;

    // Nothing listens on this port, so the call fails before a request is sent, and the caller's
    // pointer must come back unchanged.
    testkit::RefusedPort refused;
    const std::string nowhere = "https://" + refused.hostPort() + "/ORSASoap/service/v100";
    _ns1__get_calendaring request;
    EXPECT_NE(SOAP_OK, proxy_.get_calendaring(nowhere.c_str(), nullptr, &request, status));
    // Compares addresses, not text: status must still point at the very same buffer.
    EXPECT_EQ(kept, status);

    // The call above was given another address. The following ones name none, so they depend on
    // the endpoint being set back to the test server.
    proxy_.soap_endpoint = endpoint_.c_str();
    Response drop;
    drop.closeWithoutAnswer = true;
    answerWith(drop);
    // Here the request did go out and only the answer is missing, so the old pointer is replaced
    // by null.
    EXPECT_NE(SOAP_OK, proxy_.get_calendaring(&request, status));
    EXPECT_EQ(nullptr, status);

    // Status is null after the previous call. Without a new value the check after the fault would
    // pass even if the proxy never touched it.
    status = kept;
    answerWith(testkit::soapFault("soap:Receiver", "calendar down"));
    EXPECT_EQ(SOAP_SVR_FAULT, proxy_.set_calendaring(ns1__GenericTrueFalseType__false, status));
    EXPECT_EQ(nullptr, status);
    EXPECT_STREQ("calendar down", proxy_.soap_fault_string());
}

TEST_F(ProxyTest, ConnectionCloseEndsTheConnectionAndKeepAliveKeepsIt) {
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    EXPECT_EQ(1u, server_.connectionCount());
    EXPECT_TRUE(soap_valid_socket(proxy_.socket));

    answerWith(answer("<ns1:get-contact-info-resp/>", {{"Connection", "close"}}));
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    // The proxy must close its own end as soon as it has read the answer, not at the start of the
    // next call.
    EXPECT_FALSE(soap_valid_socket(proxy_.socket));

    answerWith(answer("<ns1:get-contact-info-resp/>"));
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    const auto requests = server_.requests();
    ASSERT_EQ(5u, requests.size());
    // Connections count from 0. Requests 0 to 2 share the first, the third being the one answered
    // with close; requests 3 and 4 share the second. Hence two handshakes for five requests.
    EXPECT_EQ(0u, requests[2].connection);
    EXPECT_EQ(1u, requests[3].connection);
    EXPECT_EQ(1u, requests[4].connection);
    EXPECT_EQ(2u, server_.handshakeCount());
}

// A character reference split across two chunks of the answer, at every place
// within it, in an attribute value and in element text, still decodes to its
// one character.
TEST_F(ProxyTest, CharacterReferenceSplitAcrossChunksDecodesWhole) {
    const std::string ref = "&#x1F600;";
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::string body = testkit::soapEnvelope(
        "<ns1:get-contact-info-resp><ns1:contact-info persona-id=\"a" + ref + "b\">c" + ref +
        "d</ns1:contact-info></ns1:get-contact-info-resp>");
    const size_t inAttribute = body.find(ref);
    // One search result is enough to check: if the first search failed, adding 1 to npos wraps to
    // 0 and this search fails as well.
    const size_t inText = body.find(ref, inAttribute + 1);
    ASSERT_NE(std::string::npos, inText);
    for (size_t at : {inAttribute, inText}) {
        // The reference has 9 characters, so cuts 1 to 8 leave at least one on each side. With two
        // places that makes 16 answers. A cut of 3 ends the first chunk with "&#x" and starts the
        // next with "1F600;".
        for (size_t cut = 1; cut < ref.size(); ++cut) {
            SCOPED_TRACE("reference at " + std::to_string(at) + ", cut after " + std::to_string(cut));
            testkit::Response r = answer("");
            r.body = body;
            r.chunked = true;
            r.chunkSize = at + cut;  // the first chunk ends inside the reference
            answerWith(r);
            // The object still holds the record of the previous round, so it is reset before it is
            // filled again.
            info_.soap_default(&proxy_);
            ASSERT_EQ(SOAP_OK, callGetContactInfo());
            ASSERT_EQ(1, info_.__sizecontact_info);
            ASSERT_NE(nullptr, info_.contact_info[0]);
            EXPECT_STREQ(("a" + emoji + "b").c_str(), info_.contact_info[0]->persona_id);
            EXPECT_STREQ(("c" + emoji + "d").c_str(), info_.contact_info[0]->__item);
        }
    }
}

}  // namespace
}  // namespace vsc::proxytest
