/*
 * Provides TCP sockets that accept, hang or refuse, built on plain POSIX calls and the Linux
 * accept queue. The constructor binds, reads back the port the kernel assigned, then fills the
 * queue or starts an accept thread; the destructor stops the thread before it closes anything. A
 * group takes a free port on its first address and repeats it on the others, starting over when
 * one of them fails.
 */
#include "endpoints.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace hetest {
namespace {

socklen_t makeAddress(const std::string& text, uint16_t port, sockaddr_storage& out)
{
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return sizeof(sockaddr_in);
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return sizeof(sockaddr_in6);
    }
    throw std::runtime_error("not an address: " + text);
}

}  // namespace

Endpoint::Endpoint(const std::string& address, uint16_t port, Kind kind)
{
    sockaddr_storage where{};
    socklen_t length = makeAddress(address, port, where);
    m_listener = ::socket(where.ss_family, SOCK_STREAM, 0);
    if (m_listener < 0)
        throw std::runtime_error("socket failed");
    // For port 0 the kernel chooses, so getsockname overwrites the requested address with the real
    // one; m_port and the filler's connect rely on that. Failures close the socket by hand because
    // a constructor that throws runs no destructor.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
        (kind != Kind::Refusing && ::listen(m_listener, kind == Kind::Hanging ? 0 : 64) != 0) ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        ::close(m_listener);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    }
    m_port = ntohs(where.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&where)->sin_port
                                              : reinterpret_cast<sockaddr_in6*>(&where)->sin6_port);
    if (kind == Kind::Hanging) {
        // With a backlog of 0 one queued connection fills the accept queue;
        // Linux then drops every further SYN.
        int filler = ::socket(where.ss_family, SOCK_STREAM, 0);
        if (filler < 0 || ::connect(filler, reinterpret_cast<sockaddr*>(&where), length) != 0) {
            if (filler >= 0)
                ::close(filler);
            ::close(m_listener);
            throw std::runtime_error("cannot fill the accept queue of " + address);
        }
        m_fillers.push_back(filler);
    } else if (kind == Kind::Listening) {
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
}

Endpoint::~Endpoint()
{
    m_stop = true;
    // The accept thread polls m_listener, so it must end before that descriptor is closed; its 20
    // ms poll timeout bounds the wait.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (int fd : m_fillers)
        ::close(fd);
    ::close(m_listener);
}

void Endpoint::release()
{
    // A larger backlog lets the next SYN in; the queued filler stays.
    ::listen(m_listener, 64);
}

void Endpoint::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

EndpointGroup::EndpointGroup(const std::vector<Spec>& specs)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Closes the sockets of the failed attempt. An unparsable address also throws
        // std::runtime_error and so uses up all 50 attempts, while empty specs escape at once with
        // std::out_of_range.
        m_endpoints.clear();
        try {
            m_endpoints.push_back(std::make_unique<Endpoint>(specs.at(0).address, 0, specs.at(0).kind));
            m_port = m_endpoints.front()->port();
            for (std::size_t i = 1; i < specs.size(); ++i)
                m_endpoints.push_back(std::make_unique<Endpoint>(specs[i].address, m_port, specs[i].kind));
            return;
        } catch (const std::runtime_error&) {
            // the port was taken on another address; try another one
        }
    }
    throw std::runtime_error("no port free on every address");
}

// Returns -1 when /proc/self/fd cannot be opened.
int openDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(dir);
    }
    return count - 1;  // the directory stream's own descriptor
}

}  // namespace hetest
