// The overall time limit of one exchange: a peer that trickles its answer, or
// reads the request at a crawl, ends the call with the engine's time-out error.

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "tests/engine/engine_client.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vsc::enginetest::EngineClient;
using namespace vsc::testkit;

const char kPath[] = "/ORSASoap/service/v100";
// Far past any limit of these tests: a hang shows as a failure, not as a slow suite.
constexpr auto kHangBound = 8s;

Response okAnswer() { return soapResponse("<ok/>"); }

Response trickled(size_t bytes, std::chrono::milliseconds pause) {
  Response r = okAnswer();
  r.trickleBytes = bytes;
  r.tricklePause = pause;
  return r;
}

TEST(ExchangeTimeout, TrickledAnswerEndsInTheTimeoutErrorAndTheNextCallWorks) {
  for (bool tls : {true, false}) {
    SCOPED_TRACE(tls ? "https" : "http");
    TestServer server(tls ? ServerOptions{} : ServerOptions::plain());
    // One byte every 100 ms: each wait is far below the 12 s receive time-out,
    // the whole answer would take about half a minute.
    server.setHandler([](const Request&) { return trickled(1, 100ms); });
    EngineClient client;
    soap_set_exchange_timeout(client.soap(), 1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.post(server.url(kPath)), SOAP_EOF);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
    EXPECT_EQ(client.faultString(), "Timeout");
    EXPECT_FALSE(soap_valid_socket(client.soap()->socket)) << "a half-read connection must not be kept";

    server.setHandler([](const Request&) { return okAnswer(); });
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
    EXPECT_NE(client.body().find("<ok/>"), std::string::npos);
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
    EXPECT_EQ(server.connectionCount(), 2u) << "the new connection is kept alive again";
  }
}

// Where a time-out cuts the answer does not change how it is reported: inside
// the HTTP head, or in the body before the envelope, it is the same error with
// the same fault as further on in the body (the engine took a head cut short
// for a whole one, and its status, error or not, for the result).
TEST(ExchangeTimeout, WhereTheAnswerIsCutDoesNotChangeTheError) {
  const std::string body = soapEnvelope("<ns1:get-contact-info-resp/>");
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  struct Cut {
    const char* name;
    int recvTimeout;
    int limit;
  };
  const Cut cuts[] = {{"exchange limit", 12, 1}, {"receive time-out", -300000, 0}};
  const std::string busy = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nbusy";
  const struct {
    const char* name;
    std::string answer;
    size_t sentBeforeTheStall;
  } places[] = {
      {"inside the head", head + body, head.size() / 2},
      {"inside the head of an error status", busy, busy.find("Content-Length")},
      {"before the envelope", head + body, head.size() + 10},
      {"inside the body", head + body, head.size() + body.size() - 10},
  };
  for (bool tls : {true, false}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(cut.name) + (tls ? ", https" : ", http"));
      TestServer server(tls ? ServerOptions{} : ServerOptions::plain());
      const std::string endpoint = server.url(kPath);
      std::vector<std::string> faults;
      for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        server.setHandler([&](const Request&) {
          Response r;
          r.raw = place.answer;
          r.trickleBytes = place.sentBeforeTheStall;
          r.tricklePause = 3s;  // past either time-out
          return r;
        });
        OrsaSoapServiceBindingProxy proxy(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING);
        proxy.recv_timeout = cut.recvTimeout;
        soap_set_exchange_timeout(&proxy, cut.limit);
        if (tls) {
          ASSERT_EQ(soap_ssl_client_context(&proxy, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr,
                                            nullptr),
                    SOAP_OK);
        }
        ns1__PersonaListType personas;
        ns1__ContactInfoListType info;
        EXPECT_EQ(proxy.get_contact_info(endpoint.c_str(), nullptr, &personas, &info), SOAP_EOF);
        std::ostringstream printed;  // as the client reports it
        proxy.soap_stream_fault(printed);
        faults.push_back(printed.str());
        EXPECT_FALSE(soap_valid_socket(proxy.socket));
      }
      for (const std::string& fault : faults)
        EXPECT_EQ(fault, faults.back());
      const std::string says = cut.limit ? "\"Timeout\"\nDetail: Answer not received within the exchange time limit"
                                         : "\"End of file or no input: message transfer interrupted or timed out";
      EXPECT_NE(faults.back().find(says), std::string::npos) << faults.back();
    }
  }
}

// A server that reads the request and never answers, nor answers a close_notify.
Response never(const Request&) {
  Response r = okAnswer();
  r.delay = 60s;
  return r;
}

// The call ends when its time-out does: closing the failed connection does
// not wait for the silent peer's close_notify.
TEST(ExchangeTimeout, SilentServerCostsNoMoreThanTheTimeout) {
  struct Case {
    const char* name;
    bool tls;
    int recvTimeout;
    int limit;
    Handler answer;
  };
  const Case cases[] = {
      {"receive time-out", true, 1, 0, never},
      {"receive time-out, plain", false, 1, 0, never},
      {"exchange limit", true, 12, 1, never},
      {"exchange limit, trickled answer", true, 12, 1, [](const Request&) { return trickled(1, 100ms); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.tls ? ServerOptions{} : ServerOptions::plain());
    server.setHandler(c.answer);
    EngineClient client;
    client.soap()->recv_timeout = c.recvTimeout;
    soap_set_exchange_timeout(client.soap(), c.limit);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.post(server.url(kPath)), SOAP_EOF);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(c.limit ? c.limit : c.recvTimeout) + 1s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
    EXPECT_EQ(client.soap()->ssl, nullptr);

    // The client goes on with a new connection.
    server.setHandler([](const Request&) { return okAnswer(); });
    ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
    EXPECT_EQ(server.connectionCount(), 2u);
  }
}

