#include "host/kfxnetutils/sniutil.h"

#include "host/kfxnetutils/urlparts.h"

namespace kfx {
namespace netutils {

std::string SNIUtil::getServerNameForSNI(const std::string& location)
{
    detail::Authority authority;
    if (!detail::parseLocation(location, authority) || authority.bracketed || detail::isIpAddress(authority.host))
        return std::string();
    return authority.host;
}

} // namespace netutils
} // namespace kfx
