/*
 * Runs proxy operations against canned HTTP answers held in memory and builds those answers. The
 * operation table becomes a list of callable entries, and exchange() runs one entry twice on a
 * single proxy, first against the given answer and then against a known Fault. MemoryTransport
 * replaces the engine's network callbacks: each connection opened takes the next stream in the
 * list, and reads are served from it. The sample answers pair well-formed and failing responses
 * with the engine code each one should give.
 */
#include "fuzz/proxy/answers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/xml/operations.h"

namespace vsc::fuzzproxy {

// Entries keep the table's order, so an index here is the operation's row; a fuzz byte of 48 gives
// 48 % 31 = 17, set_calendaring.
const std::vector<Call> &calls() {
#define VSC_FUZZ_OP(name, element, Request, Response, typeName)                   \
  {#name, [](OrsaSoapServiceBindingProxy &p) {                                     \
     Request request;                                                              \
     Response response;                                                            \
     return p.name(&request, &response);                                           \
   }},
// The braces matter: Request is a pointer or an enum here, and without them it would be passed
// uninitialized. With them get_calendaring receives a null pointer and set_calendaring the enum
// value 0.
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

// The env prefix differs from the SOAP-ENV of the other samples, so the Fault is recognised only
// if names are matched by namespace. kFaultText goes in unescaped and must hold no markup
// characters, because exchange() compares the text read back with it exactly.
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

Outcome exchange(const Call &call, const std::string &firstAnswer) {
  // Declared before the proxy so that it is destroyed after it: the proxy keeps a pointer to the
  // transport and may still call back while it is torn down.
  MemoryTransport transport({firstAnswer, faultAnswer()});
  OrsaSoapServiceBindingProxy proxy(kClientMode);
  transport.attach(proxy);
  Outcome out{};
  out.first = call.run(proxy);
  const std::size_t openedByFirst = transport.connectionsOpened();
  out.second = call.run(proxy);
  // The second result says something only if each call opened exactly one connection. If the first
  // connection is kept and reused, the count stays at 1 and the Fault stream is never reached; if
  // the first call opened two, none is left for the second.
  out.freshSecond = openedByFirst == 1 && transport.connectionsOpened() == 2;
  // Read before destroy(), which releases the engine's memory that the text may lie in.
  const char *text = proxy.soap_fault_string();
  out.faultRead = text && std::strcmp(text, kFaultText) == 0;
  proxy.destroy();
  return out;
}

namespace {

// Content-Length follows the extra headers directly, so each header passed in must end with its
// own \r\n.
std::string http(const std::string &status, const std::string &headers, const std::string &body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string &body) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                    "Transfer-Encoding: chunked\r\nServer: edge\r\n\r\n";
  // Chunk sizes are hexadecimal: a body of 700 bytes goes out as 12c, 12c and 64 (300, 300, 100).
  // An empty body skips the loop and leaves just the closing zero chunk, which is still valid.
  for (std::size_t i = 0; i < body.size(); i += 300) {
    const std::string piece = body.substr(i, 300);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    out += std::string(size) + "\r\n" + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

}  // namespace

// An index past the table throws from at(). The Header is inserted in front of the literal Body
// tag, so envelope() must write exactly that tag, or insert() throws too.
std::vector<SampleAnswer> sampleAnswers(std::size_t index) {
  using namespace vsc::xmltest;
  const std::string sample = operation(calls().at(index).name).sample;
  std::string headed = envelope(sample);
  headed.insert(headed.find("<SOAP-ENV:Body>"),
                "<SOAP-ENV:Header><ns1:session-key SOAP-ENV:mustUnderstand=\"true\">k3y</ns1:session-key>"
                "</SOAP-ENV:Header>");
  return {
      {"with a length", httpResponse(envelope(sample)), SOAP_OK},
      {"chunked", chunked(envelope(sample)), SOAP_OK},
      {"SOAP 1.1", http("200 OK", "", envelope(sample, 1)), SOAP_OK},
      {"session key, connection closed", http("200 OK", "Connection: close\r\n", headed), SOAP_OK},
      {"Fault", faultAnswer(), SOAP_SVR_FAULT},
      {"HTTP error with a body", http("404 Not Found", "", "<html>not here</html>"), 404},
      {"no envelope", http("200 OK", "", sample), SOAP_TAG_MISMATCH},
  };
}

// The callbacks are static and find their transport through proxy.user, so the transport must not
// move or die while the proxy is in use. Setting the endpoint keeps the proxy from filling in its
// default, and its http scheme keeps TLS out of the exchange.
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

// opened_ counts the connections so far, so the current stream is opened_ - 1. Once the streams
// run out, a further connection fails as a TCP error.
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

// pos_ never passes the stream's size, so the subtraction cannot wrap. A stream of 10 bytes read
// with max 8 gives 8, then 2, then 0, which the engine takes as end of file.
std::size_t MemoryTransport::recv(struct soap *soap, char *buf, std::size_t max) {
  MemoryTransport &t = of(soap);
  if (t.opened_ == 0) return 0;
  const std::string &s = t.streams_[t.opened_ - 1];
  const std::size_t n = std::min(max, s.size() - t.pos_);
  std::memcpy(buf, s.data() + t.pos_, n);
  t.pos_ += n;
  return n;
}

// A stream read to its end polls as a closed connection, one with bytes left as a live one.
int MemoryTransport::poll(struct soap *soap) {
  MemoryTransport &t = of(soap);
  return t.opened_ && t.pos_ < t.streams_[t.opened_ - 1].size() ? SOAP_OK : SOAP_EOF;
}

// Skipping to the end makes later reads and polls report end of file. The socket must be reset
// here because this callback replaces the engine's own, which would otherwise do it.
int MemoryTransport::close(struct soap *soap) {
  MemoryTransport &t = of(soap);
  if (t.opened_) t.pos_ = t.streams_[t.opened_ - 1].size();
  soap->socket = SOAP_INVALID_SOCKET;
  return SOAP_OK;
}

int MemoryTransport::closeSocket(struct soap *, SOAP_SOCKET) { return SOAP_OK; }

int MemoryTransport::shutdownSocket(struct soap *, SOAP_SOCKET, int) { return SOAP_OK; }

}  // namespace vsc::fuzzproxy
