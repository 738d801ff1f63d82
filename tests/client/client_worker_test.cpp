// Asynchronous requests: jobs on the worker, results on the creator loop.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>

#include "client_fixture.h"
#include "host/strguard/strguard.h"
#include "host/sys/process.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;

// These tests drive the client's asynchronous calls through a hosted client with two loops. A call
// queues a job on the worker loop, and the job's result is delivered to listeners on the creator
// loop. The tests flush the loops before they check outcomes, or hold one of them behind a gate to
// fix the order of events. The recording resolver notes the looked-up hosts, and a job that needs
// the server fails with return code 28. Member order matters: names comes first because resolver
// copies from it, and it outlives the host.
class WorkerTest : public ::testing::Test {
 protected:
  NoNameResolution names;
  std::shared_ptr<RecordingResolver> resolver = names.resolver;
  HostedClient host;
};

const char* const kUnreachable = "unable to resolve or connect to the server.";

// The return value tells whether the registry changed: a repeated add or a repeated removal of the
// same pointer gives false. No request is made here, so the null entry is gone again before a
// dispatch could reach it.
TEST(ListenerRegistry, AddsOncePerPointerAndRemovesOnlyKnownOnes) {
  HostedClient host;
  RecordingListener a;
  VelSoapClient& client = host.api();
  EXPECT_TRUE(client.addListener(&a));
  EXPECT_FALSE(client.addListener(&a));
  EXPECT_TRUE(client.addListener(nullptr));  // registered like any other pointer
  EXPECT_TRUE(client.removeListener(nullptr));
  EXPECT_TRUE(client.removeListener(&a));
  EXPECT_FALSE(client.removeListener(&a));
}

// A listener that, when called, unregisters and deletes its target: another
// listener (as a host does when one window closes another) or itself.
class Closer final : public RecordingListener {
 public:
  // The constructor enters the object in the live set and the destructor takes it out, so the set
  // names exactly the closers not yet deleted. The test can find survivors without touching a dead
  // pointer. The set must outlive every closer.
  Closer(VelSoapClient& client, std::set<Closer*>& live) : m_client(client), m_live(live) { m_live.insert(this); }
  ~Closer() { m_live.erase(this); }
  void OnGetCalendaring(const std::string& status) override {
    RecordingListener::OnGetCalendaring(status);
    ++calls;
    // Taking the target out first means a later call finds null and deletes nothing twice. The
    // local copy is needed because the object itself may be the one deleted below.
    Closer* closed = std::exchange(target, nullptr);
    if (closed == nullptr) return;
    if (closed->target == this) closed->target = nullptr;
    // Unregister before deleting, so that the registry holds no pointer to a dead listener while
    // the dispatch goes on.
    m_client.removeListener(closed);
    delete closed;  // may be this
  }
  Closer* target = nullptr;
  // Static, because the count must survive the deletion of the objects that raise it; each round
  // of the test resets it.
  static inline int calls = 0;

 private:
  VelSoapClient& m_client;
  std::set<Closer*>& m_live;
};

TEST(ListenerRegistry, AListenerRemovedAndDeletedDuringADispatchIsNotCalledAfterwards) {
  for (const bool closesItself : {false, true}) {
    SCOPED_TRACE(closesItself ? "each closes itself" : "the first called closes the other");
    HostedClient host;
    VelSoapClient& client = host.api();
    std::set<Closer*> live;
    Closer* a = new Closer(client, live);
    Closer* b = new Closer(client, live);
    a->target = closesItself ? a : b;
    b->target = closesItself ? b : a;
    Closer::calls = 0;
    client.addListener(a);
    client.addListener(b);
    client.GetCalendaringAsync();
    host.flush();
    // When each closes itself, both are called and none is left: 2 calls, 0 live. When the first
    // called deletes the other, the second must be skipped: 1 call, 1 live.
    EXPECT_EQ(Closer::calls, closesItself ? 2 : 1);
    EXPECT_EQ(live.size(), closesItself ? 0u : 1u);
    client.GetCalendaringAsync();  // reaches the survivor alone
    host.flush();
    // Both rounds end at 2: with no listener left the count stays there, and the lone survivor,
    // whose target is now null, raises it from 1 to 2.
    EXPECT_EQ(Closer::calls, 2);
    // Loops over a copy, since each delete erases the closer from the live set and would
    // invalidate an iterator into it.
    for (Closer* survivor : std::set<Closer*>(live)) {
      EXPECT_EQ(survivor->events().size(), 2u);
      EXPECT_TRUE(client.removeListener(survivor));
      delete survivor;
    }
  }
}

