// GetAllConfig with 5,000 properties and AddContact with 2,000 contacts, each
// repeated 1,000 times by a logged-in client against the loopback TLS server.
// Reported per request: the client thread's CPU time, beside the CPU time of a
// raw TLS client that replays the client's recorded request and only frames
// the answer (the floor of the engine and the connection); and the resident
// memory after 100 and after 1,000 requests, which should stay flat.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "bench/proxy/raw_tls_client.h"
#include "host/kfxlogger/kfxlogger.h"
#include "host/kfxnetutils/certverifier.h"
#include "host/kfxnetutils/tomcatport.h"
#include "host/strguard/strguard.h"
#include "host/sys/fixed_resolver.h"
#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kRepetitions = 1000;
constexpr int kProperties = 5000;
constexpr int kContacts = 2000;
constexpr int kGroups = 20;

long residentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double threadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

std::string configAnswer() {
  std::string user, system;
  for (int i = 0; i < kProperties / 2; ++i) {
    const std::string n = std::to_string(i);
    user += "<ns1:property name=\"User.Setting" + n + "\" is-public=\"true\">value " + n + "</ns1:property>";
    system += "<ns1:property name=\"System.Setting" + n + "\">value " + n + "</ns1:property>";
  }
  return "<ns1:get-all-config-resp><ns1:get-system-config-resp>" + system +
         "</ns1:get-system-config-resp><ns1:get-user-config-resp>" + user +
         "</ns1:get-user-config-resp></ns1:get-all-config-resp>";
}

std::string addContactAnswer() {
  std::string body = "<ns1:add-contact-resp>";
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    body += "<ns1:status ret-code=\"0\" persona-id=\"persona" + n + "@example.com\" group=\"Group" +
            std::to_string(i % kGroups) + "\" domain=\"example.com\">ok</ns1:status>";
  }
  return body + "</ns1:add-contact-resp>";
}

std::vector<ContactGroup> contactGroups() {
  std::vector<ContactGroup> groups(kGroups);
  for (int g = 0; g < kGroups; ++g) groups[g].name = "Group" + std::to_string(g);
  for (int i = 0; i < kContacts; ++i)
    groups[i % kGroups].contacts.push_back({"persona" + std::to_string(i) + "@example.com", "", "example.com"});
  return groups;
}

// A client logged in to the loopback server as the host would have it, with
// the name, the service port and the certificate check pointing there.
class LoggedInClient {
 public:
  explicit LoggedInClient(vsc::testkit::TestServer& server)
      : m_previousResolver(vsc::sys::installResolver(
            std::make_shared<vsc::sys::FixedResolver>(std::vector<std::string>{server.host()}))) {
    kfx::netutils::TomcatPortModifier::setTomcatPort(server.port());
    kfx::cert::CertVerifierFactory::setCaFile(vsc::testkit::testCerts().caFile);
    const vsc::testkit::Response login = vsc::testkit::soapResponse(
        "<ns1:login-resp vel-version=\"VEL/11.5.1.12345\"><ns1:success><ns1:session-key>bench-session"
        "</ns1:session-key><ns1:service-versions><ns1:version>v80</ns1:version><ns1:version>v100</ns1:version>"
        "</ns1:service-versions></ns1:success></ns1:login-resp>");
    server.setHandler([login](const vsc::testkit::Request&) { return login; });
    client.InitVelSoap();
    loggedIn = client.Login("localhost", "bench", SecString("bench-pw"), "", "1.0") == 0;
  }
  ~LoggedInClient() {
    kfx::cert::CertVerifierFactory::setCaFile("");
    kfx::netutils::TomcatPortModifier::setTomcatPort(0);
    vsc::sys::installResolver(m_previousResolver);
  }

  VelSoapClientImpl client;
  bool loggedIn = false;

 private:
  std::shared_ptr<vsc::sys::Resolver> m_previousResolver;
};

// Runs `request` kRepetitions times after one warm-up, then the raw client
// as often over its own connection with the warm-up's request.
void measure(benchmark::State& state, const std::string& answerBody, const std::function<bool(VelSoapClient&)>& request) {
  KFXLogger_setSink([](const KFXLogRecord&) {});
  const vsc::testkit::Response answer = vsc::testkit::soapResponse(answerBody);
  vsc::testkit::TestServer server;
  LoggedInClient session(server);
  if (!session.loggedIn) {
    state.SkipWithError("login failed");
    return;
  }
  server.setHandler([&answer](const vsc::testkit::Request&) { return answer; });
  if (!request(session.client) || !server.waitForRequests(2)) {
    state.SkipWithError("first request failed");
    return;
  }
  // The raw client replays this request byte for byte.
  const std::string recorded = server.requests().back().raw;
  server.clearRecords();

  double clientCpu = 0;
  long after100 = 0, after1000 = 0;
  for (auto _ : state) {
    for (int i = 1; i <= kRepetitions; ++i) {
      const double before = threadCpuMicros();
      const bool ok = request(session.client);
      clientCpu += threadCpuMicros() - before;
      if (!ok) {
        state.SkipWithError("request failed");
        return;
      }
      // The server keeps every request it saw; only the client is measured.
      if (i % 50 == 0) server.clearRecords();
      if (i == 100) after100 = residentKb();
    }
    after1000 = residentKb();
  }

  vsc::testkit::TestServer rawServer;
  rawServer.setHandler([&answer](const vsc::testkit::Request&) { return answer; });
  vsc::proxybench::RawTlsClient raw(rawServer.host(), rawServer.port());
  std::string reply;
  if (!raw.connected() || !raw.exchange(recorded, reply)) {
    state.SkipWithError("raw client failed");
    return;
  }
  double rawCpu = 0;
  for (int i = 1; i <= kRepetitions; ++i) {
    const double before = threadCpuMicros();
    const bool ok = raw.exchange(recorded, reply);
    rawCpu += threadCpuMicros() - before;
    if (!ok) {
      state.SkipWithError("raw exchange failed");
      return;
    }
    if (i % 50 == 0) rawServer.clearRecords();
  }

  state.counters["client_cpu_us_per_request"] = clientCpu / kRepetitions;
  state.counters["raw_tls_cpu_us_per_request"] = rawCpu / kRepetitions;
  state.counters["cpu_ratio"] = clientCpu / rawCpu;
  state.counters["request_bytes"] = static_cast<double>(recorded.size());
  state.counters["answer_bytes"] = static_cast<double>(reply.size());
  state.counters["rss_kb_after_100"] = static_cast<double>(after100);
  state.counters["rss_kb_after_1000"] = static_cast<double>(after1000);
  state.counters["rss_growth_kb"] = static_cast<double>(after1000 - after100);
}

void BM_GetAllConfig5000Properties(benchmark::State& state) {
  measure(state, configAnswer(), [](VelSoapClient& client) {
    std::vector<ConfigItem> items;
    return client.GetAllConfig(items) == 0 && items.size() == static_cast<std::size_t>(kProperties);
  });
}
BENCHMARK(BM_GetAllConfig5000Properties)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AddContact2000Contacts(benchmark::State& state) {
  const std::vector<ContactGroup> groups = contactGroups();
  measure(state, addContactAnswer(), [&groups](VelSoapClient& client) {
    std::vector<ContactStatusRecord> rows;
    return client.AddContact(groups, rows) == 0 && rows.size() == static_cast<std::size_t>(kContacts);
  });
}
BENCHMARK(BM_AddContact2000Contacts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
