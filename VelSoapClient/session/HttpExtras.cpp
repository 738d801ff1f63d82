// The host's extra request header and its "X-Auth" cookies: worker-side
// settings of the engine (they queue themselves on the worker when called
// elsewhere, so they apply in order with the jobs).
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/session/HttpExtras.h"

#include <algorithm>

#include <boost/algorithm/string/trim.hpp>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "trace/contrace.h"

void VelSoapClientImpl::SetHttpHeader(const std::string& name, const std::string& value) {
  // A line break would end the header early and break every later request
  // until the header is replaced; the value may be a secret, so it is not logged.
  if (!vsc::isSendableHttpHeader(name, value)) {
    VSC_TRACE(TRACE_WARNING) << "soap, SetHttpHeader refused: empty name or control character, previous header kept";
    return;
  }
  if (postUnlessOnWorker([this, name, value] { static_cast<VelSoapClient*>(this)->SetHttpHeader(name, value); }))
    return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (!m_pSoap) return;
  m_pSoap->clearHttpHeaders();
  m_pSoap->setHttpHeader(name, value);
}

void VelSoapClientImpl::ClearHttpHeaders() {
  if (postUnlessOnWorker([this] { static_cast<VelSoapClient*>(this)->ClearHttpHeaders(); })) return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (m_pSoap) m_pSoap->clearHttpHeaders();
}

namespace vsc {

bool isSendableHttpHeader(const std::string& name, const std::string& value) {
  const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  // HTTP allows a horizontal tab inside a field value, never in a name.
  const auto valueControl = [&](unsigned char c) { return c != '\t' && control(c); };
  return !name.empty() && std::none_of(name.begin(), name.end(), control) &&
         std::none_of(value.begin(), value.end(), valueControl);
}

std::vector<std::string> splitAndTrim(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type end = text.find(delimiter, start);
    std::string piece = boost::algorithm::trim_copy(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

}  // namespace vsc

void VelSoapClientImpl::SetCookies(const std::vector<std::string>& cookies) {
  if (postUnlessOnWorker([this, cookies] { static_cast<VelSoapClient*>(this)->SetCookies(cookies); })) return;
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  if (!m_pSoap) return;
  for (const std::string& text : cookies) {
    std::string name, value, domain, path;
    for (const std::string& item : vsc::splitAndTrim(text, ';')) {
      const std::string::size_type eq = item.find('=');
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
