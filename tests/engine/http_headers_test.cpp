// Extra request headers and the captured "Server" response header.

#include "tests/engine/engine_client.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsc::enginetest::EngineClient;
using namespace vsc::testkit;

// Each test sends real requests from an engine client to a local test server and looks at both
// ends. The server side shows which header lines went out, and the client context shows which
// "Server" value it kept from the last response. Extra headers and the SNI host belong to a
// context, so copying, re-initialising and registering again are checked too. A request must have
// been recorded by the server before its header lines are read.
const char kPath[] = "/ORSASoap/service/v100";

// Splits at line feeds and drops the carriage return before each, so "A: 1\r\nB: 2\r\n" gives "A:
// 1" and "B: 2". A blank line stays in the list as an empty string.
std::vector<std::string> headerLines(const std::string& rawHeader) {
  std::vector<std::string> lines;
  std::istringstream in(rawHeader);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Needs at least one recorded request, since back() on an empty list is undefined; callers wait
// for the request first.
std::vector<std::string> lastRequestLines(const TestServer& server) {
  return headerLines(server.requests().back().rawHeader);
}

TEST(ExtraHeaders, WrittenInOrderRightAfterUserAgentAndNothingElseChanges) {
  for (bool tls : {true, false}) {
    SCOPED_TRACE(tls ? "https" : "http");
    TestServer server(tls ? ServerOptions{} : ServerOptions::plain());
    server.setHandler([](const Request&) { return soapResponse("<ok/>"); });
    EngineClient client;
    // The cookie makes the engine write a header of its own, so the comparison also covers where
    // the extra ones stand relative to it.
    soap_set_cookie(client.soap(), "X-Auth", "token", "127.0.0.1", "/");

    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
    ASSERT_TRUE(server.waitForRequests(1));
    const std::vector<std::string> plain = lastRequestLines(server);
    // Guards both the read of index 2 and the insertion at index 3 further down.
    ASSERT_GE(plain.size(), 3u);
    ASSERT_EQ(plain[2], "User-Agent: gSOAP/2.8");
    bool cookie = false;
    for (const std::string& l : plain)
      cookie = cookie || l.rfind("Cookie: ", 0) == 0;
    EXPECT_TRUE(cookie) << "the engine's cookie header is part of the block";

    soap_add_http_header(client.soap(), "X-First", "one");
    soap_add_http_header(client.soap(), "X-Second", "two words");
    for (int i = 0; i < 2; ++i) {  // the same headers go out with every request
      ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
      // The server counts every request since its start: the plain one was the first, so these are
      // 2 and 3, and the one after the clearing is 4.
      ASSERT_TRUE(server.waitForRequests(2 + i));
      std::vector<std::string> expected = plain;
      // Index 3 is the place right behind User-Agent. Comparing the whole block with the plain one
      // also catches a header that was moved, changed or lost.
      expected.insert(expected.begin() + 3, {"X-First: one", "X-Second: two words"});
      EXPECT_EQ(lastRequestLines(server), expected);
    }

    soap_clr_http_headers(client.soap());
    EXPECT_EQ(soap_http_headers(client.soap()), nullptr);
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(lastRequestLines(server), plain);
  }
}

TEST(ExtraHeaders, RegisteringAgainDoesNotWrapTheEngineTwice) {
  TestServer server;
  server.setHandler([](const Request&) { return soapResponse("<ok/>"); });
  EngineClient client;
  // The constructor has already registered the additions. The wrapper accepts a repeat as success,
  // while the engine's own registration call refuses the same plugin a second time.
  EXPECT_EQ(vsc_engine_register(client.soap()), SOAP_OK);
  EXPECT_NE(soap_register_plugin(client.soap(), vsc_engine), SOAP_OK);
  soap_add_http_header(client.soap(), "X-First", "one");
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_TRUE(server.waitForRequests(1));
  // If the send hooks were wrapped twice, the headers would go out twice.
  EXPECT_EQ(server.requests()[0].headerCount("X-First"), 1u);
  EXPECT_EQ(server.requests()[0].headerCount("User-Agent"), 1u);
}

TEST(ExtraHeaders, ContextCopyOwnsItsOwnList) {
  EngineClient client(false);
  soap_add_http_header(client.soap(), "X-First", "one");
  soap_set_sni_host(client.soap(), "edge.example.com");
  struct soap* copy = soap_copy(client.soap());
  ASSERT_NE(copy, nullptr);
  // Clearing the original after the copy shows a shared list: the copy would then be empty or
  // point to freed entries.
  soap_clr_http_headers(client.soap());
  ASSERT_NE(soap_http_headers(copy), nullptr);
  EXPECT_STREQ(soap_http_headers(copy)->name, "X-First");
  EXPECT_STREQ(soap_http_headers(copy)->value, "one");
  EXPECT_EQ(soap_http_headers(copy)->next, nullptr);
  EXPECT_STREQ(soap_sni_host(copy), "edge.example.com");
  // The fixture object frees only its own context, so the copy has to be freed here.
  soap_free(copy);
}

TEST(ExtraHeaders, ReinitialisedContextStartsEmptyAndRegistersAgain) {
  EngineClient client(false);
  soap_add_http_header(client.soap(), "X-First", "one");
  soap_set_sni_host(client.soap(), "edge.example.com");
  soap_done(client.soap());
  soap_init1(client.soap(), SOAP_IO_KEEPALIVE);
  // Between re-initialisation and registration the getters must cope with a context without the
  // plugin: null for the list, an empty string for the host name.
  EXPECT_EQ(soap_http_headers(client.soap()), nullptr);
  EXPECT_STREQ(soap_sni_host(client.soap()), "");
  ASSERT_EQ(vsc_engine_register(client.soap()), SOAP_OK);
  EXPECT_EQ(soap_http_headers(client.soap()), nullptr);
  EXPECT_STREQ(soap_sni_host(client.soap()), "");

  // Registered again on the fresh context, the additions work as before.
  TestServer server;
  server.setHandler([](const Request&) { return soapResponse("<ok/>", {{"Server", "NQ_E"}}); });
  // The client was built without a TLS context, and this server speaks TLS, so one is needed
  // before the first post.
  ASSERT_EQ(client.setupTls(), SOAP_OK);
  soap_add_http_header(client.soap(), "X-First", "one");
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0].headerCount("X-First"), 1u);
  // The host name set before the re-initialisation must not turn up in the new handshake.
  EXPECT_FALSE(server.connections()[0].serverName.has_value());
  EXPECT_STREQ(soap_http_server_header(client.soap()), "NQ_E");
}

