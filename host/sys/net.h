// Thin POSIX socket layer for the reachability check, with two seams:
// the resolver (so a test can choose what a host name resolves to) and socket
// creation/connect (so a test can make a socket fail or connect at once).
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vsc::sys {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

// Owns one resolver answer and releases it the way it was made.
class AddressList {
public:
    using Release = void (*)(addrinfo*);

    AddressList() noexcept = default;
    AddressList(addrinfo* head, Release release) noexcept : m_head(head), m_release(release) {}
    AddressList(AddressList&& other) noexcept;
    AddressList& operator=(AddressList&& other) noexcept;
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() { reset(); }

    const addrinfo* head() const noexcept { return m_head; }
    void reset() noexcept;

private:
    addrinfo* m_head = nullptr;
    Release m_release = nullptr;
};

// getaddrinfo's contract: 0 with the answer in out, or an EAI_* code.
class Resolver {
public:
    virtual ~Resolver() = default;
    virtual int resolve(const std::string& host, const std::string& service, const addrinfo& hints,
                        AddressList& out) = 0;
};

// The system's getaddrinfo.
class SystemResolver : public Resolver {
public:
    int resolve(const std::string& host, const std::string& service, const addrinfo& hints,
                AddressList& out) override;
};

// Installs the resolver every later resolve() uses; null restores the system's.
// Returns the one installed before. Thread-safe.
std::shared_ptr<Resolver> installResolver(std::shared_ptr<Resolver> resolver);
int resolve(const std::string& host, const std::string& service, const addrinfo& hints, AddressList& out);

// Socket creation and connect; the default is the plain system call.
class SocketApi {
public:
    virtual ~SocketApi() = default;
    virtual Socket open(int family, int type, int protocol);
    // 0, or -1 with errno set, as connect(2).
    virtual int connect(Socket s, const sockaddr* address, socklen_t length);
};

// Installs the socket API every later openSocket()/startConnect() uses; null
// restores the default. Returns the one installed before. Thread-safe.
std::shared_ptr<SocketApi> installSocketApi(std::shared_ptr<SocketApi> api);

Socket openSocket(int family, int type, int protocol);
bool setNonBlocking(Socket s);
// Closes an open socket and leaves kInvalidSocket behind.
void closeSocket(Socket& s);

enum class ConnectState { Connected, Pending, Failed };
struct ConnectStart {
    ConnectState state;
    int result;  // connect's return value
    int error;   // errno after connect, 0 when it succeeded
};
// Starts a connection on a non-blocking socket: would-block and in-progress are pending.
ConnectStart startConnect(Socket s, const sockaddr* address, socklen_t length);

// Waits up to timeoutMs for any of the open sockets (kInvalidSocket entries are
// left out) to become writable or fail; ready[i] tells which did. Returns the
// number ready, 0 on time-out, -1 on error. A signal does not cut the wait short.
int waitWritable(const Socket* sockets, std::size_t count, int timeoutMs, bool* ready);

// True when a socket that waitWritable reported ready holds an established
// connection (no pending error, and a peer); false when its attempt failed.
bool isConnected(Socket s);

}  // namespace vsc::sys
