#pragma once

#include <string>

namespace kfx {
namespace netutils {

class SNIUtil {
public:
    // The TLS server name for an edge location ("host", "host:port" or a URL):
    // its host part. Empty for an IP address (the server name extension
    // carries names only), a malformed location or the empty text.
    static std::string getServerNameForSNI(const std::string& location);
};

} // namespace netutils
} // namespace kfx
