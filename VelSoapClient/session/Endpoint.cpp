// Endpoint and TLS server name of a request, directly or through the edge
// gateway, and the via-edge test of the last reply. Everything here runs with
// the caller's SOAP lock held.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "VelSoapClient/session/happyeyeballs.h"

#include "host/kfxnetutils/sniutil.h"
#include "host/kfxnetutils/tomcatport.h"
#include "trace/contrace.h"

namespace {

const char kServicePath[] = "/ORSASoap/service/";

}  // namespace

int VelSoapClientImpl::setSNIHostAndEndpoint(const std::string& version) {
  // The server name is replaced before the endpoint, whatever becomes of the
  // endpoint: a direct request must not carry a name left from the gateway.
  const std::string& location = m_edgeLocation.location;
  const std::string serverName = location.empty() ? std::string() : kfx::netutils::SNIUtil::getServerNameForSNI(location);
  m_pSoap->setSNIHost(serverName);
  m_strSNIHost = serverName;
  VSC_TRACE(TRACE_INFO) << "soap, sni_host: " << serverName;

  std::string url;
  if (const int rc = getEndpoint(version, url)) return rc;
  m_strEndpoint = url;
  m_pSoap->setEndpoint(m_strEndpoint.c_str());
  VSC_TRACE(TRACE_INFO) << "soap, endpoint: " << m_strEndpoint;
  return 0;
}

int VelSoapClientImpl::getEndpoint(const std::string& version, std::string& url) {
  // Server and edge location change only on the worker under the SOAP lock,
  // which our caller holds.
  if (m_strServer.empty()) {
    SetLastResult("no specified server to connect.", {}, {}, {});
    return VSC_NO_SERVER;
  }

  std::string endpoint;
  if (!m_edgeLocation.location.empty()) {
    std::string gateway;
    const int rc = getEdgeTransformedUrl(m_strServer, m_edgeLocation, gateway);
    if (rc == VSC_EDGE_CREDENTIALS) return rc;
    if (rc != 0) {
      SetLastResult("failed to get Edge transformed url.", {}, {}, {});
      return VSC_NO_SERVER;
    }
    endpoint = gateway + kServicePath;
  } else {
    if (m_strActiveAddressPort.empty()) CheckServerReachable();
    // Without an address the request goes on and fails in the engine's
    // connect, whose fault then becomes the request's result.
    ASSERT(!m_strActiveAddressPort.empty());
    endpoint = "https://" + m_strActiveAddressPort + kServicePath;
  }
  endpoint += version;
  VSC_TRACE(TRACE_INFO) << "soap, endpoint:" << endpoint;
  url = endpoint;
  return 0;
}

int VelSoapClientImpl::getEdgeTransformedUrl(const std::string& host, const kfx::edge::EdgeServiceLocation& location,
                                             std::string& url) {
  url.clear();
  if (!m_spEdgeUtils) return -1;
  const std::string velUrl = happyeyeballs::serviceUrl(host);
  const std::string modifiedUrl = kfx::netutils::TomcatPortModifier().changeDefaultTomcatPort(velUrl);
  const kfx::edge::TransformUrlResult answer = m_spEdgeUtils->transformUrl(modifiedUrl, location);
  VSC_TRACE(TRACE_INFO) << "getEdgeTransformedUrl, vel url:" << velUrl << ", modified url: " << modifiedUrl
                        << ", ragw http server:" << location.location << ", result: " << answer.status;
  if (answer.status == kfx::edge::EdgeUtils::kStatusOk) {
    if (answer.urls.empty()) return -1;
    url = answer.urls.front();
    return 0;
  }
  if (answer.status == kfx::edge::EdgeUtils::kStatusCredentialsRefused) return VSC_EDGE_CREDENTIALS;
  return -1;
}

bool VelSoapClientImpl::IsEdgeResponse() {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  std::string server;
  if (!m_pSoap || !m_pSoap->lastServerHeader(server)) return false;
  return server.find("NQ_C") != std::string::npos || server.find("NQ_E") != std::string::npos;
}
