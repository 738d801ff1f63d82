// TLS connect of the engine additions: the server name comes only from the
// context's field, every connection is a full handshake, the engine's
// time-outs bound the handshake, and the engine keeps its connection reuse.

#include "host/sys/fixed_resolver.h"
#include "tests/engine/engine_client.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using vsc::enginetest::EngineClient;
using namespace vsc::testkit;
using namespace std::chrono_literals;

const char kPath[] = "/ORSASoap/service/v100";

Response okResponse(const Request&) { return soapResponse("<ok/>"); }

// Repeats a ten-character block and cuts the result to the exact length: for 255, 26 rounds give
// 260 characters, of which the last five are dropped. The dots keep each label at nine letters or
// fewer, so the total length is what a case tests, not an overlong label.
std::string hostName(size_t length) {
  std::string name;
  while (name.size() < length)
    name += "abcdefghi.";
  name.resize(length);
  return name;
}

// The form by name uses localhost, so the caller needs a live NamesResolveTo that leads the name
// to the address the server listens on. Otherwise the lookup depends on the machine's own
// resolver.
std::string endpoint(const TestServer& server, bool byName) {
  if (!byName)
    return server.url(kPath);
  return "https://localhost:" + std::to_string(server.port()) + kPath;
}

// While it lives, every host name resolves to one address through the seam.
class NamesResolveTo {
 public:
  explicit NamesResolveTo(const std::string& address)
      : resolver_(std::make_shared<vsc::sys::FixedResolver>(std::vector<std::string>{address})),
        previous_(vsc::sys::installResolver(resolver_)) {}
  // Puts back what was installed before, so nested instances must end in reverse order of their
  // creation, as locals in a scope do.
  ~NamesResolveTo() { vsc::sys::installResolver(previous_); }
  // A copy would restore the previous resolver a second time, and too early if it died first.
  NamesResolveTo(const NamesResolveTo&) = delete;
  NamesResolveTo& operator=(const NamesResolveTo&) = delete;

  const vsc::sys::FixedResolver& resolver() const { return *resolver_; }

 private:
  // Must stay declared before previous_: members are initialised in this order, and the
  // initialiser of previous_ already passes resolver_ to installResolver.
  std::shared_ptr<vsc::sys::FixedResolver> resolver_;
  std::shared_ptr<vsc::sys::Resolver> previous_;
};

TEST(SniConnect, ServerNameComesOnlyFromTheField) {
  struct Case {
    const char* what;
    std::string field;
    bool endpointByName;
    // No value means that the client hello carries no server name at all, which is not the same as
    // an empty name.
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {"empty field, endpoint names a host", "", true, std::nullopt},
      {"empty field, IP endpoint", "", false, std::nullopt},
      {"name differs from the endpoint's host", "edge.example.com", true, "edge.example.com"},
      {"name with an IP endpoint", "edge.example.com", false, "edge.example.com"},
      {"255 bytes, the most TLS carries", hostName(255), false, hostName(255)},
  };
  TestServer server;
  server.setHandler(okResponse);
  NamesResolveTo names(server.host());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Together with the new client below, this gives each case one connection of its own; a record
    // or kept connection from the case before would spoil the count of one.
    server.clearRecords();
    EngineClient client;
    soap_set_sni_host(client.soap(), c.field.c_str());
    // The resolver is shared by all cases, so the test compares against the count at the start of
    // the case. In the third case the one lookup must be for localhost although the field says
    // edge.example.com: the field changes the name sent, not the host connected to.
    const int callsBefore = names.resolver().calls();
    ASSERT_EQ(client.post(endpoint(server, c.endpointByName)), SOAP_OK) << client.faultString();
    if (c.endpointByName) {
      EXPECT_EQ(names.resolver().calls(), callsBefore + 1);
      EXPECT_EQ(names.resolver().lastHost(), "localhost");
    }
    ASSERT_TRUE(server.waitForRequests(1));
    const auto conns = server.connections();
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].serverName, c.sent);
  }
}

