// The server's product version as the login answer names it.
#pragma once

#include <string_view>

namespace vsc {

// Whether `text` is a product version: "VEL/" or nothing, three runs of ASCII
// digits joined by '.', then anything but a line break ('\n', '\r'). One pass
// with no recursion and no allocation: the text is the server's and may be as
// long as an answer.
bool isServerProductVersion(std::string_view text);

}  // namespace vsc
