#include "tests/support/test_server.h"

#include <openssl/ssl.h>
#include <openssl/tls1.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/support/test_certs.h"

namespace vsc::testkit {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The casts to unsigned char matter: std::tolower is undefined for a negative char, and header
// bytes above 127 are negative where char is signed.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool icontains(std::string_view hay, std::string_view needle) {
  // Adding on the left instead of subtracting on the right avoids size_t wrap-around when needle
  // is longer than hay. An empty needle matches at once.
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (iequals(hay.substr(i, needle.size()), needle)) return true;
  return false;
}

bool hasHeader(const Headers& h, std::string_view name) {
  for (const auto& x : h)
    if (iequals(x.name, name)) return true;
  return false;
}

// What the client hello said, filled in by the OpenSSL callback on the server thread.
struct HelloInfo {
  bool seen = false;
  std::optional<std::string> serverName;
  bool offeredTicket = false;
  bool offeredPsk = false;
};

// One slot number for the whole process, reserved on the first call. start() stores a session's
// HelloInfo pointer under it and onClientHello() fetches it back from the SSL object.
int helloIndex() {
  static const int idx = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return idx;
}

// Reads the SNI straight from the client hello, so a name is recorded as sent even when
// OpenSSL's own parsing later rejects it.
int onClientHello(SSL* ssl, int* /*alert*/, void* /*arg*/) {
  auto* info = static_cast<HelloInfo*>(SSL_get_ex_data(ssl, helloIndex()));
  // With no HelloInfo attached there is nothing to fill in, and the handshake goes on unrecorded.
  if (!info) return SSL_CLIENT_HELLO_SUCCESS;
  *info = HelloInfo{};
  info->seen = true;
  const unsigned char* p = nullptr;
  size_t len = 0;
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &p, &len) == 1 && len >= 2) {
    size_t listLen = (size_t(p[0]) << 8) | p[1];
    // The extension starts with a 2-byte list length, then entries of 1 type byte, 2 length bytes
    // and the name. For "localhost" the list length is 3 + 9 = 12, so end is 14; the name starts
    // at 5 and 5 + 9 just fits. Taking the smaller of the real and the claimed length keeps reads
    // inside the buffer when the client lies about it.
    size_t pos = 2, end = std::min(len, listLen + 2);
    while (pos + 3 <= end) {
      unsigned type = p[pos];
      size_t n = (size_t(p[pos + 1]) << 8) | p[pos + 2];
      pos += 3;
      if (pos + n > end) break;
      if (type == TLSEXT_NAMETYPE_host_name) {
        info->serverName = std::string(reinterpret_cast<const char*>(p + pos), n);
        break;
      }
      pos += n;
    }
  }
  // A client that merely supports tickets sends this extension empty; bytes in it mean it is
  // presenting a ticket to resume.
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_session_ticket, &p, &len) == 1)
    info->offeredTicket = len > 0;
  // TLS 1.3 resumption travels in the pre_shared_key extension, so the ticket extension alone
  // would miss it.
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_psk, &p, &len) == 1) info->offeredPsk = true;
  return SSL_CLIENT_HELLO_SUCCESS;
}

void throwSsl(const char* what) {
  throw std::runtime_error(std::string("test server: ") + what);
}

