#pragma once
// What the client needs of its one SOAP engine context besides the service
// operations themselves. The real context owns the service proxy; tests put
// a scripted engine in its place to drive the client without a server.
// Every call is made with the client's SOAP lock held.

#include <memory>
#include <string>

class OrsaSoapServiceBindingProxy;
typedef struct ssl_ctx_st SSL_CTX;

namespace vsc {

class SoapContext {
 public:
  virtual ~SoapContext();

  // The service proxy, for the request bodies; null for a scripted engine.
  virtual OrsaSoapServiceBindingProxy* proxy() = 0;

  // One-time TLS set-up of the engine; 0 or the engine's error number.
  virtual int initTls() = 0;
  // The TLS context initTls built (null before or when it failed).
  virtual SSL_CTX* tlsContext() = 0;

  // The session-key header of the next request; the text is kept until the
  // exchange is released.
  virtual void setSessionKeyHeader(const std::string& sessionKey) = 0;
  // Removes any header the engine holds, so the next request carries none.
  virtual void removeHeader() = 0;

  virtual void setSNIHost(const std::string& serverName) = 0;
  // The text must stay valid until the endpoint is set again.
  virtual void setEndpoint(const char* endpoint) = 0;

  // The engine's printed fault report and its fault string.
  virtual void describeFault(std::string& report, std::string& faultString) = 0;

  // Value of the last HTTP "Server" response header; false when none came.
  virtual bool lastServerHeader(std::string& value) = 0;

  // Frees what the last exchange left in the engine once the caller has
  // copied its results out; keeps the connection, cookies, the extra
  // header and the Server header value.
  virtual void releaseExchange() = 0;
  // Deletes the objects the engine created (the clean-up after each job).
  virtual void destroyObjects() = 0;

  virtual void setHttpHeader(const std::string& name, const std::string& value) = 0;
  virtual void clearHttpHeaders() = 0;
  virtual void setCookie(const std::string& name, const std::string& value,
                         const std::string& domain, const std::string& path) = 0;
  virtual void freeCookies() = 0;

  // Closes the kept-alive connection, if any, so that the next exchange
  // connects and makes a full handshake. Nothing to do without a connection.
  virtual void closeConnection();

  // Shut-down: frees everything of the past exchanges.
  virtual void end() = 0;
};

// The engine context of a real client: the service proxy in keep-alive mode
// with UTF-8 passed through, connect/send/receive time-outs 10/11/12 s.
std::unique_ptr<SoapContext> makeEngineContext();

}  // namespace vsc
