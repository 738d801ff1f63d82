#pragma once
// Helpers of the cookie and extra-header settings.

#include <string>
#include <vector>

namespace vsc {

// The pieces of text between the occurrences of the delimiter, each trimmed
// of white space as the global locale classifies it; empty pieces are left out.
std::vector<std::string> splitAndTrim(const std::string& text, char delimiter);

// Whether the engine can send the pair as one header line: a name that is not
// empty, and no control character (CR and LF included) in name or value,
// except a horizontal tab in the value.
bool isSendableHttpHeader(const std::string& name, const std::string& value);

}  // namespace vsc
