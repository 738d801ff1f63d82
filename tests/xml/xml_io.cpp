/*
 * Runs the engine over string streams. capture and feed swap in a stream for one pass, run the
 * caller's step between the engine's begin and end calls, and return the context's error. The
 * envelope functions add the SOAP framing around a body step and delegate to them.
 */
#include "tests/xml/xml_io.h"

#include <sstream>

#include "binding/limits.h"

namespace vsc::binding::xml {

Context::Context(soap_mode mode) : soap_(soap_new1(mode)) { applyLimits(soap_); }

Context::~Context() {
  // Objects go first, then the remaining memory, and last the context that tracks both.
  soap_destroy(soap_);
  soap_end(soap_);
  soap_free(soap_);
}

int capture(struct soap *soap, const Step &write, std::string &out) {
  std::ostringstream os;
  std::ostream *saved = soap->os;
  soap->os = &os;
  if (soap_begin_send(soap) == SOAP_OK && write(soap) == SOAP_OK)
    soap_end_send(soap);
  // The local stream dies on return, so the context must not keep its address.
  soap->os = saved;
  out = os.str();
  return soap->error;
}

int feed(struct soap *soap, const std::string &xml, const Step &read) {
  std::istringstream is(xml);
  std::istream *saved = soap->is;
  soap->is = &is;
  if (soap_begin_recv(soap) == SOAP_OK && read(soap) == SOAP_OK)
    soap_end_recv(soap);
  soap->is = saved;
  return soap->error;
}

int captureEnvelope(struct soap *soap, const Step &body, std::string &out) {
  soap_serializeheader(soap);
  return capture(soap, [&](struct soap *s) {
    if (soap_envelope_begin_out(s) || soap_putheader(s) || soap_body_begin_out(s) ||
        body(s) || soap_body_end_out(s) || soap_envelope_end_out(s))
      return s->error;
    return SOAP_OK;
  }, out);
}

int feedEnvelope(struct soap *soap, const std::string &xml, const Step &body) {
  return feed(soap, xml, [&](struct soap *s) {
    if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s))
      return s->error;
    // The second test catches a step that returns 0 but left an error in the context.
    if (body(s) != SOAP_OK || s->error != SOAP_OK)
      return soap_recv_fault(s, 0);
    if (soap_body_end_in(s) || soap_envelope_end_in(s))
      return s->error;
    return SOAP_OK;
  });
}

}  // namespace vsc::binding::xml
