/*
 * Checks how a client picks a reachable server address when it races IPv4 and IPv6 connection
 * attempts in two stages. The resolver answer is canned, while the connections mostly run over
 * real loopback sockets that accept, hang or refuse. A test sets the fixture's members, installs
 * the resolver and, where it needs to count or bend socket calls, the recording socket API, and
 * then calls check(). It judges the outcome by the return code, the stored address, the reported
 * result and the captured log. The installed seams are process-wide, so teardown resets them after
 * each fixture test.
 */
#include "VelSoapClient/session/happyeyeballs.h"

#include "endpoints.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/kfxnetutils/tomcatport.h"
#include "host/sys/fixed_resolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <boost/thread/lock_guard.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using hetest::EndpointGroup;
using hetest::Kind;
using vsc::sys::FixedResolver;
using vsc::sys::Socket;

namespace {

using Clock = std::chrono::steady_clock;

// Records every socket opened and every connect started, and can make socket
// creation fail or a connect complete within the call.
class RecordingSocketApi : public vsc::sys::SocketApi {
public:
    // Counts down with each simulated failure. Those opens return -1 with EMFILE and leave no
    // entry in opened.
    int failOpens = 0;          // this many first opens fail
    bool connectAtOnce = false; // connect returns only once established
    bool refuseAll = false;     // every connect start fails

    // The inode is noted while the descriptor is surely still this socket, because its number can
    // be reused after a close. A real open that fails is recorded as well, with inode 0.
    Socket open(int family, int type, int protocol) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (failOpens > 0) {
            --failOpens;
            errno = EMFILE;
            return -1;
        }
        Socket s = SocketApi::open(family, type, protocol);
        opened.push_back(s);
        struct stat st {};
        m_inodes.push_back(s >= 0 && ::fstat(s, &st) == 0 ? st.st_ino : 0);
        return s;
    }

    int connect(Socket s, const sockaddr* address, socklen_t length) override
    {
        {
            // Recorded before the outcome is known, so refused starts count in connected too. The
            // lock ends with this block and is not held during the connect or the wait of up to 5
            // s below.
            std::lock_guard<std::mutex> guard(m_lock);
            connected.push_back(textOf(address));
        }
        if (refuseAll) {
            errno = ECONNREFUSED;
            return -1;
        }
        int rc = SocketApi::connect(s, address, length);
        if (rc != 0 && errno == EINPROGRESS && connectAtOnce) {
            // A failed connect also makes the socket writable, so poll alone does not prove
            // success and isConnected has to confirm it. Otherwise errno is set back to
            // EINPROGRESS, since the calls in between may have changed it, and the caller sees an
            // ordinary pending connect.
            pollfd p{s, POLLOUT, 0};
            if (::poll(&p, 1, 5000) == 1 && vsc::sys::isConnected(s))
                return 0;
            errno = EINPROGRESS;
        }
        return rc;
    }

    static std::string textOf(const sockaddr* address)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
        return text;
    }

    // Takes no lock, so call it only after the check has returned. An entry of -1 counts as closed
    // because fcntl fails on it.
    bool allClosed() const
    {
        // A closed number may already belong to a socket that a listener
        // accepted since, so an open number counts only with its own inode.
        for (std::size_t i = 0; i < opened.size(); ++i) {
            struct stat st {};
            if (::fcntl(opened[i], F_GETFD) != -1 && ::fstat(opened[i], &st) == 0 && st.st_ino == m_inodes[i])
                return false;
        }
        return true;
    }

    std::vector<Socket> opened;
    std::vector<std::string> connected;

private:
    // Guards failOpens, opened, connected and m_inodes while calls are running.
    std::mutex m_lock;
    std::vector<ino_t> m_inodes; // beside opened, one each
};

