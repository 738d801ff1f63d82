// Host threads, the worker and the creator thread share the client's state;
// run under ThreadSanitizer to see that every shared member is guarded.
#include <gtest/gtest.h>

#include <atomic>

#include "client_fixture.h"
#include "VelSoapClient/session/happyeyeballs.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;

TEST(Concurrency, HostThreadsWorkerAndCreatorShareTheClient) {
  NoNameResolution names;
  HostedClient host;
  VelSoapClientImpl& impl = host.client();
  VelSoapClient& client = impl;
  client.InitVelSoap();
  TestAccess::setLoggedIn(impl, true);
  TestAccess::setActiveAddress(impl, "127.0.0.1:8443");
  client.SetServer("srv");
  host.flushWorker();
  RecordingListener steady;
  client.addListener(&steady);

  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::atomic<int> calendaringPosted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      RecordingListener own;
      for (int i = 0; i < kRounds; ++i) {
        client.addListener(&own);
        client.GetCalendaringAsync();
        ++calendaringPosted;
        vsc::RequestFrame frame;
        frame.function = "VelSoapClientImpl::AddContact";
        impl.runRequest(frame, [&](vsc::SoapContext&) { return i % 2; });
        std::string reason, detail, primary, backup;
        client.GetLastResultEx(reason, detail, primary, backup);
        client.SetUserName("user" + std::to_string(t));
        const std::string server = client.GetServer();
        EXPECT_FALSE(server.empty());
        client.SetServer("srv" + std::to_string(i));
        client.SetPassword(SecString(kPassword));
        client.SetCipherList("HIGH");
        client.SetAddressFamilyMode(1 + i % 4);
        client.SetHttpHeader("X", std::to_string(i));
        impl.IsEdgeResponse();
        client.removeListener(&own);
      }
      // The listener goes away with this thread: drain what was queued for it.
      host.flush();
    });
  for (std::thread& t : threads) t.join();
  host.flush();
  // Nothing was cancelled: the steady listener saw every calendaring result once.
  EXPECT_EQ(static_cast<int>(steady.events().size()), calendaringPosted.load());

  // Cancelling while results arrive drops some of them and never crashes.
  std::thread canceller([&] {
    for (int i = 0; i < 100; ++i) client.CancelPendingRequests();
  });
  for (int i = 0; i < 100; ++i) client.GetCalendaringAsync();
  canceller.join();
  host.flush();
  EXPECT_LE(steady.events().size(), static_cast<std::size_t>(calendaringPosted.load() + 100));
  client.UninitVelSoap();
}

// A failed reachability check sets the last result before the job takes the
// SOAP lock; host threads' requests in that window must not change what the
// job reports (an empty reason would even turn a failure into a success).
TEST(Concurrency, AFailedReachabilityCheckIsReportedAsItselfWhileHostThreadsMakeRequests) {
  NoNameResolution names;  // every check fails at once
  HostedClient host;
  VelSoapClientImpl& impl = host.client();
  VelSoapClient& client = impl;
  client.InitVelSoap();
  TestAccess::setLoggedIn(impl, true);
  client.SetServer("srv");
  host.flushWorker();
  RecordingListener listener;
  client.addListener(&listener);

  // Requests that leave an empty reason and requests that leave the engine's fault.
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread requests([&] {
    for (int i = 0; !stop; ++i) {
      vsc::RequestFrame frame;
      frame.function = "VelSoapClientImpl::AddContact";
      impl.runRequest(frame, [&](vsc::SoapContext&) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // as an exchange takes a while
        return i % 2;
      });
      ++made;
      std::this_thread::sleep_for(std::chrono::microseconds(20));  // the lock is free now and then
    }
  });
  while (made == 0) std::this_thread::yield();
  constexpr int kJobs = 300;
  for (int i = 0; i < kJobs; ++i) {
    // Each job runs while the host thread makes requests.
    const int before = made;
    while (made < before + 2) std::this_thread::yield();
    switch (i % 3) {
      case 0:
        client.LoginAsync("srv", "alice", SecString(kPassword), "", "7.1", 0, i);
        break;
      case 1:
        client.GetOneTimePwdAsync(i);
        break;
      default:
        client.GetAllConfigAsync(i);
        break;
    }
  }
  host.flushWorker();
  stop = true;
  requests.join();
  host.flush();

  const std::vector<Event> events = listener.events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kJobs));
  int wrong = 0;
  for (const Event& event : events) {
    const bool login = event.result.callerContext % 3 == 0;
    const bool asItself = event.result.returnCode == 28 && event.result.reason == happyeyeballs::kUnreachableReason &&
                          event.result.detail.empty() && (!login || event.name == "LoginFailed");
    if (!asItself) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "of " << kJobs << " results, some carried another request's last result";
  client.removeListener(&listener);
}

// Held inside its call until released.
struct HeldListener final : RecordingListener {
  void OnGetCalendaring(const std::string& status) override {
    entered.set_value();
    released.wait();
    RecordingListener::OnGetCalendaring(status);
    returned = true;
  }
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> returned{false};
};

TEST(Concurrency, RemovingAListenerOnAHostThreadWaitsForItsRunningCall) {
  HostedClient host;
  VelSoapClient& client = host.api();
  auto* held = new HeldListener;
  client.addListener(held);
  client.GetCalendaringAsync();
  held->entered.get_future().wait();  // the creator thread is inside the call

  std::promise<void> removing;
  bool returnedFirst = false;
  std::thread remover([&] {
    removing.set_value();
    EXPECT_TRUE(client.removeListener(held));
    returnedFirst = held->returned;
    delete held;  // the host's right once removeListener is back
  });
  removing.get_future().wait();
  // Time for a removeListener that does not wait to come back (and delete).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  held->release.set_value();
  remover.join();
  EXPECT_TRUE(returnedFirst);
  host.flush();
}

// Counts its calls in a plain member: a call after (or racing with) the
// delete shows under the sanitizers.
struct CountingListener final : RecordingListener {
  void OnGetCalendaring(const std::string&) override { ++calls; }
  int calls = 0;
};

TEST(Concurrency, HostThreadRemovesAndDeletesListenersWhileResultsAreDispatched) {
  HostedClient host;
  VelSoapClient& client = host.api();
  RecordingListener steady;
  client.addListener(&steady);
  constexpr int kRounds = 100;
  constexpr int kResultsPerRound = 4;
  for (int round = 0; round < kRounds; ++round) {
    auto* passing = new CountingListener;
    client.addListener(passing);
    for (int i = 0; i < kResultsPerRound; ++i) client.GetCalendaringAsync();
    if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 7)));
    EXPECT_TRUE(client.removeListener(passing));
    delete passing;
  }
  host.flush();
  EXPECT_EQ(steady.events().size(), static_cast<std::size_t>(kRounds * kResultsPerRound));
}

}  // namespace
