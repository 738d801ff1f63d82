/*
 * Finds a server address that accepts a TCP connection and stores it, with the port, as text.
 * CheckServerReachable copies the settings under the lock, derives the port from the service URL
 * and hands both to Resolve4HappyEyeballs, which resolves the name once and orders the addresses
 * by family. Two or more addresses go on to HappyEyeballsConnect, which opens sockets in two
 * stages over one slot array; TcpConnect starts a stage and TcpSelect waits on the slots of both.
 * An empty address text is the failure signal on the way back up.
 */
#include "VelSoapClient/session/happyeyeballs.h"

#include "host/kfxnetutils/httputils.h"
#include "host/kfxnetutils/tomcatport.h"
#include "trace/contrace.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <boost/thread/lock_guard.hpp>

#include <chrono>

namespace happyeyeballs {

// The header's extern declaration has to come first: without it, a const at namespace scope would
// have internal linkage and other files could not link to it.
const char* const kUnreachableReason = "unable to resolve or connect to the server.";

namespace {

#define HE_TRACE(func, level) VSC_TRACE_AT(std::string("happyeyeballs"), std::string(func), (level))

using vsc::sys::kInvalidSocket;
using SoapLockGuard = boost::lock_guard<boost::recursive_mutex>;

// Closes every slot's socket on every way out of the race.
class SlotCloser {
public:
    // The count is held by reference because the closer is built while it is still 0 and must see
    // the slots opened later. Slots and count have to be declared before the closer, so that they
    // outlive it.
    SlotCloser(Slot* slots, const int& count) : m_slots(slots), m_count(count) {}
    ~SlotCloser()
    {
        for (int i = 0; i < m_count; ++i)
            vsc::sys::closeSocket(m_slots[i].socket);
    }
    SlotCloser(const SlotCloser&) = delete;
    SlotCloser& operator=(const SlotCloser&) = delete;

private:
    Slot* m_slots;
    const int& m_count;
};

}  // namespace

int firstStageFamily(int mode)
{
    switch (mode) {
    case 1:
    case 2:
        return AF_INET;
    case 3:
    case 4:
        return AF_INET6;
    default:
        return 0;
    }
}

int secondStageFamily(int mode)
{
    switch (mode) {
    case 1:
        return AF_INET6;
    case 3:
        return AF_INET;
    default:
        return 0;
    }
}

std::string addressToText(const addrinfo* entry)
{
    if (entry == nullptr || entry->ai_addr == nullptr)
        return std::string();
    const void* bytes = entry->ai_addr->sa_family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    char text[kAddressTextSize] = {};
    // Fails for a family other than IPv4 and IPv6, so an entry that merely fell into the IPv6
    // branch above gives empty text.
    if (inet_ntop(entry->ai_family, bytes, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

// The collected pointers refer into the resolver's list and own nothing, so the list must outlive
// them.
void collectAddresses(const addrinfo* list, std::vector<const addrinfo*>& candidates, int family)
{
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == family)
            candidates.push_back(ai);
    }
}

int TcpSelect(Slot* slots, int count, int waitMs)
{
    int open = 0;
    for (int i = 0; i < count; ++i) {
        if (slots[i].socket != kInvalidSocket)
            ++open;
    }
    if (open == 0) {
        HE_TRACE("TcpSelect", TRACE_INFO) << "Valid socket number is 0";
        return -1;
    }

    // On POSIX a failed attempt makes its socket writable too; it is marked
    // and left out, and the wait goes on for the others until its end.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // The arrays bound count to kMaxSockets. Failed slots are masked anew in each round, since
        // their sockets would stay writable and end the wait at once.
        vsc::sys::Socket waitOn[kMaxSockets];
        bool ready[kMaxSockets] = {};
        for (int i = 0; i < count; ++i)
            waitOn[i] = slots[i].failed ? kInvalidSocket : slots[i].socket;
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a spin of zero waits.
        // Once the deadline has passed, the clamp keeps a negative time from being handed on.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int rc = vsc::sys::waitWritable(waitOn, static_cast<std::size_t>(count), left > 0 ? static_cast<int>(left) : 0,
                                        ready);
        if (rc <= 0)
            return rc;

        bool established[kMaxSockets] = {};
        int connected = 0;
        for (int i = 0; i < count; ++i) {
            if (!ready[i])
                continue;
            if (vsc::sys::isConnected(slots[i].socket)) {
                established[i] = true;
                ++connected;
            } else {
                slots[i].failed = true;
            }
        }
        if (connected == 0)
            continue;

        // All ready slots were tested first, so the lowest index wins a tie, which favours the
        // first stage's family. With IPv6 in slots 0 and 1 and IPv4 in slot 2, slots 1 and 2
        // connecting together give 2, meaning slot 1.
        for (int i = 0; i < count; ++i) {
            if (!established[i]) {
                HE_TRACE("TcpSelect", TRACE_INFO) << "select() return " << connected << " fds. (total count is "
                                                  << count << "). Socket index " << i << " is NOT selected";
                continue;
            }
            HE_TRACE("TcpSelect", TRACE_INFO) << "select() return " << connected << " fds (total count is " << count
                                              << "). Socket index " << i << " is selected";
            return i + 1;
        }
    }
}

