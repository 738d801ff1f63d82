// An example host: loads the client library the way the messaging application
// does (dlopen, then getSoapClient by name), runs its own message loop on the
// main thread, and walks through a session against a presence server:
// login, all configuration, a contact added and deleted, contact information,
// a one-time password, the calendaring state, logout.
//
//   VSC_PASSWORD=alice-demo vsc-example-host --server 127.0.0.1 --port 8443
//       --ca-file ca.pem --user alice      (one command line)
//
// The password comes from the environment (or standard input), never from the
// command line, where any user of the machine could read it.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "VelSoapClient/VelSoapClient.h"
#include "host/evpump/evpump.h"
#include "host/kfxnetutils/certverifier.h"
#include "host/kfxnetutils/tomcatport.h"
#include "host/strguard/securewipe.h"
#include "host/strguard/strguard.h"

#ifndef VSC_DEFAULT_LIBRARY
#define VSC_DEFAULT_LIBRARY "libvelsoapclient.so.1"
#endif

namespace {

using namespace std::chrono_literals;

struct Settings {
  std::string library = VSC_DEFAULT_LIBRARY;
  std::string server = "127.0.0.1";
  unsigned port = 0;  // 0: the service's default port
  std::string caFile;
  std::string user = "alice";
  std::string contactGroup = "Colleagues";
  std::string newContact = "dave";
  std::string domain = "example.com";
  std::string infoOf = "bob";
  std::chrono::seconds wait{60};
};

const char* const kUsage =
    "usage: vsc-example-host [--server HOST] [--port N] [--ca-file PEM] [--user NAME]\n"
    "                        [--library PATH] [--contact NAME] [--group NAME] [--info-of NAME]\n"
    "                        [--wait SECONDS]\n"
    "The password is read from VSC_PASSWORD, else from the first line of standard input.\n";

void say(const std::string& line) { std::cout << line << std::endl; }

// Outcome of every step, for the summary and the exit code.
struct Steps {
  std::vector<std::pair<std::string, bool>> done;
  void pass(const std::string& step, const std::string& what) {
    say("  ok    " + step + ": " + what);
    done.emplace_back(step, true);
  }
  void fail(const std::string& step, const std::string& why) {
    say("  FAIL  " + step + ": " + why);
    done.emplace_back(step, false);
  }
  int failures() const {
    return static_cast<int>(std::count_if(done.begin(), done.end(), [](const auto& s) { return !s.second; }));
  }
};

// What a code means. -1 is both the client's refusal and the engine's end of
// file (a connection that ended, or an answer that did not come in time); the
// reason tells them apart: a refusal sets none, an engine error its fault report.
std::string meaning(int code, const std::string& reason) {
  switch (code) {
    case VSC_OK: return "success";
    case VSC_REFUSED:
      return reason.empty() ? "refused by the client (not logged in or bad arguments)"
                            : "the connection ended or the answer did not come in time";
    case VSC_NO_SERVER: return "no server set, server unreachable, or no edge gateway URL";
    case VSC_EDGE_CREDENTIALS: return "the edge gateway refused the credentials";
    default: return "SOAP engine error";
  }
}

// A failed request, told with its code and its reason.
std::string failure(int code, std::string reason, const std::string& detail = {}) {
  std::string out = "code " + std::to_string(code) + " (" + meaning(code, reason) + ")";
  if (!detail.empty()) out += "; " + detail;
  if (!reason.empty() && reason != detail) {
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    out += "; " + reason;
  }
  return out;
}

// A failed synchronous request, with the client's last result. A refusal
// leaves the last result of the request before it: not logged in is a refusal.
std::string failure(VelSoapClient& client, int code) {
  std::string reason, detail;
  if (code != VSC_REFUSED || client.IsLoggedIn()) client.GetLastResult(reason, detail);
  return failure(code, reason, detail);
}

bool isSecretName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("password") != std::string::npos || name.find("secret") != std::string::npos;
}

std::string yesNo(bool b) { return b ? "yes" : "no"; }

// Prints every event and keeps what the walk-through waits for.
class Listener : public VelSoapEvent {
 public:
  std::optional<RequestResult> login;
  bool loginSucceeded = false;
  std::vector<std::string> redirect;
  std::optional<RequestResult> otp;
  bool otpReceived = false;
  std::optional<RequestResult> config;
  std::vector<std::pair<std::string, std::string>> items;
  std::optional<std::string> calendaring;

