#pragma once
// The one implementation of VelSoapClient.
//
// Locks: m_soapLock (recursive) guards every use of the engine context and
// the members only requests touch (m_strEndpoint, m_strActiveAddressPort,
// m_spEdgeUtils); m_requestIdLock guards the request-id counter. m_stateLock
// guards what host threads, the worker and the creator thread share: the
// pending ids, the last result, the stored credentials and settings
// (m_strServer, m_strUserName, m_secPassword, m_strClientType,
// m_strClientVersion, m_nAuthType, m_strCipherList, m_bVerifyCertificate,
// m_nAddressFamilyMode, m_edgeLocation), and what a login leaves for later
// requests and the getters (m_secSessionKey, m_vecServerVersions,
// m_strVelVersion, m_strServerVersionShort, m_strServerVersion). Members
// that change only on the worker (server, edge location) are written under
// both locks, so a request holding the SOAP lock may read them directly.
// m_stateLock is held only around copies: never while a listener, the
// logger or the engine runs. No code holds the SOAP lock and the request-id
// lock at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "VelSoapClient/client/ListenerManager.h"
#include "VelSoapClient/engine/SoapContext.h"
#include "VelSoapClient/include/VelSoapClient/VelSoapClient.h"
#include "VelSoapClient/client/ClientHost.h"
#include "host/kfxnetutils/edgeutils.h"

typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace vsc {

// The interface version every login goes to, and the one later requests use
// until a login chooses another.
inline constexpr char kLoginVersion[] = "v80";

// Job codes of the worker and the message code of a redirected login.
enum JobCode : int {
  kJobLogin = 0x91E1,
  kJobOneTimePassword = 0x91E2,
  kJobAllConfig = 0x91E3,
  kJobSetCalendaring = 0x91E4,
  kJobGetCalendaring = 0x91E5,
  kResultLoginRedirected = 0x91E6,
};

// What a result carries beside its record: nothing, a text, the redirect
// servers or the configuration items.
using ResultPayload =
    std::variant<std::monostate, std::string, std::vector<std::string>, std::vector<ConfigItem>>;

// What a posted result owns, from the worker's post until the creator loop
// has run it, or dropped it unrun after shut-down. A secret text (the one-time
// password) is wiped then, once the listeners have had it.
struct ResultEnvelope {
  std::unique_ptr<RequestResult> record;
  ResultPayload payload;
  bool secret = false;
  ~ResultEnvelope();
};

// How one synchronous request differs from the common request frame.
struct RequestFrame {
  // Continuation: a later exchange of a request whose first exchange passed
  // the state check; it runs whatever the flags have done since.
  enum class Needs { LoggedIn, Initialised, Continuation };
  enum class Header { SessionKey, None };
  enum class Endpoint { ChosenVersion, LoginVersion, Previous };
  enum class Fault { ReportAndLog, ReportOnly, None };

  const char* function = "";     // trace function name, "VelSoapClientImpl::..."
  int line = 0;                  // the request's line for the frame's log lines; 0: the frame's own
  Needs needs = Needs::LoggedIn;
  bool argumentsValid = true;    // the request's own argument check
  // The request's own set-up after the state check, before the last result
  // is cleared (the login applies its TLS settings and picks its credentials
  // here); a non-zero answer is returned at once.
  std::function<int()> prepare;
  Header header = Header::SessionKey;
  Endpoint endpoint = Endpoint::ChosenVersion;
  // Request text of the endpoint failure line ("soap, soap::add_contact");
  // empty: no line.
  std::string endpointFailureLog;
  // Edge refusal (49) reported with the reason "username/password".
  bool edgeRefusalIsCredentials = false;
  // Closes any kept-alive connection before the exchange (login).
  bool freshConnection = false;
  Fault fault = Fault::ReportAndLog;
  std::string faultLog;          // "soap, soap::add_contact fails:", then code, ", reason: " and report
};

// What a TLS handshake checks the server with: peer verification on or off,
// the identities handed to the verifier and the TLS server name sent.
struct PeerCheck {
  bool verify = false;
  std::vector<std::string> identities;
  std::string expected;
  std::string serverName;
  bool operator==(const PeerCheck& other) const {
    return verify == other.verify && identities == other.identities && expected == other.expected &&
           serverName == other.serverName;
  }
  bool operator!=(const PeerCheck& other) const { return !(*this == other); }
};

}  // namespace vsc

class VelSoapClientImpl final : public VelSoapClient, public ListenerManager<VelSoapEvent> {
 public:
  // The engine is the one SOAP context the client owns until shut-down.
  explicit VelSoapClientImpl(std::unique_ptr<vsc::SoapContext> engine = vsc::makeEngineContext());
  // The process's client is never destroyed; tests end their own here.
  ~VelSoapClientImpl();

