// Settings that change the engine: they run on the worker under the SOAP
// lock, in order with the jobs; called elsewhere they queue themselves there.
#include "VelSoapClient/VelSoapClientImpl.h"

#include <boost/algorithm/string/trim.hpp>

// The queued task calls the same setter again; by then it runs on the worker, so this answers
// false and the setter does its work. A host thread therefore returns before the setting has taken
// effect.
bool VelSoapClientImpl::postUnlessOnWorker(std::function<void()> again) {
  if (onWorkerThread()) return false;
  // After shut-down the worker is gone and the setting has nothing to change.
  if (!engineGone()) postToWorker(std::move(again));
  return true;
}

void VelSoapClientImpl::SetHttpHeader(const std::string& name, const std::string& value) {
  // The strings are captured by copy, because the caller's references may be gone when the task
  // runs.
  if (postUnlessOnWorker([this, name, value] { static_cast<VelSoapClient*>(this)->SetHttpHeader(name, value); }))
    return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (!m_pSoap) return;
  // Clearing first makes the new header replace earlier ones instead of joining them.
  m_pSoap->clearHttpHeaders();
  m_pSoap->setHttpHeader(name, value);
}

void VelSoapClientImpl::ClearHttpHeaders() {
  if (postUnlessOnWorker([this] { static_cast<VelSoapClient*>(this)->ClearHttpHeaders(); })) return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (m_pSoap) m_pSoap->clearHttpHeaders();
}

namespace vsc {

// Pieces of text between the delimiters, trimmed, the empty ones left out.
std::vector<std::string> splitAndTrim(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type end = text.find(delimiter, start);
    // With "a; ;b" and ";" the pieces are "a", a blank that trims to nothing and is dropped, then
    // "b". For the last piece end is npos, and substr cuts the oversized count at the end of the
    // text.
    std::string piece = boost::algorithm::trim_copy(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + delimiter.size();
  }
  return pieces;
}

}  // namespace vsc

void VelSoapClientImpl::SetCookies(const std::vector<std::string>& cookies) {
  if (postUnlessOnWorker([this, cookies] { static_cast<VelSoapClient*>(this)->SetCookies(cookies); })) return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (!m_pSoap) return;
  for (const std::string& text : cookies) {
    // Fresh for each cookie, so none inherits the path or domain of the one before.
    std::string name, value, domain, path;
    for (const std::string& item : vsc::splitAndTrim(text, ";")) {
      const std::string::size_type eq = item.find('=');
      // The first equals sign splits, so "X-Auth=ab==" keeps "ab==" as its value. "Path=" has eq 4
      // and size 5 and is skipped, like an item without the sign.
      if (eq == std::string::npos || eq + 1 == item.size()) continue;
      const std::string key = item.substr(0, eq);
      const std::string itemValue = item.substr(eq + 1);
      if (key == "X-Auth") {
        name = key;
        value = itemValue;
      } else if (key == "Path") {
        path = itemValue;
      } else if (key == "Domain") {
        domain = itemValue;
      }
    }
    m_pSoap->setCookie(name, value, domain, path);
  }
}

void VelSoapClientImpl::SetEdgeServiceLocation(const std::string& location, std::uint32_t first,
                                               std::uint32_t second) {
  if (postUnlessOnWorker([this, location, first, second] {
        static_cast<VelSoapClient*>(this)->SetEdgeServiceLocation(location, first, second);
      }))
    return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  // SOAP lock first, then state lock, as in SetServer; the opposite order elsewhere could
  // deadlock.
  std::lock_guard<std::mutex> state(m_stateLock);
  m_edgeLocation = kfx::edge::EdgeServiceLocation{location, first, second};
}