// Turns the options into an OpenSSL context. Failures surface as exceptions, from throwSsl() or
// from Asio, and so leave the TestServer constructor before a socket is opened.
std::unique_ptr<ssl::context> makeContext(const ServerOptions& o) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
  SSL_CTX* c = ctx->native_handle();
  // A negative level keeps the library default. The level goes in ahead of the certificate because
  // OpenSSL checks the key strength against it when the certificate is loaded.
  if (o.securityLevel >= 0) SSL_CTX_set_security_level(c, o.securityLevel);
  // The cast hands the enum value straight to OpenSSL, so TlsVersion's values must equal OpenSSL's
  // protocol numbers. onHandshake() relies on the same when it casts back.
  if (o.minVersion != TlsVersion::Default &&
      !SSL_CTX_set_min_proto_version(c, static_cast<int>(o.minVersion)))
    throwSsl("min version");
  if (o.maxVersion != TlsVersion::Default &&
      !SSL_CTX_set_max_proto_version(c, static_cast<int>(o.maxVersion)))
    throwSsl("max version");
  if (!o.cipherList.empty() && !SSL_CTX_set_cipher_list(c, o.cipherList.c_str())) throwSsl("cipher list");
  if (!o.cipherSuites.empty() && !SSL_CTX_set_ciphersuites(c, o.cipherSuites.c_str()))
    throwSsl("cipher suites");
  // certPem alone decides which pair is used: when it is empty, the built-in server certificate
  // comes with its own key and keyPem is not read.
  const std::string& cert = o.certPem.empty() ? testCerts().server.certPem : o.certPem;
  const std::string& key = o.certPem.empty() ? testCerts().server.keyPem : o.keyPem;
  std::string chain = cert + o.chainPem;
  // The server's own certificate must come first in the chain, then the intermediates. The key
  // follows it, so OpenSSL can check that the two belong together.
  ctx->use_certificate_chain(asio::buffer(chain));
  ctx->use_private_key(asio::buffer(key), ssl::context::pem);
  if (o.sessionResumption) {
    // The id context names the sessions this server may resume. The -1 drops the terminating NUL,
    // leaving 11 bytes.
    static const unsigned char sid[] = "vsc-testkit";
    SSL_CTX_set_session_id_context(c, sid, sizeof sid - 1);
  } else {
    // Three switches for three routes: the cache setting ends resumption by session id,
    // SSL_OP_NO_TICKET ends TLS 1.2 tickets, and zero tickets stops TLS 1.3 from issuing any after
    // the handshake.
    SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(c, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(c, 0);
  }
  SSL_CTX_set_client_hello_cb(c, onClientHello, nullptr);
  return ctx;
}

// Headers set by the test win over computed ones. A response that carries its own Content-Length
// goes out with that value, even if it differs from bodySize, which lets a test announce a wrong
// length.
std::string buildHead(const Response& r, bool chunked, size_t bodySize) {
  std::string reason = r.reason;
  if (reason.empty()) reason = std::string(http::obsolete_reason(static_cast<http::status>(r.status)));
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason + "\r\n";
  for (const auto& h : r.headers) out += h.name + ": " + h.value + "\r\n";
  if (chunked && !hasHeader(r.headers, "Transfer-Encoding")) out += "Transfer-Encoding: chunked\r\n";
  if (!chunked && r.addContentLength && !hasHeader(r.headers, "Content-Length"))
    out += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  out += "\r\n";
  return out;
}

// Splits the body into HTTP chunks with hexadecimal sizes: "hello" with chunkSize 2 becomes chunks
// of 2, 2 and 1 bytes and then the zero chunk. An empty body yields just the zero chunk.
std::string chunkBody(const std::string& body, size_t chunkSize) {
  // Zero means one chunk for the whole body; the fallback to 1 keeps the step of the loop nonzero.
  if (chunkSize == 0) chunkSize = body.size() ? body.size() : 1;
  std::string out;
  char hex[32];
  for (size_t pos = 0; pos < body.size(); pos += chunkSize) {
    size_t n = std::min(chunkSize, body.size() - pos);
    snprintf(hex, sizeof hex, "%zx\r\n", n);
    out += hex;
    out.append(body, pos, n);
    out += "\r\n";
  }
  out += "0\r\n\r\n";
  return out;
}

}  // namespace

// Returns the first match, ignoring case. A repeated header shows up in headerCount() instead.
std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

size_t Request::headerCount(std::string_view name) const {
  size_t n = 0;
  for (const auto& h : headers) n += iequals(h.name, name);
  return n;
}