// The client members the check works on, plus the seams it runs through.
class Reachability : public ::testing::Test {
protected:
    // Without this reset a later test would inherit the resolver, socket API or port of the one
    // before.
    void TearDown() override
    {
        vsc::sys::installResolver(nullptr);
        vsc::sys::installSocketApi(nullptr);
        kfx::netutils::TomcatPortModifier::setTomcatPort(0);
    }

    // The resolver is returned so that a test can ask which host was looked up and how often. A
    // nonzero failure is the getaddrinfo error code to report, such as EAI_NONAME.
    std::shared_ptr<FixedResolver> resolveTo(const std::vector<std::string>& entries, int failure = 0)
    {
        auto resolver = std::make_shared<FixedResolver>(entries, failure);
        vsc::sys::installResolver(resolver);
        return resolver;
    }

    // The port every resolver answer carries, through the host's port rule.
    void servicePortIs(uint16_t port) { kfx::netutils::TomcatPortModifier::setTomcatPort(port); }

    // Runs the check on the fixture's current members; a success writes the chosen address into
    // activeAddressPort. The callback keeps the four reported strings in lastResult and counts its
    // calls, so a test can also show that nothing was reported.
    int check()
    {
        return happyeyeballs::CheckServerReachable(
            {soapLock, server, mode, edgeLocation, activeAddressPort},
            [this](const std::string& reason, const std::string& detail, const std::string& primary,
                   const std::string& backup) {
                lastResult = {reason, detail, primary, backup};
                ++lastResultCalls;
            });
    }

    KFXLogCapture log;
    boost::recursive_mutex soapLock;
    std::string server = "presence.test";
    int mode = 3;
    std::string edgeLocation;
    // A marker value: finding it unchanged after a check proves that nothing was stored.
    std::string activeAddressPort = "earlier:1";
    std::vector<std::string> lastResult;
    int lastResultCalls = 0;
    // Has no effect until a test passes it to installSocketApi. Set its switches before check()
    // runs.
    std::shared_ptr<RecordingSocketApi> sockets = std::make_shared<RecordingSocketApi>();
};

// The only text is the reason; detail, primary and backup stay empty.
const std::vector<std::string> kUnreachableResult = {"unable to resolve or connect to the server.", "", "", ""};

}  // namespace

// Modes 1 and 3 try both families, starting with IPv4 and IPv6 respectively; 2 and 4 have a single
// family and 0 for the second stage. A mode outside 1 to 4 gives 0 for both, so it has no stage at
// all.
TEST(HappyEyeballsOrder, ModesNameTheStageFamilies)
{
    struct Case {
        int mode, first, second;
    } cases[] = {{1, AF_INET, AF_INET6}, {2, AF_INET, 0}, {3, AF_INET6, AF_INET}, {4, AF_INET6, 0},
                 {0, 0, 0},           {5, 0, 0},       {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(happyeyeballs::firstStageFamily(c.mode), c.first) << c.mode;
        EXPECT_EQ(happyeyeballs::secondStageFamily(c.mode), c.second) << c.mode;
    }
}

TEST(HappyEyeballsOrder, CandidatesKeepTheResolverOrderPerFamily)
{
    FixedResolver resolver({"127.0.0.2", "::1", "127.0.0.3", "::ffff:127.0.0.4", "127.0.0.5"});
    vsc::sys::AddressList list;
    addrinfo hints{};
    ASSERT_EQ(resolver.resolve("h", "1", hints, list), 0);
    std::vector<const addrinfo*> candidates;
    // Each call appends the addresses of one family. The IPv6 pass yields "::1" and the mapped
    // address, which counts as IPv6; the IPv4 pass then adds .2, .3 and .5 behind them, in
    // resolver order.
    happyeyeballs::collectAddresses(list.head(), candidates, AF_INET6);
    happyeyeballs::collectAddresses(list.head(), candidates, AF_INET);
    std::vector<std::string> texts;
    for (const addrinfo* c : candidates)
        texts.push_back(happyeyeballs::addressToText(c));
    EXPECT_EQ(texts, (std::vector<std::string>{"::1", "::ffff:127.0.0.4", "127.0.0.2", "127.0.0.3", "127.0.0.5"}));
}

TEST(HappyEyeballsText, AddressAndPortForm)
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port. A mapped
    // address gets them too, although it ends in dotted form.
    EXPECT_EQ(happyeyeballs::formatAddressPort("2001:db8::1", 8443), "[2001:db8::1]:8443");
    EXPECT_EQ(happyeyeballs::formatAddressPort("192.0.2.1", 8443), "192.0.2.1:8443");
    EXPECT_EQ(happyeyeballs::formatAddressPort("::ffff:127.0.0.1", 65535), "[::ffff:127.0.0.1]:65535");
    EXPECT_EQ(happyeyeballs::addressToText(nullptr), "");
}