TEST(SniConnect, NameTheTlsLibraryRefusesEndsTheConnectCleanly) {
  TestServer server;
  server.setHandler(okResponse);
  // 256 is one byte more than TLS carries, 1023 fills the field up to its terminator, and 1500 is
  // cut to 1023 when it is set, so it is still too long for the TLS library.
  for (size_t length : {256u, 1023u, 1500u}) {
    SCOPED_TRACE(length);
    server.clearRecords();
    EngineClient client;
    soap_set_sni_host(client.soap(), hostName(length).c_str());
    EXPECT_EQ(std::strlen(soap_sni_host(client.soap())), length > 1023 ? 1023u : length);

    EXPECT_EQ(client.post(server.url(kPath)), SOAP_SSL_ERROR);
    EXPECT_EQ(client.faultString(), "SSL/TLS error");
    EXPECT_EQ(client.faultDetail(), "SNI failed");
    EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
    EXPECT_EQ(client.soap()->ssl, nullptr);
    // The TCP connection is already open when the name is refused, so the server does count a
    // connection, but it must end without a client hello.
    ASSERT_TRUE(server.waitForConnections(1));
    ASSERT_TRUE(server.waitForIdle());
    EXPECT_FALSE(server.connections()[0].clientHelloSeen);
    EXPECT_EQ(server.requestCount(), 0u);

    // The context stays usable.
    soap_set_sni_host(client.soap(), "edge.example.com");
    EXPECT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
    ASSERT_TRUE(server.waitForRequests(1));
    // The refused connection is still in the records as the first entry, so the successful one is
    // the last.
    EXPECT_EQ(server.connections().back().serverName, "edge.example.com");
  }
}

TEST(SniConnect, SettingTheNameZeroesTheWholeField) {
  // Built without a TLS set-up, since setting and reading the name needs no TLS context.
  EngineClient client(false);
  soap_set_sni_host(client.soap(), std::string(1500, 'x').c_str());
  const char* field = soap_sni_host(client.soap());
  EXPECT_EQ(std::string(field), std::string(1023, 'x'));
  soap_set_sni_host(client.soap(), "b");
  // The name is stored in place and the pointer stays the same, which lets the loop below look
  // past the new terminator through the old pointer. After 1023 x's, setting "b" must clear the
  // 1022 left behind it; stopping at the terminator would leave the rest of the longer name in
  // memory.
  EXPECT_EQ(field, soap_sni_host(client.soap()));
  EXPECT_EQ(field[0], 'b');
  for (size_t i = 1; i < kSniHostCapacity; ++i)
    ASSERT_EQ(field[i], '\0') << "byte " << i;
  // A null name counts as an empty one and clears the field.
  soap_set_sni_host(client.soap(), nullptr);
  EXPECT_STREQ(soap_sni_host(client.soap()), "");
}

TEST(SniConnect, KeptConnectionGoesOnWithTheNameItWasOpenedWith) {
  TestServer server;
  server.setHandler(okResponse);
  EngineClient client;
  soap_set_sni_host(client.soap(), "first.example.com");
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  // The connection is still open here, so the new name has no hello to go into: the second request
  // travels over the first connection, and the count below stays at one.
  soap_set_sni_host(client.soap(), "second.example.com");
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_TRUE(server.waitForRequests(2));
  ASSERT_EQ(server.connectionCount(), 1u);

  // Dropping the connection makes the third request open a new one, and that is where the second
  // name first shows.
  soap_force_closesock(client.soap());
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_TRUE(server.waitForRequests(3));
  const auto conns = server.connections();
  ASSERT_EQ(conns.size(), 2u);
  EXPECT_EQ(conns[0].serverName, "first.example.com");
  EXPECT_EQ(conns[1].serverName, "second.example.com");
}

