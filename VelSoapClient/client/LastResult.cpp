// The last result: four strings the host reads after a request.
#include "VelSoapClient/client/VelSoapClientImpl.h"

// Goes through SetLastResult, which takes m_stateLock; that mutex is not recursive, so the caller
// must not hold it.
void VelSoapClientImpl::ClearLastResult() { SetLastResult({}, {}, {}, {}); }

void VelSoapClientImpl::SetLastResult(const std::string& reason, const std::string& detail,
                                      const std::string& primary, const std::string& backup) {
  // One lock covers all four writes, so a reader never gets the reason of one result with the
  // detail of another.
  std::lock_guard<std::mutex> state(m_stateLock);
  m_strLastReason = reason;
  m_strLastDetail = detail;
  m_strRedirectPrimary = primary;
  m_strRedirectBackup = backup;
}

void VelSoapClientImpl::GetLastResult(std::string& reason, std::string& detail) {
  std::lock_guard<std::mutex> state(m_stateLock);
  reason = m_strLastReason;
  detail = m_strLastDetail;
}

// Two separate reads could straddle a new result; this copies all four strings under one lock.
void VelSoapClientImpl::GetLastResultEx(std::string& reason, std::string& detail, std::string& redirectPrimary,
                                        std::string& redirectBackup) {
  std::lock_guard<std::mutex> state(m_stateLock);
  reason = m_strLastReason;
  detail = m_strLastDetail;
  redirectPrimary = m_strRedirectPrimary;
  redirectBackup = m_strRedirectBackup;
}
