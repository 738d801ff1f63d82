/*
 * Wraps name lookup, non-blocking connect and readiness waiting over the POSIX calls. Lookup,
 * socket creation and connect go through two replaceable objects held in mutex-guarded slots; the
 * other calls go straight to the system. A connection runs from openSocket and setNonBlocking to
 * startConnect, then for a pending one to waitWritable and isConnected, which tells success from
 * failure. Lookup answers travel in a move-only AddressList that carries its own release function.
 */
#include "host/sys/net.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace vsc::sys {

// The source is left empty, so only one of the two objects ever releases the list.
AddressList::AddressList(AddressList&& other) noexcept
    : m_head(std::exchange(other.m_head, nullptr)), m_release(std::exchange(other.m_release, nullptr))
{
}

AddressList& AddressList::operator=(AddressList&& other) noexcept
{
    if (this != &other) {
        // The list held so far is released first, with its own release function, before both
        // members are overwritten.
        reset();
        m_head = std::exchange(other.m_head, nullptr);
        m_release = std::exchange(other.m_release, nullptr);
    }
    return *this;
}

void AddressList::reset() noexcept
{
    if (m_head != nullptr && m_release != nullptr)
        m_release(m_head);
    m_head = nullptr;
    m_release = nullptr;
}

int SystemResolver::resolve(const std::string& host, const std::string& service, const addrinfo& hints,
                            AddressList& out)
{
    out.reset();
    addrinfo* head = nullptr;
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &head);
    // A failed lookup leaves no list to free, and out stays empty from the reset above.
    if (rc != 0)
        return rc;
    out = AddressList(head, &::freeaddrinfo);
    return 0;
}

Socket SocketApi::open(int family, int type, int protocol)
{
    return ::socket(family, type, protocol);
}

int SocketApi::connect(Socket s, const sockaddr* address, socklen_t length)
{
    return ::connect(s, address, length);
}

namespace {

// One guarded slot per seam; callers take a copy, so a replacement while a
// call is running is harmless. Null puts the default back.
template <class T, class Default>
class Seam {
public:
    std::shared_ptr<T> get()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_current;
    }
    std::shared_ptr<T> replace(std::shared_ptr<T> next)
    {
        // Putting in the default here keeps m_current non-null, which is why callers use get()
        // without a check.
        if (!next)
            next = std::make_shared<Default>();
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_current, std::move(next));
    }

private:
    std::mutex m_lock;
    std::shared_ptr<T> m_current = std::make_shared<Default>();
};

Seam<Resolver, SystemResolver>& resolverSeam()
{
    // A function-local static is built on first use, so the slot is ready even for calls made
    // during static initialisation.
    static Seam<Resolver, SystemResolver> seam;
    return seam;
}

Seam<SocketApi, SocketApi>& socketSeam()
{
    static Seam<SocketApi, SocketApi> seam;
    return seam;
}

}  // namespace

std::shared_ptr<Resolver> installResolver(std::shared_ptr<Resolver> resolver)
{
    return resolverSeam().replace(std::move(resolver));
}

int resolve(const std::string& host, const std::string& service, const addrinfo& hints, AddressList& out)
{
    out.reset();
    // The slot's lock is already released when the lookup runs, so a slow one does not block
    // installResolver; the temporary shared_ptr keeps the resolver alive until it returns.
    return resolverSeam().get()->resolve(host, service, hints, out);
}

std::shared_ptr<SocketApi> installSocketApi(std::shared_ptr<SocketApi> api)
{
    return socketSeam().replace(std::move(api));
}

Socket openSocket(int family, int type, int protocol)
{
    Socket s = socketSeam().get()->open(family, type, protocol);
    return s < 0 ? kInvalidSocket : s;
}

bool setNonBlocking(Socket s)
{
    // The current flags are read first because F_SETFL replaces the whole set.
    int flags = ::fcntl(s, F_GETFL, 0);
    return flags != -1 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != -1;
}

void closeSocket(Socket& s)
{
    if (s != kInvalidSocket)
        ::close(s);
    // Overwriting the caller's variable makes a second call do nothing instead of closing a reused
    // descriptor number.
    s = kInvalidSocket;
}

ConnectStart startConnect(Socket s, const sockaddr* address, socklen_t length)
{
    // Clearing errno keeps a stale value from being reported if an installed API returns -1
    // without setting it.
    errno = 0;
    int rc = socketSeam().get()->connect(s, address, length);
    int error = rc == 0 ? 0 : errno;
    if (rc == 0)
        return {ConnectState::Connected, rc, 0};
    if (error == EINPROGRESS || error == EWOULDBLOCK || error == EAGAIN)
        return {ConnectState::Pending, rc, error};
    return {ConnectState::Failed, rc, error};
}

int waitWritable(const Socket* sockets, std::size_t count, int timeoutMs, bool* ready)
{
    // poll rather than select: a host process may hold descriptors beyond FD_SETSIZE.
    std::vector<pollfd> fds;
    // Maps the packed poll entries back to the caller's positions: sockets {5, -1, 7} give index
    // {0, 2}, so the second poll entry sets ready[2].
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < count; ++i) {
        ready[i] = false;
        if (sockets[i] != kInvalidSocket) {
            fds.push_back({sockets[i], POLLOUT, 0});
            index.push_back(i);
        }
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries after a signal wait only for the rest. A negative
    // timeout counts as 0, not as poll's endless wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Rounding up avoids returning early or spinning: 0.4 ms left waits 1 ms. The clamp below
        // matters because poll takes a negative value as no limit.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            left = 0;
        int rc = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return rc;
        int n = 0;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            // Error and hang-up bits arrive without being asked for, so a failed connect counts as
            // ready too.
            if (fds[k].revents != 0) {
                ready[index[k]] = true;
                ++n;
            }
        }
        return n;
    }
}

bool isConnected(Socket s)
{
    int error = 0;
    socklen_t length = sizeof error;
    // This read yields the outcome of the asynchronous connect and clears it, so a repeated call
    // on a failed socket depends on the peer check.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return false;
    // SO_ERROR is cleared once read; a peer is what only an established connection has.
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    return ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

}  // namespace vsc::sys
