// Soak run: clients drive the library through its public interface against the
// bundled simulator on loopback for a bounded time, with every kind of request,
// synchronous and asynchronous, while the simulator faults 1 answer in N (cut
// mid-body, delayed past the receive time-out, reset, HTTP 503, SOAP Fault).
//
// Each client is a process of its own (the library has one client per
// process), so that the time-outs of delayed answers overlap. It reports
// requests per second, p50/p99 latency, how many failed requests ended in a
// clean error with the client usable afterwards, nothing lost, and resident
// memory and open descriptors of every client at the start and at the end.
//
//   bench_soak [--simulator PATH] [--clients 8] [--requests 20000] [--fault-every 50]
//              [--time-limit 420]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VelSoapClient/VelSoapClient.h"
#include "host/evpump/evpump.h"
#include "host/kfxlogger/kfxlogger.h"
#include "host/kfxnetutils/certverifier.h"
#include "host/kfxnetutils/tomcatport.h"
#include "host/strguard/strguard.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kUser[] = "alice";
const char kPassword[] = "soak-Zq7-alice-91c3";

struct Settings {
  std::string simulator = VSC_SIMULATOR;
  int clients = 8;
  long requests = 20000;
  unsigned faultEvery = 50;
  long timeLimitSeconds = 420;
};

// What one client sends back to the parent, then its latencies in microseconds.
struct ClientReport {
  long requests = 0;
  long succeeded = 0;
  long failed = 0;          // a request that did not succeed
  long cleanFailures = 0;   // ... with an error code and a reason (or, for calendaring, no status)
  long recovered = 0;       // ... after which the client's next requests succeeded again
  long lost = 0;            // asynchronous requests whose event never came
  long notLoggedIn = 0;     // times the session was found gone
  long rssStartKb = 0, rssWarmKb = 0, rssEndKb = 0;
  long fdsStart = 0, fdsWarm = 0, fdsEnd = 0;
  double seconds = 0;
  long latencies = 0;  // count that follows
};

long residentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long openDescriptors() {
  long n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n - 1;  // the directory being read
}

// Keeps what the asynchronous requests hand back.
class Events : public VelSoapEvent {
 public:
  std::optional<RequestResult> login, otp, config;
  std::optional<std::string> calendaring;
  bool otpReceived = false;
  std::size_t configItems = 0;
  bool loginSucceeded = false;

  void OnLoginFailed(const RequestResult& r) override { login = r, loginSucceeded = false; }
  void OnLoginSucceeded(const RequestResult& r) override { login = r, loginSucceeded = r.returnCode == 0; }
  void OnLoginRedirected(const std::vector<std::string>&, const RequestResult& r) override { login = r; }
  void OnOneTimePassword(const std::string& password, const RequestResult& r) override {
    otpReceived = !password.empty();
    otp = r;
  }
  void OnAllConfig(const std::vector<std::pair<std::string, std::string>>& items, const RequestResult& r) override {
    configItems = items.size();
    config = r;
  }
  void OnReservedEvent() override {}
  void OnGetCalendaring(const std::string& status) override { calendaring = status; }
  void OnSetCalendaring(const std::string& status) override { calendaring = status; }
  void OnCertificateCheck(bool) override {}
};

// One request's outcome: succeeded, or failed cleanly or not.
struct Outcome {
  bool ok = false;
  bool clean = false;
  bool lost = false;
};

class Client {
 public:
  Client(VelSoapClient& client, int index) : m_client(client), m_index(index) { m_client.addListener(&m_events); }
  ~Client() { m_client.removeListener(&m_events); }

  bool logIn() {
    m_events.login.reset();
    m_client.LoginAsync("127.0.0.1", kUser, SecString(kPassword), "TAVI", "soak", 0, 1);
    evpump::pump_until([&] { return m_events.login.has_value(); }, std::chrono::seconds(60));
    return m_events.login && m_events.loginSucceeded && m_client.IsLoggedIn();
  }