// One candidate is stored as it is, without any connection: nothing listens there.
TEST_F(Reachability, SingleAddressIsStoredWithoutConnecting)
{
    // Installed only to prove that no socket is opened. No service port is set in this test, and
    // the stored addresses carry 8443.
    vsc::sys::installSocketApi(sockets);
    struct Case {
        int mode;
        const char* address;
        const char* stored;
    } cases[] = {{3, "::1", "[::1]:8443"}, {1, "127.0.0.1", "127.0.0.1:8443"}, {4, "::1", "[::1]:8443"}};
    for (const Case& c : cases) {
        mode = c.mode;
        auto resolver = resolveTo({c.address});
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(activeAddressPort, c.stored);
        EXPECT_EQ(resolver->lastHost(), "presence.test");
    }
    EXPECT_TRUE(sockets->opened.empty());
    EXPECT_EQ(lastResultCalls, 0);
}

// An IPv6 address as the server: the service port is read past its colons.
TEST_F(Reachability, Ipv6AddressAsTheServerKeepsItsPort)
{
    vsc::sys::installSocketApi(sockets);
    // With 0 the stored port is 8443, with 4443 it is 4443. Both must survive a host name that is
    // itself full of colons.
    for (uint16_t port : {uint16_t(0), uint16_t(4443)}) {
        servicePortIs(port);
        server = "::1";
        auto resolver = resolveTo({"::1"});
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(activeAddressPort, port == 0 ? "[::1]:8443" : "[::1]:4443");
        EXPECT_EQ(resolver->lastHost(), "::1");
    }
    servicePortIs(0);
}

TEST_F(Reachability, NothingToTryFailsWithoutAttempt)
{
    vsc::sys::installSocketApi(sockets);
    struct Case {
        int mode;
        std::vector<std::string> addresses;
    } cases[] = {
        {2, {"::1", "::ffff:127.0.0.2"}},  // IPv4 only, the host has IPv6 only
        {4, {"127.0.0.2", "127.0.0.3"}},
        {0, {"127.0.0.2", "::1"}},         // outside 1 to 4
        {7, {"127.0.0.2", "::1"}},
    };
    for (const Case& c : cases) {
        mode = c.mode;
        resolveTo(c.addresses);
        // Cleared so that each case has to report afresh instead of passing on the previous case's
        // strings.
        lastResult.clear();
        EXPECT_EQ(check(), 28) << c.mode;
        EXPECT_EQ(lastResult, kUnreachableResult);
        EXPECT_EQ(activeAddressPort, "earlier:1");
    }
    EXPECT_TRUE(sockets->opened.empty());
    EXPECT_TRUE(sockets->connected.empty());
}

TEST_F(Reachability, ResolutionFailureIsLoggedAndUnreachable)
{
    resolveTo({}, EAI_NONAME);
    EXPECT_EQ(check(), 28);
    EXPECT_EQ(lastResult, kUnreachableResult);
    EXPECT_EQ(activeAddressPort, "earlier:1");
    auto lines = log.matching("cannot getaddrinfo:presence.test");
    // Exactly one line may be logged for the failed lookup; its level, source names and full text
    // are fixed as well.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, KFXLOG_ERROR);
    EXPECT_EQ(lines[0].file, "happyeyeballs");
    EXPECT_EQ(lines[0].function, "Resolve4HappyEyeballs");
    EXPECT_EQ(lines[0].text, "@VelSoapCli: cannot getaddrinfo:presence.test");
}

