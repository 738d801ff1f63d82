// Reachability check: resolves the server name and races TCP connections to
// its addresses (Happy Eyeballs). The preferred family gets a head start of
// 200 ms, then every attempt competes for up to 7500 ms more. The connections
// are probes only: every socket, the winner's too, is closed before a check
// returns, and the SOAP engine later connects to the stored address itself.
//
// All state lives on the calling thread's stack; only CheckServerReachable
// touches what the client hands it (ReachabilityMembers).
#pragma once

#include "host/sys/net.h"

#include <boost/thread/recursive_mutex.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace happyeyeballs {

constexpr int kMaxSockets = 10;           // slots over both stages together
constexpr int kFirstStageWaitMs = 200;
constexpr int kConnectLimitMs = 7500;
constexpr std::size_t kAddressTextSize = 65;  // longest IPv6 text and its terminator
constexpr int kUnreachable = 28;
extern const char* const kUnreachableReason;  // "unable to resolve or connect to the server."

// One socket of the race and the resolver entry it was opened for. A slot
// whose start failed is given up (kInvalidSocket); one whose attempt failed
// later stays open but can no longer win.
struct Slot {
    vsc::sys::Socket socket = vsc::sys::kInvalidSocket;
    const addrinfo* entry = nullptr;
    bool failed = false;
};

// Address families of the two stages for an address-family mode:
// 1: IPv4 then IPv6, 2: IPv4 only, 3: IPv6 then IPv4, 4: IPv6 only; 0 = none.
// Any other mode names no family at all, so nothing is tried.
int firstStageFamily(int mode);
int secondStageFamily(int mode);

// The entry's address as text ("192.0.2.7", "2001:db8::7"); empty when it cannot be converted.
std::string addressToText(const addrinfo* entry);

// Appends every entry of `family` in list order.
void collectAddresses(const addrinfo* list, std::vector<const addrinfo*>& candidates, int family);

// Waits up to waitMs for one of the open slots to connect. Returns the
// winning slot plus one (the lowest when several connect at once), 0 when the
// wait ended without a winner, -1 when no slot is open or the wait failed.
// An attempt that fails is marked and never wins; it does not end the wait.
int TcpSelect(Slot* slots, int count, int waitMs);

// Starts the connections of slots [firstSlot, firstSlot + slotsInStage), then
// waits on all slotsTotal slots for firstWaitMs, or limitMs when firstWaitMs
// is 0. Returns the winning slot or -1. A connection that completes at the
// very call wins at once.
int TcpConnect(Slot* slots, int firstSlot, int slotsInStage, int slotsTotal, int firstWaitMs, int limitMs);

// The two-stage race over the candidates (in the mode's family order). Returns
// the entry of the first socket that connected, or null. Closes every socket.
const addrinfo* HappyEyeballsConnect(int mode, const std::vector<const addrinfo*>& candidates);

// Resolves host (port as decimal text), orders its addresses by the mode and
// returns the text of the chosen one: the only candidate without connecting,
// or the race's winner. Empty when none.
std::string Resolve4HappyEyeballs(int mode, const std::string& host, unsigned port);

// "192.0.2.7:8443", or "[2001:db8::7]:8443" for a text with a colon.
std::string formatAddressPort(const std::string& address, unsigned port);

// The service port for a server: its service URL through the
// host's default-port rule, then the URL's port.
unsigned servicePort(const std::string& server);

// "https://" + server + ":8443", an IPv6 address in square brackets.
std::string serviceUrl(const std::string& server);

// What the check reads and writes: the settings (the client hands copies it
// took under its own state lock; they are read under soapLock all the same)
// and the client's found address, which is stored under soapLock.
struct ReachabilityMembers {
    boost::recursive_mutex& soapLock;
    const std::string& server;             // m_strServer
    const int& addressFamilyMode;          // m_nAddressFamilyMode
    const std::string& edgeLocation;       // text of m_edgeLocation; non-empty = edge mode
    std::string& activeAddressPort;        // m_strActiveAddressPort
};

// Receives the last result (reason, detail, redirect primary, redirect backup).
using LastResultSink = std::function<void(const std::string&, const std::string&, const std::string&,
                                          const std::string&)>;

// The client object's CheckServerReachable passes copies of its settings, its
// SOAP lock and its found address, and a sink that sets its last result.
// Edge mode: 0, nothing done. Otherwise 0 with the found address stored, or
// kUnreachable with kUnreachableReason given to setLastResult and the stored
// address left as it was. Resolution and the race run without the lock.
int CheckServerReachable(const ReachabilityMembers& members, const LastResultSink& setLastResult);

}  // namespace happyeyeballs