// Looks for the SOAP 1.1 header first and then for the action parameter that SOAP 1.2 puts in
// Content-Type. Surrounding quotes are stripped, and the result is empty when neither is present.
std::string Request::soapAction() const {
  auto unquote = [](std::string v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  };
  if (auto a = header("SOAPAction")) return unquote(*a);
  auto type = header("Content-Type");
  if (!type) return "";
  for (size_t pos = type->find(';'); pos != std::string::npos; pos = type->find(';', pos + 1)) {
    size_t start = type->find_first_not_of(' ', pos + 1);
    // substr() clamps at the end of the string, so a short last parameter simply fails to match
    // the 7 characters of "action=".
    if (start == std::string::npos || !iequals(std::string_view(*type).substr(start, 7), "action=")) continue;
    size_t end = type->find(';', start);
    std::string v = type->substr(start + 7, end == std::string::npos ? std::string::npos : end - start - 7);
    if (v.size() >= 2 && v.front() == '"') {
      // A quoted action may hold ';'.
      size_t close = type->find('"', start + 8);
      // The first cut stopped at ';', so a quoted value is cut again up to its closing quote. For
      // action="a;b" the opening quote is at start + 7 and the closing one at start + 11, giving
      // 11 - 6 = 5 characters, both quotes included; unquote() then leaves a;b.
      v = type->substr(start + 7, close == std::string::npos ? std::string::npos : close - start - 6);
    }
    return unquote(v);
  }
  return "";
}

// The content is inserted unescaped, so it must already be XML. It may use the prefixes soap and
// ns1, which are declared here.
std::string soapEnvelope(std::string_view bodyContent) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:ns1=\"urn:ostrand:orsa:soap\"><soap:Body>";
  out += bodyContent;
  out += "</soap:Body></soap:Envelope>";
  return out;
}

Response soapResponse(std::string_view bodyContent, Headers extra) {
  Response r;
  r.headers.push_back({"Content-Type", "application/soap+xml; charset=utf-8"});
  for (auto& h : extra) r.headers.push_back(std::move(h));
  r.body = soapEnvelope(bodyContent);
  return r;
}

// The arguments go in unescaped, and detail may itself hold elements; without it the Detail
// element is left out.
Response soapFault(std::string_view code, std::string_view reason, std::string_view detail) {
  std::string fault = "<soap:Fault><soap:Code><soap:Value>";
  fault += code;
  fault += "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"en\">";
  fault += reason;
  fault += "</soap:Text></soap:Reason>";
  if (!detail.empty()) {
    fault += "<soap:Detail>";
    fault += detail;
    fault += "</soap:Detail>";
  }
  fault += "</soap:Fault>";
  Response r = soapResponse(fault);
  // The match is exact: "soap:Sender" gives 400, any other code 500.
  r.status = code == "soap:Sender" ? 400 : 500;
  return r;
}

ServerOptions ServerOptions::plain(Family f) {
  ServerOptions o;
  o.family = f;
  o.tls = false;
  return o;
}

ServerOptions ServerOptions::tls11Only(Family f) {
  ServerOptions o;
  o.family = f;
  // Both bounds are pinned so nothing else can be negotiated. OpenSSL 3 refuses TLS 1.1 at its
  // default security level, hence level 0 here and again in the cipher string.
  o.minVersion = TlsVersion::Tls11;
  o.maxVersion = TlsVersion::Tls11;
  o.securityLevel = 0;
  o.cipherList = "DEFAULT:@SECLEVEL=0";
  return o;
}

std::string loopbackHost(Family family) { return family == Family::V6 ? "::1" : "127.0.0.1"; }

// An IPv6 address needs brackets before a port, as in [::1]:8443; loopbackHost() returns it bare.
std::string loopbackHostPort(Family family, uint16_t port) {
  return family == Family::V6 ? "[::1]:" + std::to_string(port) : "127.0.0.1:" + std::to_string(port);
}

// ---------------------------------------------------------------------------------------------

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  // Runs on the server thread. It makes the pending operations complete with an error, and their
  // callbacks then do the closing bookkeeping.
  virtual void abort() = 0;
};

struct TestServer::Impl {
  explicit Impl(ServerOptions o) : options(std::move(o)) {}

  ServerOptions options;
  asio::io_context io;
  std::unique_ptr<ssl::context> tls;
  // Declared after io so that it is destroyed before the io_context it was built on.
  tcp::acceptor acceptor{io};
  uint16_t port = 0;
  std::thread thread;
  // stop() may be called by a test and again by the destructor, but the thread can be joined just
  // once.
  std::once_flag stopOnce;