TEST_F(Reachability, EdgeModeDoesNothing)
{
    vsc::sys::installSocketApi(sockets);
    auto resolver = resolveTo({"127.0.0.2", "127.0.0.3"});
    // A non-empty edge location makes the check succeed before it resolves anything: the resolver
    // sees no call and the stored address stays as it was.
    edgeLocation = "gateway.test";
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(resolver->calls(), 0);
    EXPECT_EQ(activeAddressPort, "earlier:1");
    EXPECT_EQ(lastResultCalls, 0);
    EXPECT_TRUE(sockets->opened.empty());
}

// Mode 3, IPv4 only: the first stage has no socket; the second races them.
TEST_F(Reachability, PreferredFamilyMissingSecondStageConnects)
{
    EndpointGroup group({{"127.0.0.2", Kind::Hanging}, {"127.0.0.3", Kind::Listening}});
    servicePortIs(group.port());
    resolveTo({"127.0.0.2", "127.0.0.3"});
    auto start = Clock::now();
    EXPECT_EQ(check(), 0);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(activeAddressPort, "127.0.0.3:" + std::to_string(group.port()));
    EXPECT_TRUE(log.contains("no active sockets"));
    // 16 is the size of sockaddr_in and 2 is AF_INET on Linux, so two matches mean both IPv4
    // attempts were started. The hanging one at index 0 must not hold up index 1.
    EXPECT_EQ(log.matching("connect addr len: 16 family: 2").size(), 2u);
    EXPECT_TRUE(log.contains("Socket index 0 is NOT selected"));
    EXPECT_TRUE(log.contains("Socket index 1 is selected"));
    EXPECT_TRUE(log.contains("TcpSelect return 1"));
}

// Mode 3, two IPv6 addresses that answer only after about 1 s: the first stage
// ends without a winner, the second adds nothing and keeps waiting on both.
TEST_F(Reachability, FirstStageAttemptsKeepRunningThroughTheSecondWait)
{
    EndpointGroup group({{"::1", Kind::Hanging}, {"127.0.0.3", Kind::Hanging}, {"127.0.0.4", Kind::Listening}});
    servicePortIs(group.port());
    resolveTo({"::1", "::ffff:127.0.0.3"});
    vsc::sys::installSocketApi(sockets);
    std::thread releaser([&] {
        // The release comes while the attempt is still pending; the kernel completes it when it
        // resends the SYN. If the check closed its first-stage sockets between the stages, this
        // attempt would be lost.
        std::this_thread::sleep_for(400ms);
        group.at(1).release();
    });
    auto start = Clock::now();
    int rc = check();
    auto took = Clock::now() - start;
    // The thread uses group, so it is joined before an assertion or the end of the test can
    // matter.
    releaser.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(activeAddressPort, "[::ffff:127.0.0.3]:" + std::to_string(group.port()));
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 6s);
    EXPECT_EQ(sockets->opened.size(), 2u);
    EXPECT_EQ(sockets->connected.size(), 2u);  // no new attempt in the second stage
    EXPECT_TRUE(sockets->allClosed());
    // One failed wait belongs to the first stage; the second wait finds the released socket. Two
    // opens and two connects in all show that the same sockets served both.
    EXPECT_EQ(log.matching("TcpSelect return failed").size(), 1u);
    EXPECT_FALSE(log.contains("no active sockets"));
    EXPECT_TRUE(log.contains("Socket index 1 is selected"));
}