TEST(SniConnect, EveryReconnectionIsAFullHandshake) {
  for (TlsVersion version : {TlsVersion::Tls12, TlsVersion::Tls13}) {
    SCOPED_TRACE(static_cast<int>(version));
    ServerOptions options;
    options.maxVersion = version;
    // The server is willing to resume, so a missing resumption is the client's doing and not the
    // server's.
    options.sessionResumption = true;
    TestServer server(options);
    server.setHandler([](const Request&) {
      Response r = soapResponse("<ok/>");
      r.closeAfter = true;  // the next request reconnects, where the engine would resume
      return r;
    });
    EngineClient client;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
      // Lets the server finish with the closed connection before the next post, so that each of
      // the three posts makes its own handshake.
      ASSERT_TRUE(server.waitForIdle());
    }
    ASSERT_EQ(server.handshakeCount(), 3u);
    for (const ConnectionInfo& c : server.connections()) {
      EXPECT_TRUE(c.handshakeDone);
      EXPECT_FALSE(c.resumed);
      // A resumption can be offered and still be declined, so the offers are checked as well as
      // the outcome: the session ticket is the TLS 1.2 way, the pre-shared key the TLS 1.3 way.
      EXPECT_FALSE(c.offeredTicket);
      EXPECT_FALSE(c.offeredPsk);
      EXPECT_EQ(c.version, version);
    }
  }
}

TEST(SniConnect, ConnectionClosedAfterConnectionCloseAndKeptOtherwise) {
  TestServer server;
  // Atomic because the handler reads it on the server's thread while the test writes it.
  std::atomic<bool> closeNext{false};
  server.setHandler([&closeNext](const Request&) {
    return closeNext.load() ? soapResponse("<ok/>", {{"Connection", "close"}}) : soapResponse("<ok/>");
  });
  EngineClient client;
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_TRUE(soap_valid_socket(client.soap()->socket));

  closeNext = true;
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  // The client closes its end within the call that read the header, not at the next post. Requests
  // one to three therefore share the first connection, and the fourth opens the second.
  EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
  closeNext = false;
  ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK);
  ASSERT_TRUE(server.waitForRequests(4));
  EXPECT_EQ(server.connectionCount(), 2u);
}

TEST(SniConnect, Ipv6AndPlainEndpoints) {
  ServerOptions v6Options;
  v6Options.family = Family::V6;
  TestServer v6(v6Options);
  v6.setHandler(okResponse);
  TestServer plain(ServerOptions::plain());
  plain.setHandler(okResponse);
  EngineClient client;
  soap_set_sni_host(client.soap(), "edge.example.com");

  ASSERT_EQ(client.post(v6.url(kPath)), SOAP_OK) << client.faultString();
  ASSERT_TRUE(v6.waitForRequests(1));
  EXPECT_EQ(v6.connections()[0].serverName, "edge.example.com");

  // A plain endpoint is the engine's own business.
  ASSERT_EQ(client.post(plain.url(kPath)), SOAP_OK) << client.faultString();
  // The same context has just held a TLS connection to the other server; a null ssl shows that
  // nothing of it is carried into the plain one.
  EXPECT_EQ(client.soap()->ssl, nullptr);
  ASSERT_TRUE(plain.waitForRequests(1));
  EXPECT_FALSE(plain.connections()[0].tls);
}

