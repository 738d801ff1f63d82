// Login and logout end to end: what goes out, what the answers do to the
// session, the events of the asynchronous forms, and the log lines.
#include "tests/login/login_fixture.h"

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "tests/support/sanitizers.h"

namespace logintest {
namespace {

using vsc::testkit::Request;

// Keeps the given order, which matters to the tests: {"v80", "v105"} becomes two version elements
// with v80 first.
std::string versions(std::initializer_list<const char*> offered) {
  std::string out;
  for (const char* v : offered) out += std::string("<ns1:version>") + v + "</ns1:version>";
  return out;
}

// Target of the logout, which goes to the endpoint the login chose last.
std::string logoutTarget(LoginTest& t, VelSoapClient& api) {
  // This ends the session, so a caller that loops has to log in again before its next call.
  EXPECT_EQ(api.Logout(), 0);
  const auto logouts = t.requestsFor("logout");
  return logouts.empty() ? std::string() : logouts.back().target;
}

class SessionTest : public LoginTest {
 protected:
  // The server keeps its records until they are cleared, so the last match belongs to the latest
  // request.
  std::string targetOf(const std::string& element) {
    const auto found = requestsFor(element);
    return found.empty() ? std::string() : found.back().target;
  }
};

// The highest offered version wins, and the login itself does not use an earlier choice.
TEST_F(SessionTest, OfferedVersionsChooseTheInterfaceOfLaterRequests) {
  // Versions compare by number: v105 beats v90, although it would sort lower as text. A letter
  // suffix ranks above the bare number, so v100a beats v100 in either order. "V105" with a capital
  // and names without digits do not count, which leaves the default v80.
  struct Case {
    std::string offered;
    std::string chosen;
    bool defaultLine;
  } cases[] = {
      {versions({"v80", "v105", "v90"}), "v105", false},
      {versions({"v100", "v100a"}), "v100a", false},
      {versions({"v100a", "v100"}), "v100a", false},
      {versions({"V105"}), "v80", true},
      {versions({"vx", "v"}), "v80", true},
      {"", "v80", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    answerLogins(successAnswer(c.offered));
    // Each round must see only its own fallback line.
    log.clear();
    ASSERT_EQ(login(), 0);
    EXPECT_TRUE(host.api().IsLoggedIn());
    // Earlier rounds chose v105 or v100a, but a new login starts at v80 again.
    EXPECT_EQ(targetOf("login"), "/ORSASoap/service/v80");
    const auto fallback = log.matching("soap, soap::ChooseVELVersion, choose vel version failed, using default v80");
    EXPECT_EQ(fallback.size(), c.defaultLine ? 1u : 0u);
    if (c.defaultLine) {
      EXPECT_EQ(fallback[0].level, KFXLOG_ERROR);
      EXPECT_EQ(fallback[0].function, "VelSoapClientImpl::ChooseVELVersion");
    }
    // The chosen version shows in the next request after the login, which here is the logout.
    EXPECT_EQ(logoutTarget(*this, host.api()), "/ORSASoap/service/" + c.chosen);
  }
}

TEST_F(SessionTest, ServerProductVersionIsKeptWhenItHasThreeParts) {
  // The rows share one client and depend on their order: the failing rows still expect the full
  // version 11.5.1 from the second row. In the matching rows the short form is the text before the
  // last dot, so 11.5.1.12345 gives 11.5.1 and 12.0.3-VEL gives 12.0.
  struct Case {
    const char* product;
    const char* full;
    const char* shortVersion;
    const char* line;
  } cases[] = {
      {"VEL/11.5.1.12345", "11.5.1.12345", "11.5.1", "Vel server version is 11.5.1"},
      {"11.5.1", "11.5.1", "11.5", "Vel server version is 11.5"},
      // No match: the short form empties, the full one keeps the earlier value.
      {"11.5", "11.5.1", "", "Can not get the correct Vel server version"},
      {"VEL/x.5.1", "11.5.1", "", "Can not get the correct Vel server version"},
      // The rest after the third run may hold anything but a line break.
      {"11.6.2&#10;", "11.5.1", "", "Can not get the correct Vel server version"},
      {"11.6.2&#13;x", "11.5.1", "", "Can not get the correct Vel server version"},
      {"12.0.3-VEL", "12.0.3-VEL", "12.0", "Vel server version is 12.0"},
      {"11.6.2 build&#9;7", "11.6.2 build\t7", "11.6", "Vel server version is 11.6"},
      {"11.6.2&#8232;", "11.6.2\xE2\x80\xA8", "11.6", "Vel server version is 11.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    // The product text goes into an XML attribute, where the parser turns references into
    // characters: &#10; arrives as a line feed, &#13; as a carriage return and &#9; as a tab. The
    // reference &#8232; arrives as three UTF-8 bytes and does not count as a line break.
    answerLogins(successAnswer(versions({"v100"}), c.product));
    // Several rows expect the same line, so older ones must go before counting.
    log.clear();
    ASSERT_EQ(login(), 0);
    EXPECT_EQ(host.api().GetServerVersion(), c.full);
    EXPECT_EQ(host.api().GetServerVersionShort(), c.shortVersion);
    const auto lines = log.matching(c.line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, KFXLOG_INFO);
  }
}

TEST_F(SessionTest, LoginRequestCarriesTheCredentialsAndNoSessionKey) {
  // An empty client type is sent as TAVI. Authentication type 0 sends no attribute, while 1 and 2
  // are sent by name.
  struct Case {
    std::string clientType;
    int authType;
    std::string typeSent;
    std::string authSent;  // empty: no attribute
  } cases[] = {
      {"", 0, "TAVI", ""},
      {"desk", 1, "desk", "USERNAME_SSOTOKEN"},
      {"desk", 2, "desk", "USERNAME_OAUTHTOKEN"},
  };
  answerLogins(successAnswer(versions({"v100"})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeSent);
    // Drops the earlier rows' requests, so that exactly one login is left to inspect.
    server.clearRecords();
    // The asynchronous form is used because it takes the authentication type as an argument.
    host.api().LoginAsync("localhost", "alice", SecString(kPassword), c.clientType, "", c.authType, 0);
    host.flush();
    const auto logins = requestsFor("login");
    ASSERT_EQ(logins.size(), 1u);
    const std::string& body = logins[0].body;
    EXPECT_NE(body.find("<ns1:username>alice</ns1:username>"), std::string::npos) << body;
    EXPECT_NE(body.find(std::string("<ns1:password>") + kPassword + "</ns1:password>"), std::string::npos);
    EXPECT_NE(body.find("force=\"true\""), std::string::npos);
    EXPECT_NE(body.find("client-type=\"" + c.typeSent + "\""), std::string::npos);
    // An empty client version is still sent, as an empty attribute.
    EXPECT_NE(body.find("client-version=\"\""), std::string::npos);
    if (c.authSent.empty())
      EXPECT_EQ(body.find("auth-type"), std::string::npos);
    else
      EXPECT_NE(body.find("auth-type=\"" + c.authSent + "\""), std::string::npos);
    EXPECT_EQ(body.find("session-key"), std::string::npos);
  }
}

// The key from the first login goes out with the logout and must be gone from the header when the
// second login is sent.
TEST_F(SessionTest, RequestsAfterLoginCarryTheNewSessionKeyButTheNextLoginNone) {
  answerLogins(successAnswer(versions({"v100"})));
  ASSERT_EQ(login(), 0);
  ASSERT_EQ(host.api().Logout(), 0);
  ASSERT_EQ(login(), 0);
  const auto logouts = requestsFor("logout");
  ASSERT_EQ(logouts.size(), 1u);
  // Matching up to the closing tag makes sure that the key is the whole content of the element.
  EXPECT_NE(logouts[0].body.find(std::string(">") + kSessionKey + "</ns1:session-key>"), std::string::npos);
  const auto logins = requestsFor("login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1].body.find("session-key"), std::string::npos);
}

// The first login stores server, user and password; the two later ones have to live on those.
TEST_F(SessionTest, StoredCredentialsServeALoginWithoutCompleteArguments) {
  answerLogins(successAnswer(versions({"v100"})));
  ASSERT_EQ(login("desk", "7.1"), 0);
  EXPECT_EQ(host.api().GetServer(), "localhost");
  EXPECT_EQ(host.api().GetUserName(), "alice");

  // Server and user but no password: all five arguments are ignored.
  EXPECT_EQ(host.api().Login("elsewhere.invalid", "bob", kfx::SecureString(), "other", "9"), 0);
  // The ignored arguments must not replace the stored values either.
  EXPECT_EQ(host.api().GetServer(), "localhost");
  EXPECT_EQ(host.api().GetUserName(), "alice");
  // Five empty arguments: the stored ones, with the stored client type
  // (empty: this client never stored one).
  EXPECT_EQ(host.api().Login({}, {}, kfx::SecureString(std::string()), {}, {}), 0);

  const auto logins = requestsFor("login");
  // Three requests show that the incomplete calls really went to the server and did not just
  // report success.
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_NE(logins[0].body.find("client-type=\"desk\""), std::string::npos);
  // The first login's "desk" was an argument for that call and was not stored, so both later
  // requests carry the TAVI default.
  for (const Request& r : {logins[1], logins[2]}) {
    EXPECT_NE(r.body.find("<ns1:username>alice</ns1:username>"), std::string::npos);
    EXPECT_NE(r.body.find(std::string("<ns1:password>") + kPassword), std::string::npos);
    EXPECT_NE(r.body.find("client-type=\"TAVI\""), std::string::npos);
  }
}

TEST_F(SessionTest, RefusalsAndRedirectsReturnMinusOneWithTheirLastResult) {
  // An answer without a reason gets the client's default text, compared letter for letter. This
  // covers an empty failure element as well as a response with neither branch.
  struct Case {
    std::string answer;
    std::string reason, primary, backup;
  } cases[] = {
      {failureAnswer("bad credentials", "", ""), "bad credentials", "", ""},
      {failureAnswer("", "", ""), "vel internel error", "", ""},
      {failureAnswer("moved", "p.example", "b.example"), "moved", "p.example", "b.example"},
      {failureAnswer("moved", "", "b.example"), "moved", "", "b.example"},
      // An answer that chose neither branch is no success.
      {"<ns1:login-resp vel-version=\"VEL/11.5.1.1\"/>", "vel internel error", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    answerLogins(c.answer);
    log.clear();
    // The client returns -1 when the server answered but refused; an engine error gives a positive
    // number instead.
    EXPECT_EQ(login(), -1);
    EXPECT_FALSE(host.api().IsLoggedIn());
    std::string reason, detail, primary, backup;
    host.api().GetLastResultEx(reason, detail, primary, backup);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(detail, "");
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(backup, c.backup);
    // The line is logged for plain refusals too. The first row expects "pri:, backup:" with both
    // names empty.
    const auto lines = log.matching("vel redirect, pri:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "@VelSoapCli: vel redirect, pri:" + c.primary + ", backup:" + c.backup);
    EXPECT_EQ(lines[0].level, KFXLOG_INFO);
  }
}

// The bytes of an engine block. Small blocks are cut from larger ones, whose
// room not yet handed out AddressSanitizer keeps poisoned: those bytes were
// never written and read as zeros here.
std::string blockBytes(const char* p, std::size_t n) {
#ifdef VSC_TEST_ASAN
  // Each byte is tested before it is read, since touching a poisoned one would make
  // AddressSanitizer abort the test.
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    if (!__asan_address_is_poisoned(p + i)) bytes[i] = p[i];
  return bytes;
#else
  // Without the sanitizer the block is copied whole, with an explicit length because it may
  // contain zero bytes.
  return std::string(p, n);
#endif
}

// The real engine context, which looks through every block the engine
// allocated for an exchange right before the exchange is released.
class ScannedEngine : public vsc::SoapContext {
 public:
  // The wrapper owns a real context and forwards each call to it; only the release does extra
  // work. The callback runs on whichever thread releases the exchange.
  explicit ScannedEngine(std::function<void(const std::string&)> onBlock)
      : m_inner(vsc::makeEngineContext()), m_onBlock(std::move(onBlock)) {}
  OrsaSoapServiceBindingProxy* proxy() override { return m_inner->proxy(); }
  int initTls() override { return m_inner->initTls(); }
  SSL_CTX* tlsContext() override { return m_inner->tlsContext(); }
  void setSessionKeyHeader(const std::string& key) override { m_inner->setSessionKeyHeader(key); }
  void removeHeader() override { m_inner->removeHeader(); }
  void setSNIHost(const std::string& name) override { m_inner->setSNIHost(name); }
  void setEndpoint(const char* endpoint) override { m_inner->setEndpoint(endpoint); }
  void describeFault(std::string& report, std::string& faultString) override {
    m_inner->describeFault(report, faultString);
  }
  bool lastServerHeader(std::string& value) override { return m_inner->lastServerHeader(value); }
  // The scan has to come before the inner release, after which the blocks are no longer there to
  // read.
  void releaseExchange() override {
    // soap_malloc keeps each block's link and size right after its bytes.
    for (char* link = static_cast<char*>(static_cast<struct soap*>(proxy())->alist); link != nullptr;
         link = *reinterpret_cast<char**>(link)) {
      // The list points at the link word behind the data, not at the data. With 8-byte pointers, a
      // 64-byte block at address 1000 has its link at 1064 and its size at 1072, so the data
      // starts at 1064 - 64 = 1000.
      const std::size_t size = *reinterpret_cast<std::size_t*>(link + sizeof(void*));
      m_onBlock(blockBytes(link - size, size));
    }
    m_inner->releaseExchange();
  }
  void destroyObjects() override { m_inner->destroyObjects(); }
  void setHttpHeader(const std::string& name, const std::string& value) override {
    m_inner->setHttpHeader(name, value);
  }
  void clearHttpHeaders() override { m_inner->clearHttpHeaders(); }
  void setCookie(const std::string& name, const std::string& value, const std::string& domain,
                 const std::string& path) override {
    m_inner->setCookie(name, value, domain, path);
  }
  void freeCookies() override { m_inner->freeCookies(); }
  void closeConnection() override { m_inner->closeConnection(); }
  void end() override { m_inner->end(); }

 private:
  std::unique_ptr<vsc::SoapContext> m_inner;
  std::function<void(const std::string&)> m_onBlock;
};

// Sends both secrets through the engine, then expects neither in any block at release time.
TEST_F(SessionTest, NoSessionKeyOrOneTimePasswordLeftInTheEngineMemory) {
  const std::string kOneTimePassword = "OTP-5b1d-once";
  server.setHandler([&](const Request& request) {
    if (request.body.find("<ns1:login") != std::string::npos)
      return vsc::testkit::soapResponse(successAnswer(versions({"v100"})));
    return vsc::testkit::soapResponse("<ns1:get-onetime-password-resp><ns1:success><ns1:password>" +
                                      kOneTimePassword + "</ns1:password></ns1:success></ns1:get-onetime-password-resp>");
  });
  // The callback may run on the client's worker while the test reads the results on its own
  // thread, so both sides take this lock.
  std::mutex lock;
  std::size_t blocks = 0;
  std::vector<std::string> found;
  // A second client beside the fixture's own. It is declared after the lock, the counter and the
  // list, so it is destroyed before them and a late callback still finds them alive.
  RealHost scanned(std::make_unique<ScannedEngine>([&](const std::string& block) {
    std::lock_guard<std::mutex> guard(lock);
    ++blocks;
    for (const std::string& secret : {std::string(kSessionKey), kOneTimePassword})
      if (block.find(secret) != std::string::npos) found.push_back(secret);
  }));
  ASSERT_TRUE(scanned.api().InitVelSoap());
  ASSERT_EQ(scanned.api().Login("localhost", "alice", SecString(kPassword), "", "7.1"), 0);
  std::string otp;
  ASSERT_EQ(scanned.api().GetOneTimePwd(otp), 0);
  // Shows that the one-time password really came through the engine, so its absence from the
  // blocks means something.
  EXPECT_EQ(otp, kOneTimePassword);
  // This guard is destroyed before the scanned client, so a release during that client's teardown
  // can still take the lock.
  std::lock_guard<std::mutex> guard(lock);
  // With no block seen, an empty list of findings would prove nothing.
  EXPECT_GT(blocks, 0u);
  EXPECT_EQ(found, std::vector<std::string>{});
}

TEST_F(SessionTest, NoSecretStaysInTheEngineBufferAfterLogin) {
  answerLogins(successAnswer(versions({"v100"})));
  // The second round logs in over a session and a buffer that were already used once.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(login(), 0);
    const OrsaSoapServiceBindingProxy& proxy = *host.engine->proxy();
    // Copies the whole array, not just the part in use, because leftovers may lie beyond the
    // current end or behind a zero byte.
    const std::string buffer(proxy.buf, sizeof(proxy.buf));
    EXPECT_EQ(buffer.find(kSessionKey), std::string::npos);
    EXPECT_EQ(buffer.find(kPassword), std::string::npos);
    // Looks for the answer's element name as well, so remains of the response show up even without
    // a secret in them.
    EXPECT_EQ(buffer.find("login-resp"), std::string::npos);
  }
}

// Covers both kinds of failure, a refusal by the server and a SOAP fault; neither may end the open
// session.
TEST_F(SessionTest, FailedLoginAfterASuccessfulOneKeepsTheSession) {
  answerLogins(successAnswer(versions({"v100"})));
  ASSERT_EQ(login(), 0);
  answerLogins(failureAnswer("no", "", ""));
  EXPECT_EQ(login(), -1);
  EXPECT_TRUE(host.api().IsLoggedIn());
  server.setHandler([](const Request&) { return vsc::testkit::soapFault("soap:Receiver", "down"); });
  EXPECT_NE(login(), 0);
  EXPECT_TRUE(host.api().IsLoggedIn());
}

// The reason holds the engine's longer report, which includes the fault text, while the detail is
// the fault text alone.
TEST_F(SessionTest, EngineFaultBecomesTheLastResultAndOneWarning) {
  server.setHandler([](const Request&) { return vsc::testkit::soapFault("soap:Receiver", "server is down"); });
  const int rc = login();
  EXPECT_GT(rc, 0);  // the engine's number
  std::string reason, detail, primary, backup;
  host.api().GetLastResultEx(reason, detail, primary, backup);
  EXPECT_NE(reason.find("server is down"), std::string::npos) << reason;
  EXPECT_EQ(detail, "server is down");
  // No redirect took place, so both server names must be empty.
  EXPECT_EQ(primary + backup, "");
  const auto lines = log.matching("soap, soap::login fails:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "@VelSoapCli: soap, soap::login fails:" + reason);
  EXPECT_EQ(lines[0].level, KFXLOG_WARN);
  EXPECT_EQ(lines[0].function, "VelSoapClientImpl::Login");
}

// The endpoint is set twice: to v80 for the login itself, then to v105 once the answer has offered
// it. The certificate line comes after "starts" because the TLS handshake happens inside the login
// request.
TEST_F(SessionTest, SuccessfulLoginLogsItsStepsInOrder) {
  answerLogins(successAnswer(versions({"v80", "v105"})));
  ASSERT_EQ(login(), 0);
  const std::string base = "https://" + server.hostPort() + "/ORSASoap/service/";
  struct Line {
    std::string text;
    std::string function;
  } expected[] = {
      {"soap, sni_host: ", "VelSoapClientImpl::setSNIHostAndEndpoint"},
      {"soap, endpoint:" + base + "v80", "VelSoapClientImpl::getEndpoint"},
      {"soap, endpoint: " + base + "v80", "VelSoapClientImpl::setSNIHostAndEndpoint"},
      {"soap, soap::login, starts", "VelSoapClientImpl::Login"},
      {"cert, soap, verify-certificate ends, identity:localhost, cert-name:/O=VSC Tests/CN=localhost, result: valid (0)",
       "VerifyCallback"},
      {"soap, sni_host: ", "VelSoapClientImpl::setSNIHostAndEndpoint"},
      {"soap, endpoint:" + base + "v105", "VelSoapClientImpl::getEndpoint"},
      {"soap, endpoint: " + base + "v105", "VelSoapClientImpl::setSNIHostAndEndpoint"},
      {"Vel server version is 11.5.1", "VelSoapClientImpl::Login"},
      {"login vel succeeds.", "VelSoapClientImpl::Login"},
  };
  std::vector<KFXLogRecord> lines;
  // Other loggers and levels are left out, so their lines cannot disturb the order compared below.
  for (const KFXLogRecord& r : log.records())
    if (r.logger == "kfx.tovik" && r.level == KFXLOG_INFO) lines.push_back(r);
  // Stops the test on a mismatch, since the loop below indexes both lists with the same position.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, "@VelSoapCli: " + expected[i].text) << i;
    EXPECT_EQ(lines[i].function, expected[i].function) << i;
    EXPECT_EQ(lines[i].file, "VelSoapClientImpl") << i;
  }
}

TEST_F(SessionTest, AsynchronousLoginReportsEachOutcomeToTheListeners) {
  // The event name depends on the servers in the answer: a failure with a primary or just a backup
  // is a redirect, one with neither is a plain failure. Both return -1.
  struct Case {
    std::string answer;
    std::string event;
    int returnCode;
    std::vector<std::string> servers;
  } cases[] = {
      {successAnswer(versions({"v100"})), "LoginSucceeded", 0, {}},
      {failureAnswer("bad credentials", "", ""), "LoginFailed", -1, {}},
      {failureAnswer("moved", "p.example", "b.example"), "LoginRedirected", -1, {"p.example", "b.example"}},
      {failureAnswer("moved", "", "b.example"), "LoginRedirected", -1, {"b.example"}},
  };
  // Raised before each call, giving 41 to 44, so an event left over from an earlier round cannot
  // pass for the current one.
  std::uint32_t context = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    answerLogins(c.answer);
    const int id = host.api().LoginAsync("localhost", "alice", SecString(kPassword), "", "7.1", 0, ++context);
    host.flush();
    std::vector<Event> events;
    // Certificate events share the listener and are dropped here. The list spans all rounds, so
    // the last entry left belongs to this login.
    for (const Event& e : listener.events())
      if (e.name != "CertificateCheck") events.push_back(e);
    ASSERT_FALSE(events.empty());
    const Event& e = events.back();
    EXPECT_EQ(e.name, c.event);
    // Listeners are called on the host's loop thread, not on the worker that ran the login.
    EXPECT_EQ(e.thread, host.hostLoop);
    // The code is the same for all outcomes; the event name and return code tell them apart.
    EXPECT_EQ(e.result.code, 0x91E1);
    EXPECT_EQ(e.result.returnCode, c.returnCode);
    EXPECT_EQ(e.result.requestId, id);
    EXPECT_EQ(e.result.callerContext, context);
    // Only names present in the answer are listed, the primary first, so a lone backup takes the
    // first place.
    EXPECT_EQ(e.servers, c.servers);
    EXPECT_EQ(e.result.reason.empty(), c.event == "LoginSucceeded");
  }
  // The user name goes to the log as stars only.
  const auto lines = log.matching("login vel async, server:");
  // The log is not cleared between rounds, so there is one line per call. The five stars match the
  // five letters of "alice".
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_EQ(lines[0].text, "@VelSoapCli: login vel async, server:localhost, user:*****, ver:7.1");
  EXPECT_EQ(lines[0].function, "VelSoapClientImpl::LoginAsync");
}

TEST_F(SessionTest, CancelAndAsynchronousLogoutDropTheLoginResult) {
  answerLogins(successAnswer(versions({"v100"})));
  // Cancelling drops only the report: the login still takes effect and the session stays open. The
  // asynchronous logout drops the report as well, and then closes the session.
  struct Case {
    const char* name;
    std::function<void(VelSoapClient&)> drop;
    bool loggedInAfter;
  } cases[] = {
      {"CancelPendingRequests", [](VelSoapClient& c) { c.CancelPendingRequests(); }, true},
      {"LogoutAsync", [](VelSoapClient& c) { EXPECT_TRUE(c.LogoutAsync()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRecords();
    // Holds the worker back, so the drop surely comes before the login has finished. Without the
    // gate, the result could already be on its way to the listener.
    auto gate = host.blockWorker();
    host.api().LoginAsync("localhost", "alice", SecString(kPassword), "", "", 0, 0);
    c.drop(host.api());
    gate->set_value();
    host.flush();
    // The events of both rounds are checked: certificate checks may arrive, a login outcome may
    // not.
    for (const Event& e : listener.events()) EXPECT_EQ(e.name, "CertificateCheck");
    // The login itself ran; a posted logout ran after it.
    EXPECT_EQ(requestsFor("login").size(), 1u);
    EXPECT_EQ(requestsFor("logout").size(), c.loggedInAfter ? 0u : 1u);
    EXPECT_EQ(host.api().IsLoggedIn(), c.loggedInAfter);
  }
}

TEST_F(SessionTest, LogoutEndsTheSessionWhateverTheServerSays) {
  answerLogins(successAnswer(versions({"v100"})));
  // Not logged in: refused without a request or a log line.
  EXPECT_EQ(host.api().Logout(), -1);
  // The server has no record of a logout, so the refusal was decided in the client.
  EXPECT_TRUE(requestsFor("logout").empty());

  ASSERT_EQ(login(), 0);
  // Replaces the handler after the login, so that only the logout meets the fault.
  server.setHandler([](const Request&) { return vsc::testkit::soapFault("soap:Receiver", "no"); });
  log.clear();
  const int rc = host.api().Logout();
  // The caller still gets the engine's number, although the session has ended anyway.
  EXPECT_GT(rc, 0);
  EXPECT_FALSE(host.api().IsLoggedIn());
  std::string reason, detail;
  host.api().GetLastResult(reason, detail);
  // A failed logout leaves no last result behind, unlike a failed login.
  EXPECT_EQ(reason + detail, "");
  std::vector<std::string> texts;
  // The records are not filtered, so an additional line of any level or logger would fail the
  // comparison.
  for (const KFXLogRecord& r : log.records()) {
    texts.push_back(r.text);
    EXPECT_EQ(r.function, "VelSoapClientImpl::Logout");
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"@VelSoapCli: soap, soap::logout starts",
                                             "@VelSoapCli: soap, soap::logout ends:" + std::to_string(rc)}));
}

// The reset changes only the client's own state; the server is not told, and a logout afterwards
// is refused as if there had been no login.
TEST_F(SessionTest, ResetLoggedInRefusesLogoutWithoutARequest) {
  answerLogins(successAnswer(versions({"v100"})));
  ASSERT_EQ(login(), 0);
  host.api().ResetLoggedIn();
  EXPECT_FALSE(host.api().IsLoggedIn());
  EXPECT_EQ(host.api().Logout(), -1);
  EXPECT_TRUE(requestsFor("logout").empty());
}

TEST_F(SessionTest, LogoutFreesTheCookies) {
  answerLogins(successAnswer(versions({"v100"})));
  ASSERT_EQ(login(), 0);
  // The cookie's domain is the test server's host, so that the engine sends it there. The flush
  // lets posted work finish before the logout begins.
  host.api().SetCookies({"X-Auth=tok123; Path=/; Domain=" + server.host()});
  host.flush();
  ASSERT_EQ(host.api().Logout(), 0);
  ASSERT_EQ(login(), 0);
  const auto logouts = requestsFor("logout");
  const auto logins = requestsFor("login");
  ASSERT_EQ(logouts.size(), 1u);
  ASSERT_EQ(logins.size(), 2u);
  // The logout request still carries the cookie, so the cookies must be freed after it is sent,
  // not before.
  EXPECT_NE(logouts[0].header("Cookie").value_or("").find("X-Auth=tok123"), std::string::npos)
      << logouts[0].rawHeader;
  // The second login is the first request after the logout and must go out without any cookie.
  EXPECT_FALSE(logins[1].header("Cookie").has_value()) << logins[1].rawHeader;
}

}  // namespace
}  // namespace logintest
