// Small helpers that write message objects to XML text and read XML text back
// into objects, through the generated serializers and the client's engine mode.
// Used by tests, benchmarks and fuzzers to compare and feed whole texts.
#ifndef VSC_TESTS_XML_XML_IO_H
#define VSC_TESTS_XML_XML_IO_H

#include <functional>
#include <string>

#include "soapH.h"

namespace vsc::binding::xml {

// The client's engine mode: keep-alive, UTF-8 strings passed through unchanged.
inline constexpr soap_mode kClientMode = SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING;
static_assert(kClientMode == 0x02000010, "client engine mode");

// An engine context owned by the caller's scope: created in the client's mode
// (or the given one) with the client's message limits, its objects and
// memory released on destruction.
class Context {
 public:
  explicit Context(soap_mode mode = kClientMode);
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  struct soap *get() const { return soap_; }
  struct soap *operator->() const { return soap_; }
  operator struct soap *() const { return soap_; }

 private:
  struct soap *soap_;
};

using Step = std::function<int(struct soap *)>;

// Runs `write` between soap_begin_send and soap_end_send with the engine's
// output captured into `out`. Returns the engine error (0 on success); `out`
// holds what was written up to a failure.
int capture(struct soap *soap, const Step &write, std::string &out);

// Hands `xml` to the engine as its input and runs `read` between
// soap_begin_recv and soap_end_recv. Returns the engine error.
int feed(struct soap *soap, const std::string &xml, const Step &read);

// Writes a whole SOAP envelope: the context's header (if any) with
// soap_putheader, then `body` inside SOAP-ENV:Body.
int captureEnvelope(struct soap *soap, const Step &body, std::string &out);

// Reads a whole SOAP envelope the way the proxy reads a response: header into
// the context, then `body`; when `body` fails, the SOAP Fault standing in the
// Body is read with soap_recv_fault and its result returned.
int feedEnvelope(struct soap *soap, const std::string &xml, const Step &body);

// Writes one message object as a top-level element through its soap_put
// (tag null: the class's own XML name; type: xsi:type to write or null).
template <class T>
int toXml(struct soap *soap, const T &obj, std::string &out,
          const char *tag = nullptr, const char *type = nullptr) {
  return capture(soap, [&](struct soap *s) {
    obj.soap_serialize(s);
    return obj.soap_put(s, tag, type);
  }, out);
}

template <class T>
std::string toXml(struct soap *soap, const T &obj, const char *tag = nullptr,
                  const char *type = nullptr) {
  std::string out;
  toXml(soap, obj, out, tag, type);
  return out;
}

// Reads one element (tag null: any) into `obj` through its soap_get.
template <class T>
int fromXml(struct soap *soap, const std::string &xml, T &obj,
            const char *tag = nullptr, const char *type = nullptr) {
  return feed(soap, xml, [&](struct soap *s) {
    obj.soap_get(s, tag, type);
    return s->error;
  });
}

}  // namespace vsc::binding::xml

#endif  // VSC_TESTS_XML_XML_IO_H
