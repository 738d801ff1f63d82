#include "fuzz/proxy/answers.h"

#include <algorithm>
#include <cstring>

namespace vsc::fuzzproxy {

const std::vector<Call> &calls() {
#define VSC_FUZZ_OP(name, element, Request, Response, typeName)                   \
  {#name, [](OrsaSoapServiceBindingProxy &p) {                                     \
     Request request;                                                              \
     Response response;                                                            \
     return p.name(&request, &response);                                           \
   }},
#define VSC_FUZZ_CAL(name, element, Request)                                       \
  {#name, [](OrsaSoapServiceBindingProxy &p) {                                     \
     Request request{};                                                            \
     char *status = nullptr;                                                       \
     return p.name(request, status);                                               \
   }},
  static const std::vector<Call> all = {ORSA_SOAP_OPERATIONS(VSC_FUZZ_OP, VSC_FUZZ_CAL)};
#undef VSC_FUZZ_OP
#undef VSC_FUZZ_CAL
  return all;
}

std::string faultAnswer() {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault>"
      "<env:Code><env:Value>env:Receiver</env:Value></env:Code>"
      "<env:Reason><env:Text xml:lang=\"en\">" + std::string(kFaultText) + "</env:Text></env:Reason>"
      "</env:Fault></env:Body></env:Envelope>";
  return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void MemoryTransport::attach(OrsaSoapServiceBindingProxy &proxy) {
  proxy.user = this;
  proxy.fopen = &open;
  proxy.fsend = &send;
  proxy.frecv = &recv;
  proxy.fpoll = &poll;
  proxy.fclose = &close;
  proxy.fclosesocket = &closeSocket;
  proxy.fshutdownsocket = &shutdownSocket;
  proxy.soap_endpoint = "http://127.0.0.1:9/ORSASoap/service/v100";
}

// No descriptor of this process: any system call made on it fails harmlessly.
constexpr SOAP_SOCKET kNoDescriptor = 1 << 24;

SOAP_SOCKET MemoryTransport::open(struct soap *soap, const char *, const char *, int) {
  MemoryTransport &t = of(soap);
  if (t.opened_ >= t.streams_.size()) {
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  ++t.opened_;
  t.pos_ = 0;
  return kNoDescriptor;
}

int MemoryTransport::send(struct soap *, const char *, std::size_t) { return SOAP_OK; }

std::size_t MemoryTransport::recv(struct soap *soap, char *buf, std::size_t max) {
  MemoryTransport &t = of(soap);
  if (t.opened_ == 0) return 0;
  const std::string &s = t.streams_[t.opened_ - 1];
  const std::size_t n = std::min(max, s.size() - t.pos_);
  std::memcpy(buf, s.data() + t.pos_, n);
  t.pos_ += n;
  return n;
}

int MemoryTransport::poll(struct soap *soap) {
  MemoryTransport &t = of(soap);
  return t.opened_ && t.pos_ < t.streams_[t.opened_ - 1].size() ? SOAP_OK : SOAP_EOF;
}

int MemoryTransport::close(struct soap *soap) {
  MemoryTransport &t = of(soap);
  if (t.opened_) t.pos_ = t.streams_[t.opened_ - 1].size();
  soap->socket = SOAP_INVALID_SOCKET;
  return SOAP_OK;
}

int MemoryTransport::closeSocket(struct soap *, SOAP_SOCKET) { return SOAP_OK; }

int MemoryTransport::shutdownSocket(struct soap *, SOAP_SOCKET, int) { return SOAP_OK; }

}  // namespace vsc::fuzzproxy
