// Wall time of one contacts request through the client's public interface for
// a large answer of each reading shape, next to a plain answer of about the
// same size (groups of 100 contacts, as the largest real answers come), read
// in the same run against the loopback TLS test server. For
// checking by hand that an answer within the message limit ends within the
// exchange limit (120 s) and not far behind a plain read of its size; not a
// test. Each shape and its plain reference run one after the other, so that
// a change in the machine's load touches both.
//
//   bench_exchange [--mib M | --n N] [--shape NAME]...
//
// --mib: each answer about M MiB (default 8; the message limit is 64 MiB);
// --n: each shape with N items instead, the plain answer of its size;
// --shape: only the shapes named (oneid, grefs, lists, uattr, attrs, nsdecl).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "bench/large_answers.h"
#include "host/kfxlogger/kfxlogger.h"
#include "host/strguard/strguard.h"
#include "tests/support/client_host.h"
#include "tests/support/test_server.h"
#include "tests/xml/answer_shapes.h"
#include "tests/xml/operations.h"

namespace {

using vsc::xmltest::AnswerShape;

constexpr double kExchangeLimitSeconds = 120;
constexpr double kLargestMib = 62;  // room for the HTTP head under the 64 MiB message limit

struct Settings {
  double mib = 8;
  long n = 0;  // 0: from mib
  std::vector<AnswerShape> shapes;
};

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--mib") == 0 && more) {
      s.mib = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--n") == 0 && more) {
      s.n = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--shape") == 0 && more) {
      const char* name = argv[++i];
      bool known = false;
      for (AnswerShape shape : vsc::xmltest::kAllAnswerShapes)
        if (shape != AnswerShape::Plain && std::strcmp(name, vsc::xmltest::shapeName(shape)) == 0) {
          s.shapes.push_back(shape);
          known = true;
        }
      if (!known) return false;
    } else {
      return false;
    }
  }
  if (s.shapes.empty())
    for (AnswerShape shape : vsc::xmltest::kAllAnswerShapes)
      if (shape != AnswerShape::Plain) s.shapes.push_back(shape);
  return (s.n > 0 || (s.mib > 0 && s.mib <= kLargestMib));
}

std::string shapedBody(AnswerShape shape, long n) {
  return vsc::xmltest::envelope(vsc::xmltest::shapedContactsAnswer(shape, n));
}

constexpr int kPerGroup = 100;

std::string plainBody(long groups) {
  return vsc::xmltest::envelope(vsc::bench::contactsAnswer(static_cast<int>(groups), kPerGroup));
}

// Items for an envelope of about `bytes`, found by scaling a guess by the
// size it gives (the numbers in an answer grow by a digit now and then).
template <class Build>
long itemsFor(const Build& build, double bytes) {
  long n = 1000;
  for (int round = 0; round < 4; ++round)
    n = std::max(1L, static_cast<long>(n * bytes / static_cast<double>(build(n).size())));
  return n;
}

struct Run {
  long n = 0;
  std::size_t bytes = 0;
  int result = 0;
  std::size_t groups = 0;
  double seconds = 0;
};

class Exchange {
 public:
  Exchange() : m_route(m_server) {
    KFXLogger_setSink([](const KFXLogRecord&) {});
    m_client.InitVelSoap();
  }
  ~Exchange() { m_client.UninitVelSoap(); }

  bool logIn() {
    serve(vsc::xmltest::envelope(
        "<ns1:login-resp vel-version=\"VEL/11.5.1.12345\"><ns1:success><ns1:session-key>bench-session"
        "</ns1:session-key><ns1:service-versions><ns1:version>v100</ns1:version></ns1:service-versions>"
        "</ns1:success></ns1:login-resp>"));
    return m_client.Login("localhost", "bench", SecString("bench-pw"), "", "1.0") == 0;
  }

  // One contacts request answered with `envelope`.
  Run request(long n, const std::string& envelope) {
    Run run;
    run.n = n;
    run.bytes = envelope.size();
    if (!m_client.IsLoggedIn() && !logIn()) {
      run.result = -2;
      return run;
    }
    serve(envelope);
    std::vector<ContactGroup> groups;
    const auto start = std::chrono::steady_clock::now();
    run.result = m_client.GetNonPresenceAwareContacts(groups);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.groups = groups.size();
    m_server.clearRecords();
    return run;
  }

 private:
  void serve(const std::string& envelope) {
    auto answer = std::make_shared<vsc::testkit::Response>();
    answer->headers.push_back({"Content-Type", "application/soap+xml; charset=utf-8"});
    answer->body = envelope;
    m_server.setHandler([answer](const vsc::testkit::Request&) { return *answer; });
  }

  vsc::testkit::TestServer m_server;
  vsc::testkit::RouteToTestServer m_route;
  VelSoapClientImpl m_client;
};

void print(const char* name, const Run& r) {
  std::printf("  %-7s n=%-9ld %7.2f MB  result %-4d groups %-8zu %9.3f s%s\n", name, r.n, r.bytes / 1e6, r.result,
              r.groups, r.seconds, r.seconds > kExchangeLimitSeconds ? "  past the exchange limit" : "");
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr, "usage: %s [--mib M (at most %.0f) | --n N] [--shape NAME]...\n", argv[0], kLargestMib);
    return 2;
  }
  Exchange exchange;
  if (!exchange.logIn()) {
    std::fprintf(stderr, "login failed\n");
    return 1;
  }
  std::printf("exchange limit %.0f s; every shape beside the plain answer of its size\n", kExchangeLimitSeconds);
  int failed = 0;
  for (AnswerShape shape : settings.shapes) {
    auto build = [shape](long n) { return shapedBody(shape, n); };
    const long n = settings.n > 0 ? settings.n : itemsFor(build, settings.mib * 1024 * 1024);
    const std::string shaped = build(n);
    if (shaped.size() > kLargestMib * 1024 * 1024) {
      std::printf("%s: n=%ld makes %.1f MB, over the message limit; left out\n", vsc::xmltest::shapeName(shape), n,
                  shaped.size() / 1e6);
      continue;
    }
    const long groups = itemsFor(plainBody, static_cast<double>(shaped.size()));
    const Run plain = exchange.request(groups * kPerGroup, plainBody(groups));
    const Run run = exchange.request(n, shaped);
    std::printf("%s: %.1f times the plain answer's time\n", vsc::xmltest::shapeName(shape),
                plain.seconds > 0 ? run.seconds / plain.seconds : 0.0);
    print("plain", plain);
    print(vsc::xmltest::shapeName(shape), run);
    if (plain.result != 0) ++failed;
  }
  return failed ? 1 : 0;
}
