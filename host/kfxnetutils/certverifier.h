#pragma once
// The server certificate check. The default verifier accepts a certificate
// only when its chain leads to a trusted root (the system trust store, or the
// CA file the host set with CertVerifierFactory::setCaFile), every certificate
// is within its validity dates, and it names one of the identities the client
// expects. A host or test replaces the verifier through setFactory.

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kfx {
namespace cert {

struct CertResult {
    enum Result {
        Valid = 0,
        NoCertificate = 1,
        UntrustedIssuer = 2,
        SelfSigned = 3,
        Expired = 4,
        NotYetValid = 5,
        IdentityMismatch = 6,
        InvalidChain = 7,
        TrustStoreUnavailable = 8,
        NoIdentity = 9,
    };
};

// Writes the readable form, e.g. "identity mismatch (6)".
std::ostream& operator<<(std::ostream& out, CertResult::Result result);

// The verdict first (Valid accepts), then a readable reason.
using CertVerifyResult = std::pair<CertResult::Result, std::string>;

class CertVerifier {
public:
    virtual ~CertVerifier();

    // ctx: the TLS library's store context of a certificate verification
    // callback, holding the peer's certificate and the chain it sent. The
    // certificate must match one of acceptedIdentities or expectedIdentity
    // (host names, IP addresses, optionally with ":port" or as a URL). On a
    // rejection the store context's error tells the TLS library why.
    virtual CertVerifyResult verifyCertificate(X509_STORE_CTX* ctx, const std::vector<std::string>& acceptedIdentities,
                                               const std::string& expectedIdentity) = 0;
};

class DefaultCertVerifier : public CertVerifier {
public:
    // caFile empty: the system trust store.
    explicit DefaultCertVerifier(std::string caFile);

    CertVerifyResult verifyCertificate(X509_STORE_CTX* ctx, const std::vector<std::string>& acceptedIdentities,
                                       const std::string& expectedIdentity) override;

private:
    std::string m_caFile;
};

class CertVerifierFactory {
public:
    using Factory = std::function<std::shared_ptr<CertVerifier>()>;

    // A new verifier for one check; empty when the installed factory has none.
    static std::shared_ptr<CertVerifier> createCertVerifier();

    // Replaces the factory; an empty function restores the default verifier.
    static void setFactory(Factory factory);

    // The PEM file of the CA certificates the default verifier trusts instead
    // of the system trust store (read again when the file changes); the empty
    // text returns to the system store.
    static void setCaFile(const std::string& path);
    static std::string getCaFile();
};

} // namespace cert
} // namespace kfx
