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

TEST_F(TlsContext, CommonCriteriaRefusesATls11ServerAndTalksTls12) {
  setCommonCriteria(PolicyValue::Active);
  EngineClient client;

  TestServer old(ServerOptions::tls11Only());
  old.setHandler([](const Request&) { return soapResponse("<ok/>"); });
  EXPECT_EQ(client.post(old.url(kPath)), SOAP_SSL_ERROR);
  EXPECT_EQ(client.faultDetail(), "SSL/TLS handshake failed");
  ASSERT_TRUE(old.waitForIdle());
  EXPECT_EQ(old.handshakeCount(), 0u);
  EXPECT_EQ(old.requestCount(), 0u);

  ServerOptions tls12;
  tls12.minVersion = TlsVersion::Tls12;
  tls12.maxVersion = TlsVersion::Tls12;
  TestServer current(tls12);
  current.setHandler([](const Request&) { return soapResponse("<ok/>"); });
  ASSERT_EQ(client.post(current.url(kPath)), SOAP_OK) << client.faultString();
  ASSERT_TRUE(current.waitForRequests(1));
  EXPECT_EQ(current.connections()[0].version, TlsVersion::Tls12);
}

}  // namespace
