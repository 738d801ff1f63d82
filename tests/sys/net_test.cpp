/*
 * Exercises name resolution and the socket wrappers on loopback and literal addresses, so no name
 * service or outside network is needed. The resolver tests ask for a lookup and flatten the
 * returned addrinfo chain into plain values to compare order, family and port. The socket tests
 * drive a connection through a non-blocking start, a wait for writability and a final check of the
 * result. The two seam tests swap in a replacement behind the free functions, then install null to
 * get the built-in one back, and put the previous one back as their last step.
 */
#include "host/sys/fixed_resolver.h"
#include "host/sys/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace vsc::sys;

namespace {

// AF_UNSPEC lets both IPv4 and IPv6 answers through; a test that wants one family narrows
// ai_family on its copy. The braces zero the other fields, which a hints structure requires.
addrinfo streamHints()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    return hints;
}

struct Answer {
    std::string text;
    int family;
    unsigned port;
};

// Copies the chain in its own order, so the result stays usable after the list is refilled or
// moved. Whatever is not AF_INET is read as sockaddr_in6, so the list must hold no third family.
std::vector<Answer> answersOf(const AddressList& list)
{
    std::vector<Answer> out;
    for (const addrinfo* ai = list.head(); ai != nullptr; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        unsigned port = 0;
        if (ai->ai_family == AF_INET) {
            auto* v4 = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            // Ports are stored in network byte order: 8443 is 0x20FB, which a little-endian
            // machine would read as 64288 without ntohs.
            port = ntohs(v4->sin_port);
        } else {
            auto* v6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        EXPECT_EQ(ai->ai_socktype, SOCK_STREAM);
        out.push_back({text, ai->ai_family, port});
    }
    return out;
}

// F_GETFD reads the descriptor flags and changes nothing; on a closed descriptor it fails. Ask
// right after closing, because the kernel soon reuses the number.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// Loopback listener on an ephemeral port; with listening false the port is
// bound but refuses connections.
struct Loopback {
    int fd = -1;
    sockaddr_in address{};
    // The port in address starts at 0, so bind picks a free one; getsockname then writes the real
    // port back, which addr() hands to connect.
    explicit Loopback(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && ::listen(fd, 16) != 0))
            throw std::runtime_error("loopback set-up failed");
    }
    ~Loopback() { ::close(fd); }
    const sockaddr* addr() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// Behaves like a process that has run out of descriptors. Just open() is replaced; the rest is
// inherited from SocketApi.
class FailingOpen : public SocketApi {
public:
    Socket open(int, int, int) override
    {
        errno = EMFILE;
        return -1;
    }
};

}  // namespace

TEST(FixedResolver, AnswersInOrderWithAskedOrOwnPorts)
{
    // Entries without a port get the asked one, 8443; entries with a port keep it. The last entry
    // mixes colons and dots and must come out as one IPv6 address, not as an address with a port.
    FixedResolver resolver({"127.0.0.2", "::1", "[::1]:7001", "127.0.0.3:7002", "::ffff:127.0.0.1"});
    AddressList list;
    ASSERT_EQ(resolver.resolve("server.example", "8443", streamHints(), list), 0);
    auto answers = answersOf(list);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0].text, "127.0.0.2");
    EXPECT_EQ(answers[0].family, AF_INET);
    EXPECT_EQ(answers[0].port, 8443u);
    EXPECT_EQ(answers[1].text, "::1");
    EXPECT_EQ(answers[1].family, AF_INET6);
    EXPECT_EQ(answers[1].port, 8443u);
    EXPECT_EQ(answers[2].port, 7001u);
    EXPECT_EQ(answers[3].text, "127.0.0.3");
    EXPECT_EQ(answers[3].port, 7002u);
    EXPECT_EQ(answers[4].family, AF_INET6);
    EXPECT_EQ(resolver.calls(), 1);
    EXPECT_EQ(resolver.lastHost(), "server.example");
}

