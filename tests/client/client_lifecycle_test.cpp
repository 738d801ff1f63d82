// Start, shut-down and the plain settings of the client object.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;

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
  EXPECT_EQ(out, line + line);
  ASSERT_EQ(log.texts(), (std::vector<std::string>{"@VelSoapCli: VelSoapClientImpl::UninitVelSoap()",
                                                   "@VelSoapCli: UninitVelSoap being called more than once! ignored"}));
  for (const auto& record : log.records()) EXPECT_EQ(record.level, KFXLOG_WARN);
  EXPECT_EQ(host.script->ends, 1);
}

TEST(Lifecycle, AfterUninitEveryOperationRefusesAndNothingRevivesIt) {
  HostedClient host;
  VelSoapClientImpl& impl = host.client();
  VelSoapClient& client = impl;
  RecordingListener listener;
  client.addListener(&listener);
  client.InitVelSoap();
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
  EXPECT_EQ(impl.runRequest(vsc::RequestFrame{}, [&](vsc::SoapContext&) { return ++exchanges, 0; }), -1);
  EXPECT_EQ(exchanges, 0);
  EXPECT_EQ(TestAccess::pendingCount(impl), 0u);
  // The creator loop was unhooked by the task Uninit queued there.
  for (int i = 0; i < 2000 && evpump::is_loop_open(host.hostLoop); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(evpump::is_loop_open(host.hostLoop));
  EXPECT_TRUE(listener.events().empty());
  EXPECT_EQ(host.script->ends, 1);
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
  client.GetLastResultEx(reason, detail, primary, backup);
  EXPECT_EQ(reason + "|" + detail + "|" + primary + "|" + backup, "r|d|p|b");
  client.ClearLastResult();
  client.GetLastResultEx(reason, detail, primary, backup);
  EXPECT_EQ(reason + detail + primary + backup, "");
}

TEST(Lifecycle, LoginAsyncLogsTheUserNameAsStars) {
  NoNameResolution names;
  HostedClient host;
  KFXLogCapture log;
  host.api().LoginAsync("srv", "bob", SecString(kPassword), "", "2.1", 0, 0);
  const auto lines = log.matching("login vel async");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "@VelSoapCli: login vel async, server:srv, user:***, ver:2.1");
  EXPECT_EQ(lines[0].function, "VelSoapClientImpl::LoginAsync");
  host.api().CancelPendingRequests();
}

}  // namespace