int TcpConnect(Slot* slots, int firstSlot, int slotsInStage, int slotsTotal, int firstWaitMs, int limitMs)
{
    int pending = 0;
    for (int i = firstSlot; i < firstSlot + slotsInStage; ++i) {
        const addrinfo* entry = slots[i].entry;
        HE_TRACE("TcpConnect", TRACE_INFO) << "connect addr len: " << entry->ai_addrlen
                                           << " family: " << entry->ai_family;
        vsc::sys::ConnectStart start = vsc::sys::startConnect(slots[i].socket, entry->ai_addr, entry->ai_addrlen);
        if (start.state == vsc::sys::ConnectState::Pending) {
            HE_TRACE("TcpConnect", TRACE_INFO) << "connect error no " << start.error;
            ++pending;
        } else if (start.state == vsc::sys::ConnectState::Connected) {
            // A loopback connect can complete at once here; the server is reachable.
            HE_TRACE("TcpConnect", TRACE_INFO) << "connect success at once, socket index " << i;
            return i;
        } else {
            HE_TRACE("TcpConnect", TRACE_INFO) << "connect success or is not in progress ret = " << start.result
                                               << " , error = " << start.error;
            vsc::sys::closeSocket(slots[i].socket);
        }
    }
    // In the first stage nothing is left to wait for, so the second can start without using up the
    // 200 ms. With firstSlot above 0 the wait still takes place even if this stage started
    // nothing, because earlier slots may yet connect.
    if (pending == 0 && firstSlot == 0) {
        HE_TRACE("TcpConnect", TRACE_INFO) << "no active sockets";
        return -1;
    }
    int rc = TcpSelect(slots, slotsTotal, firstWaitMs != 0 ? firstWaitMs : limitMs);
    if (rc < 1) {
        HE_TRACE("TcpConnect", TRACE_INFO) << "TcpSelect return failed";
        return -1;
    }
    HE_TRACE("TcpConnect", TRACE_INFO) << "TcpSelect return " << rc - 1;
    return rc - 1;
}

