/*
 * Makes throwaway EC certificates, writes them to PEM files and wraps them in OpenSSL store
 * contexts. A certificate is filled in field by field and signed last, with the key of an issuer
 * made earlier or with its own. A PEM file has its own copy of the data, but a store context
 * borrows the X509 objects, so the certificates given to it must outlive it.
 */
#include "testcerts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace testcerts {

namespace {

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    // The value uses OpenSSL's configuration syntax, such as "critical,CA:TRUE"; text that cannot
    // be parsed gives null and so throws.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "extension");
    // X509_add_ext stores a copy, at the end because of the -1, so the extension made here must
    // still be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

void writePem(const std::string& path, const std::vector<const TestCert*>& certs)
{
    FILE* f = std::fopen(path.c_str(), "w");
    require(f != nullptr, "open PEM file");
    for (const TestCert* c : certs)
        PEM_write_X509(f, c->cert());
    std::fclose(f);
}

} // namespace

TestCert::TestCert(const CertSpec& spec, const TestCert* issuer)
    : m_cert(X509_new()), m_key(EVP_EC_gen("P-256"))
{
    // Counts on across certificates, so that two from the same issuer differ in serial number.
    static long serial = 1;
    require(m_cert != nullptr && m_key != nullptr, "allocation");
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(m_cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m_cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(m_cert), spec.notBeforeOffset);
    X509_gmtime_adj(X509_getm_notAfter(m_cert), spec.notAfterOffset);
    X509_set_pubkey(m_cert, m_key);
    X509_NAME* name = X509_get_subject_name(m_cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(spec.commonName.c_str()),
                               -1, -1, 0);
    // A self-signed certificate copies its own subject as issuer, so the subject must be filled in
    // before this point.
    X509* issuerCert = issuer ? issuer->cert() : m_cert;
    X509_set_issuer_name(m_cert, X509_get_subject_name(issuerCert));
    if (spec.ca) {
        addExtension(m_cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(m_cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(m_cert, issuerCert, NID_basic_constraints, "CA:FALSE");
        addExtension(m_cert, issuerCert, NID_ext_key_usage, "serverAuth");
    }
    if (!spec.subjectAltName.empty())
        addExtension(m_cert, issuerCert, NID_subject_alt_name, spec.subjectAltName);
    // The signature covers the fields set above, hence its place at the end. X509_sign returns the
    // signature's size, or 0 on failure.
    require(X509_sign(m_cert, issuer ? issuer->key() : m_key, EVP_sha256()) > 0, "sign");
}

TestCert::~TestCert()
{
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}

PemFile::PemFile(const std::vector<const TestCert*>& certs)
{
    char name[] = "/tmp/kfxnetutils-ca-XXXXXX";
    // mkstemp fills in the X's in place and creates the file, which reserves the name; the file is
    // then opened again by path.
    int fd = mkstemp(name);
    require(fd >= 0, "temporary file");
    close(fd);
    m_path = name;
    writePem(m_path, certs);
}

PemFile::~PemFile()
{
    std::remove(m_path.c_str());
}

void PemFile::rewrite(const std::vector<const TestCert*>& certs)
{
    // A new file moved over the old one, as configuration tools do.
    const std::string next = m_path + ".next";
    writePem(next, certs);
    require(std::rename(next.c_str(), m_path.c_str()) == 0, "rename");
}

PeerContext::PeerContext(const TestCert* leaf, const std::vector<const TestCert*>& sentChain)
    : m_store(X509_STORE_new()), m_chain(sk_X509_new_null()), m_ctx(X509_STORE_CTX_new())
{
    for (const TestCert* c : sentChain)
        sk_X509_push(m_chain, c->cert());
    require(X509_STORE_CTX_init(m_ctx, m_store, leaf ? leaf->cert() : nullptr, m_chain) == 1, "store context");
}

PeerContext::~PeerContext()
{
    // The context goes first because it refers to the other two. sk_X509_free releases just the
    // stack; the certificates in it belong to their TestCert objects.
    X509_STORE_CTX_free(m_ctx);
    sk_X509_free(m_chain);
    X509_STORE_free(m_store);
}

} // namespace testcerts
