// The engine context of the client: the service proxy with its engine.

#include <openssl/ssl.h>

#include <sstream>

#include "VelSoapClient/engine/SoapContext.h"
#include "binding/engine/engine.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "host/strguard/securewipe.h"

namespace vsc {
namespace {

constexpr int kExchangeTimeoutSeconds = 120;

class ProxyContext final : public SoapContext {
 public:
  // Keep-alive connections, UTF-8 strings passed through unchanged.
  ProxyContext() : m_proxy(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING) {
    m_proxy.connect_timeout = 10;
    m_proxy.send_timeout = 11;
    m_proxy.recv_timeout = 12;
    // Those bound each wait alone; a server that trickles its answer (or reads
    // the request at a crawl) would hold the exchange and the SOAP lock for ever.
    // The largest real answers, some 15 MB, still come in within 2 minutes at
    // about 1 Mbit/s, the usual ones of a few KB far sooner.
    soap_set_exchange_timeout(&m_proxy, kExchangeTimeoutSeconds);
    // The message limits come with the proxy, in every context it makes.
    soap_clr_http_server_header(&m_proxy);
  }
  ~ProxyContext() override { wipeSessionKey(); }

  OrsaSoapServiceBindingProxy* proxy() override { return &m_proxy; }

  int initTls() override {
    soap_ssl_init();
    return soap_ssl_client_context(&m_proxy, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
  }

  SSL_CTX* tlsContext() override { return m_proxy.ctx; }

  void setSessionKeyHeader(const std::string& sessionKey) override {
    wipeSessionKey();
    m_sessionKeyText = sessionKey;
    m_sessionKey.soap_default(&m_proxy);
    m_sessionKey.__item = const_cast<char*>(m_sessionKeyText.c_str());
    m_proxy.soap_header(&m_sessionKey);
  }

  void removeHeader() override {
    if (m_proxy.header != nullptr) soap_delete(&m_proxy, m_proxy.header);
    m_proxy.soap_noheader();
  }

  void setSNIHost(const std::string& serverName) override { m_proxy.setSNIHost(serverName.c_str()); }
  void setEndpoint(const char* endpoint) override { m_proxy.soap_endpoint = endpoint; }

  void describeFault(std::string& report, std::string& faultString) override {
    std::ostringstream printed;
    m_proxy.soap_stream_fault(printed);
    report = printed.str();
    const char* text = m_proxy.soap_fault_string();
    faultString = text != nullptr ? text : "";
  }

  bool lastServerHeader(std::string& value) override {
    const char* server = soap_http_server_header(&m_proxy);
    if (server == nullptr) return false;
    value = server;
    return true;
  }

  // soap_end keeps the connection while keep-alive holds; cookies, the extra
  // headers and the Server value live outside the memory it frees.
  void releaseExchange() override {
    soap_destroy(&m_proxy);
    soap_end(&m_proxy);
    wipeSessionKey();
  }

  void destroyObjects() override { soap_destroy(&m_proxy); }

  void setHttpHeader(const std::string& name, const std::string& value) override {
    soap_add_http_header(&m_proxy, name.c_str(), value.c_str());
  }
  void clearHttpHeaders() override { soap_clr_http_headers(&m_proxy); }

  void setCookie(const std::string& name, const std::string& value, const std::string& domain,
                 const std::string& path) override {
    soap_set_cookie(&m_proxy, name.c_str(), value.c_str(), domain.c_str(), path.c_str());
  }
  void freeCookies() override { soap_free_cookies(&m_proxy); }

  // The TLS object goes without a close notice: the engine's own disconnect
  // could wait for the peer's answer. Unlike soap_force_closesock this keeps
  // the keep-alive mode for the connections that follow.
  void closeConnection() override {
    if (m_proxy.ssl != nullptr) {
      SSL_free(m_proxy.ssl);
      m_proxy.ssl = nullptr;
    }
    if (soap_valid_socket(m_proxy.socket)) {
      m_proxy.fclosesocket(&m_proxy, m_proxy.socket);
      m_proxy.socket = SOAP_INVALID_SOCKET;
    }
  }

  void end() override { soap_end(&m_proxy); }

 private:
  void wipeSessionKey() {
    secureClearString(m_sessionKeyText);
    m_sessionKey.__item = nullptr;
  }

  // Ours, not the engine's: the header points at them, so they outlive it.
  _ns1__session_key m_sessionKey;
  std::string m_sessionKeyText;
  OrsaSoapServiceBindingProxy m_proxy;
};

}  // namespace

std::unique_ptr<SoapContext> makeEngineContext() { return std::make_unique<ProxyContext>(); }

}  // namespace vsc
