// What a failed exchange gives: the fault class of a SOAP Fault, HTTP
// statuses, answers that are no answer, broken connections.

#include "tests/proxy/proxy_fixture.h"

#include <string>

namespace vsc::proxytest {
namespace {

using testkit::Response;

Response soap11Fault(const std::string& prefix, const std::string& code) {
    Response r;
    r.status = 500;
    r.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    r.body = "<x:Envelope xmlns:x=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:" + prefix +
             "=\"http://schemas.xmlsoap.org/soap/envelope/\"><x:Body><x:Fault><faultcode>" + prefix + ":" + code +
             "</faultcode><faultstring>said " + code + "</faultstring><detail>why</detail></x:Fault></x:Body>"
             "</x:Envelope>";
    return r;
}

struct FaultCase {
    const char* label;
    Response response;
    int expected;
    const char* faultString;
};

TEST_F(ProxyTest, AFaultInTheBodyGivesTheClassOfItsCode) {
    const FaultCase cases[] = {
        {"1.2 Sender", testkit::soapFault("soap:Sender", "bad request"), SOAP_CLI_FAULT, "bad request"},
        {"1.2 Receiver", testkit::soapFault("soap:Receiver", "down"), SOAP_SVR_FAULT, "down"},
        {"1.2 MustUnderstand", testkit::soapFault("soap:MustUnderstand", "mu"), SOAP_MUSTUNDERSTAND, "mu"},
        {"1.2 VersionMismatch", testkit::soapFault("soap:VersionMismatch", "vm"), SOAP_VERSIONMISMATCH, "vm"},
        {"1.2 other", testkit::soapFault("soap:DataEncodingUnknown", "enc"), SOAP_FAULT, "enc"},
        {"1.1 Client", soap11Fault("any", "Client"), SOAP_CLI_FAULT, "said Client"},
        {"1.1 Server", soap11Fault("e2", "Server"), SOAP_SVR_FAULT, "said Server"},
        {"1.1 other", soap11Fault("e3", "Custom"), SOAP_FAULT, "said Custom"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        answerWith(c.response);
        EXPECT_EQ(c.expected, callGetContactInfo());
        EXPECT_STREQ(c.faultString, proxy_.soap_fault_string());
    }
    // A Fault is a whole answer: the connection stays.
    EXPECT_EQ(1u, server_.connectionCount());
}

TEST_F(ProxyTest, ASoap11FaultCodeReadsWithTheTablesPrefix) {
    answerWith(soap11Fault("whatever", "Client"));
    ASSERT_EQ(SOAP_CLI_FAULT, callGetContactInfo());
    EXPECT_STREQ("SOAP-ENV:Client", *soap_faultcode(&proxy_));
    EXPECT_STREQ("why", proxy_.soap_fault_detail());
}

struct HttpStatusCase {
    int status;
    const char* contentType;  // null: no body at all
    const char* body;
    int expected;
    const char* faultString;
    const char* faultDetail;
};

TEST_F(ProxyTest, HttpStatusesNotReadAsSoapGiveTheStatusWithItsLine) {
    const HttpStatusCase cases[] = {
        {404, "text/html", "<html><body>no such service</body></html>", 404, "HTTP/1.1 404 Not Found",
         "<html><body>no such service</body></html>"},
        {503, nullptr, "", 503, "HTTP Error", "HTTP/1.1 503 Service Unavailable"},
        // 500 is read as SOAP; a body with no envelope leaves only the status.
        {500, "text/plain", "upstream exploded", 500, "HTTP Error", "HTTP/1.1 500 Internal Server Error"},
        // An HTML page is XML enough to be read: neither response nor Fault.
        {500, "text/html", "<html><body>oops</body></html>", SOAP_TAG_MISMATCH,
         "Validation constraint violation: tag name or namespace mismatch in element 'html'", nullptr},
    };
    for (const HttpStatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        Response r;
        r.status = c.status;
        if (c.contentType)
            r.headers = {{"Content-Type", c.contentType}};
        r.body = c.body;
        answerWith(r);
        EXPECT_EQ(c.expected, callGetContactInfo());
        EXPECT_STREQ(c.faultString, proxy_.soap_fault_string());
        EXPECT_STREQ(c.faultDetail, proxy_.soap_fault_detail());
    }
}

struct NoAnswerCase {
    const char* label;
    Response response;
    int expected;
};

// Each of these leaves the call with the reading error and the sender code,
// and what is left of it must not reach the next call: that one connects afresh.
TEST_F(ProxyTest, AnAnswerThatIsNeitherResponseNorFault) {
    Response bare;
    bare.headers = {{"Content-Type", "application/soap+xml; charset=utf-8"}};
    bare.body = "<ns1:get-contact-info-resp xmlns:ns1=\"urn:ostrand:orsa:soap\"/>";
    const std::string fault = testkit::soapFault("soap:Receiver", "inner").body;
    const std::string faultElement =
        fault.substr(fault.find("<soap:Fault>"), fault.find("</soap:Body>") - fault.find("<soap:Fault>"));
    const NoAnswerCase cases[] = {
        {"another element", answer("<ns1:login-resp/>"), SOAP_TAG_MISMATCH},
        {"empty body", answer(""), SOAP_NO_TAG},
        {"the answer element with no envelope", bare, SOAP_TAG_MISMATCH},
        {"a Fault inside the answer element",
         answer("<ns1:get-contact-info-resp>" + faultElement + "</ns1:get-contact-info-resp>"), SOAP_TAG_MISMATCH},
        {"a Fault inside a skipped child",
         answer("<ns1:get-contact-info-resp><ns1:x>" + faultElement + "</ns1:x></ns1:get-contact-info-resp>"),
         SOAP_TAG_MISMATCH},
    };
    std::size_t connections = 1;
    for (const NoAnswerCase& c : cases) {
        SCOPED_TRACE(c.label);
        answerWith(c.response);
        EXPECT_EQ(c.expected, callGetContactInfo());
        EXPECT_STREQ("SOAP-ENV:Sender", *soap_faultcode(&proxy_));
        answerWith(answer("<ns1:get-contact-info-resp/>"));
        EXPECT_EQ(SOAP_OK, callGetContactInfo());
        EXPECT_EQ(++connections, server_.connectionCount());
    }
}

// The body of an HTTP error is read for the fault detail, within the message
// limit: a declared length beyond it is not read (nor allocated) at all.
TEST_F(ProxyTest, AnHttpErrorBodyBeyondTheMessageLimitIsNotRead) {
    const std::string page = "<html>not here</html>";
    struct Case {
        const char* label;
        unsigned long long declared;
        const char* detail;
    };
    const std::string line = "HTTP/1.1 404 Not Found";
    const Case cases[] = {
        {"within the limit", page.size(), nullptr},
        {"just beyond it", (64ull << 20) + 1, line.c_str()},
        {"a terabyte", 1ull << 40, line.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Response r;
        r.raw = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                std::to_string(c.declared) + "\r\n\r\n" + page;
        answerWith(r);
        EXPECT_EQ(404, callGetContactInfo());
        EXPECT_STREQ(c.detail ? "HTTP Error" : line.c_str(), proxy_.soap_fault_string());
        EXPECT_STREQ(c.detail ? c.detail : page.c_str(), proxy_.soap_fault_detail());
    }
}

// A gzip answer that ends inside its header is an unreadable stream, and the
// next call is not disturbed by it.
TEST_F(ProxyTest, AGzipAnswerCutInItsHeaderIsAZlibError) {
    const std::string header("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\x03", 10);  // FEXTRA set
    for (const std::string& body : {header, header + "\x05", header + std::string("\x05\x00", 2)}) {
        SCOPED_TRACE(body.size());
        Response r;
        r.headers = {{"Content-Type", "application/soap+xml"}, {"Content-Encoding", "gzip"}};
        r.body = body;
        r.closeAfter = true;
        answerWith(r);
        EXPECT_EQ(SOAP_ZLIB_ERROR, callGetContactInfo());
        answerWith(answer("<ns1:get-contact-info-resp/>"));
        EXPECT_EQ(SOAP_OK, callGetContactInfo());
    }
}

// Header values (here a cookie's) take a percent sign as an escape only with
// two hex digits after it; any other stays as it came.
TEST_F(ProxyTest, PercentEscapesInAnswerHeadersNeedTwoHexDigits) {
    struct Case {
        const char* sent;
        const char* stored;
    };
    const Case cases[] = {{"a%41b", "aAb"}, {"a%zzb", "a%zzb"}, {"%-1x", "%-1x"}, {"50%", "50%"}, {"%4", "%4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        answerWith(answer("<ns1:get-contact-info-resp/>", {{"Set-Cookie", std::string("k=") + c.sent + "; Path=/"}}));
        ASSERT_EQ(SOAP_OK, callGetContactInfo());
        const char* stored = nullptr;
        for (const struct soap_cookie* p = proxy_.cookies; p; p = p->next)
            if (p->name && std::string(p->name) == "k")
                stored = p->value;
        ASSERT_NE(nullptr, stored);
        EXPECT_STREQ(c.stored, stored);
    }
}

// A Fault read to its end keeps the connection; an answer broken in its
// header must not leave its rest for the next call to take as its answer.
TEST_F(ProxyTest, AFailedAnswerNeverReachesTheNextCall) {
    int served = 0;
    server_.setHandler([&served](const testkit::Request&) {
        const int n = served++;
        if (n == 0)
            return testkit::soapFault("soap:Receiver", "busy");
        if (n == 1) {
            const std::string body = testkit::soapEnvelope(
                "<ns1:get-contact-info-resp><ns1:contact-info persona-id=\"stale\">x</ns1:contact-info>"
                "</ns1:get-contact-info-resp>");
            Response broken;
            broken.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nX-Big: " +
                         std::string(20000, 'a') + "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body;
            return broken;
        }
        return answer("<ns1:get-contact-info-resp><ns1:contact-info persona-id=\"answer" + std::to_string(n) +
                      "\">x</ns1:contact-info></ns1:get-contact-info-resp>");
    });

    EXPECT_EQ(SOAP_SVR_FAULT, callGetContactInfo());
    EXPECT_NE(SOAP_OK, callGetContactInfo());
    for (int n = 2; n < 5; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(SOAP_OK, callGetContactInfo());
        ASSERT_EQ(1, info_.__sizecontact_info);
        EXPECT_STREQ(("answer" + std::to_string(n)).c_str(), info_.contact_info[0]->persona_id);
    }
    // The Fault kept its connection; the broken answer's was closed.
    EXPECT_EQ(2u, server_.connectionCount());
}

TEST_F(ProxyTest, ABrokenAnswerFailsAndTheNextCallReconnects) {
    Response half = answer("<ns1:get-contact-info-resp/>");
    half.halfBodyThenClose = true;
    answerWith(half);
    // An answer that ends before its envelope is a cut answer, not its status.
    EXPECT_EQ(SOAP_EOF, callGetContactInfo());
    soap_set_fault(&proxy_);
    EXPECT_EQ(0u, std::string(proxy_.soap_fault_string()).find("End of file or no input"));

    answerWith(answer("<ns1:get-contact-info-resp/>"));
    EXPECT_EQ(SOAP_OK, callGetContactInfo());
    EXPECT_EQ(2u, server_.connectionCount());
}

TEST_F(ProxyTest, AnUnreachableEndpointGivesTheTcpError) {
    testkit::RefusedPort refused;
    const std::string nowhere = "https://" + refused.hostPort() + "/ORSASoap/service/v100";
    EXPECT_EQ(SOAP_TCP_ERROR, proxy_.get_contact_info(nowhere.c_str(), nullptr, &personas_, &info_));
    EXPECT_EQ(0u, server_.requestCount());
}

}  // namespace
}  // namespace vsc::proxytest
