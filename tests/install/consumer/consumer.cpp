// Links the installed library and checks that it shares the host libraries
// with its host: a log sink the host installs receives the client's lines.
#include <cstdio>
#include <string>

#include "VelSoapClient/VelSoapClient.h"
#include "host/evpump/evpump.h"
#include "host/kfxlogger/kfxlogger.h"
#include "host/strguard/strguard.h"

int main() {
  evpump::hook_message_loop([](const evpump::msg_item&) {});
  // The sink runs under the logger's lock: nothing else touches `texts`.
  std::string texts;
  KFXLogger_setSink([&texts](const KFXLogRecord& record) { texts += record.text + "\n"; });
  VelSoapClient* client = getSoapClient();
  if (client == nullptr || client != getSoapClient()) {
    std::fprintf(stderr, "getSoapClient did not hand out one client\n");
    return 1;
  }
  client->InitVelSoap();
  client->SetPassword(SecString("not-a-real-password"));
  int failures = 0;
  if (client->IsLoggedIn() || client->Logout() != VSC_REFUSED) {
    std::fprintf(stderr, "a fresh client must be logged out\n");
    ++failures;
  }
  client->UninitVelSoap();
  client->UninitVelSoap();
  evpump::pump_pending();
  KFXLogger_setSink({});
  if (texts.find("UninitVelSoap being called more than once! ignored") == std::string::npos) {
    std::fprintf(stderr, "the client's log line did not reach the host's sink\n");
    ++failures;
  }
  if (failures == 0) std::printf("installed package works\n");
  return failures == 0 ? 0 : 1;
}
