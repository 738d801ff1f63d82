// Construction, reset, endpoint, header and fault operations of the proxy.

#include "tests/proxy/proxy_fixture.h"

#include "binding/engine/engine.h"
#include "binding/limits.h"
#include "tests/support/test_secrets.h"

#include <cstring>
#include <sstream>
#include <string>

namespace vsc::proxytest {
namespace {

using testkit::Request;
using testkit::Response;

TEST_F(ProxyTest, ConstructionSetsModesAndNoEndpoint) {
    OrsaSoapServiceBindingProxy fresh(kClientMode);
    EXPECT_EQ(kClientMode, fresh.imode);
    EXPECT_EQ(kClientMode, fresh.omode);
    EXPECT_EQ(nullptr, fresh.soap_endpoint);
    EXPECT_EQ(namespaces, fresh.namespaces);
    EXPECT_NE(nullptr, soap_lookup_plugin(&fresh, vsc_engine_id));
}

TEST_F(ProxyTest, ResetLeavesModesZeroAndTheProxyUsable) {
    // A successful call first, so that the reset meets a proxy that has already connected and read
    // an answer, not a fresh one.
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    proxy_.setSNIHost("edge.example");
    proxy_.reset();
    EXPECT_EQ(0, proxy_.imode);
    EXPECT_EQ(0, proxy_.omode);
    EXPECT_EQ(nullptr, proxy_.soap_endpoint);
    EXPECT_EQ(nullptr, proxy_.soap_header());
    EXPECT_STREQ("", soap_sni_host(&proxy_));  // re-initialisation empties the name
    EXPECT_NE(nullptr, soap_lookup_plugin(&proxy_, vsc_engine_id));

    // Released and re-initialised: the TLS context and time-outs are set again.
    setClientTimeouts(&proxy_);
    ASSERT_EQ(SOAP_OK, soap_ssl_client_context(&proxy_, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    // The reset left the endpoint null; without this line the next call would go to the default
    // endpoint and not to the test server.
    proxy_.soap_endpoint = endpoint_.c_str();
    EXPECT_EQ(SOAP_OK, callGetContactInfo());
    // Mode 0 asks for neither keep-alive nor a counted length.
    EXPECT_EQ("close", lastRequest().header("Connection").value_or(""));
    // The name set before the reset must not turn up in the TLS handshake of the connection made
    // after it.
    EXPECT_FALSE(server_.connections().back().serverName.has_value());
}

TEST_F(ProxyTest, AnEndpointGivenOnceStaysInForce) {
    // Clears what the fixture set, so that only the endpoint argument can lead the calls below to
    // the other server.
    proxy_.soap_endpoint = nullptr;
    testkit::TestServer other;
    other.setHandler([](const Request&) { return answer("<ns1:get-contact-info-resp/>"); });
    const std::string otherEndpoint = other.url("/other/path");

    ASSERT_EQ(SOAP_OK, proxy_.get_contact_info(otherEndpoint.c_str(), nullptr, &personas_, &info_));
    // Compares addresses, not text: the proxy stores the caller's pointer. The string behind it
    // must therefore live as long as calls rely on it, as otherEndpoint does here.
    EXPECT_EQ(otherEndpoint.c_str(), proxy_.soap_endpoint);
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    // A different operation, again with no endpoint of its own: the stored one belongs to the
    // proxy and not to the operation that was given it.
    ASSERT_EQ(SOAP_OK, proxy_.get_onetime_password(nullptr, nullptr));

    // The last call reads no answer: the server may still be taking it in.
    ASSERT_TRUE(other.waitForRequests(3));
    EXPECT_EQ(0u, server_.requestCount());
    for (const Request& r : other.requests())
        EXPECT_EQ("/other/path", r.target);

    // A later endpoint replaces it.
    ASSERT_EQ(SOAP_OK, proxy_.get_contact_info(endpoint_.c_str(), nullptr, &personas_, &info_));
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    // One request from the call that named the endpoint and one from the short form after it,
    // which found it stored.
    EXPECT_EQ(2u, server_.requestCount());
}

TEST_F(ProxyTest, ACallBeforeAnyEndpointTakesTheDefault) {
    EXPECT_STREQ("https://" VSC_TEST_DEFAULT_SERVICE_HOST ":8443/ORSASoap/service/v100",
                 OrsaSoapServiceBindingProxy::default_endpoint);
    OrsaSoapServiceBindingProxy fresh(kClientMode);
    // The deployment host may be anywhere: record the connect instead of making it.
    std::string connectedTo;
    // The hook below has to convert to a plain function pointer and so cannot capture anything;
    // the context's user pointer carries the string to it.
    fresh.user = &connectedTo;
    fresh.fopen = [](struct soap* soap, const char* endpoint, const char*, int) {
        *static_cast<std::string*>(soap->user) = endpoint;
        // The hook reports its failure as a real connect would, with an error on the context and
        // no socket. The call then ends with this code before anything is sent.
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    };
    EXPECT_EQ(SOAP_TCP_ERROR, fresh.get_contact_info(&personas_, &info_));
    // The stored endpoint is checked to be the very same pointer as the constant, while the
    // recorded one is a std::string and is compared by its text.
    EXPECT_EQ(OrsaSoapServiceBindingProxy::default_endpoint, fresh.soap_endpoint);
    EXPECT_EQ(OrsaSoapServiceBindingProxy::default_endpoint, connectedTo);
}

TEST_F(ProxyTest, AnEmptyEndpointIsTheCallersAndNotReplaced) {
    OrsaSoapServiceBindingProxy fresh(kClientMode);
    // Starts as a text that is neither empty nor the default. Whether a connect is tried at all is
    // left open: the string may stay as it is or be overwritten, as long as it never becomes the
    // default.
    std::string connectedTo = "none";
    fresh.user = &connectedTo;
    fresh.fopen = [](struct soap* soap, const char* endpoint, const char*, int) {
        *static_cast<std::string*>(soap->user) = endpoint;
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    };
    // Only a null pointer counts as no endpoint. An empty string is not null, so the call must
    // fail with it and leave it in place.
    fresh.soap_endpoint = "";
    EXPECT_NE(SOAP_OK, fresh.get_contact_info(&personas_, &info_));
    EXPECT_STREQ("", fresh.soap_endpoint);
    EXPECT_NE(OrsaSoapServiceBindingProxy::default_endpoint, connectedTo);
}

// Every context the proxy makes bounds what it reads; a reset context too.
TEST_F(ProxyTest, EveryContextOfTheProxyKeepsTheMessageLimits) {
    const vsc::binding::Limits& limits = vsc::binding::messageLimits();
    OrsaSoapServiceBindingProxy fresh(kClientMode);
    // The reset at the end of the first pass produces the context that the second pass checks.
    for (const char* stage : {"constructed", "reset"}) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(limits.recvMaxLength, fresh.recv_maxlength);
        EXPECT_EQ(limits.maxLevel, fresh.maxlevel);
        EXPECT_EQ(limits.maxOccurs, fresh.maxoccurs);
        EXPECT_EQ(limits.maxLength, fresh.maxlength);
        fresh.reset();
    }
    // And it acts on them: an answer nested deeper than allowed ends in the level error.
    proxy_.reset();
    setClientTimeouts(&proxy_);
    ASSERT_EQ(SOAP_OK, soap_ssl_client_context(&proxy_, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    proxy_.soap_endpoint = endpoint_.c_str();
    std::string deep;
    // As many nested elements as the limit allows, placed inside the response element, so the
    // innermost lies beyond it: with a limit of 10, ten of these plus the response element already
    // make eleven levels.
    for (unsigned i = 0; i < limits.maxLevel; ++i) deep += "<ns1:x>";
    for (unsigned i = 0; i < limits.maxLevel; ++i) deep += "</ns1:x>";
    answerWith(answer("<ns1:get-contact-info-resp>" + deep + "</ns1:get-contact-info-resp>"));
    EXPECT_EQ(SOAP_LEVEL, callGetContactInfo());
}

TEST_F(ProxyTest, TheShortFormCallsTheLongOneThroughTheVirtualTable) {
    // Declaring one get_contact_info here hides the base class's other overloads. The using
    // declaration brings them back; without it the two-argument call below would not compile.
    struct Recording : OrsaSoapServiceBindingProxy {
        using OrsaSoapServiceBindingProxy::get_contact_info;
        int get_contact_info(const char* endpoint, const char* action, ns1__PersonaListType* rq,
                             ns1__ContactInfoListType* rs) override {
            seenEndpoint = endpoint;
            seenAction = action;
            ++calls;
            // The qualified name calls the base version directly. Through the virtual table this
            // would call itself without end.
            return OrsaSoapServiceBindingProxy::get_contact_info(endpoint, action, rq, rs);
        }
        // Starts as a non-null text, so a null found after the call was really passed in and is
        // not just the initial value.
        const char* seenEndpoint = "unset";
        const char* seenAction = "unset";
        int calls = 0;
    } recording;
    setClientTimeouts(&recording);
    ASSERT_EQ(SOAP_OK, soap_ssl_client_context(&recording, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    recording.soap_endpoint = endpoint_.c_str();
    EXPECT_EQ(SOAP_OK, recording.get_contact_info(&personas_, &info_));
    EXPECT_EQ(1, recording.calls);
    // The short form passes null for both; the base version then falls back on the stored endpoint
    // and the operation's own action.
    EXPECT_EQ(nullptr, recording.seenEndpoint);
    EXPECT_EQ(nullptr, recording.seenAction);
}

TEST_F(ProxyTest, AGivenActionReplacesTheOperationsOwn) {
    // The null endpoint keeps the stored one, so only the action differs from an ordinary call.
    ASSERT_EQ(SOAP_OK, proxy_.get_contact_info(nullptr, "urn:custom", &personas_, &info_));
    EXPECT_EQ("\"urn:custom\"", lastRequest().header("SOAPAction").value_or(""));
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    // The custom action held for one call only. Unlike an endpoint, it is not remembered for the
    // next.
    EXPECT_EQ("\"urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_contact_info\"",
              lastRequest().header("SOAPAction").value_or(""));
}

TEST_F(ProxyTest, TheSessionKeyGoesInTheHeaderUntilAnAnswerWithoutOne) {
    _ns1__session_key key;
    key.__item = const_cast<char*>(vsc::test::kSessionKey);
    // The header refers to this object by address and makes no copy, so key must stay alive until
    // the header is dropped, by an answer or by soap_noheader.
    proxy_.soap_header(&key);
    ASSERT_NE(nullptr, proxy_.soap_header());
    EXPECT_EQ(&key, proxy_.soap_header()->ns1__session_key);

    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    const std::string body = lastRequest().body;
    // The value true is a SOAP 1.2 spelling; SOAP 1.1 knows only 1 and 0 for this attribute.
    const std::string header = "<SOAP-ENV:Header><ns1:session-key SOAP-ENV:mustUnderstand=\"true\">" +
                               std::string(vsc::test::kSessionKey) + "</ns1:session-key></SOAP-ENV:Header>";
    EXPECT_NE(std::string::npos, body.find(header)) << body;
    // The answer had no SOAP Header: the next request carries none.
    EXPECT_EQ(nullptr, proxy_.soap_header());
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    EXPECT_EQ(std::string::npos, lastRequest().body.find("session-key"));

    // The answer dropped the header, so it is set anew. This time it is removed by hand before any
    // call, to show that the removal alone keeps the key out of the request.
    proxy_.soap_header(&key);
    proxy_.soap_noheader();
    EXPECT_EQ(nullptr, proxy_.soap_header());
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    EXPECT_EQ(std::string::npos, lastRequest().body.find("session-key"));
}

TEST_F(ProxyTest, RequestsStaySoap12AfterASoap11Answer) {
    Response soap11;
    soap11.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    soap11.body =
        "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"urn:ostrand:orsa:soap\">"
        "<e:Body><ns1:get-contact-info-resp/></e:Body></e:Envelope>";
    answerWith(soap11);
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    // The first call only takes in the SOAP 1.1 answer. The request of this second one shows
    // whether reading that answer changed the version the proxy writes.
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    const Request r = lastRequest();
    EXPECT_NE(std::string::npos, r.body.find("xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""));
    // A result of 0 from rfind with start 0 means the value begins with this media type;
    // parameters such as a charset may follow.
    EXPECT_EQ(0u, r.header("Content-Type").value_or("").rfind("application/soap+xml", 0));
}

TEST_F(ProxyTest, FaultOperationsReadTheLastFault) {
    answerWith(testkit::soapFault("soap:Receiver", "busy", "<ns1:why>load</ns1:why>"));
    ASSERT_EQ(SOAP_SVR_FAULT, callGetContactInfo());
    ASSERT_NE(nullptr, proxy_.soap_fault());
    EXPECT_STREQ("busy", proxy_.soap_fault_string());
    // The detail comes back as markup with its element tags, not just as the text load.
    EXPECT_STREQ("<ns1:why>load</ns1:why>", proxy_.soap_fault_detail());

    std::ostringstream printed;
    proxy_.soap_stream_fault(printed);
    EXPECT_NE(std::string::npos, printed.str().find("busy")) << printed.str();
    char buf[512];
    // Returns the caller's own buffer, so the result can be used directly in an expression; the
    // size passed in bounds what is written.
    EXPECT_EQ(buf, proxy_.soap_sprint_fault(buf, sizeof buf));
    EXPECT_NE(nullptr, std::strstr(buf, "busy")) << buf;

    proxy_.destroy();
    // The Fault and the header are gone after destroy, so what is needed from them has to be read
    // or copied before, as the printed texts above were.
    EXPECT_EQ(nullptr, proxy_.soap_fault());
    EXPECT_EQ(nullptr, proxy_.soap_header());
}

TEST_F(ProxyTest, TheServerHeaderIsEmptiedAtEveryMessageStart) {
    answerWith(answer("<ns1:get-contact-info-resp/>", {{"Server", "edge-gw"}}));
    ASSERT_EQ(SOAP_OK, callGetContactInfo());
    EXPECT_STREQ("edge-gw", soap_http_server_header(&proxy_));
    testkit::RefusedPort refused;
    const std::string nowhere = "https://" + refused.hostPort() + "/ORSASoap/service/v100";
    // The connect is refused, so no answer arrives that could overwrite the stored value. If it is
    // null afterwards, the start of the message cleared it.
    EXPECT_NE(SOAP_OK, proxy_.get_contact_info(nowhere.c_str(), nullptr, &personas_, &info_));
    EXPECT_EQ(nullptr, soap_http_server_header(&proxy_));
}

}  // namespace
}  // namespace vsc::proxytest
