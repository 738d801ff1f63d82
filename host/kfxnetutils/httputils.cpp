#include "host/kfxnetutils/httputils.h"

#include "host/kfxnetutils/urlparts.h"

namespace kfx {
namespace http {

unsigned HttpUtils::extractPortFromHttpUrl(const std::string& url)
{
    netutils::detail::Url parsed;
    if (!netutils::detail::parseUrl(url, parsed))
        return 0;
    if (parsed.authority.hasPort)
        return parsed.authority.port;
    return netutils::detail::defaultPortForScheme(parsed.scheme);
}

} // namespace http
} // namespace kfx