  void OnLoginFailed(const RequestResult& r) override {
    event("OnLoginFailed", r);
    login = r;
  }
  void OnLoginSucceeded(const RequestResult& r) override {
    event("OnLoginSucceeded", r);
    login = r;
    loginSucceeded = true;
  }
  void OnLoginRedirected(const std::vector<std::string>& servers, const RequestResult& r) override {
    event("OnLoginRedirected", r);
    for (const auto& s : servers) say("        redirect to " + s);
    redirect = servers;
    login = r;
  }
  void OnOneTimePassword(const std::string& password, const RequestResult& r) override {
    event("OnOneTimePassword", r);
    otpReceived = !password.empty();
    otp = r;
  }
  void OnAllConfig(const std::vector<std::pair<std::string, std::string>>& all, const RequestResult& r) override {
    event("OnAllConfig", r);
    items = all;
    config = r;
  }
  void OnReservedEvent() override { say("  event OnReservedEvent"); }
  void OnGetCalendaring(const std::string& status) override {
    say("  event OnGetCalendaring: status \"" + status + "\"");
    calendaring = status;
  }
  void OnSetCalendaring(const std::string& status) override { say("  event OnSetCalendaring: status \"" + status + "\""); }
  void OnCertificateCheck(bool starting) override {
    say(std::string("  event OnCertificateCheck: ") + (starting ? "check starts" : "check ends"));
  }

 private:
  static void event(const char* name, const RequestResult& r) {
    std::string line = std::string("  event ") + name + ": request " + std::to_string(r.requestId) + ", return code " +
                       std::to_string(r.returnCode) + ", via edge " + yesNo(r.viaEdge);
    if (!r.reason.empty()) line += ", reason \"" + r.reason + "\"";
    say(line);
  }
};

// Runs the host's message loop until `done` or the time-out; events arrive here.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  return evpump::pump_until(done, limit);
}

std::optional<Settings> parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || i + 1 >= argc) {
      std::cerr << (arg == "--help" || arg == "-h" ? "" : "missing value for " + arg + "\n") << kUsage;
      return std::nullopt;
    }
    std::string value = argv[++i];
    if (arg == "--server") s.server = value;
    else if (arg == "--port") s.port = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (arg == "--ca-file") s.caFile = value;
    else if (arg == "--user") s.user = value;
    else if (arg == "--library") s.library = value;
    else if (arg == "--contact") s.newContact = value;
    else if (arg == "--group") s.contactGroup = value;
    else if (arg == "--info-of") s.infoOf = value;
    else if (arg == "--wait") s.wait = std::chrono::seconds(std::strtoul(value.c_str(), nullptr, 10));
    else {
      std::cerr << "unknown option " << arg << "\n" << kUsage;
      return std::nullopt;
    }
  }
  return s;
}

std::string readPassword() {
  if (const char* env = std::getenv("VSC_PASSWORD")) return env;
  std::string line;
  std::getline(std::cin, line);
  return line;
}

void printStatuses(const std::vector<ContactStatusRecord>& statuses) {
  for (const auto& s : statuses)
    say("        " + s.personaId + " in \"" + s.group + "\": ret-code " + s.retCode + " \"" + s.message + "\"");
}

