// TLS context set-up under the host's Common Criteria usage policy.

#include "host/kfxnetutils/policies.h"
#include "tests/engine/engine_client.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace {

using vsc::enginetest::EngineClient;
using namespace vsc::testkit;
using kfx::common::DefaultPoliciesStore;
using kfx::common::Policy;
using kfx::common::PolicyValue;

const char kPath[] = "/ORSASoap/service/v100";
constexpr uint64_t kOldProtocols = SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;

// A policy filed under the same nature that is not the Common Criteria one.
class OtherPolicy : public Policy {
 public:
  PolicyNature::Nature getNature() const override { return PolicyNature::CommonCriteriaUsage; }
};

void setCommonCriteria(PolicyValue::Value value) {
  DefaultPoliciesStore::setPolicy(Policy::PolicyNature::CommonCriteriaUsage,
                                  std::make_shared<kfx::http::CommonCriteriaUsagePolicy>(value, "HIGH"));
}

// The floor this machine's TLS configuration puts on a new context (0: none).
int systemFloor() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  const int v = SSL_CTX_get_min_proto_version(ctx);
  SSL_CTX_free(ctx);
  return v;
}

int atLeast(int version, int floor) { return version == 0 || version < floor ? floor : version; }

// Whether a client context as this machine's TLS library makes it may speak
// TLS 1.1, asked of the library's own check: OpenSSL 3.0 allows it at its
// default security level, later releases only at level 0.
bool systemAllowsTls11() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  const auto check = SSL_CTX_get_security_callback(ctx);
  const int floor = SSL_CTX_get_min_proto_version(ctx);
  const bool allowed = floor <= TLS1_1_VERSION &&
                       check(ssl, nullptr, SSL_SECOP_VERSION, 0, TLS1_1_VERSION, nullptr,
                             SSL_get0_security_ex_data(ssl)) == 1;
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  return allowed;
}

// Makes a client context what a system that still allows TLS 1.1 gives, so
// that a refusal seen afterwards is the policy's own. Done by the test only:
// the client never lowers what the system allows.
void allowTls11AsAnOlderSystemDoes(SSL_CTX* ctx) { SSL_CTX_set_security_level(ctx, 0); }

class TlsContext : public ::testing::Test {
 protected:
  void SetUp() override { DefaultPoliciesStore::clearPolicies(); }
  void TearDown() override { DefaultPoliciesStore::clearPolicies(); }
};

TEST_F(TlsContext, OptionsFollowThePolicyAtSetUp) {
  struct Case {
    const char* what;
    void (*install)();
    bool commonCriteria;
  };
  const Case cases[] = {
      {"no policy", [] {}, false},
      {"policy inactive", [] { setCommonCriteria(PolicyValue::Inactive); }, false},
      {"another kind of policy",
       [] { DefaultPoliciesStore::setPolicy(Policy::PolicyNature::CommonCriteriaUsage, std::make_shared<OtherPolicy>()); },
       false},
      {"policy active", [] { setCommonCriteria(PolicyValue::Active); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefaultPoliciesStore::clearPolicies();
    c.install();
    EngineClient client(false);
    ASSERT_EQ(client.setupTls(), SOAP_OK) << client.faultDetail();
    SSL_CTX* ctx = client.soap()->ctx;
    ASSERT_NE(ctx, nullptr);
    const uint64_t options = SSL_CTX_get_options(ctx);
    EXPECT_EQ(options & SSL_OP_ALL, static_cast<uint64_t>(SSL_OP_ALL));
    EXPECT_NE(options & SSL_OP_NO_TICKET, 0u);
    EXPECT_EQ(SSL_CTX_get_verify_depth(ctx), 9);
    EXPECT_EQ(SSL_CTX_get_verify_mode(ctx), SSL_VERIFY_NONE);
    if (c.commonCriteria) {
      EXPECT_EQ(options & kOldProtocols, kOldProtocols);
      EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx), atLeast(systemFloor(), TLS1_2_VERSION));
      EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx), TLS1_2_VERSION);
    } else {
      EXPECT_EQ(options & kOldProtocols, 0u);
      // The engine's own floor (TLS 1.0), never below the system's.
      EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx), atLeast(systemFloor(), TLS1_VERSION));
    }
  }
}

