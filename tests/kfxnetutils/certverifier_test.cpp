/*
 * Checks certificate verdicts in two ways: by handing the verifier a store context built from test
 * certificates, and by running a TLS handshake in memory whose callback calls the verifier. The
 * certificates are made once per suite and shared by its tests, while the CA file path and the
 * verifier factory are process-wide settings put back after each test. The helper that runs a
 * check asks the factory for a new verifier on each call, so a setting changed in the middle of a
 * test counts from the next check on. Verdicts are compared together with the store context's
 * error code where the TLS side depends on it.
 */
#include "host/kfxnetutils/certverifier.h"

#include "testcerts.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <sstream>

namespace {

using kfx::cert::CertResult;
using kfx::cert::CertVerifier;
using kfx::cert::CertVerifierFactory;
using kfx::cert::CertVerifyResult;
using testcerts::CertSpec;
using testcerts::PeerContext;
using testcerts::PemFile;
using testcerts::TestCert;

// One DNS name and both loopback addresses; in the last entry "IP:" is the type and "::1" the
// address. The expired, not yet valid and self-signed certificates carry the same names, so their
// rejections cannot come from a name mismatch.
const char kServerSan[] = "DNS:vel.test.example,IP:127.0.0.1,IP:::1";

// One trusted root with an intermediate that issues the server certificates,
// and a second root that nobody trusts.
class CertVerifierTest : public ::testing::Test {
protected:
    // Issuers must be made before the certificates they sign, since each constructor takes its
    // issuer's pointer. The handshake suite inherits this function, so the whole set is made anew
    // for it after the first suite has torn its own down.
    static void SetUpTestSuite()
    {
        // The third field marks a CA; a null issuer makes the certificate sign itself.
        root = new TestCert({"Test Root CA", "", true}, nullptr);
        intermediate = new TestCert({"Test Intermediate CA", "", true}, root);
        server = new TestCert({"vel.test.example", kServerSan}, intermediate);
        // The offsets are seconds from now: this one was valid from two hours ago until one hour
        // ago, and the next one becomes valid in an hour.
        expired = new TestCert({"vel.test.example", kServerSan, false, -7200, -3600}, intermediate);
        notYetValid = new TestCert({"vel.test.example", kServerSan, false, 3600, 7200}, intermediate);
        selfSigned = new TestCert({"vel.test.example", kServerSan}, nullptr);
        strangerRoot = new TestCert({"Stranger Root CA", "", true}, nullptr);
        strangerServer = new TestCert({"vel.test.example", kServerSan}, strangerRoot);
        // The common name is deliberately no host name, so a match can come only from the
        // alternative name.
        wildcard = new TestCert({"wildcard", "DNS:*.test.example"}, intermediate);
        partialWildcard = new TestCert({"partial wildcard", "DNS:f*.test.example"}, intermediate);
        // The file holds the root alone. A server certificate therefore verifies only when the
        // peer sends the intermediate along.
        caFile = new PemFile({root});
    }

    static void TearDownTestSuite()
    {
        // The pointers keep their old values after this; the next suite's set-up overwrites them
        // before its tests run.
        for (TestCert* c : {root, intermediate, server, expired, notYetValid, selfSigned, strangerRoot, strangerServer,
                            wildcard, partialWildcard})
            delete c;
        delete caFile;
    }

    // Runs before each test, because several tests point the factory at another CA file.
    void SetUp() override { CertVerifierFactory::setCaFile(caFile->path()); }

    // A null factory brings back the default one. Without this reset, a path or factory set by one
    // test would leak into whatever runs later in the process.
    void TearDown() override
    {
        CertVerifierFactory::setCaFile("");
        CertVerifierFactory::setFactory(nullptr);
    }

