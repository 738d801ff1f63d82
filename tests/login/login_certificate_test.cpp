// The certificate verification function on its own, with a store context
// made from a test certificate and verifiers that give a chosen verdict.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include "host/kfxlogger/kfxlogcapture.h"
#include "host/kfxnetutils/certverifier.h"
#include "tests/client/client_fixture.h"
#include "tests/support/test_certs.h"

namespace {

using kfx::cert::CertResult;

// What the verifier was asked in one call.
struct Asked {
  std::vector<std::string> identities;
  std::string expected;
};

// Gives the same verdict on whatever it is shown and notes the question. The notes go into the
// caller's vector because the factory makes a new verifier each time, which may be gone when the
// test reads them.
class FixedVerifier : public kfx::cert::CertVerifier {
 public:
  FixedVerifier(CertResult::Result verdict, std::vector<Asked>* asked) : m_verdict(verdict), m_asked(asked) {}
  kfx::cert::CertVerifyResult verifyCertificate(X509_STORE_CTX*, const std::vector<std::string>& identities,
                                                const std::string& expected) override {
    m_asked->push_back({identities, expected});
    return {m_verdict, "fixed"};
  }

 private:
  CertResult::Result m_verdict;
  std::vector<Asked>* m_asked;
};

// A store context holding the test server's certificate.
class StoreContext {
 public:
  StoreContext() : m_store(X509_STORE_new()), m_ctx(X509_STORE_CTX_new()) {
    // A length of -1 makes OpenSSL read up to the terminating zero.
    BIO* bio = BIO_new_mem_buf(vsc::testkit::testCerts().server.certPem.data(), -1);
    m_cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509_STORE_CTX_init(m_ctx, m_store, m_cert, nullptr);
  }
  ~StoreContext() {
    // The context refers to the store and the certificate, so it is freed before them.
    X509_STORE_CTX_free(m_ctx);
    X509_STORE_free(m_store);
    X509_free(m_cert);
  }
  X509_STORE_CTX* get() { return m_ctx; }

 private:
  X509_STORE* m_store;
  X509_STORE_CTX* m_ctx;
  X509* m_cert = nullptr;
};

class VerifyCallbackTest : public ::testing::Test {
 protected:
  VerifyCallbackTest() { host.api().addListener(&listener); }
  ~VerifyCallbackTest() override {
    // An empty task sent through the host loop lets the earlier notices arrive while the listener
    // still exists. The factory is process-wide and captures this fixture, so it is taken out
    // before the fixture goes.
    host.onHost([] {});  // the notices still queued there
    kfx::cert::CertVerifierFactory::setFactory({});
  }

  void verdict(CertResult::Result v) {
    kfx::cert::CertVerifierFactory::setFactory([this, v] { return std::make_shared<FixedVerifier>(v, &asked); });
  }
  void location(const std::string& text) {
    host.api().SetEdgeServiceLocation(text, 0, 0);
    // The setting has to reach the worker before a test can count on it in the callback.
    host.flushWorker();
  }
  // Waits for the queued notices, then gives their flags in order of arrival and checks that each
  // came on the host loop. Events are not cleared, so the flags of several callbacks in one test
  // add up.
  std::vector<bool> notices() {
    host.onHost([] {});
    std::vector<bool> flags;
    for (const Event& e : listener.events()) {
      EXPECT_EQ(e.thread, host.hostLoop);
      flags.push_back(e.flag);
    }
    return flags;
  }

