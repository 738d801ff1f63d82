// The reachability check before the worker's jobs: which address of the
// server answers first. The race itself runs without the SOAP lock.
#include "VelSoapClient/client/VelSoapClientImpl.h"

#include "VelSoapClient/session/happyeyeballs.h"

int VelSoapClientImpl::CheckServerReachable() {
  std::string reason;
  std::string detail;
  return CheckServerReachable(reason, detail);
}

int VelSoapClientImpl::CheckServerReachable(std::string& reason, std::string& detail) {
  // The settings are read once; only the found address is the member itself.
  std::string server;
  std::string edge;
  int mode = 0;
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    server = m_strServer;
    edge = m_edgeLocation.location;
    mode = m_nAddressFamilyMode;
  }
  const happyeyeballs::ReachabilityMembers members{m_soapLock, server, mode, edge, m_strActiveAddressPort};
  return happyeyeballs::CheckServerReachable(
      members, [&](const std::string& failure, const std::string& failureDetail, const std::string& primary,
                   const std::string& backup) {
        reason = failure;
        detail = failureDetail;
        SetLastResult(failure, failureDetail, primary, backup);
      });
}
