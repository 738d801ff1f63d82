// What login sets on the TLS side, end to end: the certificate check with its
// notices, the cipher list under the host's policy, and the edge gateway with
// its server name and identities.
#include <openssl/ssl.h>

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "tests/login/login_fixture.h"

namespace logintest {
namespace {

using vsc::testkit::Request;
using vsc::testkit::ServerOptions;
using vsc::testkit::TestServer;
using vsc::testkit::TlsVersion;

// Offers a single version, so a successful login here moves on from v80 to v100.
const std::string kVersions = "<ns1:version>v100</ns1:version>";

// Hands out verifiers that give a fixed verdict and record what they were asked.
struct ScriptedVerdict {
  // One call of the verifier: the names it could accept and the name it was asked for.
  struct Check {
    std::vector<std::string> identities;
    std::string expected;
  };
  class Verifier : public kfx::cert::CertVerifier {
   public:
    // Keeps a plain pointer, so the owner must outlive each handshake that uses this verifier.
    explicit Verifier(ScriptedVerdict* owner) : m_owner(owner) {}
    // Does not look at the certificate. The verdict is fixed, and the test learns which names the
    // client passed in.
    kfx::cert::CertVerifyResult verifyCertificate(X509_STORE_CTX*, const std::vector<std::string>& identities,
                                                  const std::string& expected) override {
      // The check runs within the handshake, which an asynchronous login makes off the test's
      // thread, while the test reads the list through seen().
      std::lock_guard<std::mutex> guard(m_owner->lock);
      m_owner->checks.push_back({identities, expected});
      return {m_owner->verdict, "scripted"};
    }

   private:
    ScriptedVerdict* m_owner;
  };

  // Replaces the process's factory. Each call makes a new verifier, but they share this object's
  // verdict and list. The mutex member makes the struct impossible to copy, so the captured
  // pointer stays right until the destructor.
  explicit ScriptedVerdict(kfx::cert::CertResult::Result v) : verdict(v) {
    kfx::cert::CertVerifierFactory::setFactory([this] { return std::make_shared<Verifier>(this); });
  }
  // Takes the factory out, as it holds a pointer to this object and would dangle in the next test.
  ~ScriptedVerdict() { kfx::cert::CertVerifierFactory::setFactory({}); }
  // Returns a copy made under the lock, so the caller can go through it while further checks are
  // recorded.
  std::vector<Check> seen() {
    std::lock_guard<std::mutex> guard(lock);
    return checks;
  }

