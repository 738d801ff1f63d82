// The worker thread: request ids, posting jobs, and running them.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/client/VelSoapClientImpl.h"

#include "host/strguard/securestring.h"
#include "trace/contrace.h"

namespace {

// Runs fn when the scope ends, on every path.
template <typename Fn>
struct AtScopeEnd {
  Fn fn;
  ~AtScopeEnd() { fn(); }
};
template <typename Fn>
AtScopeEnd(Fn) -> AtScopeEnd<Fn>;

int g_nextRequestId = 1;  // process-wide, under m_requestIdLock

}  // namespace

std::recursive_mutex VelSoapClientImpl::m_requestIdLock;

int VelSoapClientImpl::nextRequestId() {
  std::lock_guard<std::recursive_mutex> guard(m_requestIdLock);
  return g_nextRequestId++;
}

void VelSoapClientImpl::postToWorker(std::function<void()> task) {
  vsc::host::post(m_workerLoopId, std::move(task));
}

int VelSoapClientImpl::postJob(int code, std::uint32_t callerContext, std::uintptr_t argument) {
  // After shut-down the worker is gone: no id, nothing posted.
  if (engineGone()) return -1;
  const int id = nextRequestId();
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    m_setPendingRequests.insert(id);
  }
  const vsc::host::MsgItem job = vsc::host::makeItem(static_cast<std::uintptr_t>(code), static_cast<std::uintptr_t>(id),
                                                     callerContext, argument);
  postToWorker([this, job] { WorkThreadCallBackProc(job); });
  return id;
}

int VelSoapClientImpl::GetOneTimePwdAsync(std::uint32_t callerContext) {
  return postJob(vsc::kJobOneTimePassword, callerContext, 0);
}

int VelSoapClientImpl::GetAllConfigAsync(std::uint32_t callerContext) {
  return postJob(vsc::kJobAllConfig, callerContext, 0);
}

void VelSoapClientImpl::GetCalendaringAsync() { postJob(vsc::kJobGetCalendaring, 0, 0); }

void VelSoapClientImpl::SetCalendaringAsync(bool enable) { postJob(vsc::kJobSetCalendaring, 0, enable ? 1 : 0); }

void VelSoapClientImpl::CancelPendingRequests() {
  std::lock_guard<std::mutex> state(m_stateLock);
  m_setPendingRequests.clear();
}

void VelSoapClientImpl::MessageLoopThreadProc(const vsc::host::Handler& handler,
                                              std::promise<vsc::host::LoopId>* hooked) {
  hooked->set_value(vsc::host::hookLoop(handler, this));
  vsc::host::runLoop();
}

void VelSoapClientImpl::WorkThreadCallBackProc(const vsc::host::MsgItem& job) {
  vsc::SoapContext* engine = nullptr;
  {
    std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
    engine = m_pSoap.get();
  }
  AtScopeEnd cleanup{[this, engine] { cleanupSoap(engine); }};

  const int code = static_cast<int>(job.code);
  const int id = static_cast<int>(job.arg1);
  const auto callerContext = static_cast<std::uint32_t>(job.arg2);
  const std::uintptr_t argument = job.arg3;
  VelSoapClient& client = *this;

  int rc = 0;
  // A failed check's result is the job's own: the check sets the last result
  // before the job takes the SOAP lock, and a host thread's request may
  // replace it in between.
  bool checkFailed = false;
  std::string checkReason;
  std::string checkDetail;
  if (code == vsc::kJobLogin || code == vsc::kJobOneTimePassword || code == vsc::kJobAllConfig) {
    rc = CheckServerReachable(checkReason, checkDetail);
    checkFailed = rc != 0;
  }
  auto lastResult = [&](std::string& reason, std::string& detail, std::string& primary, std::string& backup) {
    if (!checkFailed) return GetLastResultEx(reason, detail, primary, backup);
    reason = checkReason;
    detail = checkDetail;
    primary.clear();
    backup.clear();
  };

  // The operation and the reading of its last result form one step: a host
  // thread's request must not clear or replace that result in between.
  std::unique_lock<boost::recursive_mutex> exchange(m_soapLock, std::defer_lock);
  if (code != vsc::kJobLogin) exchange.lock();

  auto record = [&](int resultCode, bool withLastResult) {
    auto result = std::make_unique<RequestResult>();
    result->code = resultCode;
    result->returnCode = rc;
    result->requestId = id;
    result->callerContext = callerContext;
    if (withLastResult) {
      result->viaEdge = IsEdgeResponse();
      std::string primary, backup;
      lastResult(result->reason, result->detail, primary, backup);
    }
    return result;
  };

  switch (code) {
    case vsc::kJobLogin: {
      DeleteSoapLogFiles();
      exchange.lock();
      if (rc == 0) rc = client.Login({}, {}, kfx::SecureString(std::string()), {}, {});
      std::string reason, detail, primary, backup;
      lastResult(reason, detail, primary, backup);
      auto result = record(vsc::kJobLogin, true);
      if (!reason.empty() && (!primary.empty() || !backup.empty())) {
        std::vector<std::string> servers;
        if (!primary.empty()) servers.push_back(primary);
        if (!backup.empty()) servers.push_back(backup);
        VSC_TRACE(TRACE_INFO) << "Login() result, redirect_server:" << primary << " " << backup
                              << ", current server:" << GetServer();
        postResult(vsc::kResultLoginRedirected, std::move(result), std::move(servers));
      } else {
        postResult(vsc::kJobLogin, std::move(result), std::monostate{});
      }
      break;
    }
    case vsc::kJobOneTimePassword: {
      // Written where the listeners read it, never moved (a short text would
      // leave its bytes behind), and wiped once they have had it.
      auto envelope = std::make_shared<vsc::ResultEnvelope>();
      envelope->secret = true;
      std::string& password = envelope->payload.emplace<std::string>();
      if (rc == 0) rc = client.GetOneTimePwd(password);
      envelope->record = record(code, true);
      postResult(code, std::move(envelope));
      break;
    }
    case vsc::kJobAllConfig: {
      std::vector<ConfigItem> items;
      if (rc == 0) rc = client.GetAllConfig(items);
      postResult(code, record(code, true), std::move(items));
      break;
    }
    case vsc::kJobSetCalendaring:
    case vsc::kJobGetCalendaring: {
      std::string status;
      rc = code == vsc::kJobSetCalendaring ? SetCalendaring(argument != 0, status) : GetCalendaring(status);
      postResult(code, record(code, false), std::move(status));
      break;
    }
    default:
      break;
  }
  VSC_TRACE(TRACE_INFO) << "WorkThreadCallBackProc return";
}