TEST_F(WorkerTest, EveryListenerGetsEachResultOnceOnTheCreatorThread) {
  RecordingListener first, second;
  VelSoapClient& client = host.api();
  client.addListener(&first);
  client.addListener(&second);
  host.script->serverHeader = "gw NQ_E/1";
  client.SetServer("srv.example");

  // The returned ids are kept to match them with the request ids in the results; the two calls in
  // a row must give consecutive ids.
  const int otp = client.GetOneTimePwdAsync(7);
  const int config = client.GetAllConfigAsync(8);
  client.GetCalendaringAsync();
  client.SetCalendaringAsync(false);
  const int login = client.LoginAsync("srv.example", "user", SecString(kPassword), "", "1.0", 0, 9);
  EXPECT_EQ(config, otp + 1);
  host.flush();

  for (RecordingListener* listener : {&first, &second}) {
    const std::vector<Event> events = listener->events();
    // Fatal on purpose: the indexed checks below need all five events. Their order is the order of
    // the calls, whichever kind of request each one is.
    ASSERT_EQ(events.size(), 5u);
    for (const Event& e : events) EXPECT_EQ(e.thread, host.hostLoop) << e.name;

    EXPECT_EQ(events[0].name, "OneTimePassword");
    EXPECT_EQ(events[0].text, "");
    EXPECT_EQ(events[0].result.code, 0x91E2);
    EXPECT_EQ(events[0].result.returnCode, 28);
    EXPECT_EQ(events[0].result.requestId, otp);
    EXPECT_EQ(events[0].result.callerContext, 7u);
    EXPECT_EQ(events[0].result.reason, kUnreachable);
    EXPECT_TRUE(events[0].result.viaEdge);

    EXPECT_EQ(events[1].name, "AllConfig");
    EXPECT_TRUE(events[1].items.empty());
    EXPECT_EQ(events[1].result.code, 0x91E3);
    EXPECT_EQ(events[1].result.requestId, config);
    EXPECT_EQ(events[1].result.callerContext, 8u);
    EXPECT_EQ(events[1].result.returnCode, 28);

    EXPECT_EQ(events[2].name, "GetCalendaring");
    EXPECT_EQ(events[3].name, "SetCalendaring");

    // A failed reachability check is a login with a reason: the failure event.
    EXPECT_EQ(events[4].name, "LoginFailed");
    EXPECT_EQ(events[4].result.code, 0x91E1);
    EXPECT_EQ(events[4].result.requestId, login);
    EXPECT_EQ(events[4].result.returnCode, 28);
    EXPECT_EQ(events[4].result.reason, kUnreachable);
    EXPECT_EQ(events[4].result.callerContext, 9u);
  }
  // Delivery to two listeners still retires each request id just once, and none stays pending.
  EXPECT_EQ(TestAccess::pendingCount(host.client()), 0u);
  // Each job ends with the engine clean-up.
  EXPECT_EQ(host.script->destroys, 5);
}