  RecordingListener listener;  // outlives the client's loop
  HostedClient host;
  StoreContext store;
  std::vector<Asked> asked;
};

TEST_F(VerifyCallbackTest, VerdictDecidesTheAnswerAndOnlyAcceptanceClearsTheError) {
  struct Case {
    CertResult::Result verdict;
    int answer;
    int errorAfter;
    const char* resultText;
  } cases[] = {
      {CertResult::Valid, 1, X509_V_OK, "valid (0)"},
      {CertResult::SelfSigned, 0, X509_V_ERR_CERT_REVOKED, "self-signed certificate (3)"},
      {CertResult::IdentityMismatch, 0, X509_V_ERR_CERT_REVOKED, "identity mismatch (6)"},
  };
  host.api().SetServer("srv.example");
  host.flushWorker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resultText);
    verdict(c.verdict);
    KFXLogCapture log;
    // An error is planted so that clearing can be told from leaving alone: acceptance turns it
    // into X509_V_OK, while a refusal keeps the planted code instead of putting its own there.
    X509_STORE_CTX_set_error(store.get(), X509_V_ERR_CERT_REVOKED);
    EXPECT_EQ(VelSoapClientImpl::VerifyCallback(store.get(), &host.client()), c.answer);
    EXPECT_EQ(X509_STORE_CTX_get_error(store.get()), c.errorAfter);
    ASSERT_EQ(log.size(), 1u);
    const KFXLogRecord line = log.records()[0];
    EXPECT_EQ(line.text, std::string("@VelSoapCli: cert, soap, verify-certificate ends, identity:srv.example, "
                                     "cert-name:/O=VSC Tests/CN=localhost, result: ") + c.resultText);
    EXPECT_EQ(line.level, KFXLOG_INFO);
    EXPECT_EQ(line.function, "VerifyCallback");
  }
  // Three callbacks give three pairs, each true and then false. A refusal does not drop the
  // closing false.
  EXPECT_EQ(notices(), (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(VerifyCallbackTest, IdentitiesFollowTheMode) {
  struct Case {
    std::string location;
    std::vector<std::string> identities;
    // In direct mode the server name is both the one identity and the expected value. In edge mode
    // the whole location is expected, and a location with a port also contributes its bare host,
    // so "gw.example.test:4443" gives two identities. The address without a port gives one.
    std::string expected;
  } cases[] = {
      {"", {"srv.example"}, "srv.example"},
      {"gw.example.test:4443", {"gw.example.test", "gw.example.test:4443"}, "gw.example.test:4443"},
      {"192.0.2.9", {"192.0.2.9"}, "192.0.2.9"},
  };
  host.api().SetServer("srv.example");
  verdict(CertResult::Valid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    location(c.location);
    // The verifier's notes pile up across cases, and asked[0] must belong to this one.
    asked.clear();
    VelSoapClientImpl::VerifyCallback(store.get(), &host.client());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].identities, c.identities);
    EXPECT_EQ(asked[0].expected, c.expected);
  }
}

TEST_F(VerifyCallbackTest, WithoutClientOrVerifierTheCertificateIsRefusedSilently) {
  struct Case {
    const char* name;
    bool withClient;
    std::string line;
  } cases[] = {
      {"no client", false,
       "@VelSoapCli: cert, unable to get vel-soap during verifying certificate. take this as invalid cert"},
      {"no verifier", true,
       "@VelSoapCli: cert, unable to get cert-verifier instance during verifying certificate. take this as "
       "invalid cert"},
  };
  // A factory is installed here, but it yields no verifier. It stays in place for the first case
  // too, whose log line shows that the client is checked before the verifier.
  kfx::cert::CertVerifierFactory::setFactory([] { return std::shared_ptr<kfx::cert::CertVerifier>(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFXLogCapture log;
    EXPECT_EQ(VelSoapClientImpl::VerifyCallback(store.get(), c.withClient ? &host.client() : nullptr), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].text, c.line);
    EXPECT_EQ(log.records()[0].level, KFXLOG_ERROR);
    EXPECT_EQ(log.records()[0].function, "VerifyCallback");
  }
  // Both refusals come before the first notice, so listeners hear neither the true nor the false.
  EXPECT_TRUE(notices().empty());
}

TEST_F(VerifyCallbackTest, NoticesReachTheListenersRegisteredWhenTheyRun) {
  verdict(CertResult::Expired);
  // Hold the creator loop so the notices wait there.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  // The waiting task occupies the host loop, so the callback's notices line up behind it. The
  // second listener is added in that gap, and releasing the gate lets the notices run with both
  // registered.
  ASSERT_TRUE(evpump::run_on_thread(&host.hostLoop, [open] { open.wait(); }, 0));
  EXPECT_EQ(VelSoapClientImpl::VerifyCallback(store.get(), &host.client()), 0);
  RecordingListener late;
  host.api().addListener(&late);
  gate->set_value();
  // This call also waits for delivery, so it must come before the late listener's events are read.
  EXPECT_EQ(notices(), (std::vector<bool>{true, false}));
  std::vector<bool> lateFlags;
  for (const Event& e : late.events()) lateFlags.push_back(e.flag);
  EXPECT_EQ(lateFlags, (std::vector<bool>{true, false}));
  // The late listener is destroyed before the host, so it has to be unregistered here.
  host.api().removeListener(&late);
}

}  // namespace