    // Verifies a leaf as if the peer had sent it with the given chain. Each call builds its own
    // context and verifier, so no result carries over from an earlier call.
    static CertVerifyResult verify(const TestCert* leaf, const std::vector<const TestCert*>& chain,
                                   const std::vector<std::string>& accepted, const std::string& expected,
                                   int* storeError = nullptr)
    {
        PeerContext ctx(leaf, chain);
        std::shared_ptr<CertVerifier> verifier = CertVerifierFactory::createCertVerifier();
        EXPECT_TRUE(verifier);
        CertVerifyResult result = verifier->verifyCertificate(ctx.get(), accepted, expected);
        // Read here because ctx is destroyed on return. This is the code a TLS library would take
        // over as the connection's verify result.
        if (storeError)
            *storeError = X509_STORE_CTX_get_error(ctx.get());
        return result;
    }

    // Static because gtest makes a new fixture object for each test, while the keys and signatures
    // are wanted once per suite.
    static TestCert* root;
    static TestCert* intermediate;
    static TestCert* server;
    static TestCert* expired;
    static TestCert* notYetValid;
    static TestCert* selfSigned;
    static TestCert* strangerRoot;
    static TestCert* strangerServer;
    static TestCert* wildcard;
    static TestCert* partialWildcard;
    static PemFile* caFile;
};

// Static members need a definition outside the class; they are null until the suite's set-up runs.
TestCert* CertVerifierTest::root;
TestCert* CertVerifierTest::intermediate;
TestCert* CertVerifierTest::server;
TestCert* CertVerifierTest::expired;
TestCert* CertVerifierTest::notYetValid;
TestCert* CertVerifierTest::selfSigned;
TestCert* CertVerifierTest::strangerRoot;
TestCert* CertVerifierTest::strangerServer;
TestCert* CertVerifierTest::wildcard;
TestCert* CertVerifierTest::partialWildcard;
PemFile* CertVerifierTest::caFile;

// The server certificate is accepted under any identity form that reduces to one of its names:
// bare, with a port, in brackets or as a URL.
TEST_F(CertVerifierTest, AcceptsTrustedChainForTheRightNameOrAddress)
{
    // The accepted list and the expected identity are given apart, because either can supply the
    // match.
    struct Case {
        std::vector<std::string> accepted;
        std::string expected;
    };
    // In the row with "other.example" and "::1", the certificate does not carry the expected name,
    // but it does carry ::1 from the accepted list, so the verdict is valid. The last row has an
    // empty list, and there the expected name alone decides.
    const Case cases[] = {
        {{"vel.test.example"}, "vel.test.example"},
        {{"VEL.test.example"}, "VEL.test.example"},          // names compare without case
        {{"127.0.0.1"}, "127.0.0.1"},
        {{"[::1]:8443"}, "[::1]:8443"},
        // An IPv6 address without brackets cannot carry a port: the whole text is the address.
        {{"::1"}, "::1"},
        {{"0:0:0:0:0:0:0:1"}, "0:0:0:0:0:0:0:1"},
        {{"[::1]"}, "[::1]"},
        {{"https://[::1]:8443/ORSASoap"}, "https://[::1]:8443/ORSASoap"},
        {{"127.0.0.1:8443"}, "127.0.0.1:8443"},
        {{"other.example", "::1"}, "other.example"},
        {{"vel.test.example:8443"}, "vel.test.example:8443"},
        {{"https://vel.test.example:8443/ORSASoap"}, "https://vel.test.example:8443/ORSASoap"},
        {{"other.example", "vel.test.example"}, "other.example"}, // an accepted identity beside the expected one
        {{}, "vel.test.example"},
    };
    for (const Case& c : cases) {
        // Starts at -1, which differs from X509_V_OK (0), so a check that left it unwritten would
        // show.
        int storeError = -1;
        CertVerifyResult result = verify(server, {intermediate}, c.accepted, c.expected, &storeError);
        EXPECT_EQ(CertResult::Valid, result.first) << c.expected << ": " << result.second;
        EXPECT_EQ(X509_V_OK, storeError) << c.expected;
    }
    // A whole-label wildcard names the host (so the partial one's refusal is its name's).
    EXPECT_EQ(CertResult::Valid, verify(wildcard, {intermediate}, {"foo.test.example"}, "foo.test.example").first);
}

// Each row has one defect and names both the verdict and the store error that must go with it.
TEST_F(CertVerifierTest, Rejections)
{
    // The identity serves as the accepted list's single entry and as the expected name, so no
    // second name can rescue a row.
    struct Case {
        const char* what;
        const TestCert* leaf;
        std::vector<const TestCert*> chain;
        std::string identity;
        CertResult::Result result;
        int storeError;
    };
    // The two untrusted CA rows differ only in what the peer sends. With the stranger root in the
    // chain, the path ends in a self-signed certificate that is not trusted, so the verdict is
    // SelfSigned. Without it, the leaf's issuer cannot be found and the verdict is
    // UntrustedIssuer, the same as for a missing intermediate.
    const Case cases[] = {
        {"wrong name", server, {intermediate}, "evil.example", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"parent domain", server, {intermediate}, "test.example", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"wrong address", server, {intermediate}, "127.0.0.2", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"name as address", server, {intermediate}, "192.0.2.10", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"wrong IPv6 address", server, {intermediate}, "::2", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"wrong IPv6 address with a port", server, {intermediate}, "[::2]:8443", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"expired", expired, {intermediate}, "vel.test.example", CertResult::Expired, X509_V_ERR_CERT_HAS_EXPIRED},
        {"not yet valid", notYetValid, {intermediate}, "vel.test.example", CertResult::NotYetValid, X509_V_ERR_CERT_NOT_YET_VALID},
        {"self-signed", selfSigned, {}, "vel.test.example", CertResult::SelfSigned, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
        {"untrusted CA", strangerServer, {strangerRoot}, "vel.test.example", CertResult::SelfSigned, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"untrusted CA, root not sent", strangerServer, {}, "vel.test.example", CertResult::UntrustedIssuer, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"intermediate missing", server, {}, "vel.test.example", CertResult::UntrustedIssuer, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        // A wildcard stands only for a whole label: "f*" names no host.
        {"partial wildcard", partialWildcard, {intermediate}, "foo.test.example", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
        {"wildcard for two labels", wildcard, {intermediate}, "a.foo.test.example", CertResult::IdentityMismatch, X509_V_ERR_HOSTNAME_MISMATCH},
    };
    for (const Case& c : cases) {
        // Starts as success, which no row expects, so an error code that was not set fails the
        // comparison.
        int storeError = X509_V_OK;
        CertVerifyResult result = verify(c.leaf, c.chain, {c.identity}, c.identity, &storeError);
        EXPECT_EQ(c.result, result.first) << c.what << ": " << result.second;
        EXPECT_EQ(c.storeError, storeError) << c.what;
    }
}

// The root is generated during set-up, so no installed trust store can hold it. The chain reaches
// the intermediate and finds no issuer for that.
TEST_F(CertVerifierTest, SystemTrustStoreDoesNotTrustTheTestCa)
{
    CertVerifierFactory::setCaFile("");
    EXPECT_EQ(CertResult::UntrustedIssuer, verify(server, {intermediate}, {"vel.test.example"}, "vel.test.example").first);
}

// A missing context, a missing certificate and an unusable identity are rejections with verdicts
// of their own.
TEST_F(CertVerifierTest, NothingToCheckIsARejection)
{
    // Made directly, because verify() builds a context itself and cannot pass a null one.
    kfx::cert::DefaultCertVerifier verifier(caFile->path());
    EXPECT_EQ(CertResult::NoCertificate, verifier.verifyCertificate(nullptr, {"vel.test.example"}, "vel.test.example").first);
    PeerContext noCert(nullptr, {});
    EXPECT_EQ(CertResult::NoCertificate, verifier.verifyCertificate(noCert.get(), {"vel.test.example"}, "vel.test.example").first);
    // Here the certificate and chain are good, so the missing identity alone causes the refusal.
    EXPECT_EQ(CertResult::NoIdentity, verify(server, {intermediate}, {}, "").first);
    EXPECT_EQ(CertResult::NoIdentity, verify(server, {intermediate}, {"https://"}, "bad host").first);
    // Colons that do not make an IPv6 address name nothing.
    EXPECT_EQ(CertResult::NoIdentity, verify(server, {intermediate}, {"::1::2"}, "vel:test:example").first);
    // The trailing colon leaves neither a valid address nor a host with a port.
    EXPECT_EQ(CertResult::NoIdentity, verify(server, {intermediate}, {}, "::1:").first);
}

TEST_F(CertVerifierTest, CaFileUnreadableOrChanged)
{
    // An unreadable CA file must give a verdict of its own rather than a fallback to some other
    // trust store.
    CertVerifierFactory::setCaFile("/nonexistent/ca.pem");
    EXPECT_EQ(CertResult::TrustStoreUnavailable, verify(server, {intermediate}, {"vel.test.example"}, "vel.test.example").first);
    // OpenSSL's error queue belongs to the thread, and SSL_get_error looks at it. A leftover entry
    // could make a later, unrelated TLS call appear to have failed.
    EXPECT_EQ(0u, ERR_peek_error()); // the failed load leaves nothing for the TLS library to report

    // Trust is reversed here: the stranger's certificate passes even with nothing sent, because
    // its issuer is the root in the file.
    PemFile file({strangerRoot});
    CertVerifierFactory::setCaFile(file.path());
    EXPECT_EQ(CertResult::UntrustedIssuer, verify(server, {intermediate}, {"vel.test.example"}, "vel.test.example").first);
    EXPECT_EQ(CertResult::Valid, verify(strangerServer, {}, {"vel.test.example"}, "vel.test.example").first);

    // The path stays the same and setCaFile is not called again, yet both verdicts must swap. A
    // trust store cached by path alone would fail here.
    file.rewrite({root});
    EXPECT_EQ(CertResult::Valid, verify(server, {intermediate}, {"vel.test.example"}, "vel.test.example").first);
    EXPECT_EQ(CertResult::UntrustedIssuer, verify(strangerServer, {}, {"vel.test.example"}, "vel.test.example").first);
}

// Covers replacing the factory, as a host or test may do, and going back to the default.
TEST_F(CertVerifierTest, FactorySeam)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<kfx::cert::DefaultCertVerifier>(CertVerifierFactory::createCertVerifier()));
    EXPECT_EQ(caFile->path(), CertVerifierFactory::getCaFile());
    // A factory that returns a null pointer has it handed on as it is; the default verifier does
    // not step in.
    CertVerifierFactory::setFactory([] { return std::shared_ptr<CertVerifier>(); });
    EXPECT_FALSE(CertVerifierFactory::createCertVerifier());
    CertVerifierFactory::setFactory(nullptr);
    EXPECT_TRUE(CertVerifierFactory::createCertVerifier());
}

// The number in parentheses is the enumerator's value, so these checks also pin the numbering. A
// value without a name still prints, with its number.
TEST(CertResult, ReadableForm)
{
    auto text = [](CertResult::Result r) {
        std::ostringstream out;
        out << r;
        return out.str();
    };
    EXPECT_EQ("valid (0)", text(CertResult::Valid));
    EXPECT_EQ("self-signed certificate (3)", text(CertResult::SelfSigned));
    EXPECT_EQ("identity mismatch (6)", text(CertResult::IdentityMismatch));
    EXPECT_EQ("unknown result (42)", text(static_cast<CertResult::Result>(42)));
}

// A real handshake over a memory pipe: the store context comes from the TLS
// library's certificate verification callback, as in the client.
class HandshakeTest : public CertVerifierTest {
protected:
    // Carries the identity into the callback and the outcome back. The verdict starts as a
    // rejection, so a callback that did not run cannot pass for an acceptance.
    struct Check {
        std::string identity;
        CertResult::Result verdict = CertResult::InvalidChain;
        int calls = 0;
    };

    // Stands in for the library's own chain check. It returns 1 to go on and 0 to abort, and the
    // error the verifier leaves in the context becomes the connection's verify result.
    static int verifyCallback(X509_STORE_CTX* ctx, void* arg)
    {
        Check* check = static_cast<Check*>(arg);
        ++check->calls;
        std::shared_ptr<CertVerifier> verifier = CertVerifierFactory::createCertVerifier();
        check->verdict = verifier->verifyCertificate(ctx, {check->identity}, check->identity).first;
        return check->verdict == CertResult::Valid ? 1 : 0;
    }

    // Runs the handshake; returns the client's verification result.
    static bool handshake(Check& check, long* verifyResult, int* verifiedChainLength)
    {
        // The server sends its certificate and the intermediate. The contexts take references of
        // their own, so the suite still owns its certificates and key.
        SSL_CTX* serverCtx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(serverCtx, server->cert());
        SSL_CTX_use_PrivateKey(serverCtx, server->key());
        SSL_CTX_add1_chain_cert(serverCtx, intermediate->cert());
        SSL_CTX* clientCtx = SSL_CTX_new(TLS_client_method());
        // Without this flag a client carries on after a failed verification, and the wrong name
        // would not abort the handshake.
        SSL_CTX_set_verify(clientCtx, SSL_VERIFY_PEER, nullptr);
        // The address of check is stored in the context, so check has to outlive it; the context
        // is freed before this function returns.
        SSL_CTX_set_cert_verify_callback(clientCtx, verifyCallback, &check);

        SSL* client = SSL_new(clientCtx);
        SSL* srv = SSL_new(serverCtx);
        BIO* clientBio = nullptr;
        BIO* serverBio = nullptr;
        // A size of 0 picks the library's default buffer. What one side writes, the other reads,
        // so no socket or thread is needed.
        BIO_new_bio_pair(&clientBio, 0, &serverBio, 0);
        // Each SSL object takes over its BIO, which SSL_free later releases; the BIOs must not be
        // freed separately.
        SSL_set_bio(client, clientBio, clientBio);
        SSL_set_bio(srv, serverBio, serverBio);
        SSL_set_connect_state(client);
        SSL_set_accept_state(srv);

        bool clientDone = false;
        bool failed = false;
        // The sides take turns, the client first because it opens the exchange. Neither call
        // blocks, and the limit of 50 rounds ends a handshake that makes no progress.
        for (int round = 0; round < 50 && !clientDone && !failed; ++round) {
            int rc = SSL_do_handshake(client);
            clientDone = rc == 1;
            if (rc <= 0) {
                int err = SSL_get_error(client, rc);
                // Wanting to read or write only means that the other side has to move first; any
                // other error ends the loop.
                failed = err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE;
            }
            // Runs even in the round in which the client finishes, so the server still gets to
            // process the client's last message.
            int rs = SSL_do_handshake(srv);
            if (rs <= 0) {
                int err = SSL_get_error(srv, rs);
                failed = failed || (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE);
            }
        }
        *verifyResult = SSL_get_verify_result(client);
        // The chain is borrowed from the client object, so it must be counted before SSL_free.
        STACK_OF(X509)* chain = SSL_get0_verified_chain(client);
        *verifiedChainLength = chain ? sk_X509_num(chain) : 0;
        // An aborted handshake leaves entries in the thread's error queue, which could disturb the
        // next handshake or test.
        ERR_clear_error();
        SSL_free(client);
        SSL_free(srv);
        SSL_CTX_free(clientCtx);
        SSL_CTX_free(serverCtx);
        return clientDone && !failed;
    }
};

// The same server is contacted twice, and only the identity the client asks for changes.
TEST_F(HandshakeTest, AcceptsTheRightServerAndAbortsForAWrongName)
{
    long verifyResult = -1;
    int chainLength = 0;

    Check right{"vel.test.example"};
    EXPECT_TRUE(handshake(right, &verifyResult, &chainLength));
    EXPECT_EQ(1, right.calls);
    EXPECT_EQ(CertResult::Valid, right.verdict);
    EXPECT_EQ(X509_V_OK, verifyResult);
    // The server does not send the root; the third certificate comes from the client's CA file.
    EXPECT_EQ(3, chainLength); // server, intermediate, root

    Check wrong{"evil.example"};
    EXPECT_FALSE(handshake(wrong, &verifyResult, &chainLength));
    EXPECT_EQ(CertResult::IdentityMismatch, wrong.verdict);
    // The verifier's own error must survive into the connection's result, where a client would
    // look for the cause.
    EXPECT_EQ(X509_V_ERR_HOSTNAME_MISMATCH, verifyResult);
}

} // namespace