TEST_F(WorkerTest, ResultsOfCancelledRequestsReachNoListener) {
  struct Case {
    const char* name;
    std::function<void(VelSoapClient&)> cancel;
  };
  const std::vector<Case> cases = {
      {"CancelPendingRequests", [](VelSoapClient& c) { c.CancelPendingRequests(); }},
      {"LogoutAsync", [](VelSoapClient& c) { EXPECT_TRUE(c.LogoutAsync()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    VelSoapClient& client = host.api();
    client.addListener(&listener);
    // Hold the creator loop so the results wait there while the ids are cancelled.
    std::promise<void> gate;
    // A shared future can be copied into the closure, which a plain, move-only future could not.
    std::shared_future<void> open = gate.get_future().share();
    evpump::run_on_thread(&host.hostLoop, [open] { open.wait(); }, 0);
    client.GetCalendaringAsync();
    client.GetAllConfigAsync(1);
    // Waits for the worker alone, as the creator loop is held. Both jobs have finished by the time
    // of the cancel, so this checks that finished results are dropped at delivery, not that jobs
    // are skipped.
    host.flushWorker();
    c.cancel(client);
    // The gate must open before the flush, or the creator loop could not get to the waiting
    // results.
    gate.set_value();
    host.flush();
    EXPECT_TRUE(listener.events().empty());
    // The listener lives for one round only while the host serves both, so it has to be
    // unregistered before it goes out of scope.
    client.removeListener(&listener);
  }
}

TEST_F(WorkerTest, ResultsWithoutListenersAreConsumed) {
  host.api().GetCalendaringAsync();
  host.api().GetAllConfigAsync(3);
  host.flush();
  EXPECT_EQ(TestAccess::pendingCount(host.client()), 0u);
}

TEST_F(WorkerTest, WorkerSettersLandInOrderWithTheJobs) {
  VelSoapClient& client = host.api();
  client.SetServer("first");
  host.flushWorker();
  EXPECT_EQ(client.GetServer(), "first");

  // From here on everything is only queued, so each job must see the settings made before it and
  // none made after it.
  auto gate = host.blockWorker();
  client.GetAllConfigAsync(1);
  client.SetServer("second");
  client.SetHttpHeader("X-One", "1");
  client.SetCookies({"X-Auth=v; Path=/; Domain=d"});
  client.GetAllConfigAsync(2);
  client.LoginAsync("third", "user", SecString(kPassword), "", "", 0, 3);
  client.ClearHttpHeaders();
  // Queued behind the held worker: nothing has changed yet.
  EXPECT_EQ(client.GetServer(), "first");
  for (const std::string& call : host.script->seen()) EXPECT_EQ(call.find("header"), std::string::npos) << call;
  gate->set_value();
  host.flush();

  // The first job still looks up "first" although "second" was set before it could run, and the
  // login brings its own server, which then stays set.
  EXPECT_EQ(resolver->hosts(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(client.GetServer(), "third");
  std::vector<std::string> extras;
  for (const std::string& call : host.script->seen())
    if (call.rfind("clrheaders", 0) == 0 || call.rfind("addheader", 0) == 0 || call.rfind("cookie", 0) == 0)
      extras.push_back(call);
  // The cookie text is split into name, value, domain and path, in that order whatever the order
  // of its attributes. The closing clrheaders belongs to the clear queued last.
  EXPECT_EQ(extras, (std::vector<std::string>{"clrheaders", "addheader:X-One=1", "cookie:X-Auth|v|d|/", "clrheaders"}));
}

TEST_F(WorkerTest, UnknownJobRunsNothingButStillCleansUp) {
  RecordingListener listener;
  host.api().addListener(&listener);
  const int destroysBefore = host.script->destroys;
  evpump::loop_id worker = TestAccess::workerLoop(host.client());
  // Posted to the worker loop because that is where jobs run; the flush then waits for it like any
  // other job.
  evpump::run_on_thread(&worker, [this] { host.client().WorkThreadCallBackProc({0x1234, 77, 0, 0}); }, 0);
  host.flush();
  EXPECT_TRUE(listener.events().empty());
  EXPECT_TRUE(resolver->hosts().empty());
  EXPECT_EQ(host.script->destroys, destroysBefore + 1);
}

TEST_F(WorkerTest, LoginJobDeletesTheSoapLogFilesEvenWhenUnreachable) {
  const std::string folder = vsc::sys::executableFolder();
  // With an empty folder the paths below would start at the file system root.
  ASSERT_FALSE(folder.empty());
  const std::vector<std::string> names = {"SENT.log", "RECV.log", "QuillSoapLog.txt"};
  // The temporary stream closes at the end of the statement, so each file is complete before the
  // login is queued.
  for (const std::string& name : names) std::ofstream(folder + "/" + name) << "traffic";
  RecordingListener listener;
  host.api().addListener(&listener);
  host.api().LoginAsync("srv.example", "user", SecString(kPassword), "", "", 0, 0);
  // Once the login event is here the files must already be gone, so the deletion has to come
  // before the result is delivered.
  ASSERT_TRUE(listener.waitForCount(1));
  EXPECT_EQ(listener.events()[0].result.returnCode, 28);
  for (const std::string& name : names) EXPECT_FALSE(std::ifstream(folder + "/" + name).good()) << name;
  // Nothing there to delete is no failure.
  EXPECT_TRUE(host.client().DeleteSoapLogFiles());
}

}  // namespace
