// A resolver that answers every host name with a fixed list of numeric
// addresses, in the given order: what tests and benchmarks install to choose
// what a server name resolves to without any name service.
#pragma once

#include "host/sys/net.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vsc::sys {

class FixedResolver : public Resolver {
public:
    // Entries: "127.0.0.2" or "::1" take the port asked for; "127.0.0.2:5000" or
    // "[::1]:5000" keep their own. A malformed entry throws std::invalid_argument.
    // failure != 0 makes every call fail with that EAI_* code.
    explicit FixedResolver(const std::vector<std::string>& entries, int failure = 0);

    int resolve(const std::string& host, const std::string& service, const addrinfo& hints,
                AddressList& out) override;

    int calls() const { return m_calls.load(); }
    std::string lastHost() const;

private:
    struct Entry {
        sockaddr_storage address;
        socklen_t length;
        bool ownPort;
    };
    std::vector<Entry> m_entries;
    int m_failure;
    std::atomic<int> m_calls{0};
    mutable std::mutex m_lock;
    std::string m_lastHost;
};

}  // namespace vsc::sys
