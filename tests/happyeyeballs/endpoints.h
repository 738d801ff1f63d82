// Loopback endpoints for the reachability tests and benchmarks, on any
// address of 127/8 or ::1 (IPv4-mapped IPv6 addresses reach the IPv4 ones).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hetest {

enum class Kind {
    Listening,  // completes connections at once and accepts them in the background
    Hanging,    // accept queue full: every SYN is dropped until release()
    Refusing,   // bound but not listening: a connection attempt is refused at once
};

class Endpoint {
public:
    // Binds address:port (port 0 picks one); throws std::runtime_error when it cannot.
    Endpoint(const std::string& address, uint16_t port, Kind kind);
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    uint16_t port() const { return m_port; }
    // A hanging endpoint starts completing connections: a pending attempt
    // connects at its next SYN retransmission (about 1 s after its start).
    void release();

private:
    void acceptLoop();

    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
};

struct Spec {
    std::string address;
    Kind kind;
};

// Endpoints that all share one port, so that a resolver answer carrying that
// port reaches each of them; tries fresh ports until every address binds.
class EndpointGroup {
public:
    explicit EndpointGroup(const std::vector<Spec>& specs);
    uint16_t port() const { return m_port; }
    Endpoint& at(std::size_t i) { return *m_endpoints.at(i); }

private:
    uint16_t m_port = 0;
    std::vector<std::unique_ptr<Endpoint>> m_endpoints;
};

// Number of open file descriptors of this process.
int openDescriptorCount();

}  // namespace hetest
