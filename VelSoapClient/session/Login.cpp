// Login, logout and the session they open and close.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/client/VelSoapClientImpl.h"

#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <cstring>
#include <sstream>

#include "VelSoapClient/requests/RequestMessages.h"
#include "VelSoapClient/session/ServerVersion.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "host/kfxnetutils/policies.h"
#include "host/strguard/securewipe.h"
#include "host/strguard/strguard.h"
#include "trace/contrace.h"

namespace {

const char kDefaultCipherList[] = "HIGH:MEDIUM:AES:@STRENGTH";
const char kClientTypeWhenEmpty[] = "TAVI";

// Whether the cipher list setting is applied: the TLS library's random
// generator is ready, which it is on any working system.
int tlsStateQuery() { return RAND_status(); }

// Sets a cipher list with the anonymous and unencrypted suites taken out: a
// server choosing one would skip the certificate check. A list that names
// nothing else is refused as an unknown one is.
bool setCipherList(SSL_CTX* ctx, const std::string& list) {
  return SSL_CTX_set_cipher_list(ctx, (list + ":!aNULL:!eNULL").c_str()) == 1;
}

// Cipher list of the TLS context: the host's Common Criteria suites, with the
// protocol kept to TLS 1.2, while that policy is in force (a list the library
// refuses fails the login), else the client's setting, or the default when the
// library refuses the setting. `setUpCeiling` is the highest version the
// context allowed at its set-up (0: no limit); without the policy it holds again.
bool applyCipherList(SSL_CTX* ctx, const std::string& setting, int setUpCeiling) {
  using kfx::common::Policy;
  const auto policy = std::dynamic_pointer_cast<kfx::http::CommonCriteriaUsagePolicy>(
      kfx::common::DefaultPoliciesStore::getPolicy(Policy::PolicyNature::CommonCriteriaUsage));
  if (policy && policy->getValue() == kfx::common::PolicyValue::Active) {
    // The list governs TLS 1.2 only; a context set up before the policy came
    // into force would let TLS 1.3 choose its own suites.
    const int ceiling = setUpCeiling == 0 || setUpCeiling > TLS1_2_VERSION ? TLS1_2_VERSION : setUpCeiling;
    if (SSL_CTX_get_max_proto_version(ctx) != ceiling && !SSL_CTX_set_max_proto_version(ctx, ceiling))
      return false;
    return setCipherList(ctx, policy->getCipherSuits());
  }
  if (SSL_CTX_get_max_proto_version(ctx) != setUpCeiling) (void)SSL_CTX_set_max_proto_version(ctx, setUpCeiling);
  if (tlsStateQuery() != 0 && !setCipherList(ctx, setting)) setCipherList(ctx, kDefaultCipherList);
  return true;
}

// Peer verification through the client's own callback, or none at all.
void applyCertificateCheck(SSL_CTX* ctx, bool verify, void* client) {
  if (verify) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &VelSoapClientImpl::VerifyCallback, client);
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, nullptr, nullptr);
  }
}

// The number after the 'v' of an offered version; false when none can be read.
bool versionNumber(const std::string& entry, int& number) {
  std::istringstream in(entry.substr(1));
  in >> number;
  return !in.fail();
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// What one login sends: the arguments or the stored credentials.
struct Credentials {
  std::string userName;
  kfx::SecureString password;
  std::string clientType;
  std::string clientVersion;
  int authType = 0;
};

}  // namespace

std::string VelSoapClientImpl::ChooseVELVersion() {
  std::vector<std::string> offered;
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    offered = m_vecServerVersions;
  }
  int best = 0;
  std::string choice;
  for (const std::string& entry : offered) {
    if (entry.empty() || entry[0] != 'v') continue;
    // An entry without a readable number names no version we could ask for.
    int number = 0;
    if (!versionNumber(entry, number)) continue;
    if (number > best || (number == best && entry > choice)) {
      best = number;
      choice = entry;
    }
  }
  if (choice.empty()) {
    VSC_TRACE(TRACE_ERROR) << "soap, soap::ChooseVELVersion, choose vel version failed, using default v80";
    return vsc::kLoginVersion;
  }
  return choice;
}