  // Server thread only.
  std::list<std::weak_ptr<SessionBase>> sessions;
  // Set by the task that stop() posts. A callback already queued with success at that moment reads
  // it and finishes instead of carrying on.
  bool stopping = false;

  // Shared with the test thread.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Handler handler;
  std::vector<Request> requests;
  std::vector<ConnectionInfo> conns;  // conns[i].index == i + base
  size_t base = 0;
  // open counts live connections and, unlike the other two, survives clearRecords(), since those
  // connections still have to end.
  size_t handshakes = 0, failedHandshakes = 0, open = 0;

  // Changes one connection's record and wakes the waiters. A record that was cleared meanwhile is
  // skipped, but the notification still goes out: dispatch() and finish() change other counters
  // first and rely on it. The mutex is not recursive, so callers must have released it and f must
  // not take it.
  template <typename F>
  void update(size_t index, F&& f) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (index >= base && index - base < conns.size()) f(conns[index - base]);
    }
    cv.notify_all();
  }

  void accept();
  void startSession(tcp::socket sock);
};

namespace {

template <typename Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

  Session(TestServer::Impl& srv, Stream stream, size_t index)
      : srv_(srv), stream_(std::move(stream)), timer_(srv.io), index_(index) {}

  void start() {
    if constexpr (kTls) {
      // Must precede the handshake, during which the client hello callback looks this pointer up.
      // hello_ lives in the same object as the stream, so the address stays valid as long as the
      // SSL object can use it.
      SSL_set_ex_data(stream_.native_handle(), helloIndex(), &hello_);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](error_code ec) { self->onHandshake(ec); });
    } else {
      readRequest();
    }
  }

  void abort() override {
    timer_.cancel();
    error_code ec;
    socket().close(ec);
  }

 private:
  tcp::socket& socket() { return boost::beast::get_lowest_layer(stream_); }

  void onHandshake(error_code ec) {
    SSL* ssl = nullptr;
    if constexpr (kTls) ssl = stream_.native_handle();
    {
      std::lock_guard<std::mutex> lock(srv_.mu);
      if (ec)
        ++srv_.failedHandshakes;
      else
        ++srv_.handshakes;
    }
    // The hello is copied on failure too, so a test can see which name a client asked for before
    // it rejected the certificate. The fields after the early return have meaning just for a
    // completed handshake.
    srv_.update(index_, [&](ConnectionInfo& c) {
      c.clientHelloSeen = hello_.seen;
      c.serverName = hello_.serverName;
      c.offeredTicket = hello_.offeredTicket;
      c.offeredPsk = hello_.offeredPsk;
      if (ec) {
        c.handshakeError = ec.message();
        return;
      }
      c.handshakeDone = true;
      c.version = static_cast<TlsVersion>(SSL_version(ssl));
      c.versionName = SSL_get_version(ssl);
      c.cipher = SSL_get_cipher_name(ssl);
      c.resumed = SSL_session_reused(ssl) == 1;
    });
    if (ec) return finish();
    readRequest();
  }

  // Beast's parser handles a single message, so each request gets a new one. inbuf_ is
  // deliberately left alone: it may already hold the start of a pipelined request.
  void readRequest() {
    parser_.emplace();
    parser_->header_limit(1 << 20);
    parser_->body_limit(64u << 20);
    // Not eager, the parser stops at the end of the header, which lets parse() save rawHeader
    // without any body bytes in it.
    parser_->eager(false);
    current_ = Request{};
    current_.connection = index_;
    current_.indexOnConnection = requestsOnConnection_;
    parse();
  }

  // Feeds buffered bytes to the parser; reads more when it needs them.
  void parse() {
    for (;;) {
      if (!inbuf_.empty()) {
        error_code ec;
        // put() may take fewer bytes than offered. The n bytes used move to raw and the rest stays
        // for the next round.
        size_t n = parser_->put(asio::buffer(inbuf_), ec);
        current_.raw.append(inbuf_, 0, n);
        inbuf_.erase(0, n);
        // need_more just means the message is incomplete. Any other error closes the connection
        // without an answer and without recording the request.
        if (ec && ec != http::error::need_more) return drop();
        if (parser_->is_header_done() && current_.rawHeader.empty()) {
          current_.rawHeader = current_.raw;
          parser_->eager(true);
        }
        if (parser_->is_done()) return dispatch();
        // Goes round again only after progress; with nothing consumed, the parser needs more input
        // and looping would spin.
        if (n > 0 && !inbuf_.empty()) continue;
      }
      return readMore();
    }
  }

  void readMore() {
    stream_.async_read_some(asio::buffer(rbuf_),
                            [self = this->shared_from_this()](error_code ec, size_t n) {
                              self->onRead(ec, n);
                            });
  }

  void onRead(error_code ec, size_t n) {
    if (ec) {
      // A client that closes between requests is the normal end of a connection.
      if (srv_.stopping || current_.raw.empty()) return finish();
      error_code eofEc;
      // The client closed after sending part of a request. put_eof() tells whether that end
      // completes the message; if not, the connection ends and the request is not recorded.
      parser_->put_eof(eofEc);
      if (!eofEc && parser_->is_done()) {
        // Makes dispatch() turn keep-alive off, so the connection is closed after the answer.
        peerClosed_ = true;
        return dispatch();
      }
      return finish();
    }
    inbuf_.append(rbuf_.data(), n);
    parse();
  }

  void dispatch() {
    auto& msg = parser_->get();
    current_.method = std::string(msg.method_string());
    current_.target = std::string(msg.target());
    current_.version = static_cast<int>(msg.version());
    for (const auto& f : msg) current_.headers.push_back({std::string(f.name_string()), std::string(f.value())});
    current_.body = msg.body();
    keepAlive_ = msg.keep_alive() && !peerClosed_;
    ++requestsOnConnection_;

    Handler handler;
    {
      std::lock_guard<std::mutex> lock(srv_.mu);
      handler = srv_.handler;
      srv_.requests.push_back(current_);
    }
    srv_.update(index_, [&](ConnectionInfo& c) { c.requests = requestsOnConnection_; });

    try {
      response_ = handler ? handler(current_) : soapFault();
    } catch (const std::exception& e) {
      response_ = soapFault("soap:Receiver", std::string("test handler threw: ") + e.what());
    }
    if (response_.delay.count() > 0) {
      timer_.expires_after(response_.delay);
      timer_.async_wait([self = this->shared_from_this()](error_code ec) {
        if (ec || self->srv_.stopping) return self->finish();
        self->respondWhenReleased();
      });
    } else {
      respondWhenReleased();
    }
  }

  // A held answer is looked at again every few milliseconds, so the server
  // thread never waits on the test.
  void respondWhenReleased() {
    const auto& hold = response_.holdUntil;
    if (!hold.valid() || hold.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return respond();
    timer_.expires_after(std::chrono::milliseconds(2));
    timer_.async_wait([self = this->shared_from_this()](error_code ec) {
      if (ec || self->srv_.stopping) return self->finish();
      self->respondWhenReleased();
    });
  }

  // The first setting that applies wins: close, reset, raw bytes, chunked, then an ordinary body.
  // Raw bytes are sent as they are, with no generated head.
  void respond() {
    const Response& r = response_;
    if (r.closeWithoutAnswer) return drop();
    if (r.resetWithoutAnswer) return reset();
    std::string head, payload;
    if (r.raw) {
      payload = *r.raw;
    } else if (r.chunked) {
      head = buildHead(r, true, 0);
      payload = chunkBody(r.body, r.chunkSize);
    } else {
      head = buildHead(r, false, r.body.size());
      payload = r.body;
    }
    const bool dropAfter = r.halfBodyThenClose;
    // The head is already built, so it still announces the full length: a 10-byte body is sent as
    // Content-Length 10 followed by 5 bytes and a close.
    if (dropAfter) payload.resize(payload.size() / 2);
    out_ = head + payload;
    // Either side can end keep-alive: the test by closeAfter or a Connection: close header, the
    // client by its request. Text inside raw is not searched for such a header.
    bool close = r.closeAfter || !keepAlive_;
    for (const auto& h : r.headers)
      if (iequals(h.name, "Connection") && icontains(h.value, "close")) close = true;
    sent_ = 0;
    writeOut(dropAfter, close);
  }

  // The whole answer at once, or one trickle piece and then the pause before the next.
  void writeOut(bool dropAfter, bool close) {
    const size_t piece = response_.trickleBytes ? std::min(response_.trickleBytes, out_.size() - sent_)
                                                : out_.size() - sent_;
    asio::async_write(stream_, asio::buffer(out_.data() + sent_, piece),
                      [self = this->shared_from_this(), dropAfter, close](error_code ec, size_t n) {
                        if (ec || self->srv_.stopping) return self->finish();
                        self->sent_ += n;
                        if (self->sent_ == self->out_.size() && self->response_.stream) {
                          self->out_ = self->response_.stream();
                          self->sent_ = 0;
                          if (!self->out_.empty()) return self->writeOut(dropAfter, close);
                        }
                        if (self->sent_ < self->out_.size()) {
                          self->timer_.expires_after(self->response_.tricklePause);
                          return self->timer_.async_wait([self, dropAfter, close](error_code tec) {
                            if (tec || self->srv_.stopping) return self->finish();
                            self->writeOut(dropAfter, close);
                          });
                        }
                        if (dropAfter) return self->drop();
                        if (close) return self->closeGracefully();
                        self->readRequest();
                      });
  }

  // TCP FIN without a TLS close_notify: what a broken connection looks like.
  void drop() {
    error_code ec;
    socket().shutdown(tcp::socket::shutdown_both, ec);
    socket().close(ec);
    finish();
  }

  // Closed with a zero linger time: the peer gets a RST, as from a crashed server.
  void reset() {
    error_code ec;
    socket().set_option(asio::socket_base::linger(true, 0), ec);
    socket().close(ec);
    finish();
  }

  void closeGracefully() {
    if constexpr (kTls) {
      // close_notify goes out at once; the peer's answer is waited for only briefly.
      timer_.expires_after(std::chrono::milliseconds(200));
      timer_.async_wait([self = this->shared_from_this()](error_code) { self->drop(); });
      // Whichever ends first, shutdown or timer, closes the socket. The other callback then calls
      // drop() again, which ignores the socket errors and finds finished_ set.
      stream_.async_shutdown([self = this->shared_from_this()](error_code) {
        self->timer_.cancel();
        self->drop();
      });
    } else {
      drop();
    }
  }

  void finish() {
    // Several paths can lead here for one connection; the flag makes sure open is decremented
    // once, or waitForIdle() would count wrongly.
    if (finished_) return;
    finished_ = true;
    error_code ec;
    socket().close(ec);
    {
      std::lock_guard<std::mutex> lock(srv_.mu);
      --srv_.open;
    }
    srv_.update(index_, [](ConnectionInfo& c) { c.closed = true; });
  }

  TestServer::Impl& srv_;
  Stream stream_;
  asio::steady_timer timer_;
  size_t index_;
  HelloInfo hello_;
  std::array<char, 16384> rbuf_{};
  std::string inbuf_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request current_;
  Response response_;
  std::string out_;
  size_t sent_ = 0;  // bytes of out_ written so far
  size_t requestsOnConnection_ = 0;
  bool keepAlive_ = true;
  bool peerClosed_ = false;
  bool finished_ = false;
};

}  // namespace

