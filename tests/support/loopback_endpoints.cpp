// HangingEndpoint and RefusedPort: plain POSIX sockets, since what matters here is exactly
// which socket calls are made and when.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/test_server.h"

namespace vsc::testkit {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("loopback endpoint: ") + what + ": " + std::strerror(errno));
}

// A socket bound to the loopback address of the family on an ephemeral port.
int boundSocket(Family family, int extraFlags, uint16_t& port) {
  int fd = ::socket(family == Family::V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | extraFlags, 0);
  if (fd < 0) fail("socket");
  if (family == Family::V6) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  sockaddr_storage ss;
  socklen_t len = loopbackSockaddr(family, 0, ss);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    ::close(fd);
    fail("bind");
  }
  len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    ::close(fd);
    fail("getsockname");
  }
  port = ntohs(family == Family::V6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

enum class Attempt { Connected, Pending, Failed };

// Starts a non-blocking connect and waits up to waitMs for it to settle.
Attempt tryConnect(Family family, uint16_t port, int waitMs, int& fdOut) {
  fdOut = ::socket(family == Family::V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fdOut < 0) fail("socket");
  sockaddr_storage ss;
  socklen_t len = loopbackSockaddr(family, port, ss);
  if (::connect(fdOut, reinterpret_cast<sockaddr*>(&ss), len) == 0) return Attempt::Connected;
  if (errno != EINPROGRESS) return Attempt::Failed;
  pollfd p{fdOut, POLLOUT, 0};
  int r = ::poll(&p, 1, waitMs);
  if (r == 0) return Attempt::Pending;
  int err = 0;
  socklen_t errLen = sizeof err;
  ::getsockopt(fdOut, SOL_SOCKET, SO_ERROR, &err, &errLen);
  return err == 0 ? Attempt::Connected : Attempt::Failed;
}

// For a listening socket Linux reports the accept queue in TCP_INFO: tcpi_unacked is its
// length, tcpi_sacked its limit. A SYN is dropped once length > limit.
bool acceptQueueFull(int listener, size_t& length) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) fail("TCP_INFO");
  length = info.tcpi_unacked;
  return info.tcpi_unacked > info.tcpi_sacked;
}

}  // namespace

unsigned loopbackSockaddr(Family family, uint16_t port, sockaddr_storage& ss) {
  std::memset(&ss, 0, sizeof ss);
  if (family == Family::V6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(port);
    return sizeof *a;
  }
  auto* a = reinterpret_cast<sockaddr_in*>(&ss);
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a->sin_port = htons(port);
  return sizeof *a;
}

HangingEndpoint::HangingEndpoint(Family family) : family_(family) {
  listener_ = boundSocket(family, SOCK_NONBLOCK, port_);
  // Backlog 0: one queued connection fills the queue on Linux.
  if (::listen(listener_, 0) != 0) fail("listen");
  size_t queued = 0;
  while (!acceptQueueFull(listener_, queued) && fillers_.size() < 64) {
    int fd = -1;
    if (tryConnect(family, port_, 5000, fd) != Attempt::Connected) {
      ::close(fd);
      break;
    }
    fillers_.push_back(fd);
    // The listener queues the connection when it sees the client's ACK, a moment later.
    for (int i = 0; i < 1000 && !acceptQueueFull(listener_, queued) && queued < fillers_.size(); ++i)
      ::usleep(1000);
  }
  if (acceptQueueFull(listener_, queued)) return;
  for (int fd : fillers_) ::close(fd);
  ::close(listener_);
  throw std::runtime_error("loopback endpoint: could not fill the accept queue");
}

HangingEndpoint::~HangingEndpoint() {
  for (int fd : fillers_) ::close(fd);
  for (int fd : accepted_) ::close(fd);
  ::close(listener_);
}

void HangingEndpoint::release() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    accepted_.push_back(fd);
  }
}

std::string HangingEndpoint::host() const { return loopbackHost(family_); }
std::string HangingEndpoint::hostPort() const { return loopbackHostPort(family_, port_); }

RefusedPort::RefusedPort(Family family) : family_(family) { fd_ = boundSocket(family, 0, port_); }
RefusedPort::~RefusedPort() { ::close(fd_); }
std::string RefusedPort::host() const { return loopbackHost(family_); }
std::string RefusedPort::hostPort() const { return loopbackHostPort(family_, port_); }

}  // namespace vsc::testkit
