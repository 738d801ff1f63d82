// Shared by the answer fuzzer and its seed corpus: the proxy's operations as
// calls, an in-memory transport that serves one scripted stream per
// connection, and the SOAP Fault answer of the fuzzer's second call.
#ifndef VSC_FUZZ_PROXY_ANSWERS_H
#define VSC_FUZZ_PROXY_ANSWERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"

namespace vsc::fuzzproxy {

// The client's engine mode.
inline constexpr soap_mode kClientMode = SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING;

struct Call {
  const char *name;
  // The operation through its two-argument form, with a defaulted request.
  int (*run)(OrsaSoapServiceBindingProxy &proxy);
};

// The 31 operations, in the proxy's slot order.
const std::vector<Call> &calls();

inline constexpr const char *kFaultText = "server busy";

// HTTP 500 with a SOAP 1.2 Receiver Fault whose reason is kFaultText.
std::string faultAnswer();

// The fuzzer's exchange: `call` with `firstAnswer` as what the server sends,
// then `call` again, answered by faultAnswer() on a connection of its own.
struct Outcome {
  int first;        // result of the first call
  int second;       // result of the second call
  bool freshSecond; // the second call opened its own connection (and read the Fault there)
  bool faultRead;   // the second call's fault string is kFaultText
};
Outcome exchange(const Call &call, const std::string &firstAnswer);

// Answers as the server sends them for operation `index` of calls(): its
// sample response with a length, chunked, in a SOAP 1.1 envelope, with a
// session-key header and "Connection: close", then a Fault, an HTTP error
// with a body and the bare response element; each with the result it gives.
struct SampleAnswer {
  const char *kind;
  std::string http;
  int result;
};
std::vector<SampleAnswer> sampleAnswers(std::size_t index);

// Stands in for the network: the proxy's socket callbacks served from memory.
// Each connection the proxy opens reads the next stream; a connection is
// alive while its stream has bytes left. Nothing is sent anywhere.
class MemoryTransport {
 public:
  explicit MemoryTransport(std::vector<std::string> streams) : streams_(std::move(streams)) {}
  // Routes the proxy's connections here; its endpoint becomes a loopback
  // URL that is never dialled.
  void attach(OrsaSoapServiceBindingProxy &proxy);
  std::size_t connectionsOpened() const { return opened_; }

 private:
  static MemoryTransport &of(struct soap *soap) { return *static_cast<MemoryTransport *>(soap->user); }
  static SOAP_SOCKET open(struct soap *soap, const char *endpoint, const char *host, int port);
  static int send(struct soap *soap, const char *s, std::size_t n);
  static std::size_t recv(struct soap *soap, char *buf, std::size_t max);
  static int poll(struct soap *soap);
  static int close(struct soap *soap);
  static int closeSocket(struct soap *soap, SOAP_SOCKET s);
  static int shutdownSocket(struct soap *soap, SOAP_SOCKET s, int how);

  std::vector<std::string> streams_;
  std::size_t opened_ = 0;  // streams_[opened_ - 1] is the current one
  std::size_t pos_ = 0;
};

}  // namespace vsc::fuzzproxy

#endif  // VSC_FUZZ_PROXY_ANSWERS_H