// On POSIX a refused attempt makes its socket writable as well: it must
// neither win nor cut the first stage's head start short.
TEST_F(Reachability, RefusedAttemptNeverWins)
{
    EndpointGroup group({{"127.0.0.2", Kind::Refusing}, {"127.0.0.3", Kind::Listening}, {"::1", Kind::Listening}});
    servicePortIs(group.port());
    // Both addresses fall into the one IPv4 stage, so the refused socket at index 0 competes
    // directly with the listener at index 1.
    mode = 2;
    resolveTo({"127.0.0.2", "127.0.0.3"});
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(activeAddressPort, "127.0.0.3:" + std::to_string(group.port()));

    // Now the refused address is alone in the first stage and "::1" waits for the second. A check
    // that took the refusal as the end of the stage would finish well under 200 ms.
    mode = 1;
    resolveTo({"127.0.0.2", "::1"});
    auto start = Clock::now();
    EXPECT_EQ(check(), 0);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(activeAddressPort, "[::1]:" + std::to_string(group.port()));
}

TEST_F(Reachability, AddressWhoseSocketCannotBeCreatedIsSkipped)
{
    EndpointGroup group({{"127.0.0.2", Kind::Listening}, {"127.0.0.3", Kind::Listening}});
    servicePortIs(group.port());
    resolveTo({"127.0.0.2", "127.0.0.3"});
    sockets->failOpens = 1;
    vsc::sys::installSocketApi(sockets);
    mode = 2;
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(activeAddressPort, "127.0.0.3:" + std::to_string(group.port()));
    EXPECT_EQ(sockets->connected, std::vector<std::string>{"127.0.0.3"});
    EXPECT_TRUE(log.contains("Socket index 0 is selected"));
    EXPECT_TRUE(sockets->allClosed());
}

// Twelve IPv4 addresses in mode 2: ten sockets; the last two are never tried.
TEST_F(Reachability, TenSocketsAtMostAllClosed)
{
    std::vector<hetest::Spec> specs;
    std::vector<std::string> addresses;
    for (int i = 2; i <= 13; ++i) {
        std::string address = "127.0.0." + std::to_string(i);
        // Addresses .2 to .10 hang and take indexes 0 to 8, so .11 is the tenth socket at index 9.
        // The last two listen as well: they could connect if tried, yet must not appear in
        // connected.
        specs.push_back({address, i == 11 || i >= 12 ? Kind::Listening : Kind::Hanging});
        addresses.push_back(address);
    }
    EndpointGroup group(specs);
    servicePortIs(group.port());
    resolveTo(addresses);
    vsc::sys::installSocketApi(sockets);
    mode = 2;
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(activeAddressPort, "127.0.0.11:" + std::to_string(group.port()));
    EXPECT_EQ(sockets->opened.size(), 10u);
    EXPECT_EQ(sockets->connected.size(), 10u);
    EXPECT_EQ(std::set<std::string>(sockets->connected.begin(), sockets->connected.end()).count("127.0.0.12"), 0u);
    EXPECT_EQ(std::set<std::string>(sockets->connected.begin(), sockets->connected.end()).count("127.0.0.13"), 0u);
    EXPECT_TRUE(sockets->allClosed());
    EXPECT_TRUE(log.contains("Socket index 9 is selected"));
}

// A connect that completes within the call wins at once; the others are not started.
TEST_F(Reachability, ConnectionCompletedAtOnceWins)
{
    EndpointGroup group({{"127.0.0.2", Kind::Listening}, {"127.0.0.3", Kind::Listening}});
    servicePortIs(group.port());
    resolveTo({"127.0.0.2", "127.0.0.3"});
    sockets->connectAtOnce = true;
    vsc::sys::installSocketApi(sockets);
    mode = 1;
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(activeAddressPort, "127.0.0.2:" + std::to_string(group.port()));
    // Both sockets exist before the first connect starts, so two opens stand against a single
    // connect. The unused second socket has to be closed too.
    EXPECT_EQ(sockets->opened.size(), 2u);
    EXPECT_EQ(sockets->connected.size(), 1u);
    EXPECT_TRUE(sockets->allClosed());
    EXPECT_TRUE(log.contains("connect success at once, socket index 0"));
    EXPECT_FALSE(log.contains("connect success or is not in progress"));
}