void TestServer::Impl::accept() {
  // One accept is pending at a time and re-arms itself. When stop() closes the acceptor, the
  // pending one completes with an error and the chain ends.
  acceptor.async_accept([this](error_code ec, tcp::socket sock) {
    if (ec || stopping) return;
    startSession(std::move(sock));
    accept();
  });
}

void TestServer::Impl::startSession(tcp::socket sock) {
  size_t index;
  {
    std::lock_guard<std::mutex> lock(mu);
    ConnectionInfo info;
    // Indexes keep rising across clearRecords(): after three cleared connections base is 3 and the
    // next one gets index 3. The record is stored before the session starts, so the session's
    // first update finds it.
    index = info.index = base + conns.size();
    error_code ec;
    auto ep = sock.remote_endpoint(ec);
    // If the client has already gone, the endpoint lookup fails and peer keeps its default.
    if (!ec) info.peer = loopbackHostPort(ep.address().is_v6() ? Family::V6 : Family::V4, ep.port());
    info.tls = options.tls;
    conns.push_back(info);
    ++open;
  }
  cv.notify_all();
  // Drops entries of sessions that have ended; otherwise the list would grow with each connection.
  sessions.remove_if([](const std::weak_ptr<SessionBase>& w) { return w.expired(); });
  if (tls) {
    auto s = std::make_shared<Session<ssl::stream<tcp::socket>>>(
        *this, ssl::stream<tcp::socket>(std::move(sock), *tls), index);
    sessions.push_back(s);
    s->start();
  } else {
    auto s = std::make_shared<Session<tcp::socket>>(*this, std::move(sock), index);
    sessions.push_back(s);
    s->start();
  }
}

