// Request ids are one counter for the whole process, starting at 1. This
// program runs alone so that its first request is the process's first.
#include <gtest/gtest.h>

#include <algorithm>

#include "client_fixture.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;

TEST(RequestIds, RunFromOneAcrossRequestsClientsAndThreads) {
  NoNameResolution names;
  {
    HostedClient host;
    EXPECT_EQ(host.api().LoginAsync("srv", "user", SecString(kPassword), "", "", 0, 0), 1);
    EXPECT_EQ(host.api().GetAllConfigAsync(0), 2);
    EXPECT_EQ(host.api().GetOneTimePwdAsync(0), 3);
  }
  HostedClient host;
  EXPECT_EQ(host.api().GetAllConfigAsync(0), 4);

  std::vector<int> ids;
  std::mutex lock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const int id = VelSoapClientImpl::nextRequestId();
        std::lock_guard<std::mutex> guard(lock);
        ids.push_back(id);
      }
    });
  for (std::thread& t : threads) t.join();
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<int>(i) + 5);
}

}  // namespace
