/*
 * One constant set of bounds, copied field by field into an engine context.
 */
#include "binding/limits.h"

#include "stdsoap2.h"

namespace vsc::binding {

const Limits &messageLimits() {
  // Positional, in the member order of Limits: swapping 64 and 1000000 would still compile.
  static constexpr Limits kLimits{64ull << 20, 64, 1000000, 4L << 20};
  return kLimits;
}

// Overwrites the context's earlier bounds; soap must not be null.
void applyLimits(struct soap *soap) {
  const Limits &l = messageLimits();
  soap->recv_maxlength = l.recvMaxLength;
  soap->maxlevel = l.maxLevel;
  soap->maxoccurs = l.maxOccurs;
  soap->maxlength = l.maxLength;
}

}  // namespace vsc::binding