TEST_F(TlsContext, FailedEngineStepEndsTheSetUpWithItsText) {
  struct Case {
    const char* keyFile;
    const char* caFile;
    const char* detail;
  };
  const char* missing = "/nonexistent/engine-test.pem";
  const Case cases[] = {
      {nullptr, missing, "Can't read CA file"},
      {missing, nullptr, "Can't read certificate key file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    EngineClient client(false);
    EXPECT_EQ(soap_ssl_client_context(client.soap(), SOAP_SSL_NO_AUTHENTICATION, c.keyFile, nullptr, c.caFile,
                                      nullptr, nullptr),
              SOAP_SSL_ERROR);
    EXPECT_EQ(client.faultString(), "SSL/TLS error");
    EXPECT_EQ(client.faultDetail(), c.detail);
    EXPECT_NE(client.soap()->ctx, nullptr);  // created before the failing step, and kept
  }
}

TEST_F(TlsContext, ConnectWithoutASetUpContextFailsAndBuildsNone) {
  TestServer server;
  server.setHandler([](const Request&) { return soapResponse("<ok/>"); });
  EngineClient client(false);
  EXPECT_EQ(client.post(server.url(kPath)), SOAP_SSL_ERROR);
  EXPECT_EQ(client.faultString(), "SSL/TLS error");
  EXPECT_EQ(client.faultDetail(), "No TLS context set up");
  EXPECT_EQ(client.soap()->ctx, nullptr);
  EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
  EXPECT_EQ(server.connectionCount(), 0u);

  // Set up afterwards, the same context connects.
  ASSERT_EQ(client.setupTls(), SOAP_OK);
  EXPECT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
}

TEST_F(TlsContext, OptionsStayAsSetUpWhenThePolicyChangesLater) {
  setCommonCriteria(PolicyValue::Active);
  EngineClient client;
  const uint64_t before = SSL_CTX_get_options(client.soap()->ctx);
  DefaultPoliciesStore::clearPolicies();
  TestServer server;
  server.setHandler([](const Request&) { return soapResponse("<ok/>"); });
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  EXPECT_EQ(SSL_CTX_get_options(client.soap()->ctx), before);
}

// A TLS 1.1-only server that a client reaches wherever its security level
// allows TLS 1.1 at all (OpenSSL 3.0's default level does): RSA key exchange,
// so no SHA-1 signature is needed. The server's own level is lowered here
// only, so that it offers TLS 1.1 at all.
ServerOptions legacyTls11Server() {
  ServerOptions o = ServerOptions::tls11Only();
  o.useCert(rsaServerCert());
  o.cipherList = "AES128-SHA:@SECLEVEL=0";
  return o;
}

Response okAnswer(const Request&) { return soapResponse("<ok/>"); }

TEST_F(TlsContext, CommonCriteriaRefusesATls11ServerThatIsReachedWithoutIt) {
  TestServer old(legacyTls11Server());
  old.setHandler(okAnswer);
  struct Case {
    const char* what;
    bool commonCriteria;
    bool tls11Allowed;  // the client context as a system that allows TLS 1.1 gives it
    bool reached;
  };
  const Case cases[] = {
      // Without the policy the client speaks what the system allows, no less and no more.
      {"no policy, as this system sets it up", false, false, systemAllowsTls11()},
      {"no policy, TLS 1.1 allowed", false, true, true},
      {"policy, as this system sets it up", true, false, false},
      {"policy, TLS 1.1 allowed", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefaultPoliciesStore::clearPolicies();
    if (c.commonCriteria)
      setCommonCriteria(PolicyValue::Active);
    EngineClient client;
    if (c.tls11Allowed)
      allowTls11AsAnOlderSystemDoes(client.soap()->ctx);
    old.clearRecords();
    const int err = client.post(old.url(kPath));
    if (c.reached) {
      ASSERT_EQ(err, SOAP_OK) << client.faultString() << ": " << client.faultDetail();
      ASSERT_TRUE(old.waitForRequests(1));
      EXPECT_EQ(old.connections()[0].version, TlsVersion::Tls11);
    } else {
      EXPECT_EQ(err, SOAP_SSL_ERROR);
      EXPECT_EQ(client.faultDetail(), "SSL/TLS handshake failed");
      ASSERT_TRUE(old.waitForIdle());
      EXPECT_EQ(old.handshakeCount(), 0u);
      EXPECT_EQ(old.requestCount(), 0u);
    }
  }

  // Under the policy a TLS 1.2 server is still reached.
  setCommonCriteria(PolicyValue::Active);
  EngineClient client;
  allowTls11AsAnOlderSystemDoes(client.soap()->ctx);
  ServerOptions tls12;
  tls12.minVersion = TlsVersion::Tls12;
  tls12.maxVersion = TlsVersion::Tls12;
  TestServer current(tls12);
  current.setHandler(okAnswer);
  ASSERT_EQ(client.post(current.url(kPath)), SOAP_OK) << client.faultString();
  ASSERT_TRUE(current.waitForRequests(1));
  EXPECT_EQ(current.connections()[0].version, TlsVersion::Tls12);
}

// TLS 1.3 suites are not governed by the cipher list, so under the policy a
// server that offers TLS 1.3 must still get TLS 1.2 and a suite of the list.
TEST_F(TlsContext, CommonCriteriaKeepsTls13ServersToTls12AndTheListsSuite) {
  const char kSuite[] = "ECDHE-ECDSA-AES128-GCM-SHA256";
  struct Case {
    bool commonCriteria;
    TlsVersion version;
    std::string cipher;
  } cases[] = {
      {false, TlsVersion::Tls13, ""},
      {true, TlsVersion::Tls12, kSuite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commonCriteria);
    DefaultPoliciesStore::clearPolicies();
    if (c.commonCriteria)
      setCommonCriteria(PolicyValue::Active);
    TestServer modern;  // offers TLS 1.3 and 1.2
    modern.setHandler(okAnswer);
    EngineClient client;
    // What the login applies under the policy.
    ASSERT_EQ(SSL_CTX_set_cipher_list(client.soap()->ctx, kSuite), 1);
    ASSERT_EQ(client.post(modern.url(kPath)), SOAP_OK) << client.faultString() << ": " << client.faultDetail();
    ASSERT_TRUE(modern.waitForRequests(1));
    const ConnectionInfo seen = modern.connections()[0];
    EXPECT_EQ(seen.version, c.version) << seen.versionName << " " << seen.cipher;
    if (!c.cipher.empty()) {
      EXPECT_EQ(seen.cipher, c.cipher);
    }
  }
}

// A set-up that fails at one of the engine's steps keeps its context, so the
// protocol restrictions must already be on it: a connection made with it
// still refuses what the policy refuses.
TEST_F(TlsContext, FailedSetUpKeepsTheProtocolRestrictions) {
  const char* missing = "/nonexistent/engine-test.pem";
  TestServer old(legacyTls11Server());
  old.setHandler(okAnswer);
  for (bool cc : {false, true}) {
    SCOPED_TRACE(cc);
    DefaultPoliciesStore::clearPolicies();
    if (cc)
      setCommonCriteria(PolicyValue::Active);
    EngineClient client(false);
    ASSERT_EQ(soap_ssl_client_context(client.soap(), SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, missing, nullptr,
                                      nullptr),
              SOAP_SSL_ERROR);
    EXPECT_EQ(client.faultDetail(), "Can't read CA file");
    SSL_CTX* ctx = client.soap()->ctx;
    ASSERT_NE(ctx, nullptr);
    const uint64_t options = SSL_CTX_get_options(ctx);
    EXPECT_NE(options & SSL_OP_NO_TICKET, 0u);
    EXPECT_EQ(options & SSL_OP_ALL, static_cast<uint64_t>(SSL_OP_ALL));
    if (!cc)
      continue;
    EXPECT_EQ(options & kOldProtocols, kOldProtocols);
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx), atLeast(systemFloor(), TLS1_2_VERSION));
    EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx), TLS1_2_VERSION);
    allowTls11AsAnOlderSystemDoes(ctx);
    old.clearRecords();
    EXPECT_EQ(client.post(old.url(kPath)), SOAP_SSL_ERROR);
    EXPECT_EQ(client.faultDetail(), "SSL/TLS handshake failed");
    ASSERT_TRUE(old.waitForIdle());
    EXPECT_EQ(old.handshakeCount(), 0u);
  }
}

}  // namespace