  // The n-th request of the mix.
  Outcome run(long n) {
    const std::string contact = "soak-" + std::to_string(m_index) + "-" + std::to_string(n % 7);
    const std::vector<ContactGroup> groups{{"Family", {{contact, "nick", "example.com"}}}};
    std::vector<ContactStatusRecord> statuses;
    switch (n % 14) {
      case 0: {
        std::vector<std::pair<std::string, std::string>> items;
        const int rc = m_client.GetAllConfig(items);
        return sync(rc, !items.empty());
      }
      // Each answer is checked once the call is back (the result comes first).
      case 1: {
        const int rc = m_client.AddContact(groups, statuses);
        return sync(rc, statuses.size() == 1);
      }
      case 2: {
        const int rc = m_client.SetContactNickname(groups, statuses);
        return sync(rc, statuses.size() == 1);
      }
      case 3: {
        const int rc = m_client.DeleteContact(groups, statuses);
        return sync(rc, statuses.size() == 1);
      }
      case 4: {
        std::vector<ContactRecord> records;
        const int rc = m_client.GetContactInfo({{"carol", "example.com"}}, records);
        return sync(rc, records.size() == 1);
      }
      case 5: return sync(m_client.ModifyContactInfo({{contact, "example.com", "BEGIN:VCARD\nEND:VCARD"}}, statuses), true);
      case 6: return sync(m_client.DeleteContactInfo({{contact, "example.com"}}, statuses), true);
      case 7: {
        std::vector<ContactGroup> book;
        const int rc = m_client.GetNonPresenceAwareContacts(book);
        return sync(rc, !book.empty());
      }
      case 8: {
        std::string password;
        const int rc = m_client.GetOneTimePwd(password);
        return sync(rc, !password.empty());
      }
      case 9: {
        m_events.otp.reset();
        m_client.GetOneTimePwdAsync(static_cast<std::uint32_t>(n));
        return async([&] { return m_events.otp.has_value(); }, [&] { return *m_events.otp; },
                     [&] { return m_events.otpReceived; });
      }
      case 10: {
        m_events.config.reset();
        m_client.GetAllConfigAsync(static_cast<std::uint32_t>(n));
        return async([&] { return m_events.config.has_value(); }, [&] { return *m_events.config; },
                     [&] { return m_events.configItems > 0; });
      }
      case 11:
      case 12: {
        m_events.calendaring.reset();
        if (n % 14 == 11) m_client.GetCalendaringAsync();
        else m_client.SetCalendaringAsync(n % 28 == 12);
        Outcome o;
        if (!evpump::pump_until([&] { return m_events.calendaring.has_value(); }, std::chrono::seconds(60))) {
          o.lost = true;
          return o;
        }
        // A calendaring result carries only its status, empty when the exchange failed.
        o.ok = !m_events.calendaring->empty();
        o.clean = !o.ok;
        return o;
      }
      default: {
        // A session again, through the synchronous login this time (never faulted).
        Outcome o;
        m_client.Logout();
        o.ok = m_client.Login("127.0.0.1", kUser, SecString(kPassword), "TAVI", "soak") == 0 && m_client.IsLoggedIn();
        return o;
      }
    }
  }

 private:
  Outcome sync(int rc, bool answerComplete) {
    Outcome o;
    std::string reason, detail;
    m_client.GetLastResult(reason, detail);
    o.ok = rc == 0 && answerComplete;
    o.clean = rc != 0 && !reason.empty();
    return o;
  }

  Outcome async(const std::function<bool()>& arrived, const std::function<RequestResult()> record,
                const std::function<bool()> complete) {
    Outcome o;
    if (!evpump::pump_until(arrived, std::chrono::seconds(60))) {
      o.lost = true;
      return o;
    }
    const RequestResult r = record();
    o.ok = r.returnCode == 0 && complete();
    o.clean = r.returnCode != 0 && !r.reason.empty();
    return o;
  }

  VelSoapClient& m_client;
  int m_index;
  Events m_events;
};

