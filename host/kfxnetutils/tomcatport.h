#pragma once
// The service listens on the servlet container's default TLS port (8443)
// unless the host says otherwise. By default URLs pass unchanged; a host that
// moved the service sets the port once with setTomcatPort.

#include <string>

namespace kfx {
namespace netutils {

class TomcatPortModifier {
public:
    static constexpr unsigned kDefaultTomcatPort = 8443;

    TomcatPortModifier();

    // The URL with its port replaced by the configured one when it names the
    // default port 8443; any other URL (or no setting) comes back unchanged.
    std::string changeDefaultTomcatPort(const std::string& url) const;

    // 0 restores the default (no change). Other values outside 1..65535 are ignored.
    static void setTomcatPort(unsigned port);
    static unsigned getTomcatPort();

private:
    unsigned m_port;
};

} // namespace netutils
} // namespace kfx
