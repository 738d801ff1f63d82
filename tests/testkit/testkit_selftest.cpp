// Self-test of the test kit, with a raw OpenSSL client: only what the other tests rely on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"

namespace vsc::testkit {

// GoogleTest finds this through the namespace of Family, so it has to stand outside the unnamed
// namespace below.
void PrintTo(Family f, std::ostream* os) { *os << (f == Family::V6 ? "v6" : "v4"); }

namespace {

using namespace std::chrono_literals;

// Gives a connected, blocking socket that the caller must close, or -1 with nothing left open.
int connectTcp(Family family, uint16_t port) {
  int fd = ::socket(family == Family::V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // When the ten seconds run out the read fails, and Client::read() then treats the connection as
  // ended.
  timeval tv{10, 0};  // against hangs only
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_storage ss;
  socklen_t len = loopbackSockaddr(family, port, ss);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct ClientOptions {
  std::string sni;  // empty: no server name extension
  // For both versions 0 keeps OpenSSL's own limit, as a negative securityLevel keeps its default
  // level.
  int minVersion = 0;
  int maxVersion = 0;
  int securityLevel = -1;
  bool verify = true;  // against the test CA
  std::string expectHost = "localhost";
  std::string expectIp;  // checked instead of expectHost when set
  // Borrowed: SSL_set_session takes its own reference, so the caller still frees the one it holds.
  SSL_SESSION* resume = nullptr;
};

// One blocking client connection, TLS unless tls is false.
class Client {
 public:
  // A bracket at the front of hostPort() marks an IPv6 server, as in "[::1]:port".
  Client(const TestServer& server, bool tls = true, ClientOptions o = {})
      : Client(server.hostPort().front() == '[' ? Family::V6 : Family::V4, server.port(), tls, std::move(o)) {}

  // Failures are not thrown: a test has to look at connected() or handshakeOk(). Without TLS ssl_
  // stays null, and send() and read() use that to choose plain socket calls.
  Client(Family family, uint16_t port, bool tls, ClientOptions o) {
    fd_ = connectTcp(family, port);
    if (fd_ < 0 || !tls) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (o.securityLevel >= 0) SSL_CTX_set_security_level(ctx_, o.securityLevel);
    if (o.minVersion) SSL_CTX_set_min_proto_version(ctx_, o.minVersion);
    if (o.maxVersion) SSL_CTX_set_max_proto_version(ctx_, o.maxVersion);
    // OpenSSL 3 does not offer TLS 1.1 above security level 0, so the cipher list is put on that
    // level as well.
    if (o.securityLevel == 0) SSL_CTX_set_cipher_list(ctx_, "DEFAULT:@SECLEVEL=0");
    if (o.verify) {
      SSL_CTX_load_verify_locations(ctx_, testCerts().caFile.c_str(), nullptr);
      SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    }
    ssl_ = SSL_new(ctx_);
    // The expected name or address becomes part of chain verification, so a mismatch makes
    // SSL_connect itself fail and shows up in the verify result. It must be set before the
    // handshake.
    if (o.verify) {
      if (!o.expectIp.empty()) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), o.expectIp.c_str());
      } else {
        SSL_set1_host(ssl_, o.expectHost.c_str());
      }
    }
    // The name sent is independent of the name verified: a client may send "edge.gateway.test" and
    // still check the certificate for "localhost".
    if (!o.sni.empty()) SSL_set_tlsext_host_name(ssl_, o.sni.c_str());
    if (o.resume) SSL_set_session(ssl_, o.resume);
    SSL_set_fd(ssl_, fd_);
    handshakeOk_ = SSL_connect(ssl_) == 1;
    verifyResult_ = SSL_get_verify_result(ssl_);
    // The OpenSSL error queue belongs to the thread, and entries left by a failed handshake would
    // confuse a later SSL_get_error.
    ERR_clear_error();
  }

  ~Client() {
    if (ssl_ && handshakeOk_ && !closed_) SSL_shutdown(ssl_);  // else the session is not resumable
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    // SSL_set_fd does not hand over ownership of the descriptor, so SSL_free leaves it open and it
    // is closed here, after the shutdown message has gone out.
    if (fd_ >= 0) ::close(fd_);
  }

