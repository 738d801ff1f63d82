// Loopback HTTPS (or plain HTTP) server for tests, on 127.0.0.1 or ::1 and an ephemeral port,
// running on its own thread. Constructing it starts it; the destructor (or stop()) stops it.
//
//   vsc::testkit::TestServer server;                       // TLS, 127.0.0.1, cert for "localhost"
//   server.setHandler([](const vsc::testkit::Request& r) {
//     return vsc::testkit::soapResponse("<ns1:loginResponse .../>", {{"Server", "edge"}});
//   });
//   ... client talks to server.url("/ORSASoap/service/v100") ...
//   server.waitForRequests(1, 5s);
//   server.requests()[0].rawHeader, server.connections()[0].serverName, handshakeCount() ...
//
// A handler runs on the server thread and answers each request; the Response fields can
// delay the answer, send half the body and drop the connection, drop it without answering,
// answer chunked, trickle it a few bytes at a time, or close after answering. Without a handler every request gets a SOAP 1.2
// Fault (HTTP 500). Every accessor is thread-safe and returns a copy. A handler must not block
// (use Response::delay or Response::holdUntil) and must not call stop().
//
// HangingEndpoint and RefusedPort give addresses for reachability tests: a connection attempt
// to the first stays pending (its SYNs are dropped), one to the second is refused at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_certs.h"

struct sockaddr_storage;

namespace vsc::testkit {

enum class Family { V4, V6 };  // 127.0.0.1 or ::1

// Same numbers as OpenSSL's TLS1_x_VERSION.
enum class TlsVersion : int { Default = 0, Tls10 = 0x0301, Tls11 = 0x0302, Tls12 = 0x0303, Tls13 = 0x0304 };

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header& o) const { return name == o.name && value == o.value; }
};
using Headers = std::vector<Header>;

struct Request {
  std::string method;
  std::string target;
  int version = 11;     // 10 or 11
  Headers headers;      // in the order received, names as sent
  std::string rawHeader;  // request line and header lines up to and including the empty line
  std::string body;       // decoded (chunked framing removed)
  std::string raw;        // every byte of the request as received, framing included
  size_t connection = 0;  // index into TestServer::connections()
  size_t indexOnConnection = 0;  // 0 for the first request of its connection

  // Value of the first header of that name (any letter case), if any.
  std::optional<std::string> header(std::string_view name) const;
  // Number of headers of that name (any letter case).
  size_t headerCount(std::string_view name) const;
  // The SOAP action, unquoted: from "SOAPAction", else from the "action" parameter of
  // "Content-Type" (SOAP 1.2); empty when neither is there.
  std::string soapAction() const;
};

struct Response {
  int status = 200;
  std::string reason;  // empty: the standard text of the status
  Headers headers;     // written as given, in this order
  std::string body;
  // Adds "Content-Length" unless the headers already carry one or the answer is chunked.
  bool addContentLength = true;

  std::chrono::milliseconds delay{0};  // wait this long before sending anything
  // When valid: after the delay, hold the answer back until the future is ready (the test
  // releases it from its own thread; the server thread goes on serving meanwhile).
  std::shared_future<void> holdUntil;
  bool closeWithoutAnswer = false;     // after the delay, drop the connection and send nothing
  bool resetWithoutAnswer = false;     // after the delay, abort the connection (TCP RST) and send nothing
  bool halfBodyThenClose = false;      // full header, then half the body (or of raw), then drop
  bool chunked = false;                // "Transfer-Encoding: chunked", body in chunks of chunkSize
  size_t chunkSize = 64;
  bool closeAfter = false;  // close (TLS close_notify, then FIN) after the answer
  // When not 0: the answer (header included) goes out this many bytes at a time, with
  // tricklePause between the pieces, as a slow or hostile server sends it.
  size_t trickleBytes = 0;
  std::chrono::milliseconds tricklePause{0};
  // When set, these bytes are sent instead of anything built from the fields above.
  std::optional<std::string> raw;
  // When set, the answer goes on with the pieces this returns, each made when the one
  // before has been written, until it returns an empty one: an answer too large to hold.
  std::function<std::string()> stream;
};
// Dropping a connection (closeWithoutAnswer, halfBodyThenClose) sends a TCP FIN without a TLS
// close_notify, as a broken connection would. The connection is also closed after the answer
// when the request asked for "Connection: close", was HTTP/1.0 without keep-alive, or the
// response headers say "Connection: close".

using Handler = std::function<Response(const Request&)>;

// A SOAP 1.2 envelope around the given body content.
std::string soapEnvelope(std::string_view bodyContent);
// HTTP 200 with a SOAP 1.2 envelope around bodyContent; extra headers follow Content-Type.
Response soapResponse(std::string_view bodyContent, Headers extra = {});
// A SOAP 1.2 Fault (HTTP 500 for "soap:Receiver", 400 for "soap:Sender").
Response soapFault(std::string_view code = "soap:Receiver", std::string_view reason = "no answer scripted",
                   std::string_view detail = "");

