/*
 * Splits URLs and bare locations into scheme, host and port, answering false for malformed input.
 * parseUrl and parseLocation find where the authority ends and give that range to parseAuthority,
 * which drops user information, reads the host and then the port. Port offsets count from the
 * start of the whole text, so a caller can replace the port in place.
 */
#include "host/kfxnetutils/urlparts.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace kfx {
namespace netutils {
namespace detail {

namespace {

bool isRegNameChar(unsigned char c)
{
    return std::isalnum(c) || std::strchr("-._~!$&'()*+,;=%", c) != nullptr;
}

bool isSchemeChar(unsigned char c)
{
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
}

// Reads digits in [begin, end) and sets port only on success. Leading zeros are accepted ("0443"
// gives 443); 0 is refused.
bool parsePort(const std::string& text, std::size_t begin, std::size_t end, unsigned& port)
{
    unsigned value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c))
            return false;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value never exceeds 655359 and cannot overflow.
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    port = value;
    return true;
}

// More than one ':' and the whole text an IPv6 address.
bool isBareIpv6(const std::string& text, std::size_t begin, std::size_t end)
{
    const std::size_t colon = text.find(':', begin);
    // npos is larger than any end, so these comparisons cover both a missing colon and one beyond
    // the range. "host:80" has one colon and is left to the host and port branch.
    if (colon >= end || text.find(':', colon + 1) >= end)
        return false;
    unsigned char buffer[16];
    return inet_pton(AF_INET6, text.substr(begin, end - begin).c_str(), buffer) == 1;
}

std::size_t authorityEnd(const std::string& text, std::size_t begin)
{
    std::size_t end = text.find_first_of("/?#", begin);
    return end == std::string::npos ? text.size() : end;
}

} // namespace

bool isIpAddress(const std::string& host)
{
    // Large enough for either family; only the validity of the text is used.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Parses text in [begin, end). After false, out may be partly filled, so its fields count only
// after true.
bool parseAuthority(const std::string& text, std::size_t begin, std::size_t end, Authority& out, bool bareIpv6)
{
    out = Authority();
    // The host starts after the last '@', so in "user:pw@host:80" the first colon is not taken for
    // the port's. The test for 0 keeps end - 1 from wrapping.
    std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= begin && at < end)
        begin = at + 1;
    if (begin >= end)
        return false;

    std::size_t hostEnd;
    if (text[begin] == '[') {
        std::size_t close = text.find(']', begin);
        if (close == std::string::npos || close >= end)
            return false;
        out.host = text.substr(begin + 1, close - begin - 1);
        unsigned char buffer[16];
        if (inet_pton(AF_INET6, out.host.c_str(), buffer) != 1)
            return false;
        out.bracketed = true;
        hostEnd = close + 1;
        // After the bracket only a port may follow: "[::1]x" is refused.
        if (hostEnd < end && text[hostEnd] != ':')
            return false;
    } else if (bareIpv6 && isBareIpv6(text, begin, end)) {
        // Without brackets an IPv6 address cannot carry a port: all of it is the address.
        out.host = text.substr(begin, end - begin);
        return true;
    } else {
        std::size_t colon = text.find(':', begin);
        // A colon beyond end belongs to the path or query, so the host then fills the range.
        hostEnd = (colon == std::string::npos || colon > end) ? end : colon;
        for (std::size_t i = begin; i < hostEnd; ++i)
            if (!isRegNameChar(static_cast<unsigned char>(text[i])))
                return false;
        out.host = text.substr(begin, hostEnd - begin);
        if (out.host.empty())
            return false;
    }

    if (hostEnd < end) {
        // text[hostEnd] == ':'; an empty port means the scheme's default.
        out.portBegin = hostEnd + 1;
        // Set for an empty port too, while hasPort stays false.
        out.portEnd = end;
        if (out.portBegin < end) {
            if (!parsePort(text, out.portBegin, end, out.port))
                return false;
            out.hasPort = true;
        }
    }
    return true;
}

bool parseUrl(const std::string& text, Url& out)
{
    out = Url();
    std::size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 0; i < sep; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isSchemeChar(c))
            return false;
        // Lower-cased because defaultPortForScheme compares exactly; "HTTPS" thus still gives 443.
        out.scheme += static_cast<char>(std::tolower(c));
    }
    std::size_t begin = sep + 3;
    return parseAuthority(text, begin, authorityEnd(text, begin), out.authority);
}

bool parseLocation(const std::string& text, Authority& out)
{
    if (text.find("://") != std::string::npos) {
        Url url;
        if (!parseUrl(text, url))
            return false;
        out = url.authority;
        return true;
    }
    // Unlike parseUrl's call, this one asks for bare IPv6, so "::1" is accepted as a host.
    return parseAuthority(text, 0, authorityEnd(text, 0), out, true);
}

unsigned defaultPortForScheme(const std::string& lowerScheme)
{
    if (lowerScheme == "http")
        return 80;
    if (lowerScheme == "https")
        return 443;
    // Cannot be confused with a parsed port, since parsePort refuses 0.
    return 0;
}

} // namespace detail
} // namespace netutils
} // namespace kfx
