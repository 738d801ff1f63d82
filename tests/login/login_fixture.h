#pragma once
// A real client (service proxy, engine, TLS) on its own host thread, talking
// to the loopback test server as "localhost": the name resolves to the test
// server's address only, the service port is the test server's port, and the
// default certificate verifier trusts the test CA. Every line the client logs
// is captured, and none may carry the password or the session key.

#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "host/evpump/evpump.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/kfxnetutils/kfxnetutils.h"
#include "host/kfxnetutils/scriptededgeutils.h"
#include "host/strguard/strguard.h"
#include "host/sys/fixed_resolver.h"
#include "tests/client/client_fixture.h"
#include "tests/login/thread_stacks.h"
#include "tests/support/client_host.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_secrets.h"
#include "tests/support/test_server.h"

namespace logintest {

using vsc::test::kPassword;
using vsc::test::kSessionKey;

// The body of a login answer that opens a session.
std::string successAnswer(const std::string& versions, const std::string& velVersion = "VEL/11.5.1.12345");
// The body of a login answer that refuses or redirects; absent parts are left out.
std::string failureAnswer(const std::string& reason, const std::string& primary, const std::string& backup);

// Answers logins with this body, every other request with a logout answer.
vsc::testkit::Handler loginHandler(const std::string& body, vsc::testkit::Headers extra = {});

// Holds the engine context first, so that the host thread can hand it to the client.
struct EngineHolder {
  explicit EngineHolder(std::unique_ptr<vsc::SoapContext> context) : made(std::move(context)), engine(made.get()) {}
  std::unique_ptr<vsc::SoapContext> made;
  // The client's engine context, to look into what an exchange left there.
  vsc::SoapContext* engine;
};

// A client with the real engine, created on (and dispatching to) its own host thread.
class RealHost : public EngineHolder, public vsc::testkit::ClientHost {
 public:
  explicit RealHost(std::unique_ptr<vsc::SoapContext> context = vsc::makeEngineContext());
};

// Puts the process's host settings back when it ends.
using HostSettings = vsc::testkit::RouteToTestServer;

class LoginTest : public ::testing::Test {
 public:
  // Requests whose body holds the element.
  std::vector<vsc::testkit::Request> requestsFor(const std::string& element) const;

 protected:
  // threadStack: the stack size of the host thread and of the client's
  // worker (0: the process's default).
  explicit LoginTest(std::size_t threadStack = 0);
  ~LoginTest() override;

  // Answers every login with this body; every other request with an empty
  // logout answer.
  void answerLogins(const std::string& body, vsc::testkit::Headers extra = {});
  // Sends the client's next requests to that server (its port, its address).
  void routeTo(const vsc::testkit::TestServer& other);
  // Asynchronous login as alice; the event it brought.
  Event loginAsync(std::uint32_t context = 0);
  // Synchronous login as alice with the secret password.
  int login(const std::string& clientType = "", const std::string& clientVersion = "7.1");

  vsc::testkit::TestServer server;
  HostSettings settings{server};
  KFXLogCapture log{true};
  RecordingListener listener;  // outlives the client's loop
  DefaultThreadStack stacks;   // in force while the host and its client are made
  RealHost host;
};

}  // namespace logintest
