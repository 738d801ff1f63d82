/*
 * Issues throwaway X.509 certificates with OpenSSL and writes each with its key to a temporary
 * folder. A CertSpec goes through issueCert(), which picks the signing authority, and make(),
 * which builds, signs and stores the certificate; a null issuer means self-signed. The two
 * authorities, the folder and the ready-made sets are function-local statics, created on first use
 * and shared for the rest of the process. Failures throw std::runtime_error.
 */
#include "tests/support/test_certs.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vsc::testkit {
namespace {

// One deleter for the OpenSSL types held in a unique_ptr here, so a throw from check() partway
// through still frees them.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

[[noreturn]] void fail(const std::string& what) {
  char buf[256] = "";
  // Reports the oldest queued OpenSSL error; the rest are dropped next, so a later failure doesn't
  // show a stale one.
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  ERR_clear_error();
  throw std::runtime_error("test certificate: " + what + ": " + buf);
}

template <typename T>
T* check(T* p, const char* what) {
  if (!p) fail(what);
  return p;
}
void check(int ok, const char* what) {
  // OpenSSL calls report failure as 0 and some as a negative value, so both count.
  if (ok <= 0) fail(what);
}

Key newKey(KeyType type) {
  if (type == KeyType::Rsa2048) return Key(check(EVP_RSA_gen(2048), "RSA key"));
  return Key(check(EVP_EC_gen("P-256"), "EC key"));
}

// The value is in OpenSSL's configuration syntax. X509_add_ext() stores a copy, so ext is still
// freed here; -1 appends.
void addExt(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  std::unique_ptr<X509_EXTENSION, Free> ext(
      check(X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str()), "extension"));
  check(X509_add_ext(cert, ext.get(), -1), "add extension");
}

