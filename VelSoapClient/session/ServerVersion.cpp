#include "VelSoapClient/session/ServerVersion.h"

namespace vsc {
namespace {

constexpr std::string_view kProductPrefix = "VEL/";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Moves past a run of digits; false when there is none.
bool skipDigits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at > start;
}

}  // namespace

bool isServerProductVersion(std::string_view text) {
  std::size_t at = text.substr(0, kProductPrefix.size()) == kProductPrefix ? kProductPrefix.size() : 0;
  // Each run is taken whole: a shorter one would leave a digit where the
  // next '.' must stand, and after the third any rest will do.
  for (int run = 0; run < 3; ++run) {
    if (run > 0) {
      if (at == text.size() || text[at] != '.') return false;
      ++at;
    }
    if (!skipDigits(text, at)) return false;
  }
  return text.find_first_of("\n\r", at) == std::string_view::npos;
}

}  // namespace vsc
