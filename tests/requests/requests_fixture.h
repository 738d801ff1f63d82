#pragma once
// A logged-in client with the real engine on its own host thread, talking
// TLS to the loopback test server, with every log line captured.

#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "host/evpump/evpump.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/sys/net.h"
#include "tests/support/client_host.h"
#include "tests/support/test_secrets.h"
#include "tests/support/test_server.h"

namespace reqtest {

using vsc::test::kPassword;
using vsc::test::kSessionKey;

// Host levels of the client's trace levels 8, 4 and 2.
constexpr int kError = 2;
constexpr int kWarning = 3;
constexpr int kInfo = 4;

// A client created on (and dispatching to) a host thread of its own.
class RealClient : public vsc::testkit::ClientHost {
 public:
  RealClient();
};

// What reaches a listener of the asynchronous requests.
class Listener : public VelSoapEvent {
 public:
  struct Event {
    std::string name;
    std::string text;
    std::vector<ConfigItem> items;
    RequestResult result;
  };
  void OnLoginFailed(const RequestResult& r) override { add({"LoginFailed", {}, {}, r}); }
  void OnLoginSucceeded(const RequestResult& r) override { add({"LoginSucceeded", {}, {}, r}); }
  void OnLoginRedirected(const std::vector<std::string>&, const RequestResult& r) override {
    add({"LoginRedirected", {}, {}, r});
  }
  void OnOneTimePassword(const std::string& password, const RequestResult& r) override {
    add({"OneTimePassword", password, {}, r});
  }
  void OnAllConfig(const std::vector<ConfigItem>& items, const RequestResult& r) override {
    add({"AllConfig", {}, items, r});
  }
  void OnReservedEvent() override {}
  void OnGetCalendaring(const std::string& status) override { add({"GetCalendaring", status, {}, {}}); }
  void OnSetCalendaring(const std::string& status) override { add({"SetCalendaring", status, {}, {}}); }
  void OnCertificateCheck(bool) override {}
  // Only touched on the host thread and after RealClient::flush.
  std::vector<Event> events;

 private:
  void add(Event e) { events.push_back(std::move(e)); }
};

// The host's name resolution, service port and certificate verifier point at
// the test server (as "localhost", with the test CA).
using RouteToServer = vsc::testkit::RouteToTestServer;

// What the login answer offers and which version the client then chooses.
struct Session {
  std::string velVersion = "v100";
  std::vector<std::string> serverVersions{"v80", "v100"};
};

// The body of a successful login answer offering the session's versions.
std::string loginAnswer(const Session& session = {});

class RequestsTest : public ::testing::Test {
 protected:
  RequestsTest();
  ~RequestsTest() override;

  // A real login as alice; afterwards the server's records and the log are
  // emptied and the handler must be set again.
  void logIn(const Session& session = {});
  // Every request is answered with an envelope around the body this gives.
  void answer(std::function<std::string(const vsc::testkit::Request&)> bodyFor);
  void answer(const std::string& body);
  // Every request is answered with a SOAP Fault (HTTP 500).
  void answerFault();
  // Bodies of the requests seen so far, in order.
  std::vector<std::string> bodies() const;
  // Host level of the first captured line containing `part`, or -1.
  int levelOf(const std::string& part) const;
  // The engine's whole receive buffer: an answer read earlier may have left
  // bytes behind the zero that ends the last one.
  std::string messageBuffer();
  // Requests go through the edge gateway, whose utilities answer with
  // `status` and no URL, after the answers queued: {gateway URL, status}.
  void useEdgeGateway(int status, const std::vector<std::pair<std::string, int>>& first = {});

  VelSoapClient& api() { return host.api(); }

  vsc::testkit::TestServer server;
  RouteToServer route{server};
  KFXLogCapture log{true};
  Listener listener;  // outlives the client's loop
  RealClient host;
};

// "<ns1:tag>inner</ns1:tag>"
std::string element(const std::string& tag, const std::string& inner);

}  // namespace reqtest