  VelSoapClientImpl(const VelSoapClientImpl&) = delete;
  VelSoapClientImpl& operator=(const VelSoapClientImpl&) = delete;

  // VelSoapClient, in slot order.
  void SetHttpHeader(const std::string& name, const std::string& value) override;
  void ClearHttpHeaders() override;
  void SetCookies(const std::vector<std::string>& cookies) override;
  void SetEdgeServiceLocation(const std::string& location, std::uint32_t first,
                              std::uint32_t second) override;
  int LoginAsync(const std::string& server, const std::string& userName,
                 const kfx::SecureString& password, const std::string& clientType,
                 const std::string& clientVersion, int authType, std::uint32_t callerContext) override;
  int GetOneTimePwdAsync(std::uint32_t callerContext) override;
  int GetAllConfigAsync(std::uint32_t callerContext) override;
  void CancelPendingRequests() override;
  bool IsLoggedIn() override;
  void ResetLoggedIn() override;
  int Login(const std::string& server, const std::string& userName, const kfx::SecureString& password,
            const std::string& clientType, const std::string& clientVersion) override;
  int Logout() override;
  bool LogoutAsync() override;
  int GetOneTimePwd(std::string& password) override;
  void GetCalendaringAsync() override;
  void SetCalendaringAsync(bool enable) override;
  int GetNonPresenceAwareContacts(std::vector<ContactGroup>& groups) override;
  int AddContact(const std::vector<ContactGroup>& groups, std::vector<ContactStatusRecord>& statuses) override;
  int DeleteContact(const std::vector<ContactGroup>& groups,
                    std::vector<ContactStatusRecord>& statuses) override;
  int GetContactInfo(const std::vector<PersonaReference>& personas, std::vector<ContactRecord>& records) override;
  int DeleteContactInfo(const std::vector<PersonaReference>& personas,
                        std::vector<ContactStatusRecord>& statuses) override;
  int ModifyContactInfo(const std::vector<ContactRecord>& records,
                        std::vector<ContactStatusRecord>& statuses) override;
  int SetContactNickname(const std::vector<ContactGroup>& groups,
                         std::vector<ContactStatusRecord>& statuses) override;
  int GetAllConfig(std::vector<ConfigItem>& items) override;
  const std::string& GetServer() override;
  const std::string& GetUserName() override;
  const std::string& GetServerVersionShort() override;
  const std::string& GetServerVersion() override;
  void SetServer(const std::string& server) override;
  void SetUserName(const std::string& userName) override;
  bool addListener(VelSoapEvent* listener) override;
  bool removeListener(VelSoapEvent* listener) override;
  void GetLastResult(std::string& reason, std::string& detail) override;
  void GetLastResultEx(std::string& reason, std::string& detail, std::string& redirectPrimary,
                       std::string& redirectBackup) override;
  void SetVerifyCertificate(bool verify) override;
  bool InitVelSoap() override;
  bool UninitVelSoap() override;
  void SetCipherList(const std::string& cipherList) override;
  void SetAddressFamilyMode(int mode) override;
  void SetPassword(const kfx::SecureString& password) override;

  // Last result.
  void ClearLastResult();
  void SetLastResult(const std::string& reason, const std::string& detail, const std::string& primary,
                     const std::string& backup);

  // The request frame every synchronous request runs in. The exchange builds
  // the request, calls the proxy and copies the response out; it returns the
  // engine's error number (0 on success) or a code of its own.
  int runRequest(const vsc::RequestFrame& frame, const std::function<int(vsc::SoapContext&)>& exchange);
  // Frame step of the session-key header; also for a second exchange.
  void setSessionKeyHeader();
  void cleanupSoap(vsc::SoapContext* engine);

  // Endpoint and reachability.
  int setSNIHostAndEndpoint(const std::string& version);
  int getEndpoint(const std::string& version, std::string& url);
  int getEdgeTransformedUrl(const std::string& host, const kfx::edge::EdgeServiceLocation& location,
                            std::string& url);
  int CheckServerReachable();
  // The same check, also handing back the last result it set when it failed:
  // a host thread's request may replace the client's before the caller reads it.
  int CheckServerReachable(std::string& reason, std::string& detail);
  bool IsEdgeResponse();

  // Login: the interface version for later requests, from the offered ones.
  std::string ChooseVELVersion();

