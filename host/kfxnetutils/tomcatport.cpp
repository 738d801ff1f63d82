/*
 * Swaps a URL's explicit default port for one configured process-wide in an atomic, where 0 means
 * no change. A modifier copies the setting when constructed, so later changes reach only new
 * modifiers.
 */
#include "host/kfxnetutils/tomcatport.h"

#include "host/kfxnetutils/urlparts.h"

#include <atomic>

namespace kfx {
namespace netutils {

namespace {

std::atomic<unsigned>& configuredPort()
{
    static std::atomic<unsigned> port{0};
    return port;
}

} // namespace

TomcatPortModifier::TomcatPortModifier() : m_port(configuredPort().load()) {}

std::string TomcatPortModifier::changeDefaultTomcatPort(const std::string& url) const
{
    if (m_port == 0)
        return url;
    detail::Url parsed;
    if (!detail::parseUrl(url, parsed) || !parsed.authority.hasPort || parsed.authority.port != kDefaultTomcatPort)
        return url;
    const detail::Authority& a = parsed.authority;
    return url.substr(0, a.portBegin) + std::to_string(m_port) + url.substr(a.portEnd);
}

void TomcatPortModifier::setTomcatPort(unsigned port)
{
    if (port <= 65535)
        configuredPort().store(port);
}

unsigned TomcatPortModifier::getTomcatPort()
{
    return configuredPort().load();
}

} // namespace netutils
} // namespace kfx
