// Every operation's response reader, run on bytes the engine takes from
// memory as an HTTP response, and one valid response per operation.
// Shared by the conformance and hostile-input tests, the fuzzers (whose seed
// corpus these responses are) and the parse benchmark.
#ifndef VSC_TESTS_XML_OPERATIONS_H
#define VSC_TESTS_XML_OPERATIONS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct soap;

namespace vsc::xmltest {

// The namespace declarations of the service's messages, for test texts.
extern const char *const kNamespaces;

// `body` wrapped in a SOAP 1.2 envelope (1.1 when `version` is 1).
std::string envelope(const std::string &body, int version = 2);

// An HTTP 200 response carrying `body` with its Content-Length.
std::string httpResponse(const std::string &body);

// Makes the engine take its input from `next` (a chunk of at most `max`
// bytes per call, 0 at the end) instead of a socket or stream. Undone by
// ~InputSource; the context must outlive it.
class InputSource {
 public:
  using Next = std::function<std::size_t(char *buf, std::size_t max)>;
  InputSource(struct soap *soap, Next next);
  ~InputSource();
  InputSource(const InputSource &) = delete;
  InputSource &operator=(const InputSource &) = delete;
  std::size_t delivered() const { return delivered_; }

 private:
  static std::size_t recv(struct soap *soap, char *buf, std::size_t max);
  struct soap *soap_;
  Next next_;
  void *savedUser_;
  std::size_t (*savedRecv_)(struct soap *, char *, std::size_t);
  std::size_t delivered_ = 0;
};

// A source that serves `size` bytes from `data` (not copied).
InputSource::Next memorySource(const char *data, std::size_t size);

struct Operation {
  const char *name;
  // The response reader as the proxy runs it after its request was sent;
  // returns the engine error.
  int (*recv)(struct soap *soap);
  // The response element of a successful answer (namespaces declared on
  // the envelope).
  std::string sample;
};

const std::vector<Operation> &operations();

// While set, every response reader that read an object writes it back out
// as XML into *readBack, and clears it when reading failed: what the engine
// made of an answer, for comparing two builds of the engine.
extern thread_local std::string *readBack;

// Answers that once found a fault in the engine's reading, for the fuzzers'
// seeds: the operation and the response element (the Body's content).
struct FoundAnswer {
  const char *op;
  std::string body;
};
const std::vector<FoundAnswer> &foundAnswers();

// The operation of that name; throws std::out_of_range when there is none.
// The name is taken by value: a reference parameter bound to a temporary
// makes g++ warn that the returned reference may dangle.
const Operation &operation(std::string_view name);

// Runs `op`'s response reader over `data` served from memory; the context's
// objects and memory are released afterwards. Returns the engine error.
int readResponse(struct soap *soap, const Operation &op, const char *data, std::size_t size);
int readResponse(struct soap *soap, const Operation &op, const std::string &http);

}  // namespace vsc::xmltest

#endif  // VSC_TESTS_XML_OPERATIONS_H
