// The "X-Auth" cookie and the extra header as the server receives them.
#include <string>
#include <utility>
#include <vector>

#include "host/strguard/strguard.h"
#include "tests/requests/requests_fixture.h"

namespace reqtest {
namespace {

// Each test here sends one-time-password requests, which return 0 even for an answer with neither
// success nor failure. The answer therefore plays no part, and the tests look at the headers the
// server recorded.
class HttpExtrasTest : public RequestsTest {
 protected:
  HttpExtrasTest() {
    logIn();
    answer("<ns1:get-onetime-password-resp/>");
  }
  void request() {
    std::string password;
    ASSERT_EQ(api().GetOneTimePwd(password), 0);
  }
  // Header names of a request in the order sent.
  static std::vector<std::string> names(const vsc::testkit::Request& request) {
    std::vector<std::string> result;
    for (const auto& header : request.headers) result.push_back(header.name);
    return result;
  }
};

TEST_F(HttpExtrasTest, CookieGoesOutInTheCookieHeaderOnEveryRequestUntilReplaced) {
  // The domain is the test server's own host, since a cookie is sent only to hosts that its domain
  // covers.
  api().SetCookies({"X-Auth=tok-1; Path=/; Domain=" + server.host()});
  // The setting is applied on the worker thread, so the test waits for it before the next request.
  host.flush();
  request();
  request();
  api().SetCookies({"X-Auth=tok-2; Path=/; Domain=" + server.host()});
  host.flush();
  request();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(requests[i].header("Cookie")) << requests[i].rawHeader;
    // A count of 1 also holds for the third request, which shows that tok-2 took the place of
    // tok-1 and was not added beside it.
    EXPECT_EQ(requests[i].headerCount("Cookie"), 1u);
    const std::string expected = i < 2 ? "X-Auth=tok-1" : "X-Auth=tok-2";
    EXPECT_NE(requests[i].header("Cookie")->find(expected), std::string::npos) << *requests[i].header("Cookie");
    // The engine writes it after its own headers.
    const auto order = names(requests[i]);
    // A name that was not sent gives order.size(). A missing Content-Length or Connection
    // therefore fails the comparisons below as well.
    const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_GT(at("Cookie"), at("Content-Length"));
    EXPECT_GT(at("Cookie"), at("Connection"));
  }
}

TEST_F(HttpExtrasTest, ExtraHeaderRightAfterUserAgentUntilReplacedOrCleared) {
  api().SetHttpHeader("X-Extra", "one");
  host.flush();
  request();
  request();
  api().SetHttpHeader("X-Other", "two");
  host.flush();
  request();
  api().ClearHttpHeaders();
  host.flush();
  request();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    const auto order = names(requests[i]);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "Host");
    EXPECT_EQ(order[1], "User-Agent");
    EXPECT_EQ(order[2], "X-Extra") << requests[i].rawHeader;
    EXPECT_EQ(requests[i].header("X-Extra").value_or(""), "one");
  }
  // The new header takes the same place, index 2, and the old one is gone: one extra header is
  // kept at a time.
  EXPECT_EQ(names(requests[2])[2], "X-Other");
  EXPECT_EQ(requests[2].headerCount("X-Extra"), 0u);
  EXPECT_EQ(requests[2].header("X-Other").value_or(""), "two");
  EXPECT_EQ(requests[3].headerCount("X-Extra") + requests[3].headerCount("X-Other"), 0u);
}

