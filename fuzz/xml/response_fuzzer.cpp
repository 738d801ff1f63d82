// Arbitrary bytes as the HTTP response body of one operation's response
// reader, read by the engine from memory. The first byte picks the operation.
#include <cstdint>
#include <string>

#include "tests/xml/xml_io.h"
#include "tests/xml/operations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace vsc::xmltest;
  if (size == 0) return 0;
  const auto &ops = operations();
  const Operation &op = ops[data[0] % ops.size()];
  const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
  vsc::binding::xml::Context ctx;
  readResponse(ctx.get(), op, httpResponse(body));
  return 0;
}