// Files outlive the certificates' users, so one folder for the process, removed at exit
// by the process that made it (not by forked children).
class TempDir {
 public:
  const std::string& path() {
    // Created on the first request, so a program that never asks for a path leaves no folder to
    // remove.
    std::call_once(once_, [this] {
      std::string tmpl = (std::filesystem::temp_directory_path() / "vsc-testkit-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) throw std::runtime_error("test certificate: mkdtemp failed");
      path_ = tmpl;
      owner_ = getpid();
    });
    return path_;
  }
  ~TempDir() {
    if (!path_.empty() && owner_ == getpid()) {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }

 private:
  std::once_flag once_;
  std::string path_;
  pid_t owner_ = 0;
};

TempDir& tempDir() {
  static TempDir dir;
  return dir;
}

std::string toPem(X509* cert) {
  std::unique_ptr<BIO, Free> bio(check(BIO_new(BIO_s_mem()), "BIO"));
  check(PEM_write_bio_X509(bio.get(), cert), "write certificate");
  // Will point into the BIO's own memory, which isn't NUL-terminated, so the text is copied by
  // length before bio is freed.
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string toPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, Free> bio(check(BIO_new(BIO_s_mem()), "BIO"));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
        "write key");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("test certificate: cannot write " + path);
}

// A certificate with its key, kept in memory so it can sign others.
struct Made {
  Key key;
  Cert cert;
  CertKey pem;
};

Made make(const CertSpec& spec, const Made* issuer) {
  Made m;
  m.key = newKey(spec.keyType);
  m.cert.reset(check(X509_new(), "X509_new"));
  X509* x = m.cert.get();
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  check(X509_set_version(x, 2), "version");

  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial), "serial");
  serial[0] &= 0x7f;  // positive
  BIGNUM* bn = check(BN_bin2bn(serial, sizeof serial, nullptr), "serial");
  // Writes into the certificate's own serial number; bn is freed before the result is checked so a
  // failure doesn't leak it.
  ASN1_INTEGER* sn = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
  BN_free(bn);
  check(sn, "serial");

  check(X509_gmtime_adj(X509_getm_notBefore(x), spec.notBeforeSeconds) != nullptr, "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(x), spec.notAfterSeconds) != nullptr, "notAfter");
  check(X509_set_pubkey(x, m.key.get()), "public key");

  X509_NAME* name = X509_get_subject_name(x);
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("VSC Tests"), -1, -1, 0),
        "subject O");
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(spec.commonName.c_str()),
                                   -1, -1, 0),
        "subject CN");
  X509* issuerCert = issuer ? issuer->cert.get() : x;
  EVP_PKEY* issuerKey = issuer ? issuer->key.get() : m.key.get();
  check(X509_set_issuer_name(x, X509_get_subject_name(issuerCert)), "issuer");

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names issuer and subject for the extensions derived from their keys; for a
  // self-signed certificate both are x.
  X509V3_set_ctx(&ctx, issuerCert, x, nullptr, nullptr, 0);
  if (spec.isCa) {
    addExt(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExt(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  } else {
    addExt(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
    addExt(x, &ctx, NID_key_usage,
           spec.keyType == KeyType::Rsa2048 ? "critical,digitalSignature,keyEncipherment"
                                            : "critical,digitalSignature,keyAgreement");
    addExt(x, &ctx, NID_ext_key_usage, "serverAuth");
  }
  // Hashes the certificate's public key, so that must already be set. CAs get one too, which is
  // what the authority key identifier of the certificates they sign is copied from.
  addExt(x, &ctx, NID_subject_key_identifier, "hash");
  if (issuer) addExt(x, &ctx, NID_authority_key_identifier, "keyid:always");
  std::string san;
  // Entries are joined by commas: two names a and b give "DNS:a,DNS:b". With no names and no
  // addresses the extension is left out.
  for (const auto& d : spec.dnsNames) san += (san.empty() ? "" : ",") + ("DNS:" + d);
  for (const auto& ip : spec.ipAddresses) san += (san.empty() ? "" : ",") + ("IP:" + ip);
  if (!san.empty()) addExt(x, &ctx, NID_subject_alt_name, san);

  // Comes after all the fields and extensions, since the signature covers them.
  check(X509_sign(x, issuerKey, EVP_sha256()) > 0, "sign");

  m.pem.certPem = toPem(x);
  m.pem.keyPem = toPem(m.key.get());
  static std::atomic<unsigned> counter{0};
  // A named stem is used as it is, so giving the same one twice overwrites the earlier files;
  // unnamed ones become cert-1, cert-2 and so on.
  std::string stem = spec.fileStem.empty() ? "cert-" + std::to_string(++counter) : spec.fileStem;
  const std::string& dir = tempDir().path();
  m.pem.certFile = dir + "/" + stem + ".crt";
  m.pem.keyFile = dir + "/" + stem + ".key";
  writeFile(m.pem.certFile, m.pem.certPem);
  writeFile(m.pem.keyFile, m.pem.keyPem);
  return m;
}

CertSpec caSpec(const std::string& cn, const std::string& stem) {
  CertSpec s;
  s.commonName = cn;
  // An authority carries no subject alternative name, so both lists are emptied.
  s.dnsNames.clear();
  s.ipAddresses.clear();
  s.notAfterSeconds = 365L * 86400;
  s.issuer = Issuer::Self;
  s.isCa = true;
  s.fileStem = stem;
  return s;
}

struct Authorities {
  Made testCa = make(caSpec("VSC Test CA", "ca"), nullptr);
  Made untrustedCa = make(caSpec("VSC Untrusted CA", "untrusted-ca"), nullptr);
};

const Authorities& authorities() {
  static const Authorities a;
  return a;
}

}  // namespace

CertKey issueCert(const CertSpec& spec) {
  // Stays null for Issuer::Self, which make() takes as signing with the certificate's own key.
  const Made* issuer = nullptr;
  if (spec.issuer == Issuer::TestCa) issuer = &authorities().testCa;
  if (spec.issuer == Issuer::UntrustedCa) issuer = &authorities().untrustedCa;
  // Takes the PEM text and file names; the temporary's key and certificate objects are freed here,
  // so only the authorities stay available as issuers.
  return make(spec, issuer).pem;
}

const TestCerts& testCerts() {
  static const TestCerts certs = [] {
    TestCerts c;
    c.dir = tempDir().path();
    c.ca = authorities().testCa.pem;
    c.caFile = c.ca.certFile;
    c.untrustedCa = authorities().untrustedCa.pem;

    CertSpec s;
    s.fileStem = "server";
    c.server = issueCert(s);

    CertSpec wrong;
    wrong.commonName = "wrong-name.test";
    wrong.dnsNames = {"wrong-name.test"};
    wrong.ipAddresses.clear();
    wrong.fileStem = "wrong-name";
    c.wrongName = issueCert(wrong);

    CertSpec expired;
    // Valid from 30 days ago until one day ago, so the period is well formed but over.
    expired.notBeforeSeconds = -30L * 86400;
    expired.notAfterSeconds = -86400;
    expired.fileStem = "expired";
    c.expired = issueCert(expired);

    CertSpec self;
    self.issuer = Issuer::Self;
    self.fileStem = "self-signed";
    c.selfSigned = issueCert(self);

    CertSpec untrusted;
    untrusted.issuer = Issuer::UntrustedCa;
    untrusted.fileStem = "untrusted";
    c.untrusted = issueCert(untrusted);
    return c;
  }();
  return certs;
}

const CertKey& rsaServerCert() {
  static const CertKey cert = [] {
    CertSpec s;
    s.keyType = KeyType::Rsa2048;
    s.fileStem = "server-rsa";
    return issueCert(s);
  }();
  return cert;
}

}  // namespace vsc::testkit