TEST_F(HttpExtrasTest, AHeaderWithALineBreakOrControlCharacterLeavesThePreviousOneInPlace) {
  api().SetHttpHeader("X-Extra", "one");
  host.flush();
  const std::vector<std::pair<std::string, std::string>> refused{
      {"X-A", "v\r\nX-Injected: yes"}, {"X-A", "v\rX-Injected: yes"}, {"X-A", "v\nX-Injected: yes"},
      {"X-Injected: yes\r\nX-A", "v"}, {"X-A", "v\x01"}, {"", "v"}, {"X-\tA", "v"}};
  for (const auto& [name, value] : refused) {
    api().SetHttpHeader(name, value);
    host.flush();
    request();
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), refused.size());
  for (const auto& sent : requests) {
    EXPECT_EQ(sent.header("X-Extra").value_or(""), "one") << sent.rawHeader;
    EXPECT_EQ(sent.headerCount("X-Injected") + sent.headerCount("X-A"), 0u) << sent.rawHeader;
  }
  EXPECT_EQ(log.matching("soap, SetHttpHeader refused").size(), refused.size());
  EXPECT_EQ(levelOf("soap, SetHttpHeader refused"), kWarning);
}

TEST_F(HttpExtrasTest, ATabInsideTheValueIsSentUnchangedAndReplacesThePreviousHeader) {
  api().SetHttpHeader("X-Extra", "one");
  host.flush();
  api().SetHttpHeader("X-Tab", "a\tb");
  host.flush();
  request();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].rawHeader.find("\r\nUser-Agent: gSOAP/2.8\r\nX-Tab: a\tb\r\n"), std::string::npos)
      << requests[0].rawHeader;
  EXPECT_EQ(requests[0].headerCount("X-Extra"), 0u) << requests[0].rawHeader;
  EXPECT_FALSE(log.contains("soap, SetHttpHeader refused"));
}

// Host, User-Agent, the extra header, Content-Type, Content-Length,
// Connection, Cookie, SOAPAction: nothing else, byte for byte.
TEST_F(HttpExtrasTest, TheHeaderBlockHoldsTheListedHeadersOnly) {
  api().SetHttpHeader("X-Extra", "one");
  api().SetCookies({"X-Auth=tok-1; Path=/; Domain=" + server.host()});
  host.flush();
  answer(loginAnswer());
  ASSERT_EQ(api().Login("localhost", "alice", SecString(kPassword), "", "7.1"), 0);
  answer("<ns1:get-onetime-password-resp/>");
  request();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  struct Expected {
    const char* version;
    const char* operation;
  } expected[] = {{"v80", "login"}, {"v100", "get_onetime_password"}};
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string action = std::string("\"urn:ostrand:orsa:soap/OrsaSoapServiceInterface/") +
                               expected[i].operation + "\"";
    const std::string block = std::string("POST /ORSASoap/service/") + expected[i].version + " HTTP/1.1\r\n" +
                              "Host: " + server.hostPort() + "\r\n" +
                              "User-Agent: gSOAP/2.8\r\n"
                              "X-Extra: one\r\n"
                              "Content-Type: application/soap+xml; charset=utf-8; action=" + action + "\r\n" +
                              "Content-Length: " + std::to_string(requests[i].body.size()) + "\r\n" +
                              "Connection: keep-alive\r\n"
                              "Cookie: $Version=1;X-Auth=tok-1;$Path=\"/\";$Domain=\"" + server.host() + "\"\r\n" +
                              "SOAPAction: " + action + "\r\n\r\n";
    EXPECT_EQ(requests[i].rawHeader, block);
  }
}

TEST_F(HttpExtrasTest, LogoutDropsTheCookie) {
  api().SetCookies({"X-Auth=tok-1; Path=/; Domain=" + server.host()});
  host.flush();
  request();
  EXPECT_TRUE(server.requests().back().header("Cookie"));
  answer("<ns1:logout-resp><ns1:success/></ns1:logout-resp>");
  EXPECT_EQ(api().Logout(), 0);
  logIn();
  // The logout needed an answer of its own, so the one-time-password answer from the constructor
  // is set again.
  answer("<ns1:get-onetime-password-resp/>");
  request();
  const auto requests = server.requests();
  // The record holds only this last request; those made before the second login are no longer in
  // it.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headerCount("Cookie"), 0u) << requests[0].rawHeader;
}

}  // namespace
}  // namespace reqtest
