// Endpoint and TLS server name of a request (direct mode), and the via-edge
// test of the last reply.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/VelSoapClientImpl.h"

#include "trace/contrace.h"

int VelSoapClientImpl::setSNIHostAndEndpoint(const std::string& version) {
  // Direct mode sends no server name; the edge gateway path is not here yet.
  const std::string serverName;
  m_pSoap->setSNIHost(serverName);
  VSC_TRACE(TRACE_INFO) << "soap, sni_host: " << serverName;

  std::string server;
  {
    std::lock_guard<std::mutex> state(m_stateLock);
    server = m_strServer;
  }
  if (server.empty()) {
    SetLastResult("no specified server to connect.", {}, {}, {});
    return VSC_NO_SERVER;
  }
  if (m_strActiveAddressPort.empty()) CheckServerReachable();
  m_strEndpoint = "https://" + m_strActiveAddressPort + "/ORSASoap/service/" + version;
  m_pSoap->setEndpoint(m_strEndpoint.c_str());
  VSC_TRACE(TRACE_INFO) << "soap, endpoint: " << m_strEndpoint;
  return 0;
}

bool VelSoapClientImpl::IsEdgeResponse() {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  std::string server;
  if (!m_pSoap || !m_pSoap->lastServerHeader(server)) return false;
  return server.find("NQ_C") != std::string::npos || server.find("NQ_E") != std::string::npos;
}
