// Start, shut-down and the plain settings of the client object.
#include <gtest/gtest.h>

#include <atomic>

#include "client_fixture.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;

// The engine's TLS set-up answers 30, yet both calls return true. The second call must not try
// again: one log line and one "initTls" are expected for two calls.
TEST(Lifecycle, InitRunsTheTlsSetUpOnceAndCountsAFailureAsInitialised) {
  HostedClient host;
  host.script->initTlsResult = 30;
  KFXLogCapture log;
  EXPECT_TRUE(host.api().InitVelSoap());
  EXPECT_TRUE(host.api().InitVelSoap());
  const auto failed = log.matching("soap_ssl_client_context() failed:");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "@VelSoapCli: soap_ssl_client_context() failed:30");
  EXPECT_EQ(failed[0].level, KFXLOG_ERROR);
  EXPECT_EQ(failed[0].function, "VelSoapClientImpl::InitVelSoap");
  const auto calls = host.script->seen();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "initTls"), 1);
}

TEST(Lifecycle, UninitOnceEndsTheEngineAndASecondCallIsIgnored) {
  // The first call comes before InitVelSoap and before both captures, so its refusal adds nothing
  // to the output compared below.
  HostedClient host;
  VelSoapClient& client = host.api();
  EXPECT_FALSE(client.UninitVelSoap());  // never initialised
  client.InitVelSoap();
  KFXLogCapture log;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(client.UninitVelSoap());
  EXPECT_FALSE(client.UninitVelSoap());
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string line = "evpump, main:" + std::to_string(evpump::current_thread_id()) + "\n";
  // Both calls print the id of the thread they were called on, the ignored one too, hence the same
  // line twice.
  EXPECT_EQ(out, line + line);
  ASSERT_EQ(log.texts(), (std::vector<std::string>{"@VelSoapCli: VelSoapClientImpl::UninitVelSoap()",
                                                   "@VelSoapCli: UninitVelSoap being called more than once! ignored"}));
  for (const auto& record : log.records()) EXPECT_EQ(record.level, KFXLOG_WARN);
  EXPECT_EQ(host.script->ends, 1);
}

