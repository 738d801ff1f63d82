// A presence server for demos and manual tests: answers the service's 31
// operations from a small in-memory directory over HTTPS on loopback, with a
// certificate made at start by its own test CA.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/test_certs.h"
#include "tests/support/test_server.h"
#include "tools/simulator/service.h"

namespace {

// Goes to standard output for --help and to standard error after a usage mistake. The defaults
// named here are only text: the alice and bob accounts, for one, are set in main after the options
// are read, so a change there needs one here too.
const char* const kUsage =
    "usage: vsc-simulator [options]\n"
    "  --bind ADDR             127.0.0.1 (default) or ::1; loopback only\n"
    "  --port N                port to listen on (default: any free port)\n"
    "  --port-file PATH        write the port there once listening\n"
    "  --ca-file PATH          write the CA certificate (PEM) that signed the server's certificate\n"
    "  --user NAME:PASSWORD    a user of the directory (repeatable; default alice and bob)\n"
    "  --vel-version TEXT      server version sent at login (default VEL/11.5.1.20001)\n"
    "  --versions LIST         interface versions offered at login (default v80,v90,v105)\n"
    "  --redirect PRI[,BAK]    answer every login with a redirect to these servers\n"
    "  --refuse OP[=REASON]    refuse an operation (login, get_onetime_password: failure answer;\n"
    "                          others: SOAP Fault); repeatable\n"
    "  --server-header TEXT    send \"Server: TEXT\" with every answer (NQ_E marks the edge gateway)\n"
    "  --delay MS | OP=MS      wait before answering (every operation, or one)\n"
    "  --fault-every N         every Nth answer (login and logout excepted) is a fault\n"
    "  --fault-kinds LIST      the faults, taken in turn (default cut,delay,reset,503,fault):\n"
    "                          cut mid-body, delayed, reset without an answer, HTTP 503, SOAP Fault\n"
    "  --fault-delay MS        how long a delayed answer waits (default 15000)\n"
    "  --run-for SECONDS       stop after that long (default: until SIGINT/SIGTERM)\n"
    "  --quiet                 no line per request\n";

// Ends the process at once with status 2, while a failure at run time makes main return 1, so a
// script can tell a bad command line from a server that could not start. Being noreturn, it lets
// callers go on without a return of their own.
[[noreturn]] void usageError(const std::string& message) {
  std::cerr << "vsc-simulator: " << message << "\n" << kUsage;
  std::exit(2);
}

// Empty parts are dropped: "v80,,v90," gives v80 and v90, and an empty text gives an empty list. A
// caller that needs at least one part has to check for it.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, sep);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

unsigned long number(const std::string& text, unsigned long max, const char* what) {
  char* end = nullptr;
  // strtoul reports overflow only through errno and does not clear it, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // The end pointer must have reached the terminator, so "80x" is refused instead of being read as
  // 80. The limit is inclusive: with a maximum of 65535, 65535 passes and 65536 does not.
  if (text.empty() || *end != '\0' || errno != 0 || v > max) usageError(std::string("bad ") + what + ": " + text);
  return v;
}

void writeFile(const std::string& path, const std::string& content) {
  // Written beside and renamed, so a reader never sees half a file.
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream, which flushes it, before the rename below. Without it the
    // file could take its final name while content still sat in the buffer.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Reads the options, starts the server, waits for a signal or the time limit, then stops and
// prints the totals. Returns 0 after a normal stop or --help and 1 when an exception ends the run.
int main(int argc, char** argv) {
  vsc::testkit::ServerOptions server;
  vsc::sim::Options options;
  std::vector<std::pair<std::string, std::string>> users;
  std::string portFile, caFile;
  // Negative means no time limit. Zero is a limit a user can give, so it cannot serve as the mark
  // for none.
  long runFor = -1;
  bool quiet = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. Each call consumes one argument, which is why a branch that needs the value twice
    // keeps it in a variable.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--bind") {
      std::string addr = value();
      if (addr == "127.0.0.1" || addr == "localhost") server.family = vsc::testkit::Family::V4;
      else if (addr == "::1" || addr == "[::1]") server.family = vsc::testkit::Family::V6;
      else usageError("the simulator listens on loopback only (127.0.0.1 or ::1), not " + addr);
    } else if (arg == "--port") {
      server.port = static_cast<uint16_t>(number(value(), 65535, "port"));
    } else if (arg == "--port-file") {
      portFile = value();
    } else if (arg == "--ca-file") {
      caFile = value();
    } else if (arg == "--user") {
      std::string v = value();
      // Only the first colon separates, so "bob:a:b" is user bob with password "a:b". A name is
      // required, but "bob:" is accepted and gives an empty password.
      size_t colon = v.find(':');
      if (colon == 0 || colon == std::string::npos) usageError("--user takes NAME:PASSWORD");
      std::string name = v.substr(0, colon);
      // A user named again takes the later password.
      users.erase(std::remove_if(users.begin(), users.end(), [&](const auto& u) { return u.first == name; }),
                  users.end());
      users.emplace_back(name, v.substr(colon + 1));
    } else if (arg == "--vel-version") {
      options.velVersion = value();
    } else if (arg == "--versions") {
      options.serviceVersions = split(value(), ',');
    } else if (arg == "--redirect") {
      auto servers = split(value(), ',');
      if (servers.empty() || servers.size() > 2) usageError("--redirect takes PRIMARY[,BACKUP]");
      options.redirect = true;
      options.redirectPrimary = servers[0];
      if (servers.size() == 2) options.redirectBackup = servers[1];
    } else if (arg == "--refuse") {
      std::string v = value();
      size_t eq = v.find('=');
      // Without "=" the position is npos and substr returns the whole text, so "logout" alone
      // works and gets the default reason. Names are written with underscores, as in
      // operationNames: add_acl is known, add-acl is not.
      std::string op = v.substr(0, eq);
      const auto& ops = vsc::sim::operationNames();
      if (std::find(ops.begin(), ops.end(), op) == ops.end()) usageError("unknown operation " + op);
      options.refusals[op] = eq == std::string::npos ? "refused by the simulator" : v.substr(eq + 1);
    } else if (arg == "--server-header") {
      options.serverHeader = value();
    } else if (arg == "--delay") {
      std::string v = value();
      size_t eq = v.find('=');
      // "200" sets the general delay, while "login=200" sets the delay of login alone. The service
      // uses the second in place of the first and does not add them up.
      if (eq == std::string::npos) {
        options.delay = std::chrono::milliseconds(number(v, 600000, "delay"));
      } else {
        std::string op = v.substr(0, eq);
        const auto& ops = vsc::sim::operationNames();
        if (std::find(ops.begin(), ops.end(), op) == ops.end()) usageError("unknown operation " + op);
        options.delays[op] = std::chrono::milliseconds(number(v.substr(eq + 1), 600000, "delay"));
      }
    } else if (arg == "--fault-every") {
      options.faultEvery = static_cast<unsigned>(number(value(), 1000000, "fault rate"));
    } else if (arg == "--fault-kinds") {
      // The list replaces the default kinds. Order and repeats are kept and matter, because the
      // service goes round the list: "cut,cut,503" gives two cuts for each 503.
      options.faultKinds.clear();
      for (const std::string& name : split(value(), ',')) {
        vsc::sim::FaultKind kind;
        if (!vsc::sim::faultKindNamed(name, kind)) usageError("unknown fault " + name);
        options.faultKinds.push_back(kind);
      }
    } else if (arg == "--fault-delay") {
      options.faultDelay = std::chrono::milliseconds(number(value(), 600000, "fault delay"));
    } else if (arg == "--run-for") {
      runFor = static_cast<long>(number(value(), 86400, "time"));
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      usageError("unknown option " + arg);
    }
  }
  // Demo accounts; give --user for others.
  if (users.empty()) users = {{"alice", "alice-demo"}, {"bob", "bob-demo"}};

