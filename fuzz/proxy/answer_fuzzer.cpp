// Whole HTTP answers (status line, headers, chunked or not, body) through the
// proxy's own call sequence: request writing, the HTTP status and header
// parsers of the engine additions, the envelope and header checks, the answer
// readers, the Fault reader and the HTTP status texts. The transport is in
// memory: the request goes nowhere, the answer comes from the input.
//
// Input: the first byte picks the operation, the rest is the first answer.
// A second call of the same operation then gets a SOAP Fault on a connection
// of its own: whatever the first answer did, the proxy must read that one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/proxy/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace vsc::fuzzproxy;
  if (size == 0) return 0;
  const Call &call = calls()[data[0] % calls().size()];
  const Outcome out = exchange(call, std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  // Whatever the first answer did, a Fault on a fresh connection is read as such.
  if (out.freshSecond && (out.second != SOAP_SVR_FAULT || !out.faultRead)) std::abort();
  return 0;
}
