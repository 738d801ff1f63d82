#pragma once
// Helpers of the cookie and extra-header settings.

#include <string>
#include <vector>

namespace vsc {

// The pieces of text between the occurrences of the delimiter, each trimmed
// of white space as the global locale classifies it; empty pieces are left out.
std::vector<std::string> splitAndTrim(const std::string& text, const std::string& delimiter);

}  // namespace vsc