bool allSucceeded(const std::vector<ContactStatusRecord>& statuses) {
  return !statuses.empty() &&
         std::all_of(statuses.begin(), statuses.end(), [](const ContactStatusRecord& s) { return s.retCode == "0"; });
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parse(argc, argv);
  if (!parsed) return 2;
  const Settings& s = *parsed;

  // The host's settings, made through its own libraries before the client starts.
  if (s.port != 0) kfx::netutils::TomcatPortModifier::setTomcatPort(s.port);
  if (!s.caFile.empty()) kfx::cert::CertVerifierFactory::setCaFile(s.caFile);

  say("loading " + s.library);
  void* library = dlopen(s.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    say(std::string("cannot load the client library: ") + dlerror());
    return 1;
  }
  using GetSoapClient = VelSoapClient* (*)();
  auto getClient = reinterpret_cast<GetSoapClient>(dlsym(library, "getSoapClient"));
  if (!getClient) {
    say(std::string("the library has no getSoapClient: ") + dlerror());
    return 1;
  }
  // This thread is the creator thread: results come back on its loop.
  VelSoapClient& client = *getClient();
  Listener listener;
  Steps steps;
  client.addListener(&listener);
  if (!client.InitVelSoap()) say("  note  InitVelSoap reported a problem; going on");

  say("logging in as " + s.user + " at " + s.server + (s.port ? ":" + std::to_string(s.port) : ""));
  std::string password = readPassword();
  kfx::SecureString secret = SecString(password);
  secureClearString(password);
  int id = client.LoginAsync(s.server, s.user, secret, "TAVI", "1.0", 0, 1);
  say("  login request " + std::to_string(id) + " queued");
  if (!waitFor([&] { return listener.login.has_value(); }, s.wait)) {
    steps.fail("login", "no answer within " + std::to_string(s.wait.count()) + " s");
  } else if (listener.loginSucceeded && (listener.login->returnCode != VSC_OK || !client.IsLoggedIn())) {
    // The success event only says that no reason came back; the code tells.
    steps.fail("login", failure(listener.login->returnCode, listener.login->reason) + ", the client is not logged in");
  } else if (!listener.loginSucceeded) {
    const RequestResult& r = *listener.login;
    std::string why;
    if (!listener.redirect.empty()) {
      why = "the server sends us to another server:";
      for (const auto& server : listener.redirect) why += " " + server;
    } else if (r.returnCode == VSC_REFUSED && !r.reason.empty() && r.detail.empty()) {
      // The server's refusal carries a reason only; an engine error its fault string too.
      why = "the server refused it: " + r.reason;
    } else {
      why = failure(r.returnCode, r.reason, r.detail);
    }
    steps.fail("login", why);
  } else {
    steps.pass("login", "logged in; server version " + client.GetServerVersion() + " (" +
                            client.GetServerVersionShort() + ")");
  }

  if (client.IsLoggedIn()) {
    client.GetAllConfigAsync(2);
    if (!waitFor([&] { return listener.config.has_value(); }, s.wait)) {
      steps.fail("all configuration", "no answer");
    } else if (listener.config->returnCode != VSC_OK) {
      steps.fail("all configuration", failure(listener.config->returnCode, listener.config->reason, listener.config->detail));
    } else {
      for (const auto& [name, value] : listener.items)
        say("        " + name + " = " + (isSecretName(name) ? "********" : value));
      steps.pass("all configuration", std::to_string(listener.items.size()) + " items");
    }

    std::vector<ContactGroup> add{{s.contactGroup, {{s.newContact, "", s.domain}}}};
    std::vector<ContactStatusRecord> statuses;
    int code = client.AddContact(add, statuses);
    printStatuses(statuses);
    if (code != VSC_OK) steps.fail("add contact", failure(client, code));
    else if (!allSucceeded(statuses)) steps.fail("add contact", "the server refused it");
    else steps.pass("add contact", s.newContact + " added to " + s.contactGroup);

    statuses.clear();
    code = client.DeleteContact(add, statuses);
    printStatuses(statuses);
    if (code != VSC_OK) steps.fail("delete contact", failure(client, code));
    else if (!allSucceeded(statuses)) steps.fail("delete contact", "the server refused it");
    else steps.pass("delete contact", s.newContact + " removed from " + s.contactGroup);

    std::vector<ContactRecord> records;
    code = client.GetContactInfo({{s.infoOf, s.domain}}, records);
    for (const auto& r : records) {
      say("        " + r.first + "@" + r.second + ":");
      size_t start = 0;
      while (start < r.third.size()) {
        size_t end = r.third.find('\n', start);
        say("          " + r.third.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    if (code != VSC_OK) steps.fail("contact information", failure(client, code));
    else if (records.empty()) steps.fail("contact information", "no record for " + s.infoOf);
    else steps.pass("contact information", std::to_string(records.size()) + " record(s)");

    client.GetOneTimePwdAsync(3);
    if (!waitFor([&] { return listener.otp.has_value(); }, s.wait)) steps.fail("one-time password", "no answer");
    else if (listener.otp->returnCode != VSC_OK)
      steps.fail("one-time password", failure(listener.otp->returnCode, listener.otp->reason, listener.otp->detail));
    else if (!listener.otpReceived) steps.fail("one-time password", "refused: " + listener.otp->reason);
    // A one-time password is a credential: shown only as received.
    else steps.pass("one-time password", "received (not shown)");

    client.GetCalendaringAsync();
    if (!waitFor([&] { return listener.calendaring.has_value(); }, s.wait)) steps.fail("calendaring state", "no answer");
    else if (listener.calendaring->empty()) steps.fail("calendaring state", "the request failed (no status)");
    else steps.pass("calendaring state", "\"" + *listener.calendaring + "\"");

    code = client.Logout();
    if (code != VSC_OK) steps.fail("logout", failure(client, code));
    else steps.pass("logout", "session ended");
  } else {
    say("  (not logged in: the session steps are skipped)");
  }

  client.removeListener(&listener);
  client.UninitVelSoap();
  evpump::pump_pending();
  int failed = steps.failures();
  say(failed == 0 ? "all " + std::to_string(steps.done.size()) + " steps succeeded"
                  : std::to_string(failed) + " of " + std::to_string(steps.done.size()) + " steps failed");
  return failed == 0 ? 0 : 1;
}