struct ServerOptions {
  Family family = Family::V4;
  bool tls = true;
  std::string certPem;  // empty: testCerts().server
  std::string keyPem;
  std::string chainPem;  // further certificates sent after certPem
  TlsVersion minVersion = TlsVersion::Default;
  TlsVersion maxVersion = TlsVersion::Default;
  std::string cipherList;    // TLS 1.2 and below (SSL_CTX_set_cipher_list); empty: default
  std::string cipherSuites;  // TLS 1.3 (SSL_CTX_set_ciphersuites); empty: default
  int securityLevel = -1;    // -1: OpenSSL's default
  bool sessionResumption = true;  // session cache and tickets, so a client's attempt is visible
  uint16_t port = 0;              // 0: an ephemeral port

  void useCert(const CertKey& cert) {
    certPem = cert.certPem;
    keyPem = cert.keyPem;
  }
  static ServerOptions plain(Family f = Family::V4);
  // TLS 1.1 and nothing else; security level 0 so that OpenSSL 3 still offers it.
  static ServerOptions tls11Only(Family f = Family::V4);
};

struct ConnectionInfo {
  size_t index = 0;
  std::string peer;  // client address and port
  bool tls = false;
  bool clientHelloSeen = false;
  std::optional<std::string> serverName;  // host name from the client's SNI; none when not sent
  bool offeredTicket = false;  // client hello carried a non-empty session ticket
  bool offeredPsk = false;     // client hello carried a TLS 1.3 pre-shared key
  bool handshakeDone = false;
  std::string handshakeError;  // why the handshake failed, when it did
  TlsVersion version = TlsVersion::Default;  // negotiated
  std::string versionName;                   // e.g. "TLSv1.2"
  std::string cipher;
  bool resumed = false;
  size_t requests = 0;
  bool closed = false;
};

class TestServer {
 public:
  TestServer();
  explicit TestServer(ServerOptions options);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Closes the listening socket and every connection; idempotent.
  void stop();

  uint16_t port() const;
  std::string host() const;      // "127.0.0.1" or "::1"
  std::string hostPort() const;  // "127.0.0.1:port" or "[::1]:port"
  std::string url(std::string_view path = "/") const;  // "https://..." or "http://..."

  void setHandler(Handler handler);  // empty: the default SOAP Fault

  std::vector<Request> requests() const;
  std::vector<ConnectionInfo> connections() const;
  size_t requestCount() const;
  size_t connectionCount() const;       // TCP connections accepted
  size_t handshakeCount() const;        // TLS handshakes completed
  size_t failedHandshakeCount() const;  // TLS handshakes that failed
  void clearRecords();                  // forget requests and connections seen so far

  // Wait until at least n requests (connections, ...) have been seen; false on time-out.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool waitForConnections(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Wait until every connection seen so far has ended (handshakes included).
  bool waitForIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// A loopback address and port where a TCP connection attempt neither completes nor fails:
// a listening socket (backlog 0) whose accept queue is filled by a connection of our own
// (Linux queues backlog+1; TCP_INFO on the listener tells when it is full). Linux then drops
// every further SYN (net.ipv4.tcp_abort_on_overflow = 0, the default, so no RST either) and
// the client keeps retransmitting until its own time-out (tcp_syn_retries, about 2 minutes).
// release() accepts the queued connections, so one pending attempt completes at its next SYN
// retransmission (about 1 s after its first SYN).
class HangingEndpoint {
 public:
  explicit HangingEndpoint(Family family = Family::V4);
  ~HangingEndpoint();
  HangingEndpoint(const HangingEndpoint&) = delete;
  HangingEndpoint& operator=(const HangingEndpoint&) = delete;
  uint16_t port() const { return port_; }
  std::string host() const;
  std::string hostPort() const;
  void release();

 private:
  Family family_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
  std::vector<int> accepted_;
};

// A loopback port held by a bound socket that never listens: connecting gets a RST
// (ECONNREFUSED) and no other process can take the port while this object lives.
class RefusedPort {
 public:
  explicit RefusedPort(Family family = Family::V4);
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;
  uint16_t port() const { return port_; }
  std::string host() const;
  std::string hostPort() const;

 private:
  Family family_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

std::string loopbackHost(Family family);                   // "127.0.0.1" or "::1"
std::string loopbackHostPort(Family family, uint16_t port);  // "127.0.0.1:p" or "[::1]:p"
// Fills out with the loopback socket address of the family and port; gives its length.
unsigned loopbackSockaddr(Family family, uint16_t port, sockaddr_storage& out);

}  // namespace vsc::testkit
