// Host threads, the worker and the creator thread share the client's state;
// run under ThreadSanitizer to see that every shared member is guarded.
#include <gtest/gtest.h>

#include <atomic>

#include "client_fixture.h"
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

}  // namespace
