// The client object: construction, start and shut-down, settings and getters.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/client/VelSoapClientImpl.h"

#include <iostream>

#include "VelSoapClient/engine/SigpipeGuard.h"
#include "trace/contrace.h"

namespace {

// The getters hand out references; a per-thread copy taken under the state
// lock stays as it is for the caller while the member changes on another
// thread, until the same getter is called again on this thread.
template <int Getter>
const std::string& stableCopy(std::mutex& lock, const std::string& member) {
  thread_local std::string copy;
  std::lock_guard<std::mutex> guard(lock);
  copy = member;
  return copy;
}

}  // namespace

VelSoapClientImpl::VelSoapClientImpl(std::unique_ptr<vsc::SoapContext> engine) : m_pSoap(std::move(engine)) {
  // The engine context comes made (mode, time-outs, no Server value yet);
  // the members have their initial values from their declarations.
  m_creatorLoopId = vsc::host::hookLoop([this](const vsc::host::MsgItem& item) { OnResultMessage(item); }, this);

  // A task posted to a loop that is not hooked yet is dropped, so wait for the
  // worker to hook its loop: a request made right after construction must run.
  std::promise<vsc::host::LoopId> hooked;
  std::future<vsc::host::LoopId> workerLoop = hooked.get_future();
  vsc::host::Handler handler = [this](const vsc::host::MsgItem& job) { WorkThreadCallBackProc(job); };
  m_spWorkerThread = std::make_shared<std::thread>([this, handler, &hooked] { MessageLoopThreadProc(handler, &hooked); });
  m_workerThreadId = m_spWorkerThread->get_id();
  m_workerLoopId = workerLoop.get();

  ClearLastResult();
}

VelSoapClientImpl::~VelSoapClientImpl() {
  stopWorker();
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  const vsc::SigpipeGuard closingMayWrite;
  if (m_pSoap) m_pSoap->end();
  m_pSoap.reset();
}

void VelSoapClientImpl::stopWorker() {
  if (!m_spWorkerThread || !m_spWorkerThread->joinable()) return;
  vsc::host::stopLoop(m_workerLoopId);
  m_spWorkerThread->join();
}

bool VelSoapClientImpl::InitVelSoap() {
  if (m_bInitialised) return true;
  std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
  // Shut down for good: the engine is gone and nothing revives it.
  if (engineGone()) return false;
  if (m_bInitialised) return true;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  const int rc = m_pSoap->initTls();
  if (rc != 0) VSC_TRACE(TRACE_ERROR) << "soap_ssl_client_context() failed:" << rc;
  m_bInitialised = true;
  return true;
}

bool VelSoapClientImpl::UninitVelSoap() {
  std::cout << "evpump, main:" << vsc::host::currentThreadId() << std::endl;
  std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
  if (!m_bInitialised) {
    VSC_TRACE(TRACE_WARNING) << "UninitVelSoap being called more than once! ignored";
    return false;
  }
  VSC_TRACE(TRACE_WARNING) << "VelSoapClientImpl::UninitVelSoap()";
  m_bInitialised = false;
  m_bShutDown = true;
  // Only the client's own hook goes: a host that hooked its loop first keeps
  // it running, with its handler and its queued tasks.
  vsc::host::post(m_creatorLoopId, [this] {
    vsc::host::unhookLoop(this);
    m_bCreatorUnhooked = true;
  });
  stopWorker();
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  const vsc::SigpipeGuard closingMayWrite;
  m_pSoap->end();
  m_pSoap.reset();
  return true;
}

bool VelSoapClientImpl::IsLoggedIn() { return m_bLoggedIn; }

void VelSoapClientImpl::ResetLoggedIn() { m_bLoggedIn = false; }

const std::string& VelSoapClientImpl::GetServer() { return stableCopy<0>(m_stateLock, m_strServer); }

const std::string& VelSoapClientImpl::GetUserName() { return stableCopy<1>(m_stateLock, m_strUserName); }

const std::string& VelSoapClientImpl::GetServerVersionShort() {
  return stableCopy<2>(m_stateLock, m_strServerVersionShort);
}

const std::string& VelSoapClientImpl::GetServerVersion() { return stableCopy<3>(m_stateLock, m_strServerVersion); }

void VelSoapClientImpl::SetServer(const std::string& server) {
  if (postUnlessOnWorker([this, server] { static_cast<VelSoapClient*>(this)->SetServer(server); })) return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  std::lock_guard<std::mutex> state(m_stateLock);
  m_strServer = server;
}

void VelSoapClientImpl::SetUserName(const std::string& userName) {
  std::lock_guard<std::mutex> state(m_stateLock);
  m_strUserName = userName;
}

void VelSoapClientImpl::SetPassword(const kfx::SecureString& password) {
  std::lock_guard<std::mutex> state(m_stateLock);
  m_secPassword = password;
}

void VelSoapClientImpl::SetAddressFamilyMode(int mode) {
  std::lock_guard<std::mutex> state(m_stateLock);
  m_nAddressFamilyMode = mode;
}

void VelSoapClientImpl::SetVerifyCertificate(bool verify) {
  std::lock_guard<std::mutex> state(m_stateLock);
  m_bVerifyCertificate = verify;
}

void VelSoapClientImpl::SetCipherList(const std::string& cipherList) {
  if (cipherList.empty()) return;
  std::lock_guard<std::mutex> state(m_stateLock);
  m_strCipherList = cipherList;
}

bool VelSoapClientImpl::addListener(VelSoapEvent* listener) {
  return ListenerManager<VelSoapEvent>::addListener(listener);
}

bool VelSoapClientImpl::removeListener(VelSoapEvent* listener) {
  return ListenerManager<VelSoapEvent>::removeListener(listener);
}