TestServer::TestServer() : TestServer(ServerOptions{}) {}

TestServer::TestServer(ServerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  Impl& m = *impl_;
  // Built before the socket is opened, and its presence is what makes startSession() choose TLS.
  if (m.options.tls) m.tls = makeContext(m.options);
  auto addr = m.options.family == Family::V6 ? asio::ip::address(asio::ip::address_v6::loopback())
                                             : asio::ip::address(asio::ip::address_v4::loopback());
  tcp::endpoint ep(addr, m.options.port);
  m.acceptor.open(ep.protocol());
  // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT. With port
  // 0 the system picks a free one, which is read back below.
  if (m.options.port != 0) m.acceptor.set_option(tcp::acceptor::reuse_address(true));
  if (m.options.family == Family::V6) m.acceptor.set_option(asio::ip::v6_only(true));
  m.acceptor.bind(ep);
  m.acceptor.listen(asio::socket_base::max_listen_connections);
  m.port = m.acceptor.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when the io_context has no
  // work.
  m.accept();
  m.thread = std::thread([&m] { m.io.run(); });
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
  Impl& m = *impl_;
  std::call_once(m.stopOnce, [&m] {
    // Posted, because the session list and the stopping flag belong to the server thread and have
    // no lock.
    asio::post(m.io, [&m] {
      m.stopping = true;
      error_code ec;
      m.acceptor.close(ec);
      for (auto& w : m.sessions)
        if (auto s = w.lock()) s->abort();
      m.sessions.clear();
    });
    // run() is not told to stop; it returns when the aborted operations have delivered their
    // callbacks. The records stay readable afterwards.
    m.thread.join();
  });
}

