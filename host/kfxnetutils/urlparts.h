#pragma once
// URL and authority splitting shared by the port, server-name and certificate
// utilities. Only what those need: scheme, host (IPv6 literals unbracketed)
// and port, with the offsets of the port digits so the port can be replaced.

#include <cstddef>
#include <string>

namespace kfx {
namespace netutils {
namespace detail {

struct Authority {
    std::string host;                // without the IPv6 brackets
    bool bracketed = false;          // the host was an [IPv6] literal
    bool hasPort = false;            // digits followed the host's ':'
    unsigned port = 0;               // 1..65535 when hasPort
    std::size_t portBegin = 0;       // offsets of the port digits in the parsed text
    std::size_t portEnd = 0;
};

struct Url {
    std::string scheme;              // lower case
    Authority authority;
};

// Parses the authority text[begin, end): [userinfo@]host[:port]. False when it
// is malformed: empty host, invalid characters, an unbracketed ':' in the host,
// a bad IPv6 literal, or a port that is not 1..65535. With bareIpv6, a host
// that is an IPv6 address without brackets is taken whole, without a port.
bool parseAuthority(const std::string& text, std::size_t begin, std::size_t end, Authority& out,
                    bool bareIpv6 = false);

// Parses scheme "://" authority [ "/" | "?" | "#" ...].
bool parseUrl(const std::string& text, Url& out);

// Host part of a location: a URL, or an authority optionally followed by a
// path. Outside a URL an IPv6 address may stand without brackets ("::1").
bool parseLocation(const std::string& text, Authority& out);

// 80 for http, 443 for https, 0 for any other scheme.
unsigned defaultPortForScheme(const std::string& lowerScheme);

// True for dotted IPv4 and for IPv6 text (without brackets).
bool isIpAddress(const std::string& host);

} // namespace detail
} // namespace netutils
} // namespace kfx
