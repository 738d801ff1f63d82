#pragma once

#include <string>

namespace kfx {
namespace http {

class HttpUtils {
public:
    // The port of an http(s) URL: the explicit one, else the scheme's default
    // (80, 443); 0 for a malformed URL or an unknown scheme without a port.
    // IPv6 hosts must be bracketed: "https://[::1]:8443".
    static unsigned extractPortFromHttpUrl(const std::string& url);
};

} // namespace http
} // namespace kfx
