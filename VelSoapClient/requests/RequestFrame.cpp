// The request frame: the common road of every synchronous SOAP request.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/client/VelSoapClientImpl.h"

#include "VelSoapClient/engine/SigpipeGuard.h"
#include "host/strguard/strguard.h"
#include "host/strguard/securewipe.h"
#include "VelSoapClient/client/ClientTrace.h"

namespace {

// The frame's lines say which request wrote them, at the request's own line.
vsc::TraceSite siteOf(const vsc::RequestFrame& frame, int frameLine) {
  return {frame.function, frame.line != 0 ? frame.line : frameLine};
}

}  // namespace

bool VelSoapClientImpl::stateAllows(vsc::RequestFrame::Needs needs) const {
  // After shut-down the engine is gone whatever the flags say.
  if (!m_pSoap || engineGone()) return false;
  switch (needs) {
    case vsc::RequestFrame::Needs::Initialised:
      return m_bInitialised.load();
    case vsc::RequestFrame::Needs::Continuation:
      return true;
    case vsc::RequestFrame::Needs::LoggedIn:
      break;
  }
  return m_bLoggedIn.load();
}

void VelSoapClientImpl::setSessionKeyHeader() {
  kfx::SecureString key;
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    key = m_secSessionKey;
  }
  std::string text = UnSecString(key);
  m_pSoap->setSessionKeyHeader(text);
  secureClearString(text);
}

void VelSoapClientImpl::logFault(const vsc::RequestFrame& frame, int rc, const std::string& report) {
  VSC_TRACE_FOR(siteOf(frame, __LINE__), TRACE_ERROR) << frame.faultLog << rc << ", reason: " << report;
}

int VelSoapClientImpl::runRequest(const vsc::RequestFrame& frame,
                                  const std::function<int(vsc::SoapContext&)>& exchange) {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (!stateAllows(frame.needs) || !frame.argumentsValid) return -1;
  const vsc::SigpipeGuard connectionMayBeReset;
  if (frame.prepare) {
    if (const int rc = frame.prepare()) return rc;
  }
  ClearLastResult();

  if (frame.header == vsc::RequestFrame::Header::SessionKey)
    setSessionKeyHeader();
  else
    m_pSoap->removeHeader();

  if (frame.endpoint != vsc::RequestFrame::Endpoint::Previous) {
    std::string version;
    if (frame.endpoint == vsc::RequestFrame::Endpoint::LoginVersion) {
      version = vsc::kLoginVersion;
    } else {
      std::lock_guard<std::mutex> state(m_stateLock);
      version = m_strVelVersion;
    }
    if (const int rc = setSNIHostAndEndpoint(version)) {
      if (rc == VSC_EDGE_CREDENTIALS && frame.edgeRefusalIsCredentials)
        SetLastResult("username/password", {}, {}, {});
      if (!frame.endpointFailureLog.empty())
        VSC_TRACE_FOR(siteOf(frame, __LINE__), TRACE_ERROR)
            << frame.endpointFailureLog << ", setSNIHostAndEndpoint with " << version << " failed";
      // The header made for this request is engine memory too; a later
      // soap_end alone would lose it.
      m_pSoap->releaseExchange();
      return rc;
    }
  }

  closeConnectionCheckedOtherwise(frame.freshConnection);
  const int rc = exchange(*m_pSoap);

  if (rc != 0 && frame.fault != vsc::RequestFrame::Fault::None) {
    std::string report;
    std::string faultString;
    m_pSoap->describeFault(report, faultString);
    SetLastResult(report, faultString, {}, {});
    if (frame.fault == vsc::RequestFrame::Fault::ReportAndLog) logFault(frame, rc, report);
  }
  // The exchange has copied its results out: free what the engine kept of it,
  // so a host making only synchronous requests does not grow the engine.
  m_pSoap->releaseExchange();
  return rc;
}

void VelSoapClientImpl::closeConnectionCheckedOtherwise(bool always) {
  // The engine keeps a connection open to the same address and port, and
  // the server's certificate was checked only when it opened: for another
  // identity, server name or verification mode it must be opened again.
  vsc::PeerCheck now;
  now.verify = m_bVerifyApplied;
  now.serverName = m_strSNIHost;
  certificateIdentities(now.identities, now.expected);
  if (always || !m_connectionCheck || *m_connectionCheck != now) m_pSoap->closeConnection();
  m_connectionCheck = std::move(now);
}

void VelSoapClientImpl::cleanupSoap(vsc::SoapContext* engine) {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  // After shut-down there is no engine left to clean.
  if (engine != nullptr && engine == m_pSoap.get()) engine->destroyObjects();
}
