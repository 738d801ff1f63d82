// The cookies an answer sets: the context's list stays within its bound
// (cookie_max) however the answer orders them.

#include "tests/engine/engine_client.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vsc::enginetest::EngineClient;
using namespace vsc::testkit;

const char kPath[] = "/ORSASoap/service/v100";

size_t cookieCount(struct soap* soap) {
  size_t n = 0;
  for (const struct soap_cookie* c = soap->cookies; c; c = c->next) ++n;
  return n;
}

// A new cookie of a name already held, with a path that sorts above the held
// one's, is inserted in front of it: that must not let the list grow past its
// bound, or every later Set-Cookie walks an ever longer list.
TEST(AnswerCookies, TheListStaysWithinItsBound) {
  struct Case {
    const char* name;
    std::string (*cookie)(int k);
  } const cases[] = {
      {"distinct names", [](int k) { return "c" + std::to_string(k) + "=1; Path=/"; }},
      {"one name, rising paths",
       [](int k) { return "a=1; Path=/p" + std::to_string(100000 + k); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(ServerOptions::plain());
    server.setHandler([&](const Request&) {
      Headers extra;
      for (int k = 0; k < 2000; ++k) extra.push_back({"Set-Cookie", c.cookie(k)});
      return soapResponse("<ok/>", extra);
    });
    EngineClient client;
    soap_set_cookie(client.soap(), "X-Auth", "token", "127.0.0.1", "/");
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
    const size_t held = cookieCount(client.soap());
    EXPECT_GT(held, 1u) << "the answer's cookies are taken";
    EXPECT_LE(held, static_cast<size_t>(client.soap()->cookie_max));
    EXPECT_NE(soap_cookie(client.soap(), "X-Auth", "127.0.0.1", "/"), nullptr)
        << "the client's own cookie is kept";
  }
}

}  // namespace