int VelSoapClientImpl::Login(const std::string& server, const std::string& userName,
                             const kfx::SecureString& password, const std::string& clientType,
                             const std::string& clientVersion) {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  Credentials chosen;

  vsc::RequestFrame frame;
  frame.function = "VelSoapClientImpl::Login";
  frame.needs = vsc::RequestFrame::Needs::Initialised;
  frame.header = vsc::RequestFrame::Header::None;
  frame.endpoint = vsc::RequestFrame::Endpoint::LoginVersion;
  frame.edgeRefusalIsCredentials = true;
  // The credentials go only over a connection checked with this login's settings.
  frame.freshConnection = true;
  // Login reports its own outcomes: a refusal or redirect is no engine fault.
  frame.fault = vsc::RequestFrame::Fault::None;

  // TLS settings of the context, edge utilities, credentials, empty session key.
  frame.prepare = [&]() -> int {
    bool verify = true;
    std::string cipherList;
    {
      std::lock_guard<std::mutex> state(m_stateLock);
      verify = m_bVerifyCertificate;
      cipherList = m_strCipherList;
    }
    // A context that the start-up failed to build is built now; the engine's
    // connect never builds one itself.
    SSL_CTX* ctx = m_pSoap->tlsContext();
    int tlsError = 0;
    if (ctx == nullptr && (tlsError = m_pSoap->initTls()) == 0) ctx = m_pSoap->tlsContext();
    if (ctx == nullptr && verify) {
      // Without a context no certificate check can be set up: no login.
      std::string report;
      std::string faultString;
      m_pSoap->describeFault(report, faultString);
      SetLastResult(report, faultString, {}, {});
      return tlsError != 0 ? tlsError : SOAP_SSL_ERROR;
    }
    if (ctx != nullptr) {
      if (ctx != m_tlsContextSeen) {
        m_tlsContextSeen = ctx;
        m_nTlsSetUpCeiling = SSL_CTX_get_max_proto_version(ctx);
      }
      if (!applyCipherList(ctx, cipherList, m_nTlsSetUpCeiling)) return -1;
      applyCertificateCheck(ctx, verify, this);
      m_bVerifyApplied = verify;
    }
    if (!m_spEdgeUtils) m_spEdgeUtils = kfx::edge::EdgeUtils::getInstance();

    const bool useArguments = !server.empty() && !userName.empty() && !password.isEmpty();
    if (useArguments) {
      {
        std::lock_guard<std::mutex> state(m_stateLock);
        m_strServer = server;
      }
      SetUserName(userName);
      SetPassword(password);
    }
    std::lock_guard<std::mutex> state(m_stateLock);
    chosen.userName = useArguments ? userName : m_strUserName;
    chosen.password = useArguments ? password : m_secPassword;
    chosen.clientType = useArguments ? clientType : m_strClientType;
    chosen.clientVersion = useArguments ? clientVersion : m_strClientVersion;
    chosen.authType = m_nAuthType;
    m_secSessionKey = SecString(std::string());
    return 0;
  };

  return runRequest(frame, [&](vsc::SoapContext& engine) -> int {
    OrsaSoapServiceBindingProxy* proxy = engine.proxy();
    if (proxy == nullptr) return SOAP_TCP_ERROR;

    std::string plainPassword = UnSecString(chosen.password);
    bool force = true;
    const std::string clientTypeSent = chosen.clientType.empty() ? kClientTypeWhenEmpty : chosen.clientType;
    auto authType = static_cast<ns1__AuthMechType>(chosen.authType);
    _ns1__login request;
    request.soap_default(proxy);
    request.username = const_cast<char*>(chosen.userName.c_str());
    request.__union_login = SOAP_UNION__ns1__union_login_password;
    request.union_login.password = const_cast<char*>(plainPassword.c_str());
    request.force = &force;
    request.client_type = const_cast<char*>(clientTypeSent.c_str());
    request.client_version = const_cast<char*>(chosen.clientVersion.c_str());
    if (chosen.authType >= 1) request.auth_type = &authType;
    ns1__LoginStatusType response;
    response.soap_default(proxy);

    VSC_TRACE(TRACE_INFO) << "soap, soap::login, starts";
    int rc = proxy->login(&request, &response);

    const auto& choice = response.union_LoginStatusType;
    if (rc == SOAP_OK && response.__union_LoginStatusType == SOAP_UNION__ns1__union_LoginStatusType_success &&
        choice.success != nullptr) {
      std::vector<std::string> versions;
      if (const ns1__ServiceVersionsType* offered = choice.success->service_versions)
        for (int i = 0; i < offered->__sizeversion; ++i) versions.emplace_back(orEmpty(offered->version[i]));
      std::string key = vsc::messages::takeSecret(choice.success->session_key);
      {
        std::lock_guard<std::mutex> state(m_stateLock);
        m_secSessionKey = SecString(key);
        m_strServerVersionShort = orEmpty(response.vel_version);
        m_vecServerVersions = std::move(versions);
      }
      secureClearString(key);
      const std::string version = ChooseVELVersion();
      {
        std::lock_guard<std::mutex> state(m_stateLock);
        m_strVelVersion = version;
      }
      rc = setSNIHostAndEndpoint(version);
      if (rc != 0) {
        VSC_TRACE(TRACE_ERROR) << "soap, soap::login, setSNIHostAndEndpoint with " << version << " failed";
      } else {
        std::string product;
        {
          std::lock_guard<std::mutex> state(m_stateLock);
          product = m_strServerVersionShort;
        }
        if (!vsc::isServerProductVersion(product)) {
          {
            std::lock_guard<std::mutex> state(m_stateLock);
            m_strServerVersionShort.clear();
          }
          VSC_TRACE(TRACE_INFO) << "Can not get the correct Vel server version";
        } else {
          // Only the product prefix goes; "VEL" further on is part of the version.
          if (product.compare(0, 4, "VEL/") == 0) product.erase(0, 4);
          const std::string::size_type lastDot = product.rfind('.');
          const std::string shortVersion = lastDot == std::string::npos ? product : product.substr(0, lastDot);
          {
            std::lock_guard<std::mutex> state(m_stateLock);
            m_strServerVersion = product;
            m_strServerVersionShort = shortVersion;
          }
          VSC_TRACE(TRACE_INFO) << "Vel server version is " << shortVersion;
        }
        VSC_TRACE(TRACE_INFO) << "login vel succeeds.";
        m_bLoggedIn = true;
      }
    } else if (rc == SOAP_OK) {
      // A refusal or redirect; an answer that chose neither is a refusal too.
      const _ns1__LoginStatusType_failure* failure =
          response.__union_LoginStatusType == SOAP_UNION__ns1__union_LoginStatusType_failure ? choice.failure
                                                                                            : nullptr;
      std::string reason = failure != nullptr ? orEmpty(failure->reason) : "";
      const std::string primary = failure != nullptr ? orEmpty(failure->server_primary) : "";
      const std::string backup = failure != nullptr ? orEmpty(failure->server_backup) : "";
      if (reason.empty()) reason = "vel internel error";
      SetLastResult(reason, {}, primary, backup);
      VSC_TRACE(TRACE_INFO) << "vel redirect, pri:" << primary << ", backup:" << backup;
      rc = -1;
    } else {
      std::string report;
      std::string faultString;
      engine.describeFault(report, faultString);
      SetLastResult(report, faultString, {}, {});
      VSC_TRACE(TRACE_WARNING) << "soap, soap::login fails:" << report;
    }

    // No plain copy of the password outlives the exchange.
    secureClearString(plainPassword);
    vsc::messages::wipeMessageBuffer(proxy);
    return rc;
  });
}

