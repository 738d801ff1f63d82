// Test certificates, made with the OpenSSL API the first time a test asks for them
// and cached for the rest of the process (EC P-256 keys, so this takes milliseconds).
//
//   const auto& certs = vsc::testkit::testCerts();
//   certs.caFile                 -> PEM file of the test CA, for a verifier's CA-file setting
//   certs.server                 -> "localhost", IP SANs 127.0.0.1 and ::1, signed by the test CA
//   certs.wrongName / expired / selfSigned / untrusted   -> the usual ways to fail a check
//   vsc::testkit::issueCert({...}) -> any other name set or validity, signed by either CA or self
//
// Every certificate and key is also written as a PEM file into certs.dir, a temporary
// folder that is removed when the process that made it exits.
#pragma once

#include <string>
#include <vector>

namespace vsc::testkit {

struct CertKey {
  std::string certPem;   // the certificate alone
  std::string keyPem;    // its private key, unencrypted PKCS#8
  std::string certFile;  // the same, as files in TestCerts::dir
  std::string keyFile;
};

struct TestCerts {
  std::string dir;  // temporary folder holding every file below

  CertKey ca;          // "VSC Test CA", self-signed, CA:TRUE
  std::string caFile;  // == ca.certFile

  CertKey server;      // CN and DNS SAN "localhost", IP SANs 127.0.0.1 and ::1; by the test CA
  CertKey wrongName;   // CN and DNS SAN "wrong-name.test", no IP SANs; by the test CA
  CertKey expired;     // like server, but valid from 30 days ago until yesterday
  CertKey selfSigned;  // like server, but self-signed (not a CA)
  CertKey untrustedCa; // "VSC Untrusted CA", self-signed CA that no test trusts
  CertKey untrusted;   // like server, but signed by untrustedCa
};

// The process-wide set; made on first use, thread-safe.
const TestCerts& testCerts();

// Like TestCerts::server but with an RSA 2048 key, for clients limited to RSA cipher suites;
// made on first use (slower than the EC set).
const CertKey& rsaServerCert();

enum class Issuer { TestCa, UntrustedCa, Self };
enum class KeyType { EcP256, Rsa2048 };

struct CertSpec {
  std::string commonName = "localhost";
  std::vector<std::string> dnsNames{"localhost"};
  std::vector<std::string> ipAddresses{"127.0.0.1", "::1"};
  long notBeforeSeconds = -3600;       // relative to now
  long notAfterSeconds = 30L * 86400;  // relative to now
  Issuer issuer = Issuer::TestCa;
  bool isCa = false;
  KeyType keyType = KeyType::EcP256;
  std::string fileStem;  // files <dir>/<fileStem>.crt/.key; a unique stem is chosen when empty
};

// A fresh certificate (not cached); throws std::runtime_error when OpenSSL refuses.
CertKey issueCert(const CertSpec& spec);

}  // namespace vsc::testkit
