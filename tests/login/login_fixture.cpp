/*
 * Builds the canned login answers and drives a real client against the loopback test server. An
 * answer body goes into a handler, the handler into the server, and what comes back is seen
 * through the listener's events, the server's recorded requests and the captured log.
 */
#include "tests/login/login_fixture.h"

#include <chrono>

namespace logintest {

// The versions text is inserted as ready-made XML; when it is empty the whole element is left out.
std::string successAnswer(const std::string& versions, const std::string& velVersion) {
  std::string body = "<ns1:login-resp vel-version=\"" + velVersion + "\"><ns1:success><ns1:session-key>";
  body += kSessionKey;
  body += "</ns1:session-key>";
  body += versions.empty() ? std::string() : "<ns1:service-versions>" + versions + "</ns1:service-versions>";
  body += "</ns1:success></ns1:login-resp>";
  return body;
}

std::string failureAnswer(const std::string& reason, const std::string& primary, const std::string& backup) {
  std::string body = "<ns1:login-resp vel-version=\"VEL/11.5.1.1\"><ns1:failure";
  if (!primary.empty()) body += " server.primary=\"" + primary + "\"";
  if (!backup.empty()) body += " server.backup=\"" + backup + "\"";
  body += ">";
  if (!reason.empty()) body += "<ns1:reason>" + reason + "</ns1:reason>";
  body += "</ns1:failure></ns1:login-resp>";
  return body;
}

// The holder is the first base, so the context is in place when the host calls the lambda.
// Afterwards made is null, while engine still points at the context the client now owns.
RealHost::RealHost(std::unique_ptr<vsc::SoapContext> context)
    : EngineHolder(std::move(context)),
      ClientHost([this] { return std::make_unique<VelSoapClientImpl>(std::move(made)); }, &TestAccess::workerLoop) {}

LoginTest::LoginTest(std::size_t threadStack) : stacks(threadStack) {
  // The members, host included, are already made here, so the chosen stack size no longer has to
  // be in force.
  stacks.restore();
  host.api().addListener(&listener);
  EXPECT_TRUE(host.api().InitVelSoap());
}

// This check runs after each login test, so a log line that leaks a secret fails whichever test
// caused it.
LoginTest::~LoginTest() {
  host.api().removeListener(&listener);
  for (const std::string& text : log.texts()) {
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(text.find(kSessionKey), std::string::npos) << text;
  }
}

vsc::testkit::Handler loginHandler(const std::string& body, vsc::testkit::Headers extra) {
  return [body, extra](const vsc::testkit::Request& request) {
    // A logout request does not contain this text, because "<ns1:logout" differs at the fifth
    // letter of the name.
    if (request.body.find("<ns1:login") != std::string::npos) return vsc::testkit::soapResponse(body, extra);
    return vsc::testkit::soapResponse("<ns1:logout-resp><ns1:success/></ns1:logout-resp>", extra);
  };
}

void LoginTest::answerLogins(const std::string& body, vsc::testkit::Headers extra) {
  server.setHandler(loginHandler(body, std::move(extra)));
}

void LoginTest::routeTo(const vsc::testkit::TestServer& other) {
  kfx::netutils::TomcatPortModifier::setTomcatPort(other.port());
  TestAccess::setActiveAddress(host.client(), other.hostPort());
}

Event LoginTest::loginAsync(std::uint32_t context) {
  const std::size_t before = listener.events().size();
  host.api().LoginAsync("localhost", "alice", SecString(kPassword), "", "", 0, context);
  host.flush();
  const auto events = listener.events();
  // The list grows over a test, so a larger count proves that this login brought an event.
  EXPECT_GT(events.size(), before);
  return events.empty() ? Event() : events.back();
}

int LoginTest::login(const std::string& clientType, const std::string& clientVersion) {
  return host.api().Login("localhost", "alice", SecString(kPassword), clientType, clientVersion);
}

std::vector<vsc::testkit::Request> LoginTest::requestsFor(const std::string& element) const {
  std::vector<vsc::testkit::Request> found;
  for (const vsc::testkit::Request& request : server.requests())
    if (request.body.find("<ns1:" + element) != std::string::npos) found.push_back(request);
  return found;
}

}  // namespace logintest
