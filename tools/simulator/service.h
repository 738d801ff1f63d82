// The presence server's SOAP service over the simulator's state: takes one
// HTTP request as the test kit's server hands it over and answers it with the
// response element of the operation (SOAP 1.2, namespace "urn:ostrand:orsa:soap").
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_server.h"
#include "tools/simulator/state.h"
#include "tools/simulator/xml.h"

namespace vsc::sim {

extern const char* const kServiceNamespace;  // "urn:ostrand:orsa:soap"
extern const char* const kServicePath;       // "/ORSASoap/service/"

// Injected faults: an answer cut mid-body, one delayed (past the client's
// receive time-out), a connection reset without an answer, HTTP 503, a SOAP Fault.
enum class FaultKind { Cut, Delay, Reset, Unavailable, SoapFault };
// "cut", "delay", "reset", "503", "fault"; false for another name.
bool faultKindNamed(const std::string& name, FaultKind& kind);
const char* faultKindName(FaultKind kind);

struct Options {
  std::string velVersion = "VEL/11.5.1.20001";           // "vel-version" of a login answer
  std::vector<std::string> serviceVersions{"v80", "v90", "v105"};  // offered at login
  // Every login is answered with a redirect to these servers.
  bool redirect = false;
  std::string redirectPrimary;
  std::string redirectBackup;
  // Operation name (e.g. "login", "get_onetime_password", "add_contact") -> reason:
  // login and the one-time password answer with their failure element, every
  // other operation with a SOAP Fault.
  std::map<std::string, std::string> refusals;
  std::string serverHeader;  // value of a "Server" header on every answer; empty: none
  std::chrono::milliseconds delay{0};                         // before every answer
  std::map<std::string, std::chrono::milliseconds> delays;    // per operation, instead
  // Every faultEvery-th answer (0: none) is a fault, of the kinds in turn.
  // Login and logout are never faulted, so a session holds.
  unsigned faultEvery = 0;
  std::vector<FaultKind> faultKinds{FaultKind::Cut, FaultKind::Delay, FaultKind::Reset, FaultKind::Unavailable,
                                    FaultKind::SoapFault};
  std::chrono::milliseconds faultDelay{15000};  // of a delay fault
};

// Answers and faults so far, per kind.
struct FaultCounts {
  unsigned long answers = 0;  // that could have been faulted
  std::map<FaultKind, unsigned long> injected;
};

// The 31 operation names, in the service's order.
const std::vector<std::string>& operationNames();

class PresenceService {
 public:
  // `log` gets one line per request (never a password or session key); may be null.
  PresenceService(State state, Options options, std::ostream* log = nullptr);

  testkit::Response handle(const testkit::Request& request);

  // For tests: a copy of the state as it is now.
  State state() const;
  FaultCounts faults() const;

  struct Call;  // one request being answered

 private:
  std::string dispatch(Call& call);
  void injectFault(Call& call, testkit::Response& response);

  mutable std::mutex m_lock;
  State m_state;
  Options m_options;
  std::ostream* m_log;
  std::map<std::string, std::string> m_sessions;  // session key -> user name
  std::map<std::string, std::pair<std::string, std::string>> m_clients;  // user -> {client type, version}
  FaultCounts m_faults;
};

}  // namespace vsc::sim
