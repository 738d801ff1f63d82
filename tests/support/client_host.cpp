/*
 * Runs a client on a dedicated message-loop thread and gives tests ways to run code on that loop
 * or on the client's worker and wait for it. Construction and the helpers synchronise through
 * promises, so a test continues once the other thread has reached a known point. RouteToTestServer
 * changes process-wide settings for its lifetime.
 */
#include "tests/support/client_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/kfxnetutils/certverifier.h"
#include "host/kfxnetutils/policies.h"
#include "host/kfxnetutils/tomcatport.h"
#include "host/sys/fixed_resolver.h"
#include "tests/support/test_certs.h"

namespace vsc::testkit {

ClientHost::ClientHost(MakeClient make, WorkerOf workerOf, const evpump::msg_handler* hostHandler)
    : m_workerOf(std::move(workerOf)) {
  std::promise<void> ready;
  m_thread = std::thread([this, &ready, &make, hostHandler] {
    if (hostHandler != nullptr) evpump::hook_message_loop(*hostHandler, this);
    m_client = make();
    hostLoop = evpump::current_thread_id();
    ready.set_value();
    evpump::run_message_loop();
  });
  ready.get_future().wait();
}

ClientHost::~ClientHost() {
  evpump::stop_message_loop(&hostLoop, 1);
  m_thread.join();
  // Destroyed after the join, so no host loop task can still be using the client.
  m_client.reset();
}

void ClientHost::runOn(evpump::loop_id loop, std::function<void()> fn) {
  // Shared with the task, which may still run after a timed-out wait has left this function.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  ASSERT_TRUE(evpump::run_on_thread(&loop, [fn, done] {
    fn();
    done->set_value();
  }, 0));
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

void ClientHost::flush() {
  flushWorker();
  onHost([] {});
}

// Dropping the returned promise unset also lets the worker go: its destructor makes the shared
// future ready, and wait() doesn't throw.
std::shared_ptr<std::promise<void>> ClientHost::blockWorker() {
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  auto entered = std::make_shared<std::promise<void>>();
  std::future<void> inside = entered->get_future();
  evpump::loop_id worker = workerLoop();
  evpump::run_on_thread(&worker, [open, entered] {
    entered->set_value();
    open.wait();
  }, 0);
  inside.wait();
  return gate;
}

RouteToTestServer::RouteToTestServer(const TestServer& server)
    : m_previousResolver(vsc::sys::installResolver(
          std::make_shared<vsc::sys::FixedResolver>(std::vector<std::string>{server.host()}))) {
  kfx::netutils::TomcatPortModifier::setTomcatPort(server.port());
  kfx::cert::CertVerifierFactory::setCaFile(testCerts().caFile);
}

RouteToTestServer::~RouteToTestServer() {
  // The resolver goes back to the saved one, the rest to fixed values, so instances must not
  // overlap.
  kfx::cert::CertVerifierFactory::setFactory({});
  kfx::cert::CertVerifierFactory::setCaFile("");
  kfx::netutils::TomcatPortModifier::setTomcatPort(0);
  kfx::common::DefaultPoliciesStore::clearPolicies();
  vsc::sys::installResolver(m_previousResolver);
}

}  // namespace vsc::testkit