  // Server certificate check: the TLS context's verification function, with
  // the client as its argument; the notices around each check.
  static int VerifyCallback(X509_STORE_CTX* ctx, void* arg);
  // The identities the verifier is given for the current mode.
  void certificateIdentities(std::vector<std::string>& identities, std::string& expected);
  void notifyCertificateCheck(bool starting);

  // Worker and dispatch.
  static int nextRequestId();
  void MessageLoopThreadProc(const vsc::host::Handler& handler, std::promise<vsc::host::LoopId>* hooked);
  void WorkThreadCallBackProc(const vsc::host::MsgItem& job);
  void OnResultMessage(const vsc::host::MsgItem& result);
  bool DeleteSoapLogFiles();

  // Whether the configuration request asks for the IM domains (105 on).
  static bool NeedGetIMDomain(const std::string& version);

  // Calendaring requests, run by the worker's jobs.
  int GetCalendaring(std::string& status);
  int SetCalendaring(bool enable, std::string& status);

  bool onWorkerThread() const { return std::this_thread::get_id() == m_workerThreadId; }

 private:
  int postJob(int code, std::uint32_t callerContext, std::uintptr_t argument);
  void postToWorker(std::function<void()> task);
  // The rule of the worker-side setters: off the worker, queue `again` there
  // and answer true; on the worker answer false (the caller does the work).
  bool postUnlessOnWorker(std::function<void()> again);
  void postResult(int messageCode, std::unique_ptr<RequestResult> record, vsc::ResultPayload payload);
  void postResult(int messageCode, std::shared_ptr<vsc::ResultEnvelope> envelope);
  bool engineGone() const { return m_bShutDown.load(); }
  bool stateAllows(vsc::RequestFrame::Needs needs) const;
  void logFault(const vsc::RequestFrame& frame, int rc, const std::string& report);
  void stopWorker();
  // Before an exchange: a kept-alive connection is reused only when it was
  // checked the way a new handshake would check it now.
  void closeConnectionCheckedOtherwise(bool always);

  // Members in the order of the client object's data model.
  std::shared_ptr<kfx::edge::EdgeUtils> m_spEdgeUtils;
  int m_nAuthType = 0;
  std::vector<std::string> m_vecServerVersions;
  std::set<int> m_setPendingRequests;
  std::unique_ptr<vsc::SoapContext> m_pSoap;
  boost::recursive_mutex m_soapLock;
  static std::recursive_mutex m_requestIdLock;  // guards the process-wide counter
  kfx::SecureString m_secSessionKey;
  kfx::SecureString m_secPassword;
  kfx::edge::EdgeServiceLocation m_edgeLocation;
  std::string m_strServer;
  std::string m_strUserName;
  std::string m_strClientType;
  std::string m_strClientVersion;
  std::string m_strServerVersionShort;
  std::string m_strServerVersion;
  std::atomic<bool> m_bInitialised{false};
  std::atomic<bool> m_bLoggedIn{false};
  std::string m_strEndpoint;
  std::string m_strVelVersion = vsc::kLoginVersion;
  std::string m_strActiveAddressPort;
  std::string m_strLastReason;
  std::string m_strLastDetail;
  std::string m_strRedirectPrimary;
  std::string m_strRedirectBackup;
  bool m_bVerifyCertificate = true;
  std::string m_strCipherList = "HIGH:MEDIUM:AES:@STRENGTH";
  vsc::host::LoopId m_creatorLoopId{};
  std::shared_ptr<std::thread> m_spWorkerThread;
  int m_nAddressFamilyMode = 3;

  // Beyond the data model: the guard of the shared state, the worker's
  // identities, and the final shut-down.
  mutable std::mutex m_stateLock;
  std::mutex m_lifecycleLock;
  vsc::host::LoopId m_workerLoopId{};
  std::thread::id m_workerThreadId;
  std::atomic<bool> m_bShutDown{false};
  // What the TLS context checks new connections with (set at login), the
  // server name the engine sends, and what the connection the engine may
  // keep open was checked with. Under the SOAP lock.
  bool m_bVerifyApplied = false;
  std::string m_strSNIHost;
  std::optional<vsc::PeerCheck> m_connectionCheck;
  // The highest protocol version the TLS context allowed when it was set up
  // (0: the library's highest), taken before a login first changes it: the
  // policy's cap is lifted back to it once the policy is no longer active.
  // Under the SOAP lock.
  SSL_CTX* m_tlsContextSeen = nullptr;
  int m_nTlsSetUpCeiling = 0;
  // Set on the creator thread when the client's hook is gone: results and
  // notices still queued there are dropped (the host's loop may run on).
  std::atomic<bool> m_bCreatorUnhooked{false};

  friend struct VelSoapClientImplTestAccess;
};