TEST(ServerHeader, CapturedFromEachResponseAsTheParserTrimsIt) {
  struct Case {
    const char* what;
    Headers headers;
    const char* expected;  // null: none stored
  };
  // The parser strips outer blanks first and then the quotes, so only the text between them is
  // stored. The whole name has to match, in any letter case, which leaves Server-Timing out.
  const std::vector<Case> cases = {
      {"plain", {{"Server", "NQ_C edge/1.0"}}, "NQ_C edge/1.0"},
      {"lower-case name, blanks and quotes", {{"server", "  \"gw NQ_E 2\"  "}}, "gw NQ_E 2"},
      {"upper-case name", {{"SERVER", "x"}}, "x"},
      {"later one replaces earlier", {{"Server", "first"}, {"Server", "second"}}, "second"},
      {"a name that only starts like it", {{"Server-Timing", "t=1"}}, nullptr},
      {"none after a response that had one", {}, nullptr},
  };
  TestServer server;
  // Guards the headers of the next answer, which the test writes and the server's handler reads.
  std::mutex m;
  Headers next;
  server.setHandler([&](const Request&) {
    std::lock_guard<std::mutex> lock(m);
    return soapResponse("<ok/>", next);
  });
  EngineClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(m);
      // Every case starts from a stored value, so a null afterwards proves that the value was
      // cleared and not just never set.
      next = {{"Server", "left over"}};
    }
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
    ASSERT_STREQ(soap_http_server_header(client.soap()), "left over");
    {
      std::lock_guard<std::mutex> lock(m);
      next = c.headers;
    }
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
    if (c.expected)
      EXPECT_STREQ(soap_http_server_header(client.soap()), c.expected);
    else
      EXPECT_EQ(soap_http_server_header(client.soap()), nullptr);
  }
}

TEST(ServerHeader, EmptiedAtMessageStartAndByAFailedConnect) {
  TestServer server;
  server.setHandler([](const Request&) { return soapResponse("<ok/>", {{"Server", "NQ_C"}}); });
  EngineClient client;
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  // Kept in the plugin's own memory: still readable after the engine's memory is released.
  soap_end(client.soap());
  EXPECT_STREQ(soap_http_server_header(client.soap()), "NQ_C");
  // The explicit clear, unlike the end of the engine's memory above, does drop the value.
  soap_clr_http_server_header(client.soap());
  EXPECT_EQ(soap_http_server_header(client.soap()), nullptr);

  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_STREQ(soap_http_server_header(client.soap()), "NQ_C");
  RefusedPort refused;
  soap_begin(client.soap());  // without the message start's own clearing
  // Connects directly because post() clears the stored value before it connects, which would hide
  // whether the connect attempt does so itself.
  EXPECT_EQ(soap_connect(client.soap(), ("https://" + refused.hostPort() + kPath).c_str(), "urn:test"),
            SOAP_TCP_ERROR);
  soap_closesock(client.soap());
  EXPECT_EQ(soap_http_server_header(client.soap()), nullptr);
}

}  // namespace
