#include "tests/engine/engine_client.h"

#include "host/sys/net.h"
#include "soapH.h"

#include <netdb.h>

namespace vsc::enginetest {
namespace {

// The engine's own TCP connect (time-outs, socket set-up), the same for every context.
SOAP_SOCKET (*engineConnect)(struct soap*, const char*, const char*, int) = nullptr;

// The endpoint's host goes through the resolver seam, as the client's names
// do, and the engine connects to the address it gives: a test chooses what a
// name resolves to, and no test depends on the machine's name files.
SOAP_SOCKET connectThroughResolverSeam(struct soap* soap, const char* endpoint, const char* host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  vsc::sys::AddressList addresses;
  const int rc = vsc::sys::resolve(host ? host : "", std::to_string(port), hints, addresses);
  char address[NI_MAXHOST];
  if (rc != 0 || !addresses.head() ||
      getnameinfo(addresses.head()->ai_addr, addresses.head()->ai_addrlen, address, sizeof address, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    (void)soap_set_receiver_error(soap, rc ? gai_strerror(rc) : "no address", "resolve failed in the test",
                                  SOAP_TCP_ERROR);
    return soap->socket = SOAP_INVALID_SOCKET;
  }
  return engineConnect(soap, endpoint, address, port);
}

}  // namespace

const char kRequestBody[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<SOAP-ENV:Body><ping/></SOAP-ENV:Body></SOAP-ENV:Envelope>";

EngineClient::EngineClient(bool tls) : soap_(soap_new1(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING)) {
  engineConnect = soap_->fopen;
  soap_->fopen = connectThroughResolverSeam;  // the plugin calls it for the TCP part
  vsc_engine_register(soap_);
  soap_->connect_timeout = 10;
  soap_->send_timeout = 11;
  soap_->recv_timeout = 12;
  if (tls)
    setupTls();
}

EngineClient::~EngineClient() {
  soap_destroy(soap_);
  soap_end(soap_);
  soap_free(soap_);
}

int EngineClient::setupTls() {
  return soap_ssl_client_context(soap_, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr, nullptr);
}

int EngineClient::post(const std::string& url, const std::string& requestBody) {
  struct soap* s = soap_;
  body_.clear();
  soap_begin(s);
  soap_clr_http_server_header(s);
  if (soap_begin_count(s))
    return soap_closesock(s);
  if ((s->mode & SOAP_IO_LENGTH) && soap_send(s, requestBody.c_str()))
    return soap_closesock(s);
  if (soap_end_count(s))
    return soap_closesock(s);
  if (soap_connect(s, url.c_str(), "urn:test") || soap_send(s, requestBody.c_str()) || soap_end_send(s))
    return soap_closesock(s);
  if (soap_begin_recv(s))
    return soap_closesock(s);
  size_t len = 0;
  const char* b = soap_http_get_body(s, &len);
  if (b)
    body_.assign(b, len);
  if (soap_end_recv(s))
    return soap_closesock(s);
  return soap_closesock(s);
}

std::string EngineClient::faultString() const {
  const char** s = soap_faultstring(soap_);
  return s && *s ? *s : "";
}

std::string EngineClient::faultDetail() const {
  const char** s = soap_faultdetail(soap_);
  return s && *s ? *s : "";
}

}  // namespace vsc::enginetest
