/*
 * Judges a server certificate in two stages: its chain is verified against a trust store loaded
 * here, and then its names are compared with the hosts the client expects. createCertVerifier
 * copies the process-wide factory and CA path under one lock and makes a verifier from them.
 * verifyCertificate then reduces the identities to plain hosts, borrows a cached X509_STORE, runs
 * verifyChain and tries the hosts in turn. The outcome is returned and, when there is a store
 * context, also written to it, so both callers of the result agree.
 */
#include "host/kfxnetutils/certverifier.h"

#include "host/kfxnetutils/urlparts.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace kfx {
namespace cert {

namespace {

// Process-wide configuration, read and written under its lock. A default verifier keeps the CA
// path it was built with, so a change reaches verifiers created later.
struct Settings {
    std::mutex lock;
    CertVerifierFactory::Factory factory;
    std::string caFile;
};

Settings& settings()
{
    static Settings s;
    return s;
}

// Trust stores are loaded once per CA file version (the system store holds
// hundreds of certificates) and shared; X509_STORE is safe for concurrent
// verification. Kept until exit on purpose: freeing them after the TLS
// library's own clean-up would touch a library that is gone.
struct CachedStore {
    std::string caFile;
    // fileVersion's text from just before the load; empty for the system store.
    std::string version;
    // The cache's own reference; trustStore gives each caller another.
    X509_STORE* store;
};

// Identifies a file's state without reading it. Modified at 1700000000 s and 5 ns, 2048 bytes,
// inode 77 gives "1700000000.5/2048/77". The inode reveals a file swapped in by rename even if
// time and size agree. The text is only compared for equality.
std::string fileVersion(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "/"
           + std::to_string(info.st_size) + "/" + std::to_string(info.st_ino);
}

// Returns a store the caller must release with X509_STORE_free, or null when loading fails. The
// lock is held through the load, so threads asking together do not load the same file twice.
X509_STORE* trustStore(const std::string& caFile)
{
    static std::mutex lock;
    static std::vector<CachedStore>* stores = new std::vector<CachedStore>;
    // Taken before the load: if the file changes in between, the entry carries the old version and
    // the next call loads again instead of keeping stale roots.
    const std::string version = fileVersion(caFile);
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = stores->begin(); it != stores->end(); ++it) {
        if (it->caFile != caFile)
            continue;
        if (it->version == version) {
            X509_STORE_up_ref(it->store);
            return it->store;
        }
        X509_STORE_free(it->store); // verifications still running hold their own reference
        stores->erase(it);
        // The erase invalidated the iterator, and a CA file has at most one entry, so the search
        // ends here.
        break;
    }
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    // A failed load must not leave its errors for the TLS library to report
    // as the handshake's own.
    ERR_set_mark();
    const bool loaded = caFile.empty() ? X509_STORE_set_default_paths(store) == 1
                                       : X509_STORE_load_file(store, caFile.c_str()) == 1;
    ERR_pop_to_mark();
    if (!loaded) {
        X509_STORE_free(store);
        return nullptr; // not cached: the host may put the file in place later
    }
    stores->push_back(CachedStore{caFile, version, store});
    // Now two references exist: the one from X509_STORE_new stays with the cache, this one goes to
    // the caller.
    X509_STORE_up_ref(store);
    return store;
}

// Folds the library's many error codes into the few results callers tell apart. A code not listed,
// such as a revoked certificate, becomes InvalidChain, so it still rejects.
CertResult::Result resultForChainError(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return CertResult::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CertResult::NotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return CertResult::SelfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CertResult::UntrustedIssuer;
    default:
        return CertResult::InvalidChain;
    }
}

// The host parts of the identities, without ports, brackets or schemes.
std::vector<std::string> identityHosts(const std::vector<std::string>& accepted, const std::string& expected)
{
    std::vector<std::string> hosts;
    auto add = [&hosts](const std::string& identity) {
        netutils::detail::Authority authority;
        if (!identity.empty() && netutils::detail::parseLocation(identity, authority)
            && std::find(hosts.begin(), hosts.end(), authority.host) == hosts.end())
            hosts.push_back(authority.host);
    };
    for (const std::string& identity : accepted)
        add(identity);
    add(expected);
    return hosts;
}

// An IP address is compared with the certificate's IP entries and a name with its host names. Both
// calls may return negative values on errors, so only 1 counts as a match.
bool certificateNames(X509* cert, const std::string& host)
{
    if (netutils::detail::isIpAddress(host))
        return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
    return X509_check_host(cert, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

// Runs the chain verification against our own trust store, so the outcome does
// not depend on what the TLS context happens to trust.
CertVerifyResult verifyChain(X509_STORE_CTX* ctx, X509_STORE* store)
{
    X509_STORE_CTX* chainCtx = X509_STORE_CTX_new();
    if (chainCtx == nullptr
        || X509_STORE_CTX_init(chainCtx, store, X509_STORE_CTX_get0_cert(ctx), X509_STORE_CTX_get0_untrusted(ctx)) != 1) {
        // Freeing null is allowed, so this branch serves both a failed allocation and a failed
        // init.
        X509_STORE_CTX_free(chainCtx);
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_OUT_OF_MEM);
        return {CertResult::InvalidChain, "cannot set up the chain verification"};
    }
    // Applies the library's server profile, so a certificate whose extensions rule out use as a
    // TLS server fails the chain check.
    X509_STORE_CTX_set_default(chainCtx, "ssl_server");
    // A new context does not know the security level of the TLS connection; copying it keeps the
    // same minimum key and signature strength.
    const int authLevel = X509_VERIFY_PARAM_get_auth_level(X509_STORE_CTX_get0_param(ctx));
    if (authLevel > 0)
        X509_VERIFY_PARAM_set_auth_level(X509_STORE_CTX_get0_param(chainCtx), authLevel);

    CertVerifyResult result{CertResult::Valid, "ok"};
    if (X509_verify_cert(chainCtx) == 1) {
        // get1 returns a chain with its own references and set0 takes ownership of it, so it
        // outlives chainCtx and is not freed here.
        X509_STORE_CTX_set0_verified_chain(ctx, X509_STORE_CTX_get1_chain(chainCtx));
    } else {
        const int error = X509_STORE_CTX_get_error(chainCtx);
        // A failure that left no error code must not reach the TLS library as X509_V_OK, which
        // would read as success.
        X509_STORE_CTX_set_error(ctx, error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error);
        X509_STORE_CTX_set_error_depth(ctx, X509_STORE_CTX_get_error_depth(chainCtx));
        X509_STORE_CTX_set_current_cert(ctx, X509_STORE_CTX_get_current_cert(chainCtx));
        result = {resultForChainError(error), X509_verify_cert_error_string(error)};
    }
    X509_STORE_CTX_free(chainCtx);
    return result;
}

} // namespace