  // SIGINT and SIGTERM are taken with sigwait below, so the server thread must not get them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits the signal mask of the thread that creates it, so this has to run before
  // the listener below exists.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    const auto& certs = vsc::testkit::testCerts();
    server.useCert(certs.server);
    vsc::sim::PresenceService service(vsc::sim::State::demo(users), options, quiet ? nullptr : &std::cout);
    vsc::testkit::TestServer listener(server);
    // The handler holds a reference to service. Declaring service before listener means the
    // listener is destroyed first, so the handler is gone before the object it refers to.
    listener.setHandler([&service](const vsc::testkit::Request& r) { return service.handle(r); });

    // Written before the port file, so a script that waits for the port file finds the CA
    // certificate already in place.
    if (!caFile.empty()) writeFile(caFile, certs.ca.certPem);
    std::cout << "presence simulator listening on " << listener.url(vsc::sim::kServicePath) << "\n"
              << "port " << listener.port() << "\n"
              << "CA certificate " << (caFile.empty() ? certs.caFile : caFile) << "\n"
              << "users";
    for (const auto& u : users) std::cout << ' ' << u.first;
    std::cout << std::endl;
    if (!portFile.empty()) writeFile(portFile, std::to_string(listener.port()) + "\n");

    if (runFor >= 0) {
      timespec limit{runFor, 0};
      // Returns at the first of the two signals or when the limit runs out, and both lead to the
      // same shutdown. With a limit of 0 it does not wait at all.
      sigtimedwait(&stopSignals, nullptr, &limit);
    } else {
      int sig = 0;
      sigwait(&stopSignals, &sig);
    }
    // Stopping comes before the totals are read, so that the counts printed below cover the whole
    // run.
    listener.stop();
    if (options.faultEvery != 0) {
      // This is a copy, so the indexing below may add a zero entry for a kind that never came up
      // without touching the service's own counts.
      vsc::sim::FaultCounts faults = service.faults();
      std::cout << "faults injected into " << faults.answers << " answers:";
      for (vsc::sim::FaultKind kind : options.faultKinds)
        std::cout << ' ' << vsc::sim::faultKindName(kind) << '=' << faults.injected[kind];
      std::cout << std::endl;
    }
    std::cout << "presence simulator stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "vsc-simulator: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