// Every start fails at once: "no active sockets" in the first stage, "Valid
// socket number is 0" in the second, and no wait.
TEST_F(Reachability, EveryStartFailingIsUnreachable)
{
    resolveTo({"127.0.0.2", "::1", "127.0.0.3"});
    sockets->refuseAll = true;
    vsc::sys::installSocketApi(sockets);
    // IPv4 goes first with two addresses, then IPv6 with one, which makes the three starts
    // expected below. The simulated refusal returns before the real connect, so no endpoint is
    // needed.
    mode = 1;
    auto start = Clock::now();
    EXPECT_EQ(check(), 28);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(lastResult, kUnreachableResult);
    EXPECT_EQ(activeAddressPort, "earlier:1");
    EXPECT_EQ(sockets->connected.size(), 3u);
    // 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(log.matching("connect success or is not in progress ret = -1 , error = 111").size(), 3u);
    EXPECT_TRUE(log.contains("no active sockets"));
    EXPECT_TRUE(log.contains("Valid socket number is 0"));
    EXPECT_TRUE(sockets->allClosed());
}

// The SOAP lock guards the reads and the store only: another thread can take
// it while the check resolves and races, and a caller holding it is not blocked.
TEST_F(Reachability, LockIsNotHeldWhileRacing)
{
    class ProbingApi : public RecordingSocketApi {
    public:
        boost::recursive_mutex* lock = nullptr;
        std::atomic<int> freeDuringConnect{0};
        int connect(Socket s, const sockaddr* address, socklen_t length) override
        {
            // The probe needs a thread of its own: the mutex is recursive, so try_lock on the
            // checking thread would succeed even while the check held it.
            std::thread other([this] {
                if (lock->try_lock()) {
                    ++freeDuringConnect;
                    lock->unlock();
                }
            });
            other.join();
            return RecordingSocketApi::connect(s, address, length);
        }
    };
    EndpointGroup group({{"127.0.0.2", Kind::Listening}, {"127.0.0.3", Kind::Listening}});
    servicePortIs(group.port());
    resolveTo({"127.0.0.2", "127.0.0.3"});
    auto probing = std::make_shared<ProbingApi>();
    probing->lock = &soapLock;
    vsc::sys::installSocketApi(probing);
    mode = 2;
    EXPECT_EQ(check(), 0);
    // One successful probe for each of the two connects.
    EXPECT_EQ(probing->freeDuringConnect.load(), 2);

    // The caller now holds the lock on the thread that runs the check, which may lock it again
    // because it is recursive. The probes from other threads fail this time, so freeDuringConnect
    // is not tested again.
    boost::lock_guard<boost::recursive_mutex> held(soapLock);
    activeAddressPort.clear();
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(activeAddressPort, "127.0.0.2:" + std::to_string(group.port()));
}

TEST_F(Reachability, NoDescriptorLeftAfterManyChecks)
{
    EndpointGroup group({{"::1", Kind::Listening}, {"127.0.0.2", Kind::Listening}, {"127.0.0.3", Kind::Listening}});
    servicePortIs(group.port());
    resolveTo({"127.0.0.3", "::1", "::ffff:127.0.0.2"});
    // Counted after the listeners are set up, so their descriptors are in both numbers and only
    // what the checks leave behind would show.
    const int before = hetest::openDescriptorCount();
    int reached = 0;
    for (int i = 0; i < 1000; ++i) {
        // Cycles through modes 1 to 4, 250 times each; every mode has at least one listening
        // address in the answer.
        mode = 1 + i % 4;
        reached += check() == 0;
        // Keeps the captured log from growing over the 1000 rounds.
        log.clear();
    }
    EXPECT_EQ(reached, 1000);
    EXPECT_EQ(hetest::openDescriptorCount(), before);
}
