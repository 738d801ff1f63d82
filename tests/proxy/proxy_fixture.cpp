/*
 * Gives each test a proxy with time-outs, a TLS client context and the server's endpoint already
 * set, and installs an empty but valid answer, so a test that sets nothing else can make a
 * successful call. A later answerWith replaces that answer for all following requests.
 */
#include "tests/proxy/proxy_fixture.h"

namespace vsc::proxytest {

void setClientTimeouts(struct soap* soap) {
    soap->connect_timeout = 10;
    soap->send_timeout = 11;
    soap->recv_timeout = 12;
}

testkit::Response answer(const std::string& bodyContent, testkit::Headers extra) {
    return testkit::soapResponse(bodyContent, std::move(extra));
}

ProxyTest::ProxyTest() : endpoint_(server_.url("/ORSASoap/service/v100")) {
    setClientTimeouts(&proxy_);
    EXPECT_EQ(SOAP_OK, soap_ssl_client_context(&proxy_, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    // The proxy keeps this pointer and not a copy, so the string is a member declared before the
    // proxy and destroyed after it.
    proxy_.soap_endpoint = endpoint_.c_str();
    answerWith(answer("<ns1:get-contact-info-resp/>"));
}

void ProxyTest::answerWith(testkit::Response response) {
    server_.setHandler([response](const testkit::Request&) { return response; });
}

testkit::Request ProxyTest::lastRequest() const {
    auto all = server_.requests();
    if (all.empty()) {
        ADD_FAILURE() << "the server saw no request";
        return {};
    }
    return all.back();
}

int ProxyTest::callGetContactInfo() { return proxy_.get_contact_info(&personas_, &info_); }

}  // namespace vsc::proxytest
