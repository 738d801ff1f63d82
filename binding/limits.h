// Bounds the engine puts on an incoming message, set once on every engine
// context the client reads with, so that a hostile or broken peer ends in an
// engine error instead of unbounded memory, stack or time.
//
// The largest real answers are the all-configuration and contact responses
// of a user with tens of thousands of contacts: about 150 bytes per contact,
// so 100,000 contacts make some 15 MB and nest no deeper than 10 levels.
// Unknown content is skipped in a loop, not by recursion, and its depth counts
// against maxlevel like that of the content the readers read.
// The values leave ample room above that:
//   recv_maxlength  64 MiB   every byte read for one answer as it comes off
//                            the connection (HTTP head, chunked framing,
//                            body as sent, counted by the engine plugin),
//                            and again the message as decoded (inflated);
//                            more ends the read with an engine error
//   maxlevel        64       XML nesting depth, the envelope included
//                            (SOAP_LEVEL beyond it), skipped content
//                            included
//   maxoccurs       1000000  items of one repeated element (SOAP_OCCURS)
//   maxlength       4 MiB    characters of one element text after entity
//                            decoding (SOAP_LENGTH); a contact card with a
//                            photo stays far below it. The engine does not
//                            bound attribute values; recv_maxlength does.
// The engine resets these in every soap_init, so call applyLimits after it
// (the proxy does, in each of its initialisations).
#ifndef VSC_BINDING_LIMITS_H
#define VSC_BINDING_LIMITS_H

#include <cstddef>

struct soap;

namespace vsc::binding {

struct Limits {
  unsigned long long recvMaxLength;
  unsigned int maxLevel;
  std::size_t maxOccurs;
  long maxLength;
};

// The values above.
const Limits &messageLimits();

// Sets the limits on `soap`; call after each soap_init of the context.
void applyLimits(struct soap *soap);

}  // namespace vsc::binding

#endif  // VSC_BINDING_LIMITS_H