// Port and options do not change once the constructor is done, so these accessors take no lock.
uint16_t TestServer::port() const { return impl_->port; }
std::string TestServer::host() const { return loopbackHost(impl_->options.family); }
std::string TestServer::hostPort() const { return loopbackHostPort(impl_->options.family, impl_->port); }
std::string TestServer::url(std::string_view path) const {
  return (impl_->options.tls ? "https://" : "http://") + hostPort() + std::string(path);
}

// Applies from the next dispatched request on; one already in its handler keeps the copy it took.
void TestServer::setHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handler = std::move(handler);
}

// Returns a copy made under the lock, so the caller can walk it while the server goes on
// recording.
std::vector<Request> TestServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

std::vector<ConnectionInfo> TestServer::connections() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->conns;
}

size_t TestServer::requestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests.size();
}

size_t TestServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->conns.size();
}

size_t TestServer::handshakeCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->handshakes;
}

size_t TestServer::failedHandshakeCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->failedHandshakes;
}

void TestServer::clearRecords() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Must come before conns is emptied, as it adds the old size. Connections still open keep their
  // old indexes, now below base, so their later updates are ignored.
  impl_->base += impl_->conns.size();
  impl_->conns.clear();
  impl_->requests.clear();
  impl_->handshakes = impl_->failedHandshakes = 0;
}

// Counts from the last clearRecords(), returns true at once if n is already reached, and false on
// timeout.
bool TestServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

// A connection counts from the TCP accept, so its handshake may still be running or may yet fail.
bool TestServer::waitForConnections(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->conns.size() >= n; });
}

// Also true before the first client has connected, so wait for the expected connection first.
bool TestServer::waitForIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->open == 0; });
}

}  // namespace vsc::testkit
