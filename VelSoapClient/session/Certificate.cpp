// The server certificate check: the host's verifier judges each server
// certificate in place of the TLS library's own chain check.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/client/VelSoapClientImpl.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "host/kfxnetutils/certverifier.h"
#include "host/kfxnetutils/sniutil.h"
#include "trace/contrace.h"

namespace {

#define CERT_TRACE(level) VSC_TRACE_AT(VSC_TRACE_SOURCE, "VerifyCallback", (level))

// One-line subject name of the certificate under verification, for the log.
std::string certificateName(X509_STORE_CTX* ctx) {
  X509* cert = X509_STORE_CTX_get0_cert(ctx);
  if (cert == nullptr) cert = X509_STORE_CTX_get_current_cert(ctx);
  if (cert == nullptr) return {};
  char* line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
  if (line == nullptr) return {};
  std::string name = line;
  OPENSSL_free(line);
  return name;
}

}  // namespace

int VelSoapClientImpl::VerifyCallback(X509_STORE_CTX* ctx, void* arg) {
  auto* client = static_cast<VelSoapClientImpl*>(arg);
  if (client == nullptr) {
    CERT_TRACE(TRACE_ERROR) << "cert, unable to get vel-soap during verifying certificate. take this as invalid cert";
    return 0;
  }
  const std::shared_ptr<kfx::cert::CertVerifier> verifier = kfx::cert::CertVerifierFactory::createCertVerifier();
  if (!verifier) {
    CERT_TRACE(TRACE_ERROR)
        << "cert, unable to get cert-verifier instance during verifying certificate. take this as invalid cert";
    return 0;
  }

  std::vector<std::string> identities;
  std::string expected;
  client->certificateIdentities(identities, expected);
  const std::string name = ctx == nullptr ? std::string() : certificateName(ctx);

  // The notices are only queued: the handshake does not wait for the host.
  const vsc::host::LoopId creator = client->m_creatorLoopId;
  vsc::host::post(creator, [client] { client->notifyCertificateCheck(true); });
  const kfx::cert::CertVerifyResult verdict = verifier->verifyCertificate(ctx, identities, expected);
  CERT_TRACE(TRACE_INFO) << "cert, soap, verify-certificate ends, identity:" << expected << ", cert-name:" << name
                         << ", result: " << verdict.first;
  vsc::host::post(creator, [client] { client->notifyCertificateCheck(false); });

  if (verdict.first != kfx::cert::CertResult::Valid) return 0;
  if (ctx != nullptr) X509_STORE_CTX_set_error(ctx, X509_V_OK);
  return 1;
}

void VelSoapClientImpl::certificateIdentities(std::vector<std::string>& identities, std::string& expected) {
  // Direct: the configured server. Edge: the gateway's TLS server name when
  // it has one, then the location itself, which is the expected identity.
  std::string server;
  std::string location;
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    server = m_strServer;
    location = m_edgeLocation.location;
  }
  identities.clear();
  if (location.empty()) {
    identities.push_back(server);
    expected = server;
  } else {
    const std::string serverName = kfx::netutils::SNIUtil::getServerNameForSNI(location);
    if (!serverName.empty()) identities.push_back(serverName);
    identities.push_back(location);
    expected = location;
  }
}

void VelSoapClientImpl::notifyCertificateCheck(bool starting) {
  if (m_bCreatorUnhooked || engineGone()) return;
  forEachListener([starting](VelSoapEvent* listener) { listener->OnCertificateCheck(starting); });
}