  bool connected() const { return fd_ >= 0; }
  bool handshakeOk() const { return handshakeOk_; }
  long verifyResult() const { return verifyResult_; }
  SSL* ssl() const { return ssl_; }

  // A partial write counts as failure; nothing is retried.
  bool send(const std::string& data) {
    if (ssl_) return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
    return ::write(fd_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }

  // Reads until `want` bytes came (0: until the connection ends). closed_ tells which.
  std::string read(size_t want = 0) {
    std::string out;
    char buf[4096];
    // `want` is a minimum, not a limit: one pass takes up to 4096 bytes, so read(1) returns
    // whatever the next read delivers.
    while (want == 0 || out.size() < want) {
      int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::read(fd_, buf, sizeof buf));
      if (n <= 0) {
        closed_ = true;
        // ZERO_RETURN means the peer sent close_notify. A bare FIN gives another error, and a
        // plain TCP connection never counts as cleanly closed.
        cleanClose_ = ssl_ && SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN;
        ERR_clear_error();
        break;
      }
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // One HTTP response with a Content-Length body.
  std::string readResponse() {
    std::string out;
    for (;;) {
      // The answer is complete once the header, its 4-byte end mark and the announced body are
      // there: with the mark at offset 60 and a length of 10, that takes 74 bytes. Without a
      // Content-Length the body counts as empty. If the connection ends early, the part received
      // so far is returned.
      auto end = out.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto cl = out.find("Content-Length: ");
        // 16 is the length of "Content-Length: "; the search is case-sensitive and relies on the
        // server's spelling.
        size_t len = cl == std::string::npos ? 0 : std::stoul(out.substr(cl + 16));
        if (out.size() >= end + 4 + len) return out;
      }
      std::string more = read(1);
      if (more.empty()) return out;
      out += more;
    }
  }

  bool closed() const { return closed_; }
  bool cleanClose() const { return cleanClose_; }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool handshakeOk_ = false;
  // -1 differs from X509_V_OK, which is 0, so a client that never reached the handshake cannot
  // pass for a verified one.
  long verifyResult_ = -1;
  bool closed_ = false;
  bool cleanClose_ = false;
};

// extra goes in front of Content-Length unchanged, so it must consist of whole header lines, each
// with its own CRLF.
std::string post(const std::string& body, const std::string& extra = "") {
  return "POST /svc HTTP/1.1\r\nHost: localhost\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// --- certificates -----------------------------------------------------------------------------

struct CertCase {
  const char* name;
  // Makes GoogleTest print the case name in place of a dump of the structure's bytes.
  friend void PrintTo(const CertCase& c, std::ostream* os) { *os << c.name; }
  // A function rather than a reference: it is called in the test body, so listing the cases does
  // not touch the certificates yet.
  const CertKey& (*cert)();
  std::string expectIp;
  long verifyResult;
};

class CertificateTest : public ::testing::TestWithParam<CertCase> {};

TEST_P(CertificateTest, ClientVerifierSeesExpectedResult) {
  const CertCase& c = GetParam();
  ServerOptions o;
  o.useCert(c.cert());
  TestServer server(o);
  ClientOptions co;
  // An empty address leaves the client checking its default host name, "localhost".
  co.expectIp = c.expectIp;
  Client client(server, true, co);
  EXPECT_EQ(client.verifyResult(), c.verifyResult) << X509_verify_cert_error_string(client.verifyResult());
  // Peer verification is on, so the handshake must succeed exactly when the verify result is
  // X509_V_OK.
  EXPECT_EQ(client.handshakeOk(), c.verifyResult == X509_V_OK);
}

// The server and wrongName certificates appear twice, by host name and by IP address, because
// OpenSSL checks these separately and reports different errors. The case names become part of the
// test names, so they may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kit, CertificateTest,
    ::testing::Values(
        CertCase{"server", []() -> const CertKey& { return testCerts().server; }, "", X509_V_OK},
        CertCase{"serverByIp", []() -> const CertKey& { return testCerts().server; }, "127.0.0.1", X509_V_OK},
        CertCase{"rsa", []() -> const CertKey& { return rsaServerCert(); }, "", X509_V_OK},
        CertCase{"wrongName", []() -> const CertKey& { return testCerts().wrongName; }, "",
                 X509_V_ERR_HOSTNAME_MISMATCH},
        CertCase{"wrongNameByIp", []() -> const CertKey& { return testCerts().wrongName; }, "127.0.0.1",
                 X509_V_ERR_IP_ADDRESS_MISMATCH},
        CertCase{"expired", []() -> const CertKey& { return testCerts().expired; }, "", X509_V_ERR_CERT_HAS_EXPIRED},
        CertCase{"selfSigned", []() -> const CertKey& { return testCerts().selfSigned; }, "",
                 X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
        CertCase{"untrusted", []() -> const CertKey& { return testCerts().untrusted; }, "",
                 X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TestCerts, PemFilesAreWrittenAndMatch) {
  const auto& certs = testCerts();
  for (const CertKey* c : {&certs.ca, &certs.server, &certs.expired, &certs.untrusted}) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(c->certFile.c_str(), "rb"), fclose);
    ASSERT_TRUE(f) << c->certFile;
    // One byte more than expected, so that a file that is too long fails the comparison: for 1000
    // expected bytes, a file of 1200 reads as 1001.
    std::string text(c->certPem.size() + 1, '\0');
    text.resize(fread(text.data(), 1, text.size(), f.get()));
    EXPECT_EQ(text, c->certPem);
  }
  EXPECT_EQ(certs.caFile, certs.ca.certFile);
  // rfind with position 0 tests for a prefix: the CA file must lie in the kit's own folder.
  EXPECT_EQ(certs.caFile.rfind(certs.dir, 0), 0u);
}

// --- TLS observation --------------------------------------------------------------------------

struct SniCase {
  const char* name;
  friend void PrintTo(const SniCase& c, std::ostream* os) { *os << c.name; }
  Family family;
  std::string sni;
  // nullopt stands for a client that sent no server name, which the record must keep apart from an
  // empty name.
  std::optional<std::string> expected;
};

class SniTest : public ::testing::TestWithParam<SniCase> {};

TEST_P(SniTest, ServerNameIsRecordedAsSent) {
  const SniCase& c = GetParam();
  ServerOptions o;
  o.family = c.family;
  TestServer server(o);
  ClientOptions co;
  co.sni = c.sni;
  Client client(server, true, co);
  ASSERT_TRUE(client.handshakeOk());
  ASSERT_TRUE(server.waitForConnections(1));
  // In TLS 1.3 the client finishes its handshake before the server does. A request that has
  // arrived proves that the server is done too, so its connection record can be read.
  ASSERT_TRUE(client.send(post("x")));
  ASSERT_TRUE(server.waitForRequests(1));
  auto conns = server.connections();
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_TRUE(conns[0].clientHelloSeen);
  EXPECT_EQ(conns[0].serverName, c.expected);
  // Only the address is compared, since the client's port is ephemeral.
  EXPECT_EQ(conns[0].peer.rfind(c.family == Family::V6 ? "[::1]:" : "127.0.0.1:", 0), 0u);
}

// 255 bytes is the longest host name OpenSSL accepts for the server name extension, so the last
// case sits on that limit.
INSTANTIATE_TEST_SUITE_P(
    Kit, SniTest,
    ::testing::Values(SniCase{"v4Named", Family::V4, "localhost", std::string("localhost")},
                      SniCase{"v4None", Family::V4, "", std::nullopt},
                      SniCase{"v6Named", Family::V6, "edge.gateway.test", std::string("edge.gateway.test")},
                      SniCase{"v6None", Family::V6, "", std::nullopt},
                      SniCase{"longest", Family::V4, std::string(255, 'a'), std::string(255, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* name;
  friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
  bool tls11Server;
  // 0 leaves a version limit at OpenSSL's default, and -1 does the same for the security level.
  int clientMin, clientMax, clientSecLevel;
  bool ok;
  TlsVersion negotiated;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, ServerVersionLimitsHold) {
  const VersionCase& c = GetParam();
  TestServer server(c.tls11Server ? ServerOptions::tls11Only() : ServerOptions{});
  ClientOptions co;
  co.minVersion = c.clientMin;
  co.maxVersion = c.clientMax;
  co.securityLevel = c.clientSecLevel;
  Client client(server, true, co);
  EXPECT_EQ(client.handshakeOk(), c.ok);
  if (c.ok) {
    ASSERT_TRUE(client.send(post("x")));
    ASSERT_TRUE(server.waitForRequests(1));
  } else {
    // A failed handshake brings no request to wait for. Its outcome is recorded on the server
    // thread, so the test waits until the connection has ended before reading it.
    ASSERT_TRUE(server.waitForIdle());
  }
  auto conns = server.connections();
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].handshakeDone, c.ok);
  EXPECT_EQ(conns[0].version, c.negotiated);
  // One connection moves exactly one of the two counters.
  EXPECT_EQ(server.handshakeCount(), c.ok ? 1u : 0u);
  EXPECT_EQ(server.failedHandshakeCount(), c.ok ? 0u : 1u);
  if (!c.ok) {
    EXPECT_FALSE(conns[0].handshakeError.empty());
  }
}

// A TLS 1.1 server and a client that starts at TLS 1.2 share no version, and a default client
// fails as well. The legacy client gets through because it lowers both its minimum version and its
// security level. With no limits on either side the result is TLS 1.3.
INSTANTIATE_TEST_SUITE_P(
    Kit, VersionTest,
    ::testing::Values(
        VersionCase{"tls11ServerDefaultClient", true, 0, 0, -1, false, TlsVersion::Default},
        VersionCase{"tls11ServerTls12Client", true, TLS1_2_VERSION, 0, 0, false, TlsVersion::Default},
        VersionCase{"tls11ServerLegacyClient", true, TLS1_1_VERSION, 0, 0, true, TlsVersion::Tls11},
        VersionCase{"defaultServerTls12Client", false, 0, TLS1_2_VERSION, -1, true, TlsVersion::Tls12},
        VersionCase{"defaultServerDefaultClient", false, 0, 0, -1, true, TlsVersion::Tls13},
        VersionCase{"defaultServerRefusesTls11", false, TLS1_1_VERSION, TLS1_1_VERSION, 0, false,
                    TlsVersion::Default}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TestServer, ResumedSessionIsRecorded) {
  // Both versions are run because they resume differently: TLS 1.2 can present a ticket in the
  // client hello, TLS 1.3 a pre-shared key. That is why either flag is accepted below.
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(version);
    TestServer server;
    ClientOptions co;
    co.maxVersion = version;
    SSL_SESSION* session = nullptr;
    {
      Client first(server, true, co);
      ASSERT_TRUE(first.handshakeOk());
      ASSERT_TRUE(first.send(post("1")));
      first.readResponse();  // a TLS 1.3 ticket arrives after the handshake
      // get1 adds a reference, so the session outlives the first client, whose destructor runs at
      // the end of this block.
      session = SSL_get1_session(first.ssl());
    }
    co.resume = session;
    Client second(server, true, co);
    ASSERT_TRUE(second.handshakeOk());
    EXPECT_EQ(SSL_session_reused(second.ssl()), 1);
    // The second client holds its own reference by now, so this gives up just the one taken above.
    SSL_SESSION_free(session);
    ASSERT_TRUE(second.send(post("2")));
    ASSERT_TRUE(server.waitForRequests(2));
    auto conns = server.connections();
    ASSERT_EQ(conns.size(), 2u);
    EXPECT_FALSE(conns[0].resumed);
    EXPECT_TRUE(conns[1].resumed);
    EXPECT_TRUE(conns[1].offeredTicket || conns[1].offeredPsk);
    EXPECT_EQ(server.handshakeCount(), 2u);
  }
}

// --- HTTP handling ----------------------------------------------------------------------------

TEST(TestServer, KeepAliveReuseAndRequestRecordsAreCounted) {
  TestServer server;
  // Echoing the body shows which request an answer belongs to.
  server.setHandler([](const Request& r) { return soapResponse("<echo>" + r.body + "</echo>", {{"Server", "kit"}}); });
  {
    Client client(server);
    ASSERT_TRUE(client.handshakeOk());
    ASSERT_TRUE(client.send(post("one", "X-First: 1\r\nx-second:  two \r\n")));
    std::string r1 = client.readResponse();
    EXPECT_NE(r1.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_NE(r1.find("\r\nServer: kit\r\n"), std::string::npos);
    EXPECT_NE(r1.find("<echo>one</echo>"), std::string::npos);
    // Chunked request body on the same connection.
    ASSERT_TRUE(client.send("POST /svc HTTP/1.1\r\nHost: localhost\r\nSOAPAction: \"urn:y/op\"\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n"
                            "3\r\ntwo\r\n0\r\n\r\n"));
    EXPECT_NE(client.readResponse().find("<echo>two</echo>"), std::string::npos);
  }
  {
    Client client(server);
    ASSERT_TRUE(client.send(post("three", "Connection: close\r\nContent-Type: application/soap+xml; "
                                          "charset=utf-8; action=\"urn:x/op;v=1\"\r\n")));
    std::string r = client.read();  // until the server closes
    EXPECT_NE(r.find("<echo>three</echo>"), std::string::npos);
    EXPECT_TRUE(client.cleanClose());
  }
  // The records are compared once all three requests are in: two on the first connection and one
  // on the second.
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_EQ(server.connectionCount(), 2u);
  EXPECT_EQ(server.handshakeCount(), 2u);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].connection, 0u);
  EXPECT_EQ(reqs[1].connection, 0u);
  // Both requests went over connection 0, so the second has index 1 there; the count starts again
  // at 0 on the next connection.
  EXPECT_EQ(reqs[1].indexOnConnection, 1u);
  EXPECT_EQ(reqs[2].connection, 1u);
  EXPECT_EQ(reqs[2].indexOnConnection, 0u);
  EXPECT_EQ(server.connections()[0].requests, 2u);

  const Request& r0 = reqs[0];
  EXPECT_EQ(r0.method, "POST");
  EXPECT_EQ(r0.target, "/svc");
  EXPECT_EQ(r0.body, "one");
  // The raw header keeps the double space and the trailing space of "x-second:  two ", while the
  // parsed value below is trimmed to "two".
  EXPECT_EQ(r0.rawHeader, "POST /svc HTTP/1.1\r\nHost: localhost\r\nX-First: 1\r\nx-second:  two \r\n"
                          "Content-Length: 3\r\n\r\n");
  EXPECT_EQ(r0.raw, r0.rawHeader + "one");
  ASSERT_EQ(r0.headers.size(), 4u);
  EXPECT_EQ(r0.headers[1], (Header{"X-First", "1"}));
  EXPECT_EQ(r0.headers[2], (Header{"x-second", "two"}));
  EXPECT_EQ(r0.header("X-SECOND"), "two");
  EXPECT_EQ(r0.headerCount("host"), 1u);
  EXPECT_EQ(reqs[1].body, "two");
  // The first request has neither a SOAPAction header nor an action parameter. The second takes
  // its action from the header, the third from Content-Type, where the semicolon inside the quotes
  // must not end the value.
  EXPECT_EQ(reqs[0].soapAction(), "");
  EXPECT_EQ(reqs[1].soapAction(), "urn:y/op");
  EXPECT_EQ(reqs[2].soapAction(), "urn:x/op;v=1");
  // raw keeps the chunk sizes and the end chunk that were removed from body.
  EXPECT_NE(reqs[1].raw.find("3\r\ntwo\r\n0\r\n\r\n"), std::string::npos);
}

TEST(TestServer, DefaultHandlerAnswersSoapFault) {
  TestServer server(ServerOptions::plain(Family::V6));
  Client client(server, false);
  ASSERT_TRUE(client.send(post("<x/>")));
  std::string r = client.readResponse();
  EXPECT_EQ(r.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << r;
  EXPECT_NE(r.find("Content-Type: application/soap+xml; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(r.find("<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value>"), std::string::npos);
  // The server speaks plain HTTP here, so requests are answered without a handshake being counted.
  EXPECT_EQ(server.handshakeCount(), 0u);
}

struct ShapeCase {
  const char* name;
  friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
  Response response;
  std::string expected;  // every byte the client gets before the connection ends
  bool cleanClose;
};

// Starts from a 10-byte body and a keep-alive header, then lets f change what the case is about.
// With keep-alive set, the connection ends only because of what f asked for.
Response shaped(void (*f)(Response&)) {
  Response r;
  r.headers = {{"Server", "s"}, {"Connection", "keep-alive"}};
  r.body = "0123456789";
  f(r);
  return r;
}

class ResponseShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ResponseShapeTest, ClientReceivesExactly) {
  const ShapeCase& c = GetParam();
  TestServer server;
  // Capturing by reference works because the test parameter outlives the server and its thread.
  server.setHandler([&c](const Request&) { return c.response; });
  Client client(server);
  ASSERT_TRUE(client.send(post("")));
  auto start = std::chrono::steady_clock::now();
  // Reading up to the end of the connection means that surplus bytes fail the comparison as well
  // as missing ones.
  EXPECT_EQ(client.read(), c.expected);
  EXPECT_GE(std::chrono::steady_clock::now() - start, c.response.delay);
  EXPECT_EQ(client.cleanClose(), c.cleanClose);
}

// The status line and the two headers from shaped(). The framing header is left out, because the
// server adds it after these and it differs between cases.
const std::string kHead = "HTTP/1.1 200 OK\r\nServer: s\r\nConnection: keep-alive\r\n";

// In halfBody the header still announces 10 bytes but 5 arrive, and the drop comes without
// close_notify, so cleanClose is false. Cases that close after a full answer expect true.
INSTANTIATE_TEST_SUITE_P(
    Kit, ResponseShapeTest,
    ::testing::Values(
        ShapeCase{"closeAfter", shaped([](Response& r) { r.closeAfter = true; }),
                  kHead + "Content-Length: 10\r\n\r\n0123456789", true},
        ShapeCase{"halfBody", shaped([](Response& r) { r.halfBodyThenClose = true; }),
                  kHead + "Content-Length: 10\r\n\r\n01234", false},
        ShapeCase{"noAnswer", shaped([](Response& r) { r.closeWithoutAnswer = true; }), "", false},
        ShapeCase{"delayedNoAnswer",
                  shaped([](Response& r) {
                    r.closeWithoutAnswer = true;
                    r.delay = 150ms;
                  }),
                  "", false},
        ShapeCase{"chunked",
                  shaped([](Response& r) {
                    // With a chunk size of 4 the 10 bytes go out as 4, 4 and 2, followed by the
                    // empty chunk that ends the body.
                    r.chunked = true;
                    r.chunkSize = 4;
                    r.closeAfter = true;
                    r.status = 404;
                  }),
                  "HTTP/1.1 404 Not Found\r\nServer: s\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "4\r\n0123\r\n4\r\n4567\r\n2\r\n89\r\n0\r\n\r\n",
                  true},
        ShapeCase{"halfChunked",
                  shaped([](Response& r) {
                    // Half is counted over the framed body, not the payload: the chunks take 9 + 9
                    // + 7 + 5 = 30 bytes, so 15 are sent, which ends after "456" in the second
                    // chunk.
                    r.chunked = true;
                    r.chunkSize = 4;
                    r.halfBodyThenClose = true;
                  }),
                  kHead + "Transfer-Encoding: chunked\r\n\r\n4\r\n0123\r\n4\r\n456", false},
        ShapeCase{"connectionCloseHeader",
                  shaped([](Response& r) {
                    // headers[1] is the Connection header set by shaped(). Its value alone makes
                    // the server close, with closeAfter left false.
                    r.headers[1].value = "close";
                    r.delay = 100ms;
                  }),
                  "HTTP/1.1 200 OK\r\nServer: s\r\nConnection: close\r\nContent-Length: 10\r\n\r\n0123456789", true},
        ShapeCase{"raw", shaped([](Response& r) { r.raw = "garbage\r\n"; r.closeAfter = true; }), "garbage\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TestServer, StopEndsPendingAnswersAndOpenConnections) {
  auto server = std::make_unique<TestServer>();
  server->setHandler([](const Request&) {
    Response r;
    // Far longer than the test may take, so the answer cannot end by itself and stopping has to
    // cut it short.
    r.delay = std::chrono::hours(1);
    return r;
  });
  Client busy(*server);
  ASSERT_TRUE(busy.send(post("")));
  // A second connection with no request on it, so that stopping meets both a waiting answer and an
  // idle client.
  Client idle(*server);
  ASSERT_TRUE(idle.handshakeOk());
  // Makes sure the server has taken the request, so the long delay is really pending when it is
  // stopped.
  ASSERT_TRUE(server->waitForRequests(1));
  auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // against a hang only
  // The delayed answer is dropped, not sent early, so the client sees the connection end without a
  // byte.
  EXPECT_EQ(busy.read(), "");
  EXPECT_TRUE(busy.closed());
}

// --- reachability helpers ---------------------------------------------------------------------

class EndpointTest : public ::testing::TestWithParam<Family> {};

// Non-blocking connect; waits up to waitMs. 1 connected, 0 still pending, -errno failed.
int attempt(Family family, uint16_t port, int waitMs, int& fd) {
  // The descriptor goes to the caller through fd whatever the result, and the caller must close
  // it.
  fd = ::socket(family == Family::V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_storage ss;
  socklen_t len = loopbackSockaddr(family, port, ss);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return 1;
  // A refusal may come at once from connect or later through SO_ERROR; both end up as a negative
  // errno.
  if (errno != EINPROGRESS) return -errno;
  pollfd p{fd, POLLOUT, 0};
  // Zero means the time ran out with the connection still pending. A failed connection wakes poll
  // too, so SO_ERROR has to decide between the last two results.
  if (::poll(&p, 1, waitMs) == 0) return 0;
  int err = 0;
  socklen_t el = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el);
  return err ? -err : 1;
}

TEST_P(EndpointTest, HangingEndpointStaysPendingUntilReleased) {
  HangingEndpoint hanging(GetParam());
  int a = -1, b = -1;
  // 300 ms is shorter than the first SYN retransmission at about 1 s. The first attempt stays open
  // to be completed later; the second is closed before the release so that it cannot take the
  // freed place.
  EXPECT_EQ(attempt(GetParam(), hanging.port(), 300, a), 0);
  EXPECT_EQ(attempt(GetParam(), hanging.port(), 300, b), 0);
  ::close(b);
  hanging.release();
  // The next SYN retransmission (about 1 s after the first) gets in.
  pollfd p{a, POLLOUT, 0};
  // Five seconds leave room for the retransmission to arrive late.
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  // Starts at a value other than 0, so the check below cannot pass unless getsockopt wrote a
  // result.
  int err = -1;
  socklen_t el = sizeof err;
  ::getsockopt(a, SOL_SOCKET, SO_ERROR, &err, &el);
  EXPECT_EQ(err, 0);
  ::close(a);
}

TEST_P(EndpointTest, RefusedPortRefuses) {
  RefusedPort refused(GetParam());
  int fd = -1;
  // A time-out would give 0 here, so this tells a real refusal from an address that merely does
  // not answer.
  EXPECT_EQ(attempt(GetParam(), refused.port(), 2000, fd), -ECONNREFUSED);
  ::close(fd);
  EXPECT_EQ(refused.hostPort(), loopbackHostPort(GetParam(), refused.port()));
}

INSTANTIATE_TEST_SUITE_P(Kit, EndpointTest, ::testing::Values(Family::V4, Family::V6),
                         [](const auto& info) { return info.param == Family::V6 ? "v6" : "v4"; });

}  // namespace
}  // namespace vsc::testkit
