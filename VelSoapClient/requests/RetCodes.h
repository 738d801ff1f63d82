#pragma once
// Readable messages for the server's per-contact return codes ("ret-code").

#include <string>

namespace vsc {

// The message for a code as received; a code the table does not know gives
// "unknown error:" followed by the code.
std::string getRetCodeMessage(const std::string& retCode);

}  // namespace vsc