// With server authentication asked for, the certificate must name the
// endpoint's host, unless the host check is skipped on purpose.
TEST(SniConnect, ServerAuthenticationChecksTheEndpointsHost) {
  const TestCerts& certs = testCerts();
  CertSpec dnsOnly;
  // Without its addresses the certificate can match an endpoint by name only, so connecting by IP
  // must fail although the issuer is trusted.
  dnsOnly.ipAddresses.clear();
  const CertKey byNameOnly = issueCert(dnsOnly);
  struct Case {
    const char* what;
    Family family;
    const CertKey& cert;
    bool byName;
    unsigned short flags;
    int rc;
  };
  // The last two cases separate the two checks: with the host check skipped, a trusted certificate
  // for another name passes, but an untrusted one is still refused, so the flag drops the name
  // check and leaves the chain check.
  const Case cases[] = {
      {"address in the certificate", Family::V4, certs.server, false, 0, SOAP_OK},
      {"IPv6 address in the certificate", Family::V6, certs.server, false, 0, SOAP_OK},
      {"name in the certificate", Family::V4, certs.server, true, 0, SOAP_OK},
      {"trusted certificate for another name", Family::V4, certs.wrongName, true, 0, SOAP_SSL_ERROR},
      {"trusted certificate without the address", Family::V4, certs.wrongName, false, 0, SOAP_SSL_ERROR},
      {"the name, not the address", Family::V4, byNameOnly, false, 0, SOAP_SSL_ERROR},
      {"the name, not the IPv6 address", Family::V6, byNameOnly, false, 0, SOAP_SSL_ERROR},
      {"another name, host check skipped", Family::V4, certs.wrongName, true, SOAP_SSL_SKIP_HOST_CHECK, SOAP_OK},
      {"untrusted, host check skipped", Family::V4, certs.untrusted, false, SOAP_SSL_SKIP_HOST_CHECK, SOAP_SSL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerOptions options;
    options.family = c.family;
    options.useCert(c.cert);
    TestServer server(options);
    server.setHandler(okResponse);
    NamesResolveTo names(c.family == Family::V6 ? "::1" : "127.0.0.1");
    // Starts without a TLS context, so that the call below builds it with server authentication
    // and the case's flags.
    EngineClient client(false);
    ASSERT_EQ(soap_ssl_client_context(client.soap(), SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | c.flags, nullptr,
                                      nullptr, certs.caFile.c_str(), nullptr, nullptr),
              SOAP_OK)
        << client.faultDetail();
    EXPECT_EQ(client.post(endpoint(server, c.byName)), c.rc) << client.faultString() << ": " << client.faultDetail();
    // A refused certificate must also mean that no request reached the server, not just that the
    // call returned an error.
    EXPECT_EQ(server.requestCount(), c.rc == SOAP_OK ? 1u : 0u);
    if (c.rc != SOAP_OK) {
      // Refused within the handshake, by the TLS library's chain and name check.
      EXPECT_EQ(client.faultDetail(), "SSL/TLS handshake failed");
      EXPECT_NE(client.faultString().find("certificate verify failed"), std::string::npos) << client.faultString();
    }
  }
}

// A verification callback that lets every certificate through does not make
// the server authenticated: the verdict the TLS library kept still counts.
TEST(SniConnect, ServerAuthenticationHoldsOverALenientVerifyCallback) {
  const TestCerts& certs = testCerts();
  // One certificate fails on its name and the other on its chain, so both kinds of verdict are
  // covered.
  for (const CertKey* cert : {&certs.wrongName, &certs.untrusted}) {
    ServerOptions options;
    options.useCert(*cert);
    TestServer server(options);
    server.setHandler(okResponse);
    EngineClient client(false);
    // Returning 1 tells the TLS library to carry on despite the error, so the handshake itself
    // completes. The refusal has to come from a check made after it, hence a fault detail other
    // than "SSL/TLS handshake failed".
    client.soap()->fsslverify = [](int, X509_STORE_CTX*) { return 1; };
    ASSERT_EQ(soap_ssl_client_context(client.soap(), SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION, nullptr, nullptr,
                                      certs.caFile.c_str(), nullptr, nullptr),
              SOAP_OK);
    EXPECT_EQ(client.post(server.url(kPath)), SOAP_SSL_ERROR);
    EXPECT_EQ(client.faultDetail(), "SSL/TLS certificate presented by peer cannot be verified");
    EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
    EXPECT_EQ(server.requestCount(), 0u);
  }
}

// A listener that never accepts: the kernel completes the TCP handshake, then
// nothing answers the client hello.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is zero, so the kernel picks a free one at bind, and getsockname
    // writes it back into the same structure. If a step fails, port_ stays 0, which the test
    // asserts against before it connects.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(SniConnect, HandshakeIsBoundedByTheEngineTimeouts) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  EngineClient client;
  client.soap()->connect_timeout = 1;
  // A negative value counts microseconds and a positive one seconds, so the limits are 1 s to
  // connect, 0.2 s to send and 0.3 s to receive. The 8 s checked below leaves ample room for a
  // slow machine and still catches a handshake that hangs.
  client.soap()->send_timeout = -200000;  // microseconds
  client.soap()->recv_timeout = -300000;
  const auto start = std::chrono::steady_clock::now();
  // A handshake that runs out of time is reported as a TCP error with the text "Timeout", unlike a
  // refused one, which gives SOAP_SSL_ERROR.
  EXPECT_EQ(client.post("https://127.0.0.1:" + std::to_string(silent.port()) + kPath), SOAP_TCP_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_EQ(client.faultString(), "Timeout");
  EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
}

}  // namespace
