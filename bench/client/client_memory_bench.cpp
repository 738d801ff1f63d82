// Resident memory of a client that makes only synchronous requests: after
// 10,000 requests it should be within 1 MB of what it was after 100, since
// each exchange's engine memory is released once its results are copied out.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "client_fixture.h"
#include "host/kfxlogger/kfxlogger.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_server.h"

namespace {

long residentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// An answer with some bulk, so that kept engine memory would show.
std::string answer() {
  std::string text(2000, 'x');
  return "<ns1:get-calendaring-resp xmlns:ns1=\"urn:ostrand:orsa:soap\">" + text + "</ns1:get-calendaring-resp>";
}

void BM_SynchronousRequestsResidentMemory(benchmark::State& state) {
  KFXLogger_setSink([](const KFXLogRecord&) {});
  vsc::testkit::TestServer server;
  const std::string body = answer();
  server.setHandler([&](const vsc::testkit::Request&) { return vsc::testkit::soapResponse(body); });
  VelSoapClientImpl client;
  client.InitVelSoap();
  TestAccess::setLoggedIn(client, true);
  TestAccess::setActiveAddress(client, server.hostPort());
  TestAccess::setSessionKey(client, SecString("session"));
  client.SetServer("localhost");
  TestAccess::flushWorker(client);

  vsc::RequestFrame frame;
  frame.function = "VelSoapClientImpl::GetCalendaring";
  auto request = [&] {
    return client.runRequest(frame, [](vsc::SoapContext& engine) {
      _ns1__get_calendaring calendaring;
      char* status = nullptr;
      return engine.proxy()->get_calendaring(&calendaring, status);
    });
  };
  long after100 = 0, after10000 = 0;
  for (auto _ : state) {
    for (int i = 1; i <= 10000; ++i) {
      if (request() != 0) state.SkipWithError("request failed");
      // The test server records every request; forget them so only the client counts.
      if (i % 50 == 0) server.clearRecords();
      if (i == 100) after100 = residentKb();
    }
    after10000 = residentKb();
  }
  state.counters["rss_after_100_kb"] = static_cast<double>(after100);
  state.counters["rss_after_10000_kb"] = static_cast<double>(after10000);
  state.counters["growth_kb"] = static_cast<double>(after10000 - after100);
  client.UninitVelSoap();
  KFXLogger_setSink(nullptr);
}
BENCHMARK(BM_SynchronousRequestsResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