// Refusal has a form per operation: -1 for requests with an id, false for LogoutAsync and
// InitVelSoap, and no effect for the void ones. Afterwards no request may be pending and no event
// may have reached the listener.
TEST(Lifecycle, AfterUninitEveryOperationRefusesAndNothingRevivesIt) {
  HostedClient host;
  VelSoapClientImpl& impl = host.client();
  VelSoapClient& client = impl;
  RecordingListener listener;
  client.addListener(&listener);
  client.InitVelSoap();
  // Logged in on purpose, so that the refusals below come from the shut-down and not from a
  // missing login.
  TestAccess::setLoggedIn(impl, true);
  ASSERT_TRUE(client.UninitVelSoap());

  EXPECT_FALSE(client.InitVelSoap());
  EXPECT_TRUE(client.IsLoggedIn());  // the flag keeps its value
  EXPECT_EQ(client.LoginAsync("s", "u", SecString(kPassword), "", "", 0, 0), -1);
  EXPECT_EQ(client.GetOneTimePwdAsync(0), -1);
  EXPECT_EQ(client.GetAllConfigAsync(0), -1);
  EXPECT_FALSE(client.LogoutAsync());
  client.GetCalendaringAsync();
  client.SetCalendaringAsync(true);
  client.SetServer("other");
  client.SetHttpHeader("a", "b");
  client.ClearHttpHeaders();
  client.SetCookies({"X-Auth=v"});
  client.SetEdgeServiceLocation("gw", 1, 2);
  EXPECT_FALSE(impl.IsEdgeResponse());
  int exchanges = 0;
  // An empty frame is enough, since the request is refused before its exchange runs.
  EXPECT_EQ(impl.runRequest(vsc::RequestFrame{}, [&](vsc::SoapContext&) { return ++exchanges, 0; }), -1);
  EXPECT_EQ(exchanges, 0);
  EXPECT_EQ(TestAccess::pendingCount(impl), 0u);
  // The client's hook was the loop's only one: the task Uninit queued there
  // removed the loop.
  for (int i = 0; i < 2000 && evpump::is_loop_open(host.hostLoop); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(evpump::is_loop_open(host.hostLoop));
  EXPECT_TRUE(listener.events().empty());
  EXPECT_EQ(host.script->ends, 1);
}

// Messages the host posts to its own loop, once the client hooked it too.
TEST(Lifecycle, HostMessagesOnTheCreatorLoopAreNeverTakenForResults) {
  // Runs once with the client's hook alone and once with a host hook installed before it, because
  // the client must leave foreign messages alone in both set-ups.
  for (const bool hostHookedFirst : {false, true}) {
    SCOPED_TRACE(hostHookedFirst ? "host hooked its loop first" : "only the client hooked the loop");
    NoNameResolution names;
    std::vector<evpump::msg_item> hostSaw;  // only the host thread touches it
    const evpump::msg_handler hostHandler = [&hostSaw](const evpump::msg_item& item) { hostSaw.push_back(item); };
    auto host = hostHookedFirst ? std::make_unique<HostedClient>(hostHandler) : std::make_unique<HostedClient>();
    RecordingListener listener;
    host->api().addListener(&listener);
    auto gate = host->blockWorker();
    host->api().GetCalendaringAsync();  // one request pending
    // The host's own codes, and one of the client's with no record of its behind it.
    const std::vector<evpump::msg_item> own{{0x1234, 7, 0x1234, 0}, {0x91E5, 7, 0x1234, 0}, {0x91E1, 1, 0, 0}};
    for (const evpump::msg_item& item : own) ASSERT_TRUE(evpump::post_message(&host->hostLoop, item));
    // An empty task queued behind the three messages; once it has run, they have been handled and
    // hostSaw can be read here.
    host->onHost([] {});
    // With its own hook the host sees all three messages, including the one that carries a client
    // code; without a hook there is nobody to record them.
    EXPECT_EQ(hostSaw.size(), hostHookedFirst ? own.size() : 0u);
    EXPECT_TRUE(listener.events().empty());
    // The worker was held until now, so an event seen before this point could only have come from
    // the host's messages.
    gate->set_value();
    host->flush();
    ASSERT_EQ(listener.events().size(), 1u);  // the real result still arrives
    EXPECT_EQ(listener.events()[0].name, "GetCalendaring");
    // The listener is declared after the host and so destroyed first; removing it leaves the
    // client no pointer to it while the host shuts down.
    host->api().removeListener(&listener);
  }
}

// Blocks every name look-up until released.
class HeldResolver : public vsc::sys::Resolver {
 public:
  int resolve(const std::string&, const std::string&, const addrinfo&, vsc::sys::AddressList&) override {
    // Several look-ups may arrive, but a promise can be set only once, so just the first one
    // signals.
    if (!m_entered.exchange(true)) entered.set_value();
    released.wait();
    return EAI_NONAME;
  }
  std::promise<void> entered;
  std::promise<void> release;
  // Shared, so that more than one look-up can wait on it. It is built from release and must stay
  // declared after it.
  std::shared_future<void> released = release.get_future().share();

 private:
  std::atomic<bool> m_entered{false};
};

// Holds a request inside its name look-up while UninitVelSoap runs, then lets it go, so that its
// result arrives after the unhook was queued. The host's own hook was there first and must outlive
// the client's.
TEST(Lifecycle, UninitLeavesTheHostsOwnHookAndLoopAndDeliversNothingMore) {
  std::vector<evpump::msg_item> hostSaw;  // only the host thread touches it
  HostedClient host([&hostSaw](const evpump::msg_item& item) { hostSaw.push_back(item); });
  VelSoapClientImpl& impl = host.client();
  VelSoapClient& client = impl;
  auto resolver = std::make_shared<HeldResolver>();
  const auto previous = vsc::sys::installResolver(resolver);
  RecordingListener listener;
  client.addListener(&listener);
  client.InitVelSoap();
  client.SetServer("srv.example");
  std::future<void> resolving = resolver->entered.get_future();
  client.GetOneTimePwdAsync(0);  // its result comes once Uninit has queued the unhook
  resolving.wait();

  // Runs on another thread because the call cannot finish while the worker is held in the look-up,
  // and this thread has to release it.
  std::future<bool> uninit = std::async(std::launch::async, [&] { return client.UninitVelSoap(); });
  const evpump::loop_id worker = TestAccess::workerLoop(impl);
  // The closed worker loop is the sign that the shut-down is under way. Releasing the look-up
  // sooner could let the result through as an ordinary one. The wait gives up after 20000 rounds
  // of at least 1 ms.
  for (int i = 0; i < 20000 && evpump::is_loop_open(worker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  resolver->release.set_value();
  EXPECT_TRUE(uninit.get());
  // Restored only after the shut-down has returned, when the held look-up is over.
  vsc::sys::installResolver(previous);

  // The unhook has run; the late result found the client's hook gone.
  host.onHost([] {});
  EXPECT_TRUE(listener.events().empty());
  EXPECT_TRUE(evpump::is_loop_open(host.hostLoop));
  // An open loop is not enough: it must also still run tasks for the host.
  bool ran = false;
  host.onHost([&] { ran = true; });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(evpump::post_message(&host.hostLoop, {0x91E2, 0, 0, 0}));
  host.onHost([] {});
  // Exactly one message, the one posted just above: the late result must not have landed in the
  // host's handler either.
  ASSERT_EQ(hostSaw.size(), 1u);
  EXPECT_EQ(hostSaw[0].code, 0x91E2u);
}

// A host may delete its listeners as soon as UninitVelSoap returns: what was
// already queued on its loop must not reach them when the loop runs again.
TEST(Lifecycle, NothingQueuedBeforeUninitIsDeliveredAfterIt) {
  struct Case {
    const char* what;
    std::function<void(HostedClient&)> queue;
  };
  // Three kinds of delivery: a request's result, a login that fails for its empty server name, and
  // a notice posted directly to the creator loop.
  const std::vector<Case> cases{
      {"a result", [](HostedClient& h) { h.api().GetCalendaringAsync(); }},
      {"a failed login", [](HostedClient& h) { h.api().LoginAsync("", "u", SecString(kPassword), "", "", 0, 0); }},
      {"a certificate notice", [](HostedClient& h) { TestAccess::queueCertificateNotice(h.client()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoNameResolution names;
    HostedClient host;
    RecordingListener listener;
    host.api().addListener(&listener);
    host.api().InitVelSoap();
    // The host is busy while the worker finishes and queues what it has.
    std::promise<void> release;
    // A shared future can be copied into the task, so the task does not refer to this scope's
    // variables.
    std::shared_future<void> released = release.get_future().share();
    evpump::loop_id loop = host.hostLoop;
    ASSERT_TRUE(evpump::run_on_thread(&loop, [released] { released.wait(); }, 0));
    // The order matters: the delivery is queued behind the blocking task, the worker is flushed so
    // that its results are in the queue too, and only then does the shut-down run. The host loop
    // resumes last and finds all of it waiting.
    c.queue(host);
    host.flushWorker();
    ASSERT_TRUE(host.api().UninitVelSoap());
    release.set_value();
    // The loop goes away once its only hook is removed, so a closed loop means the queue was
    // worked off and the empty event list is final.
    for (int i = 0; i < 2000 && evpump::is_loop_open(host.hostLoop); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(listener.events().empty());
  }
}

TEST(Lifecycle, PlainSettersStoreAtOnce) {
  HostedClient host;
  VelSoapClient& client = host.api();
  client.SetUserName("alice");
  EXPECT_EQ(client.GetUserName(), "alice");
  EXPECT_FALSE(client.IsLoggedIn());
  TestAccess::setLoggedIn(host.client(), true);
  EXPECT_TRUE(client.IsLoggedIn());
  client.ResetLoggedIn();
  EXPECT_FALSE(client.IsLoggedIn());
  // The list a new client starts with. An empty string leaves it as it is, while other text is
  // stored without a check that it is a valid list.
  EXPECT_EQ(TestAccess::cipherList(host.client()), "HIGH:MEDIUM:AES:@STRENGTH");
  client.SetCipherList("");
  EXPECT_EQ(TestAccess::cipherList(host.client()), "HIGH:MEDIUM:AES:@STRENGTH");
  client.SetCipherList("not a cipher list");
  EXPECT_EQ(TestAccess::cipherList(host.client()), "not a cipher list");
}

TEST(Lifecycle, LastResultIsReadAsSetAndCleared) {
  HostedClient host;
  VelSoapClientImpl& client = host.client();
  client.SetLastResult("r", "d", "p", "b");
  std::string reason, detail, primary, backup;
  client.GetLastResult(reason, detail);
  EXPECT_EQ(reason + "|" + detail, "r|d");
  // GetLastResult gives the first two fields; this call gives all four, and neither clears them.
  client.GetLastResultEx(reason, detail, primary, backup);
  EXPECT_EQ(reason + "|" + detail + "|" + primary + "|" + backup, "r|d|p|b");
  client.ClearLastResult();
  client.GetLastResultEx(reason, detail, primary, backup);
  EXPECT_EQ(reason + detail + primary + backup, "");
}

// The name "bob" must appear as "***", while server and version stay readable.
TEST(Lifecycle, LoginAsyncLogsTheUserNameAsStars) {
  NoNameResolution names;
  HostedClient host;
  KFXLogCapture log;
  host.api().LoginAsync("srv", "bob", SecString(kPassword), "", "2.1", 0, 0);
  // Read without waiting for the worker, so the line has to be written before LoginAsync returns.
  const auto lines = log.matching("login vel async");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "@VelSoapCli: login vel async, server:srv, user:***, ver:2.1");
  EXPECT_EQ(lines[0].function, "VelSoapClientImpl::LoginAsync");
  host.api().CancelPendingRequests();
}

}  // namespace
