/*
 * Answers address lookups from a list parsed once at construction. Each call records the host,
 * then returns the preset failure or builds a fresh linked list of the entries whose family fits
 * the hints. That list passes to the caller's AddressList together with the function that frees
 * it, so answers stay independent of the resolver and of each other.
 */
#include "host/sys/fixed_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vsc::sys {
namespace {

// addrinfo first, so the list can be freed from its addrinfo pointers.
struct Node {
    addrinfo info;
    sockaddr_storage address;
};

// The cast back to Node holds only while info is its first member. The next pointer is read before
// the delete, since it lies inside the freed node.
void releaseNodes(addrinfo* head)
{
    while (head != nullptr) {
        addrinfo* next = head->ai_next;
        delete reinterpret_cast<Node*>(head);
        head = next;
    }
}

bool parsePort(const std::string& text, unsigned long& port)
{
    // Five digits at most keeps strtoul far from overflow; "70000" gets past this test and fails
    // the range check below, while "0" is accepted.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5)
        return false;
    port = std::strtoul(text.c_str(), nullptr, 10);
    return port <= 65535;
}

}  // namespace

FixedResolver::FixedResolver(const std::vector<std::string>& entries, int failure) : m_failure(failure)
{
    for (const std::string& text : entries) {
        std::string host = text;
        std::string port;
        bool portGiven = false;
        if (!text.empty() && text.front() == '[') {
            auto close = text.find(']');
            // After the bracket only the end or a colon may follow. For "[::1]:5000" close is 4,
            // so the host is the 3 characters from 1 and the port starts at 6.
            if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':'))
                throw std::invalid_argument("bad address entry: " + text);
            host = text.substr(1, close - 1);
            portGiven = close + 1 < text.size();
            if (portGiven)
                port = text.substr(close + 2);
        } else if (auto colon = text.find(':'); colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
            // Exactly one colon separates a host from its port; with two or more, as in "::1", the
            // whole text stays the host.
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            portGiven = true;
        }
        Entry entry{};
        unsigned long portValue = 0;
        entry.ownPort = portGiven;
        if (entry.ownPort && !parsePort(port, portValue))
            throw std::invalid_argument("bad port in address entry: " + text);
        auto* v4 = reinterpret_cast<sockaddr_in*>(&entry.address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&entry.address);
        // The address text decides the family, not the brackets. Both pointers view the same
        // zeroed storage, and only the branch that matches sets the family and length.
        if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<uint16_t>(portValue));
            entry.length = sizeof(sockaddr_in);
        } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<uint16_t>(portValue));
            entry.length = sizeof(sockaddr_in6);
        } else {
            throw std::invalid_argument("bad address entry: " + text);
        }
        m_entries.push_back(entry);
    }
}

std::string FixedResolver::lastHost() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastHost;
}

int FixedResolver::resolve(const std::string& host, const std::string& service, const addrinfo& hints,
                           AddressList& out)
{
    out.reset();
    // Counting and recording come before any return, so failed calls show up in calls() and
    // lastHost() too.
    ++m_calls;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lastHost = host;
    }
    if (m_failure != 0)
        return m_failure;
    unsigned long port = 0;
    // Only decimal services work; a name such as "http" gives EAI_SERVICE, even when every entry
    // has its own port.
    if (!parsePort(service, port))
        return EAI_SERVICE;

    addrinfo* head = nullptr;
    // tail points at the link to fill next, which keeps the entry order without a special case for
    // the first node.
    addrinfo** tail = &head;
    for (const Entry& entry : m_entries) {
        int family = entry.address.ss_family;
        if (hints.ai_family != AF_UNSPEC && hints.ai_family != family)
            continue;
        auto* node = new Node{};
        std::memcpy(&node->address, &entry.address, sizeof entry.address);
        if (!entry.ownPort) {
            uint16_t netPort = htons(static_cast<uint16_t>(port));
            if (family == AF_INET)
                reinterpret_cast<sockaddr_in*>(&node->address)->sin_port = netPort;
            else
                reinterpret_cast<sockaddr_in6*>(&node->address)->sin6_port = netPort;
        }
        node->info.ai_family = family;
        node->info.ai_socktype = hints.ai_socktype != 0 ? hints.ai_socktype : SOCK_STREAM;
        node->info.ai_protocol = IPPROTO_TCP;
        node->info.ai_addrlen = entry.length;
        // This must point at the node's own copy, which lives exactly as long as the node.
        node->info.ai_addr = reinterpret_cast<sockaddr*>(&node->address);
        *tail = &node->info;
        tail = &node->info.ai_next;
    }
    if (head == nullptr)
        return EAI_NONAME;
    // The nodes come from new, so they need releaseNodes rather than freeaddrinfo.
    out = AddressList(head, &releaseNodes);
    return 0;
}

}  // namespace vsc::sys