  std::mutex lock;
  kfx::cert::CertResult::Result verdict;
  std::vector<Check> checks;
};

// Lists the flags of the certificate notices in order of arrival: true when a check begins, false
// when it is over. It covers the listener's whole life, so callers count before and after and
// compare the difference.
std::vector<bool> notices(const RecordingListener& listener) {
  std::vector<bool> flags;
  for (const Event& e : listener.events())
    if (e.name == "CertificateCheck") flags.push_back(e.flag);
  return flags;
}

class TlsLoginTest : public LoginTest {
 protected:
  // Gives the fixture's server a successful answer. Servers that a test creates itself need a
  // handler of their own.
  TlsLoginTest() { answerLogins(successAnswer(kVersions)); }
};

// The notices frame the check and say nothing about its result: a valid and a refused certificate
// both bring true, then false, then the login's own event. The verdict shows in the return code
// alone.
TEST_F(TlsLoginTest, EveryHandshakeBringsOneNoticePairWhateverTheVerdict) {
  struct Case {
    kfx::cert::CertResult::Result verdict;
    int rc;
  } cases[] = {{kfx::cert::CertResult::Valid, 0}, {kfx::cert::CertResult::SelfSigned, SOAP_SSL_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    ScriptedVerdict verdict(c.verdict);
    // A new server for each round, so no connection of the round before can be used again and a
    // handshake must take place.
    TestServer own;
    own.setHandler(loginHandler(successAnswer(kVersions)));
    routeTo(own);
    const std::size_t before = listener.events().size();
    const Event result = loginAsync();
    const auto events = listener.events();
    // Two notices and one outcome. If the listener held 3 events before, the notices are numbers 3
    // and 4 and the outcome is number 5.
    ASSERT_EQ(events.size(), before + 3);
    EXPECT_EQ(events[before].name, "CertificateCheck");
    EXPECT_TRUE(events[before].flag);
    EXPECT_EQ(events[before + 1].name, "CertificateCheck");
    EXPECT_FALSE(events[before + 1].flag);
    for (const Event& e : events) EXPECT_EQ(e.thread, host.hostLoop);
    EXPECT_EQ(result.result.returnCode, c.rc);
    // Direct mode: the configured server is the only identity.
    const auto checks = verdict.seen();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].identities, std::vector<std::string>{"localhost"});
    EXPECT_EQ(checks[0].expected, "localhost");
  }
}

// Four certificates, each bad in its own way, meet the real verifier. The caller sees the same
// engine error for each; the reason for the refusal is found in the log line.
TEST_F(TlsLoginTest, DefaultVerifierRefusesABadCertificateWithTheEngineTlsError) {
  const auto& certs = vsc::testkit::testCerts();
  struct Case {
    const char* name;
    const vsc::testkit::CertKey& cert;
    // Given for the wrong name alone; for the other rows it is empty and the test just makes sure
    // that the line does not report a valid result.
    const char* line;  // the whole verdict line where it is fixed
  } cases[] = {
      {"wrong name", certs.wrongName,
       "@VelSoapCli: cert, soap, verify-certificate ends, identity:localhost, cert-name:/O=VSC Tests/CN=wrong-name.test, "
       "result: identity mismatch (6)"},
      {"self-signed", certs.selfSigned, ""},
      {"untrusted", certs.untrusted, ""},
      {"expired", certs.expired, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerOptions options;
    options.certPem = c.cert.certPem;
    options.keyPem = c.cert.keyPem;
    TestServer bad(options);
    bad.setHandler(loginHandler(successAnswer(kVersions)));
    routeTo(bad);
    log.clear();
    const std::size_t before = notices(listener).size();
    const Event result = loginAsync();

    EXPECT_EQ(result.name, "LoginFailed");
    EXPECT_EQ(result.result.returnCode, SOAP_SSL_ERROR);
    EXPECT_FALSE(result.result.reason.empty());
    // The detail carries OpenSSL's own text for a handshake stopped by the verifier.
    EXPECT_NE(result.result.detail.find("certificate verify failed"), std::string::npos) << result.result.detail;
    EXPECT_FALSE(host.api().IsLoggedIn());
    // The handshake failed before any HTTP was written, so the user name and password did not
    // leave the client.
    EXPECT_EQ(bad.requestCount(), 0u);
    const auto flags = notices(listener);
    // Cuts off the notices of earlier rounds and compares what this handshake added.
    EXPECT_EQ(std::vector<bool>(flags.begin() + before, flags.end()), (std::vector<bool>{true, false}));
    const auto lines = log.matching("cert, soap, verify-certificate ends, identity:localhost, cert-name:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.find("result: valid"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[0].level, KFXLOG_INFO);
    if (*c.line != '\0') {
      EXPECT_EQ(lines[0].text, c.line);
    }
  }
}

// A server named by its IPv6 address, bracketed or not, is checked against
// the address in its certificate; so is a redirect to such a server.
TEST_F(TlsLoginTest, IPv6ServerTextsPassTheDefaultCheck) {
  ServerOptions v6Options;
  v6Options.family = vsc::testkit::Family::V6;
  TestServer v6(v6Options);
  v6.setHandler(loginHandler(successAnswer(kVersions)));
  // The fixture's server sends the client on, naming just a backup; the address comes back through
  // the event and is used below as a server name.
  answerLogins(failureAnswer("moved", "", "::1"));
  const Event redirected = loginAsync();
  ASSERT_EQ(redirected.name, "LoginRedirected");
  ASSERT_EQ(redirected.servers, std::vector<std::string>{"::1"});

  // Redirects the process's host settings to the IPv6 server for the rest of the test. It must
  // come after the first login, which still has to reach the fixture's server.
  HostSettings toV6(v6);
  // Three spellings of one address: as the redirect gave it, in brackets, and written out in full.
  // A check that compared texts would accept at most one of them.
  for (const std::string& name : {redirected.servers[0], std::string("[::1]"), std::string("0:0:0:0:0:0:0:1")}) {
    SCOPED_TRACE(name);
    log.clear();
    const std::size_t before = listener.events().size();
    host.api().LoginAsync(name, "alice", SecString(kPassword), "", "", 0, 0);
    host.flush();
    const auto events = listener.events();
    ASSERT_GT(events.size(), before);
    EXPECT_EQ(events.back().name, "LoginSucceeded") << events.back().result.detail;
    EXPECT_EQ(events.back().result.returnCode, 0);
    // The log shows the name as the caller wrote it, brackets included, even though it is matched
    // as an address.
    const auto lines = log.matching("cert, soap, verify-certificate ends, identity:" + name + ", cert-name:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("result: valid (0)"), std::string::npos) << lines[0].text;
  }
  // One login per spelling; the redirecting login went to the other server and is not counted
  // here.
  EXPECT_EQ(v6.requestCount(), 3u);
}

// One certificate with a wrong name meets the same client twice. With the check off the login
// succeeds and no notice comes; switched on again, the check refuses it and brings its pair of
// notices.
TEST_F(TlsLoginTest, TurningTheCheckOffAcceptsAnyCertificateWithoutNotices) {
  ServerOptions options;
  options.certPem = vsc::testkit::testCerts().wrongName.certPem;
  options.keyPem = vsc::testkit::testCerts().wrongName.keyPem;
  struct Case {
    bool verify;
    int rc;
    std::size_t notices;
  } cases[] = {{false, 0, 0}, {true, SOAP_SSL_ERROR, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verify);
    // A new server per round forces a new handshake; a connection accepted while the check was off
    // must not serve the second round.
    TestServer bad(options);
    bad.setHandler(loginHandler(successAnswer(kVersions)));
    routeTo(bad);
    host.api().SetVerifyCertificate(c.verify);
    const std::size_t before = notices(listener).size();
    EXPECT_EQ(login(), c.rc);
    // The login is synchronous, but the notices are delivered on the host's thread, so they are
    // waited for before counting.
    host.flush();
    EXPECT_EQ(notices(listener).size() - before, c.notices);
  }
}

// An active policy decides first, then the host's setting, then the default. A bad setting falls
// back to the default and the login goes on, whereas bad policy suites stop it with -1, because a
// policy must not be replaced silently.
TEST_F(TlsLoginTest, CipherListFollowsThePolicyOrTheSettingOrTheDefault) {
  using kfx::common::PolicyValue;
  struct Case {
    const char* name;
    // No value means that no policy is installed, which is a different state from an installed but
    // inactive one.
    std::optional<PolicyValue::Value> policy;
    std::string policySuites;
    std::string setting;  // empty: left as it was
    int rc;
    std::string cipher;   // negotiated; empty: any
  } cases[] = {
      {"setting applied", std::nullopt, "", "ECDHE-ECDSA-AES256-GCM-SHA384", 0, "ECDHE-ECDSA-AES256-GCM-SHA384"},
      {"refused setting falls back", std::nullopt, "", "NOT-A-CIPHER", 0, ""},
      {"policy suites", PolicyValue::Active, "ECDHE-ECDSA-AES128-GCM-SHA256", "", 0, "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"inactive policy: the setting", PolicyValue::Inactive, "ECDHE-ECDSA-AES128-GCM-SHA256",
       "ECDHE-ECDSA-CHACHA20-POLY1305", 0, "ECDHE-ECDSA-CHACHA20-POLY1305"},
      {"refused policy suites fail the login", PolicyValue::Active, "NOT-A-CIPHER", "", -1, ""},
  };
  ServerOptions options;
  options.maxVersion = TlsVersion::Tls12;  // the cipher list governs TLS 1.2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer tls12(options);
    tls12.setHandler(loginHandler(successAnswer(kVersions)));
    routeTo(tls12);
    // The policy store belongs to the process, so each round sets or clears it; otherwise the
    // policy of one row would decide the next.
    if (c.policy)
      kfx::common::DefaultPoliciesStore::setPolicy(
          kfx::common::Policy::PolicyNature::CommonCriteriaUsage,
          std::make_shared<kfx::http::CommonCriteriaUsagePolicy>(*c.policy, c.policySuites));
    else
      kfx::common::DefaultPoliciesStore::clearPolicies();
    host.api().SetCipherList(c.setting);
    // Puts a known result in place, so that the refused login below can be shown to leave it
    // alone.
    host.client().SetLastResult("earlier", "result", "", "");

    EXPECT_EQ(login(), c.rc);
    if (c.rc == -1) {
      // Refused before anything was sent; the last result is untouched.
      EXPECT_EQ(tls12.connectionCount(), 0u);
      std::string reason, detail;
      host.api().GetLastResult(reason, detail);
      EXPECT_EQ(reason + "/" + detail, "earlier/result");
      continue;
    }
    const auto connections = tls12.connections();
    ASSERT_FALSE(connections.empty());
    EXPECT_TRUE(connections.back().handshakeDone);
    // Empty where the default list applies: there the choice is left to client and server, and the
    // successful login is proof enough.
    if (!c.cipher.empty()) {
      EXPECT_EQ(connections.back().cipher, c.cipher);
    }
  }
}

// The policy's suite decides also against a server that offers TLS 1.3,
// whose suites no cipher list governs: whether the context was set up under
// the policy or the policy came into force after the start-up.
TEST_F(TlsLoginTest, PolicySuiteIsNegotiatedWithATls13Server) {
  const std::string suite = "ECDHE-ECDSA-AES128-GCM-SHA256";
  // Called before the start-up in the first round and after it in both, so the policy is in force
  // at each login.
  auto activate = [&suite] {
    kfx::common::DefaultPoliciesStore::setPolicy(
        kfx::common::Policy::PolicyNature::CommonCriteriaUsage,
        std::make_shared<kfx::http::CommonCriteriaUsagePolicy>(kfx::common::PolicyValue::Active, suite));
  };
  for (bool atStartUp : {true, false}) {
    SCOPED_TRACE(atStartUp ? "policy at start-up" : "policy after start-up");
    // Needed for the second round, which has to start up without the policy that the first one
    // left active.
    kfx::common::DefaultPoliciesStore::clearPolicies();
    if (atStartUp) activate();
    // A client of its own for each round, because the moment its TLS context is set up is what the
    // rounds differ in.
    RealHost fresh;
    ASSERT_TRUE(fresh.api().InitVelSoap());
    activate();
    TestServer modern;  // TLS 1.3 and 1.2
    modern.setHandler(loginHandler(successAnswer(kVersions)));
    routeTo(modern);
    // The fixture prepared its own client, not this one, so the server's address is given to it
    // directly.
    TestAccess::setActiveAddress(fresh.client(), modern.hostPort());
    EXPECT_EQ(fresh.api().Login("localhost", "alice", SecString(kPassword), "", "7.1"), 0);
    const auto connections = modern.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_TRUE(connections[0].handshakeDone);
    // Checks version and suite in one text. The server also offers TLS 1.3, so TLSv1.2 here means
    // that the client kept the newer version out in order to hold to the policy's suite.
    EXPECT_EQ(connections[0].versionName + " " + connections[0].cipher, "TLSv1.2 " + suite);
  }
}

// Suites of the context that skip the certificate or encrypt nothing.
std::vector<std::string> unsafeSuites(SSL_CTX* ctx) {
  std::vector<std::string> found;
  // The stack belongs to the context and must not be freed here. It can be null, which the loop
  // condition allows for.
  STACK_OF(SSL_CIPHER)* suites = SSL_CTX_get_ciphers(ctx);
  for (int i = 0; suites != nullptr && i < sk_SSL_CIPHER_num(suites); ++i) {
    const SSL_CIPHER* suite = sk_SSL_CIPHER_value(suites, i);
    // The first test finds suites without authentication, the second those without encryption. TLS
    // 1.3 suites report "any" authentication and a real cipher, so they are not listed.
    if (SSL_CIPHER_get_auth_nid(suite) == NID_auth_null || SSL_CIPHER_get_cipher_nid(suite) == NID_undef)
      found.push_back(SSL_CIPHER_get_name(suite));
  }
  return found;
}

// Applies five lists to one context, a login each, and looks at what the context then holds. Lists
// that name anonymous or null suites must lose them, and a list left with nothing usable must give
// way to the default.
TEST_F(TlsLoginTest, NoAnonymousOrNullSuiteWhateverListIsApplied) {
  using kfx::common::PolicyValue;
  struct Case {
    const char* name;
    bool policy;
    std::string list;  // the policy's suites or the setting
  } cases[] = {
      {"default setting", false, "HIGH:MEDIUM:AES:@STRENGTH"},
      {"setting naming every suite", false, "ALL:eNULL:@SECLEVEL=0"},
      {"anonymous only: the default instead", false, "aNULL"},
      {"refused setting: the default", false, "NOT-A-CIPHER"},
      {"Common Criteria suites", true, "HIGH:aNULL:eNULL"},
  };
  // Points to the client's own context, which stays the same over the rounds; each login puts its
  // list into it.
  SSL_CTX* ctx = host.engine->tlsContext();
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Even where the system would allow them.
    SSL_CTX_set_security_level(ctx, 0);
    if (c.policy)
      kfx::common::DefaultPoliciesStore::setPolicy(
          kfx::common::Policy::PolicyNature::CommonCriteriaUsage,
          std::make_shared<kfx::http::CommonCriteriaUsagePolicy>(PolicyValue::Active, c.list));
    else
      kfx::common::DefaultPoliciesStore::clearPolicies();
    // Under the policy the setting gets a text different from the policy's list, so the last check
    // of the round would notice if the policy had overwritten it.
    host.api().SetCipherList(c.policy ? "HIGH" : c.list);
    EXPECT_EQ(login(), 0);
    EXPECT_EQ(unsafeSuites(ctx), std::vector<std::string>{});
    // An empty list would pass the check above without proving anything.
    EXPECT_GT(sk_SSL_CIPHER_num(SSL_CTX_get_ciphers(ctx)), 0);
    // The setting stays as the host gave it.
    EXPECT_EQ(TestAccess::cipherList(host.client()), c.policy ? "HIGH" : c.list);
  }
}

// The client connects where the edge utilities tell it to, but server name and identities come
// from the edge location. For gw.example.test:4443 the port is dropped for the server name, and
// both forms are accepted as identities, the bare name first.
TEST_F(TlsLoginTest, EdgeGatewayGetsItsServerNameAndIdentities) {
  auto edge = std::make_shared<kfx::edge::ScriptedEdgeUtils>();
  kfx::edge::ScopedEdgeUtils installed(edge);
  // A fixed positive verdict lets the handshake pass, so the test can look at the names that were
  // handed to the check.
  ScriptedVerdict verdict(kfx::cert::CertResult::Valid);

  struct Case {
    std::string location;
    // Without a value the handshake must carry no server name at all; the extension is defined for
    // host names and not for addresses.
    std::optional<std::string> serverName;
    std::vector<std::string> identities;
  } cases[] = {
      {"gw.example.test:4443", "gw.example.test", {"gw.example.test", "gw.example.test:4443"}},
      // An address gives no server name: the location is the only identity.
      {"192.0.2.44", std::nullopt, {"192.0.2.44"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // The gateway is a server of its own; its reply names the gateway.
    TestServer gateway;
    gateway.setHandler(loginHandler(successAnswer(kVersions), {{"Server", "gateway NQ_E/2.1"}}));
    // Of the two URLs the client has to use the first; the second has a host name that does not
    // resolve.
    edge->setDefaultAnswer({"https://" + gateway.hostPort(), "https://unused.invalid"}, 0);
    host.api().SetEdgeServiceLocation(c.location, 3, 4);
    // The recorded checks go on over the rounds, so this round's share is the difference.
    const std::size_t checksBefore = verdict.seen().size();
    const Event result = loginAsync();
    EXPECT_EQ(result.name, "LoginSucceeded");
    EXPECT_EQ(result.result.returnCode, 0);
    EXPECT_TRUE(result.result.viaEdge);

    const auto connections = gateway.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].serverName, c.serverName);
    const auto checks = verdict.seen();
    ASSERT_EQ(checks.size(), checksBefore + 1);
    EXPECT_EQ(checks.back().identities, c.identities);
    // The expected name is the location as the host set it, port included.
    EXPECT_EQ(checks.back().expected, c.location);
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/ORSASoap/service/v80");

    // Both endpoint steps of the login asked the edge utilities.
    const auto calls = edge->calls();
    // Counts over both rounds, hence a lower bound; the last call belongs to the present round.
    ASSERT_GE(calls.size(), 2u);
    // The utilities are asked about the configured server, not about the gateway, and the two
    // numbers of the location reach them unchanged.
    EXPECT_EQ(calls.back().url, "https://localhost:" + std::to_string(server.port()));
    EXPECT_EQ(calls.back().location.location, c.location);
    EXPECT_EQ(calls.back().location.value1, 3u);
    EXPECT_EQ(calls.back().location.value2, 4u);
    // The configured server itself must see no request, as the login went to the gateway.
    EXPECT_EQ(server.requestCount(), 0u);
  }
}

// The flag depends on the reply's Server header and not on the route: the rows all use the direct
// way, yet two count as edge replies. The header's name may be in either case, but the token in
// its value must be in capitals, so "nq_c" does not count.
TEST_F(TlsLoginTest, DirectRepliesAreNotEdgeReplies) {
  struct Case {
    vsc::testkit::Headers headers;
    bool viaEdge;
  } cases[] = {
      {{{"Server", "front NQ_C"}}, true},
      {{{"server", "x NQ_E"}}, true},
      {{{"Server", "nq_c"}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    TestServer own;
    own.setHandler(loginHandler(successAnswer(kVersions), c.headers));
    routeTo(own);
    EXPECT_EQ(loginAsync().result.viaEdge, c.viaEdge);
  }
}

// The edge utilities are asked twice in a login, and status 5 from either step gives return code
// 49. In the first step it stops the login before a request goes out; in the second the server has
// already accepted the login, but the session stays closed.
TEST_F(TlsLoginTest, EdgeRefusalOfTheCredentialsIsReturnCode49) {
  auto edge = std::make_shared<kfx::edge::ScriptedEdgeUtils>();
  kfx::edge::ScopedEdgeUtils installed(edge);
  ScriptedVerdict verdict(kfx::cert::CertResult::Valid);
  TestServer gateway;
  gateway.setHandler(loginHandler(successAnswer(kVersions)));
  const std::deque<std::string> url{"https://" + gateway.hostPort()};
  host.api().SetEdgeServiceLocation("gw.example.test", 0, 0);

  struct Case {
    const char* name;
    // Status 0 is queued with the gateway's URL, other statuses with an empty list. {0, 5}
    // therefore lets the request through and refuses the step that follows the answer.
    std::vector<int> statuses;  // answers to the endpoint steps in order
    std::string event;
    std::string reason;
    std::size_t requests;
  } cases[] = {
      {"before the request", {5}, "LoginFailed", "username/password", 0},
      // After a successful answer: the session is not opened, the result stays empty.
      {"for the chosen version", {0, 5}, "LoginSucceeded", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int status : c.statuses) edge->queueAnswer(status == 0 ? url : std::deque<std::string>{}, status);
    gateway.clearRecords();
    // The failure line is counted per round.
    log.clear();
    const Event result = loginAsync();
    EXPECT_EQ(result.name, c.event);
    EXPECT_EQ(result.result.returnCode, 49);
    EXPECT_EQ(result.result.reason, c.reason);
    EXPECT_FALSE(host.api().IsLoggedIn());
    EXPECT_EQ(gateway.requestCount(), c.requests);
    const auto failed = log.matching("soap, soap::login, setSNIHostAndEndpoint with v100 failed");
    // The expected count equals the number of requests: the line belongs to the step after the
    // answer, so it appears once where a request was made and not at all where none was.
    EXPECT_EQ(failed.size(), c.requests);
    if (!failed.empty()) {
      EXPECT_EQ(failed[0].level, KFXLOG_ERROR);
    }
  }
  // The synchronous form answers the same.
  edge->queueAnswer({}, 5);
  EXPECT_EQ(login(), 49);
  std::string reason, detail;
  host.api().GetLastResult(reason, detail);
  EXPECT_EQ(reason, "username/password");
}

// A kept-alive connection carries a request only while it was checked for
// what a new handshake would check now; otherwise the request reconnects.
// Logins open a session; every other request gets a one-time password.
vsc::testkit::Handler loginAndPasswords() {
  return [](const Request& request) {
    // The element name tells a login from the rest, and the one version offered is the one the
    // other tests here use.
    if (request.body.find("<ns1:login") != std::string::npos) return vsc::testkit::soapResponse(successAnswer(kVersions));
    return vsc::testkit::soapResponse(
        "<ns1:get-onetime-password-resp><ns1:success><ns1:password>otp-1</ns1:password></ns1:success>"
        "</ns1:get-onetime-password-resp>");
  };
}

// Connects the engine's kept-alive connection with the name it was checked for. As long as the
// name stays, the connection is used again; once it changes, a new handshake must check the
// certificate against the new name.
TEST_F(TlsLoginTest, KeptConnectionServesOnlyTheIdentityItWasCheckedFor) {
  const char* kOtherName = "not-the-cert-name.example";  // not in the certificate
  server.setHandler(loginAndPasswords());
  std::string otp;
  ASSERT_EQ(login(), 0);
  // Same identity: one connection, one handshake for many requests.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.api().GetOneTimePwd(otp), 0);
  // The login and the three password requests, four in all, went over a single connection.
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_EQ(server.handshakeCount(), 1u);

  // The server changes between requests: the next one checks the new name.
  host.api().SetServer(kOtherName);
  // Makes sure the new name is in place before the next request decides whether to keep its
  // connection.
  host.flush();
  EXPECT_EQ(host.api().GetOneTimePwd(otp), SOAP_SSL_ERROR);
  // Still the three from before: the fourth was refused in the handshake and did not reach the
  // server under the wrong name.
  EXPECT_EQ(requestsFor("get-onetime-password").size(), 3u);

  // A login to a name the certificate does not carry is refused, also
  // right after a login over a connection checked for "localhost".
  ASSERT_EQ(login(), 0);
  const std::size_t logins = requestsFor("login").size();
  // The connection of the login just before is still checked for "localhost". Using it here would
  // send alice's password without the new name ever being compared.
  EXPECT_EQ(host.api().Login(kOtherName, "alice", SecString(kPassword), "", "7.1"), SOAP_SSL_ERROR);
  EXPECT_EQ(requestsFor("login").size(), logins);
  // After the refusal no open socket may remain that a later request could pick up.
  EXPECT_FALSE(soap_valid_socket(host.engine->proxy()->socket));
}

// Two rounds of login and password request give two connections: not one, as a login does not use
// a kept connection, and not four, as the request after it does.
TEST_F(TlsLoginTest, EveryLoginMakesItsOwnHandshake) {
  server.setHandler(loginAndPasswords());
  std::string otp;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(login(), 0);
    EXPECT_EQ(host.api().GetOneTimePwd(otp), 0);
  }
  EXPECT_EQ(server.connectionCount(), 2u);
  EXPECT_EQ(server.handshakeCount(), 2u);
}

// Both locations lead to the same gateway address, so a client that compared addresses alone would
// keep the old connection. The changed location must bring a new handshake with the new server
// name.
TEST_F(TlsLoginTest, NewEdgeLocationBehindTheSameGatewayIsCheckedAgain) {
  auto edge = std::make_shared<kfx::edge::ScriptedEdgeUtils>();
  kfx::edge::ScopedEdgeUtils installed(edge);
  ScriptedVerdict verdict(kfx::cert::CertResult::Valid);
  TestServer gateway;
  gateway.setHandler(loginAndPasswords());
  // A default answer and not a queued one, since the utilities are asked several times here and
  // must name the same gateway each time.
  edge->setDefaultAnswer({"https://" + gateway.hostPort()}, 0);
  host.api().SetEdgeServiceLocation("gw-a.example.test", 0, 0);
  host.flush();
  ASSERT_EQ(login(), 0);
  std::string otp;
  EXPECT_EQ(host.api().GetOneTimePwd(otp), 0);
  // Login and password request share the first connection; this is the state the change of
  // location has to break.
  EXPECT_EQ(gateway.connectionCount(), 1u);

  host.api().SetEdgeServiceLocation("gw-b.example.test", 0, 0);
  host.flush();
  EXPECT_EQ(host.api().GetOneTimePwd(otp), 0);
  const auto connections = gateway.connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[1].serverName, "gw-b.example.test");
  const auto checks = verdict.seen();
  // One check per handshake: the first for gw-a, the second for gw-b.
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].expected, "gw-b.example.test");
}

}  // namespace
}  // namespace logintest