const addrinfo* HappyEyeballsConnect(int mode, const std::vector<const addrinfo*>& candidates)
{
    Slot slots[kMaxSockets];
    int created = 0;
    SlotCloser closer(slots, created);
    // Shared by both stages: with three IPv6 and two IPv4 candidates in mode 3, the first call
    // fills slots 0 to 2 and stops at candidate 3, where the second call resumes for slots 3 and
    // 4. This relies on the candidates being grouped by family in stage order.
    std::size_t next = 0;

    // Opens sockets for the candidates of `family` from `next` on; returns how many.
    auto openStage = [&](int family) {
        const int before = created;
        for (; next < candidates.size() && created < kMaxSockets; ++next) {
            const addrinfo* candidate = candidates[next];
            if (family == 0 || candidate->ai_family != family)
                break;
            vsc::sys::Socket s =
                vsc::sys::openSocket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
            // A candidate without a usable socket is passed over and takes no slot, so the filled
            // slots stay contiguous.
            if (s == kInvalidSocket)
                continue;
            // A blocking connect would stall the race for the system's whole time-out.
            if (!vsc::sys::setNonBlocking(s)) {
                vsc::sys::closeSocket(s);
                continue;
            }
            slots[created].socket = s;
            slots[created].entry = candidate;
            ++created;
        }
        return created - before;
    };

    if (firstStageFamily(mode) == 0)
        return nullptr;
    int inStage = openStage(firstStageFamily(mode));
    int winner = TcpConnect(slots, 0, inStage, created, kFirstStageWaitMs, kConnectLimitMs);
    if (winner < 0) {
        // The first stage's attempts go on running through the second wait.
        const int firstSlot = created;
        // Modes 2 and 4 have no second family, so this opens nothing and the call below just gives
        // the first stage's sockets their longer wait. When both waits run out, the race has taken
        // about 200 + 7500 = 7700 ms.
        inStage = openStage(secondStageFamily(mode));
        winner = TcpConnect(slots, firstSlot, inStage, created, 0, kConnectLimitMs);
    }
    return winner >= 0 ? slots[winner].entry : nullptr;
}

std::string Resolve4HappyEyeballs(int mode, const std::string& host, unsigned port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Limiting the lookup to stream sockets keeps an address from being listed once per socket
    // type, which would use up slots with duplicates.
    hints.ai_socktype = SOCK_STREAM;
    vsc::sys::AddressList list;  // released on every way out
    if (vsc::sys::resolve(host, std::to_string(port), hints, list) != 0) {
        HE_TRACE("Resolve4HappyEyeballs", TRACE_ERROR) << "cannot getaddrinfo:" << host;
        return std::string();
    }

    std::vector<const addrinfo*> candidates;
    // One pass per family puts the preferred addresses in front while keeping the resolver's order
    // within each family.
    for (int family : {firstStageFamily(mode), secondStageFamily(mode)}) {
        if (family != 0)
            collectAddresses(list.head(), candidates, family);
    }
    if (candidates.empty())
        return std::string();
    if (candidates.size() == 1)
        return addressToText(candidates.front());
    // A race without a winner gives null, which addressToText turns into empty text. The winner is
    // an entry of the list, so it must be converted before the list is released on return.
    return addressToText(HappyEyeballsConnect(mode, candidates));
}

std::string formatAddressPort(const std::string& address, unsigned port)
{
    if (address.find(':') != std::string::npos)
        return "[" + address + "]:" + std::to_string(port);
    return address + ":" + std::to_string(port);
}

std::string serviceUrl(const std::string& server)
{
    // Unbracketed, the address's own colons would be read as the port's.
    const bool bare = server.find(':') != std::string::npos && server.find('[') == std::string::npos;
    return "https://" + (bare ? "[" + server + "]" : server) + ":8443";
}

unsigned servicePort(const std::string& server)
{
    // The port is read back from the modified URL, so 8443 is only the starting value and the
    // modifier can replace it.
    const std::string url = kfx::netutils::TomcatPortModifier().changeDefaultTomcatPort(serviceUrl(server));
    return kfx::http::HttpUtils::extractPortFromHttpUrl(url);
}

int CheckServerReachable(const ReachabilityMembers& members, const LastResultSink& setLastResult)
{
    std::string server;
    int mode = 0;
    {
        // Copies are taken because the lookup and race below can last seconds, and holding the
        // lock that long would block its other users.
        SoapLockGuard guard(members.soapLock);
        if (!members.edgeLocation.empty())
            return 0;
        server = members.server;
        mode = members.addressFamilyMode;
    }

    const unsigned port = servicePort(server);
    const std::string address = Resolve4HappyEyeballs(mode, server, port);
    if (address.empty()) {
        // The sink may be empty, as when a caller passes nullptr. It is called without soapLock
        // held by this function.
        if (setLastResult)
            setLastResult(kUnreachableReason, std::string(), std::string(), std::string());
        return kUnreachable;
    }

    // Locked again just for the store, so a reader holding soapLock does not see a half-written
    // string.
    SoapLockGuard guard(members.soapLock);
    members.activeAddressPort = formatAddressPort(address, port);
    return 0;
}

}  // namespace happyeyeballs