TEST(ExchangeTimeout, AnswersWithinTheLimitAreUnaffected) {
  struct Case {
    const char* name;
    int limit;
    Response answer;
  };
  const Case cases[] = {
      {"no limit, slow answer", 0, trickled(64, 100ms)},
      {"prompt answer", 1, okAnswer()},
      {"answer delayed below the limit", 1, [] {
         Response r = okAnswer();
         r.delay = 400ms;
         return r;
       }()},
      // About 0.5 s each: three in a row take longer than the limit, which
      // therefore starts afresh with each request.
      {"slow answers in a row", 1, trickled(64, 100ms)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    server.setHandler([&](const Request&) { return c.answer; });
    EngineClient client;
    soap_set_exchange_timeout(client.soap(), c.limit);
    EXPECT_EQ(soap_exchange_timeout(client.soap()), c.limit);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << i << ": " << client.faultString();
      EXPECT_NE(client.body().find("<ok/>"), std::string::npos);
    }
    EXPECT_EQ(server.connectionCount(), 1u);
  }
}

// A plain HTTP listener whose one connection reads the request 4 KB at a time,
// every 50 ms, through a small receive buffer, and never answers.
class SlowReader {
 public:
  SlowReader() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
    reader_ = std::thread([this] {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0)
        return;
      char buf[4096];
      while (!stop_ && recv(fd, buf, sizeof buf, 0) > 0)
        std::this_thread::sleep_for(50ms);
      close(fd);
    });
  }
  ~SlowReader() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);  // wakes an accept still waiting
    reader_.join();
    close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + kPath; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

TEST(ExchangeTimeout, RequestReadAtACrawlEndsInTheTimeoutError) {
  SlowReader server;
  EngineClient client;
  soap_set_exchange_timeout(client.soap(), 1);
  // 8 MB at 80 KB/s: each wait for the socket stays below the 11 s send
  // time-out, the whole request would take over a minute and a half.
  const std::string body = "<big>" + std::string(8u << 20, 'x') + "</big>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.post(server.url(), body), SOAP_EOF);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
  EXPECT_EQ(client.faultString(), "Timeout");
  EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
}

// The receive time-out bounds each wait for the answer as the engine's own
// wait does, now that a TLS answer is waited for with one poll and a write is
// tried before any wait: a late answer ends the call after the whole time-out
// with the same error and fault text as on a plain connection (where the
// engine waits by itself) and a closed connection; a prompt or slightly
// delayed one reads whole and leaves the connection in step; with and
// without the exchange time limit, in both units of the engine's time-out.

Response delayed(std::chrono::milliseconds delay) {
  Response r = soapResponse("<ok/>");
  r.delay = delay;
  return r;
}

TEST(WaitTimeouts, ALateAnswerTimesOutAndAPromptOneReads) {
  struct Case {
    const char* name;
    int recvTimeout;  // the engine's form: > 0 seconds, < 0 microseconds
    int exchangeLimit;
    std::chrono::milliseconds delay;
    int error;
  };
  const Case cases[] = {
      {"late answer, microseconds", -300000, 0, 900ms, SOAP_EOF},
      {"late answer, seconds", 1, 0, 1800ms, SOAP_EOF},
      {"late answer, under an exchange limit", -300000, 5, 900ms, SOAP_EOF},
      {"delayed answer within the time-out", -900000, 0, 200ms, SOAP_OK},
      {"prompt answer", -300000, 5, 0ms, SOAP_OK},
  };
  for (const Case& c : cases) {
    std::string plainFault;
    for (bool tls : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tls ? ", https" : ", http"));
      TestServer server(tls ? ServerOptions{} : ServerOptions::plain());
      server.setHandler([&c](const Request&) { return delayed(c.delay); });
      EngineClient client;
      client.soap()->recv_timeout = c.recvTimeout;
      soap_set_exchange_timeout(client.soap(), c.exchangeLimit);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(client.post(server.url(kPath)), c.error);
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, kHangBound);
      if (c.error == SOAP_OK) {
        EXPECT_NE(client.body().find("<ok/>"), std::string::npos);
        // The connection stays in step: a second exchange on it reads as well.
        server.setHandler([](const Request&) { return delayed(0ms); });
        EXPECT_EQ(client.post(server.url(kPath)), SOAP_OK);
        EXPECT_EQ(server.connectionCount(), 1u);
        continue;
      }
      if (tls)
        EXPECT_EQ(client.faultString(), plainFault);
      else
        plainFault = client.faultString();
      EXPECT_GE(took, c.recvTimeout > 0 ? std::chrono::microseconds(c.recvTimeout * 1000000LL)
                                        : std::chrono::microseconds(-c.recvTimeout))
          << "the wait lasts the whole time-out";
      EXPECT_FALSE(soap_valid_socket(client.soap()->socket));
    }
  }
}

}  // namespace