int VelSoapClientImpl::LoginAsync(const std::string& server, const std::string& userName,
                                  const kfx::SecureString& password, const std::string& clientType,
                                  const std::string& clientVersion, int authType, std::uint32_t callerContext) {
  if (engineGone()) return -1;
  VSC_TRACE(TRACE_INFO) << "login vel async, server:" << server << ", user:" << std::string(userName.size(), '*')
                        << ", ver:" << clientVersion;
  static_cast<VelSoapClient*>(this)->SetServer(server);
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    m_strUserName = userName;
    m_secPassword = password;
    m_strClientType = clientType;
    m_strClientVersion = clientVersion;
    m_nAuthType = authType;
  }
  return postJob(vsc::kJobLogin, callerContext, 0);
}

int VelSoapClientImpl::Logout() {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  vsc::SoapContext* engine = m_pSoap.get();
  bool exchanged = false;

  vsc::RequestFrame frame;
  frame.function = "VelSoapClientImpl::Logout";
  frame.endpoint = vsc::RequestFrame::Endpoint::Previous;
  // The answer is not read and a failure leaves no last result.
  frame.fault = vsc::RequestFrame::Fault::None;

  const int rc = runRequest(frame, [&](vsc::SoapContext& context) -> int {
    exchanged = true;
    VSC_TRACE(TRACE_INFO) << "soap, soap::logout starts";
    int code = SOAP_TCP_ERROR;
    if (OrsaSoapServiceBindingProxy* proxy = context.proxy()) {
      _ns1__logout request;
      request.soap_default(proxy);
      ns1__LogoutStatusType response;
      code = proxy->logout(&request, &response);
    }
    VSC_TRACE(TRACE_INFO) << "soap, soap::logout ends:" << code;
    // The session's cookies, the host's "X-Auth" one included, end with it.
    context.freeCookies();
    m_bLoggedIn = false;
    return code;
  });
  if (exchanged) cleanupSoap(engine);
  return rc;
}

bool VelSoapClientImpl::LogoutAsync() {
  if (engineGone()) return false;
  CancelPendingRequests();
  postToWorker([this] { static_cast<VelSoapClient*>(this)->Logout(); });
  return true;
}