TEST(FixedResolver, FamilyHintFailureAndBadInput)
{
    FixedResolver resolver({"127.0.0.2", "::1"});
    AddressList list;
    addrinfo v6only = streamHints();
    v6only.ai_family = AF_INET6;
    ASSERT_EQ(resolver.resolve("h", "1", v6only, list), 0);
    ASSERT_EQ(answersOf(list).size(), 1u);
    EXPECT_EQ(answersOf(list)[0].text, "::1");

    // The service must be a number, so "https" fails. The list still held "::1" from the lookup
    // above and has to be emptied, or a caller could use stale addresses.
    EXPECT_EQ(resolver.resolve("h", "https", streamHints(), list), EAI_SERVICE);
    EXPECT_EQ(list.head(), nullptr);
    // Having no address to give means EAI_NONAME, while an error code passed to the constructor
    // wins even over a usable address.
    EXPECT_EQ(FixedResolver({}).resolve("h", "1", streamHints(), list), EAI_NONAME);
    EXPECT_EQ(FixedResolver({"::1"}, EAI_AGAIN).resolve("h", "1", streamHints(), list), EAI_AGAIN);

    for (const char* bad : {"", "host.name", "[::1", "[::1]x", "127.0.0.1:70000", "127.0.0.1:", "1.2.3.4.5"})
        EXPECT_THROW(FixedResolver({bad}), std::invalid_argument) << bad;
}

TEST(ResolverSeam, InstalledResolverAnswersUntilRemoved)
{
    auto fixed = std::make_shared<FixedResolver>(std::vector<std::string>{"127.0.0.9"});
    auto previous = installResolver(fixed);
    AddressList list;
    ASSERT_EQ(resolve("anything", "80", streamHints(), list), 0);
    EXPECT_EQ(answersOf(list).at(0).text, "127.0.0.9");

    // Moving the answer keeps it valid and releases it once.
    AddressList moved = std::move(list);
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(answersOf(moved).at(0).port, 80u);

    installResolver(nullptr);  // the system resolver again; a numeric host needs no name service
    ASSERT_EQ(resolve("127.0.0.1", "443", streamHints(), moved), 0);
    EXPECT_EQ(answersOf(moved).at(0).text, "127.0.0.1");
    // Still 1, because the second lookup went to the system resolver. The test keeps its own
    // pointer to read the count after removal.
    EXPECT_EQ(fixed->calls(), 1);
    installResolver(previous);
}

TEST(Sockets, ConnectEstablishedAndRefused)
{
    Loopback listener(true);
    Loopback refusing(false);
    struct Case {
        const Loopback* target;
        bool established;
    } cases[] = {{&listener, true}, {&refusing, false}};
    for (const Case& c : cases) {
        Socket s = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(s, kInvalidSocket);
        ASSERT_TRUE(setNonBlocking(s));
        ConnectStart start = startConnect(s, c.target->addr(), sizeof(sockaddr_in));
        // Even for the refusing port the start must not report failure: the refusal shows up
        // later, through isConnected().
        ASSERT_NE(start.state, ConnectState::Failed) << start.error;
        if (start.state == ConnectState::Pending) {
            EXPECT_EQ(start.error, EINPROGRESS);
        }
        bool ready = false;
        // A refused connection becomes writable too, so the wait gives 1 in both cases and
        // isConnected() alone tells them apart.
        ASSERT_EQ(waitWritable(&s, 1, 5000, &ready), 1);
        EXPECT_TRUE(ready);
        EXPECT_EQ(isConnected(s), c.established);
        // A failed attempt stays failed when asked again, although SO_ERROR was read.
        EXPECT_EQ(isConnected(s), c.established);
        // Keeps the number, since closeSocket() resets its argument to kInvalidSocket.
        int fd = s;
        closeSocket(s);
        EXPECT_EQ(s, kInvalidSocket);
        EXPECT_FALSE(isOpen(fd));
    }
}

TEST(Sockets, WaitSkipsInvalidAndTimesOut)
{
    Socket none[2] = {kInvalidSocket, kInvalidSocket};
    // Both flags start as true to prove that the call clears them and does not merely leave them
    // alone.
    bool ready[2] = {true, true};
    EXPECT_EQ(waitWritable(none, 2, 10, ready), 0);
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);
    Socket invalid = kInvalidSocket;
    closeSocket(invalid);  // closing nothing is harmless
    EXPECT_EQ(invalid, kInvalidSocket);
}

TEST(SocketSeam, ReplacedOpenFailsUntilRestored)
{
    auto previous = installSocketApi(std::make_shared<FailingOpen>());
    EXPECT_EQ(openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP), kInvalidSocket);
    installSocketApi(nullptr);
    Socket s = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, kInvalidSocket);
    closeSocket(s);
    installSocketApi(previous);
}
