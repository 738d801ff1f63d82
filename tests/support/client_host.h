#pragma once
// A client on a host thread of its own, and the host settings that send the
// real engine to the loopback test server: what the client, login and request
// fixtures share.

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "host/evpump/evpump.h"
#include "host/sys/net.h"
#include "tests/support/test_server.h"

namespace vsc::testkit {

// A host thread that creates the client (so the client dispatches to it) and
// then runs its message loop until the host goes.
class ClientHost {
 public:
  using MakeClient = std::function<std::unique_ptr<VelSoapClientImpl>()>;
  // The client's worker loop, which only the fixture's access to the client knows.
  using WorkerOf = std::function<evpump::loop_id(VelSoapClientImpl&)>;

  // With hostHandler, the thread hooks its loop for its own messages before
  // it makes the client.
  ClientHost(MakeClient make, WorkerOf workerOf, const evpump::msg_handler* hostHandler = nullptr);
  ~ClientHost();
  ClientHost(const ClientHost&) = delete;
  ClientHost& operator=(const ClientHost&) = delete;

  VelSoapClientImpl& client() { return *m_client; }
  VelSoapClient& api() { return *m_client; }
  evpump::loop_id workerLoop() { return m_workerOf(*m_client); }

  // Runs fn on the loop after everything queued there, and waits (a generous
  // bound against hangs).
  static void runOn(evpump::loop_id loop, std::function<void()> fn);
  void onHost(std::function<void()> fn) { runOn(hostLoop, std::move(fn)); }
  void onWorker(std::function<void()> fn) { runOn(workerLoop(), std::move(fn)); }
  void flushWorker() { onWorker([] {}); }
  // Worker first (its jobs post results), then the host loop (dispatches them).
  void flush();
  // Holds the worker inside a task until the returned promise is set.
  std::shared_ptr<std::promise<void>> blockWorker();

  evpump::loop_id hostLoop = 0;

 private:
  WorkerOf m_workerOf;
  std::unique_ptr<VelSoapClientImpl> m_client;
  std::thread m_thread;
};

// Sends the client to the test server as "localhost" for as long as it lives:
// the name resolves to the server's address only, the service port is the
// server's, and the default certificate verifier trusts the test CA.
// Afterwards the resolver, port, CA file, verifier factory and policies are
// what a fresh process has.
class RouteToTestServer {
 public:
  explicit RouteToTestServer(const TestServer& server);
  ~RouteToTestServer();
  RouteToTestServer(const RouteToTestServer&) = delete;
  RouteToTestServer& operator=(const RouteToTestServer&) = delete;

 private:
  std::shared_ptr<vsc::sys::Resolver> m_previousResolver;
};

}  // namespace vsc::testkit
