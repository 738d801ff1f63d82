#pragma once
// A proxy set up as the client sets it up (keep-alive, UTF-8 strings, TLS
// context without authentication flags) in front of a loopback TLS server.

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vsc::proxytest {

// The client's mode.
constexpr soap_mode kClientMode = SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING;

// Time-outs of the client; tests that wait for a failure set shorter ones.
void setClientTimeouts(struct soap* soap);

// A SOAP 1.2 answer whose body holds the given element, e.g. "<ns1:login-resp/>".
testkit::Response answer(const std::string& bodyContent, testkit::Headers extra = {});

class ProxyTest : public ::testing::Test {
 protected:
    ProxyTest();

    // The service path on the test server.
    std::string endpoint() const { return endpoint_; }
    // Answers every request with this response.
    void answerWith(testkit::Response response);
    // Last request the server saw.
    testkit::Request lastRequest() const;
    // get_contact_info through the two-argument form.
    int callGetContactInfo();

    testkit::TestServer server_;
    std::string endpoint_;
    OrsaSoapServiceBindingProxy proxy_{kClientMode};
    ns1__PersonaListType personas_;
    ns1__ContactInfoListType info_;
};

}  // namespace vsc::proxytest