std::ostream& operator<<(std::ostream& out, CertResult::Result result)
{
    // Stays in place for a value outside the enum: 42 prints "unknown result (42)". With no
    // default label, a compiler can warn when a new result is not named here.
    const char* name = "unknown result";
    switch (result) {
    case CertResult::Valid: name = "valid"; break;
    case CertResult::NoCertificate: name = "no certificate"; break;
    case CertResult::UntrustedIssuer: name = "untrusted issuer"; break;
    case CertResult::SelfSigned: name = "self-signed certificate"; break;
    case CertResult::Expired: name = "certificate expired"; break;
    case CertResult::NotYetValid: name = "certificate not yet valid"; break;
    case CertResult::IdentityMismatch: name = "identity mismatch"; break;
    case CertResult::InvalidChain: name = "invalid chain"; break;
    case CertResult::TrustStoreUnavailable: name = "trust store unavailable"; break;
    case CertResult::NoIdentity: name = "no identity to check"; break;
    }
    return out << name << " (" << static_cast<int>(result) << ")";
}

CertVerifier::~CertVerifier() = default;

DefaultCertVerifier::DefaultCertVerifier(std::string caFile) : m_caFile(std::move(caFile)) {}

CertVerifyResult DefaultCertVerifier::verifyCertificate(X509_STORE_CTX* ctx,
                                                        const std::vector<std::string>& acceptedIdentities,
                                                        const std::string& expectedIdentity)
{
    // Borrowed from ctx, so it is not freed here.
    X509* cert = ctx == nullptr ? nullptr : X509_STORE_CTX_get0_cert(ctx);
    if (cert == nullptr) {
        if (ctx != nullptr)
            X509_STORE_CTX_set_error(ctx, X509_V_ERR_UNSPECIFIED);
        return {CertResult::NoCertificate, "no certificate to verify"};
    }
    const std::vector<std::string> hosts = identityHosts(acceptedIdentities, expectedIdentity);
    // Also true when identities were given but none could be parsed. Without a host to compare, a
    // good chain alone would prove nothing about the peer, so this rejects before any store is
    // loaded.
    if (hosts.empty()) {
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_HOSTNAME_MISMATCH);
        return {CertResult::NoIdentity, "no identity to match the certificate against"};
    }

    X509_STORE* store = trustStore(m_caFile);
    if (store == nullptr) {
        X509_STORE_CTX_set_error(ctx, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
        return {CertResult::TrustStoreUnavailable,
                m_caFile.empty() ? "cannot load the system trust store" : "cannot load the CA file " + m_caFile};
    }
    CertVerifyResult result = verifyChain(ctx, store);
    X509_STORE_free(store);
    // Names are compared only after the chain has passed: an expired certificate for the wrong
    // host reports Expired, not IdentityMismatch.
    if (result.first != CertResult::Valid)
        return result;

    for (const std::string& host : hosts)
        if (certificateNames(cert, host)) {
            // The TLS library reads this field as the verification result, so an error left from
            // before must be cleared.
            X509_STORE_CTX_set_error(ctx, X509_V_OK);
            return {CertResult::Valid, "certificate matches " + host};
        }
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_HOSTNAME_MISMATCH);
    // Depth 0 is the server's own certificate, the one whose names did not match.
    X509_STORE_CTX_set_error_depth(ctx, 0);
    X509_STORE_CTX_set_current_cert(ctx, cert);
    return {CertResult::IdentityMismatch, "certificate does not match " + expectedIdentity};
}

std::shared_ptr<CertVerifier> CertVerifierFactory::createCertVerifier()
{
    // Copied out so the factory runs after the lock is released; it may then call setFactory or
    // getCaFile, which take the same non-recursive mutex.
    Factory factory;
    std::string caFile;
    {
        Settings& s = settings();
        std::lock_guard<std::mutex> guard(s.lock);
        factory = s.factory;
        caFile = s.caFile;
    }
    if (factory)
        return factory();
    return std::make_shared<DefaultCertVerifier>(caFile);
}

void CertVerifierFactory::setFactory(Factory factory)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.factory = std::move(factory);
}

void CertVerifierFactory::setCaFile(const std::string& path)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    // The path is not checked here; a default verifier reports an unreadable file as
    // TrustStoreUnavailable when it verifies.
    s.caFile = path;
}

std::string CertVerifierFactory::getCaFile()
{
    Settings& s = settings();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.caFile;
}

} // namespace cert
} // namespace kfx
