#pragma once
// Just enough certificate making for the verifier tests: EC keys, CA and leaf
// certificates with chosen names and validity, PEM files and store contexts.

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace testcerts {

struct CertSpec {
    std::string commonName;
    std::string subjectAltName;     // e.g. "DNS:vel.test.example,IP:127.0.0.1"; empty for none
    bool ca = false;
    long notBeforeOffset = -3600;   // seconds from now
    long notAfterOffset = 86400;
};

class TestCert {
public:
    // Signed by issuer, or self-signed when issuer is null.
    TestCert(const CertSpec& spec, const TestCert* issuer);
    ~TestCert();
    TestCert(const TestCert&) = delete;
    TestCert& operator=(const TestCert&) = delete;

    X509* cert() const { return m_cert; }
    EVP_PKEY* key() const { return m_key; }

private:
    X509* m_cert;
    EVP_PKEY* m_key;
};

// A PEM file of certificates, removed when it goes. rewrite() replaces the
// file's content under the same path.
class PemFile {
public:
    explicit PemFile(const std::vector<const TestCert*>& certs);
    ~PemFile();
    void rewrite(const std::vector<const TestCert*>& certs);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A store context as a verification callback sees it: the peer's certificate
// (may be null) and the chain it sent, over an empty store.
class PeerContext {
public:
    PeerContext(const TestCert* leaf, const std::vector<const TestCert*>& sentChain);
    ~PeerContext();
    PeerContext(const PeerContext&) = delete;
    PeerContext& operator=(const PeerContext&) = delete;
    X509_STORE_CTX* get() const { return m_ctx; }

private:
    X509_STORE* m_store;
    STACK_OF(X509)* m_chain;
    X509_STORE_CTX* m_ctx;
};

} // namespace testcerts