// Moves the whole buffer through read() or write(), however it is split.
template <typename Byte, typename Io>
bool transferAll(Io io, int fd, Byte* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = io(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  return transferAll(::write, fd, static_cast<const char*>(data), size);
}

bool readAll(int fd, void* data, std::size_t size) { return transferAll(::read, fd, static_cast<char*>(data), size); }

// Body of one client process.
int runClient(int index, unsigned port, const std::string& caFile, long requests, Clock::time_point deadline, int out) {
  KFXLogger_setSink([](const KFXLogRecord&) {});  // the client's log lines are not what is measured
  kfx::netutils::TomcatPortModifier::setTomcatPort(port);
  kfx::cert::CertVerifierFactory::setCaFile(caFile);

  ClientReport report;
  report.rssStartKb = residentKb();
  report.fdsStart = openDescriptors();
  VelSoapClient& api = *getSoapClient();
  api.InitVelSoap();
  std::vector<std::uint32_t> latencies;
  latencies.reserve(static_cast<std::size_t>(requests));
  {
    Client client(api, index);
    if (!client.logIn()) {
      std::cerr << "client " << index << ": no login\n";
      return 1;
    }
    const auto start = Clock::now();
    long unrecovered = 0;  // failures not yet followed by a request that worked
    long n = 0;
    // Past the share or the time limit, only until the last failure has been
    // followed by a request that worked (or a few more have failed too).
    for (; (n < requests && Clock::now() < deadline) || (unrecovered > 0 && unrecovered < 4); ++n) {
      if (n == 100) {
        report.rssWarmKb = residentKb();
        report.fdsWarm = openDescriptors();
      }
      if (!api.IsLoggedIn()) {
        ++report.notLoggedIn;
        client.logIn();
      }
      const auto begin = Clock::now();
      const Outcome o = client.run(n);
      latencies.push_back(static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count()));
      ++report.requests;
      report.lost += o.lost;
      if (o.ok) {
        ++report.succeeded;
        report.recovered += unrecovered;
        unrecovered = 0;
      } else {
        ++report.failed;
        report.cleanFailures += o.clean;
        ++unrecovered;
      }
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    api.Logout();
    evpump::pump_pending();
  }
  report.rssEndKb = residentKb();
  report.fdsEnd = openDescriptors();
  api.UninitVelSoap();
  evpump::pump_pending();
  report.latencies = static_cast<long>(latencies.size());
  const bool sent = writeAll(out, &report, sizeof report) &&
                    writeAll(out, latencies.data(), latencies.size() * sizeof(std::uint32_t));
  return sent ? 0 : 1;
}

std::optional<Settings> parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 == argc) return std::nullopt;  // an option without its value, or --help
    const std::string arg = argv[i];
    const std::string value = argv[i + 1];
    if (arg == "--simulator") s.simulator = value;
    else if (arg == "--clients") s.clients = std::max(1, std::atoi(value.c_str()));
    else if (arg == "--requests") s.requests = std::max(1L, std::atol(value.c_str()));
    else if (arg == "--fault-every") s.faultEvery = static_cast<unsigned>(std::atol(value.c_str()));
    else if (arg == "--time-limit") s.timeLimitSeconds = std::max(10L, std::atol(value.c_str()));
    else return std::nullopt;
  }
  if (s.simulator.empty()) return std::nullopt;
  return s;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> parsed = parse(argc, argv);
  if (!parsed) {
    std::cerr << "usage: bench_soak --simulator PATH [--clients N] [--requests N] [--fault-every N] "
                 "[--time-limit SECONDS]\n";
    return 2;
  }
  const Settings& s = *parsed;
  char dirTemplate[] = "/tmp/vsc-soak-XXXXXX";
  const std::string work = mkdtemp(dirTemplate);
  const std::string portFile = work + "/port", caFile = work + "/ca.pem", simLog = work + "/simulator.log";

  // The simulator on 127.0.0.1, faulting 1 answer in N; a delayed one waits
  // past the client's 12 s receive time-out.
  const std::string user = std::string(kUser) + ":" + kPassword;
  const std::string every = std::to_string(s.faultEvery);
  std::vector<std::string> args{s.simulator, "--bind", "127.0.0.1", "--port-file", portFile, "--ca-file", caFile,
                                "--user", user, "--fault-every", every, "--fault-delay", "13000", "--quiet"};
  std::vector<char*> argvSim;
  for (std::string& a : args) argvSim.push_back(a.data());
  argvSim.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, simLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t simulator = 0;
  if (posix_spawn(&simulator, s.simulator.c_str(), &actions, nullptr, argvSim.data(), environ) != 0) {
    std::cerr << "cannot start " << s.simulator << "\n";
    return 1;
  }
  posix_spawn_file_actions_destroy(&actions);
  unsigned port = 0;
  for (int i = 0; i < 100 && port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream(portFile) >> port;
  }
  if (port == 0) {
    std::cerr << "the simulator did not start: " << readFile(simLog);
    kill(simulator, SIGTERM);
    return 1;
  }

  // The clients, started before this process makes any thread of its own.
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(s.timeLimitSeconds);
  const long share = (s.requests + s.clients - 1) / s.clients;
  std::vector<std::pair<pid_t, int>> children;
  for (int c = 0; c < s.clients; ++c) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      // Only its own pipe: the descriptors a client counts are its own.
      close(fds[0]);
      for (const auto& earlier : children) close(earlier.second);
      _exit(runClient(c, port, caFile, share, deadline, fds[1]));
    }
    close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }

  ClientReport total;
  std::vector<ClientReport> reports;
  std::vector<std::uint32_t> latencies;
  int broken = 0;
  for (const auto& [pid, fd] : children) {
    ClientReport r;
    bool ok = readAll(fd, &r, sizeof r);
    if (ok) {
      const std::size_t before = latencies.size();
      latencies.resize(before + static_cast<std::size_t>(r.latencies));
      ok = readAll(fd, latencies.data() + before, static_cast<std::size_t>(r.latencies) * sizeof(std::uint32_t));
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++broken;
      std::cerr << "client process " << pid << " ended badly (status " << status << ")\n";
      continue;
    }
    reports.push_back(r);
    total.requests += r.requests;
    total.succeeded += r.succeeded;
    total.failed += r.failed;
    total.cleanFailures += r.cleanFailures;
    total.recovered += r.recovered;
    total.lost += r.lost;
    total.notLoggedIn += r.notLoggedIn;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  kill(simulator, SIGTERM);
  waitpid(simulator, nullptr, 0);

  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) -> double {
    if (latencies.empty()) return 0;
    const std::size_t i = std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()));
    return latencies[i] / 1000.0;
  };
  std::string injected;
  std::istringstream simOut(readFile(simLog));
  for (std::string line; std::getline(simOut, line);)
    if (line.rfind("faults injected", 0) == 0) injected = line;

  std::printf("soak: %d client processes, %ld requests in %.1f s (limit %ld s), 1 answer in %u faulted\n",
              s.clients, total.requests, wall, s.timeLimitSeconds, s.faultEvery);
  std::printf("  simulator: %s\n", injected.c_str());
  std::printf("  throughput: %.0f requests/s overall\n", total.requests / wall);
  std::printf("  latency: p50 %.2f ms, p99 %.2f ms, max %.0f ms\n", percentile(0.50), percentile(0.99),
              latencies.empty() ? 0.0 : latencies.back() / 1000.0);
  std::printf("  succeeded %ld, failed %ld: %ld with a clean error, %ld followed by a working request\n",
              total.succeeded, total.failed, total.cleanFailures, total.recovered);
  std::printf("  lost asynchronous results %ld, sessions found gone %ld, client processes ended badly %d\n",
              total.lost, total.notLoggedIn, broken);
  long worstRss = 0, worstFds = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const ClientReport& r = reports[i];
    std::printf("  client %zu: %ld requests in %.1f s; RSS %ld kB at start, %ld after 100 requests, %ld at end; "
                "fds %ld, %ld, %ld\n",
                i, r.requests, r.seconds, r.rssStartKb, r.rssWarmKb, r.rssEndKb, r.fdsStart, r.fdsWarm, r.fdsEnd);
    worstRss = std::max(worstRss, r.rssEndKb - r.rssWarmKb);
    worstFds = std::max(worstFds, r.fdsEnd - r.fdsWarm);
  }
  std::printf("  largest growth from 100 requests to the end: RSS %+ld kB, fds %+ld\n", worstRss, worstFds);
  const bool clean = broken == 0 && total.lost == 0 && total.cleanFailures == total.failed &&
                     total.recovered == total.failed && worstRss <= 1024 && worstFds <= 0;
  std::printf("  %s\n", clean ? "nothing lost, every failure clean, no growth" : "GOALS NOT MET");
  return clean ? 0 : 1;
}
