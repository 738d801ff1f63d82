// What the library lets go of on the host's thread holds no copy of a
// one-time password: every block freed there is searched for it. A program of
// its own, since it replaces the global allocation functions.
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <string>

#include "tests/requests/requests_fixture.h"
#include "tests/support/free_hook.h"

namespace {

// Watched texts and whether this thread's frees are searched. Plain storage
// only: the allocation functions must not allocate.
constexpr int kMaxWatched = 4;
const char* g_watched[kMaxWatched] = {};
std::atomic<int> g_watchedCount{0};
std::atomic<int> g_freedHoldingWatched{0};
thread_local bool t_searchFrees = false;

void searchFreed(void* block) {
  if (!t_searchFrees) return;
  const std::size_t size = malloc_usable_size(block);
  for (int i = 0; i < g_watchedCount.load(); ++i) {
    if (memmem(block, size, g_watched[i], std::strlen(g_watched[i])) != nullptr) ++g_freedHoldingWatched;
  }
}

}  // namespace

namespace reqtest {
namespace {

// A short one lives inside its string object, a long one in a buffer of its own.
const char kShortOtp[] = "otp-Qx81-4f2c";
const char kLongOtp[] = "otp-Qx81-9d04-long-enough-for-a-heap-buffer";

// Compares the password where the library hands it over and keeps no copy.
class PasswordCheck final : public VelSoapEvent {
 public:
  void OnLoginFailed(const RequestResult&) override {}
  void OnLoginSucceeded(const RequestResult&) override {}
  void OnLoginRedirected(const std::vector<std::string>&, const RequestResult&) override {}
  void OnOneTimePassword(const std::string& password, const RequestResult& r) override {
    if (r.returnCode == 0 && password == expected) ++received;
  }
  void OnAllConfig(const std::vector<ConfigItem>&, const RequestResult&) override {}
  void OnReservedEvent() override {}
  void OnGetCalendaring(const std::string&) override {}
  void OnSetCalendaring(const std::string&) override {}
  void OnCertificateCheck(bool) override {}
  const char* expected = "";
  int received = 0;
};

class SecretResidueTest : public RequestsTest {};

TEST_F(SecretResidueTest, NoCopyOfAOneTimePasswordIsLeftOnceTheListenerHasHadIt) {
  logIn();
  api().removeListener(&listener);  // the fixture's listener keeps copies
  PasswordCheck check;
  api().addListener(&check);
  g_watched[0] = kShortOtp;
  g_watched[1] = kLongOtp;
  g_watchedCount = 2;
  vsc::test::setFreeHook(searchFreed);
  host.onHost([] { t_searchFrees = true; });

  for (const char* otp : {kShortOtp, kLongOtp}) {
    SCOPED_TRACE(otp);
    check.expected = otp;
    answer(element("get-onetime-password-resp", element("success", element("password", otp))));
    // The result is dispatched only after the worker has let go of it, so the
    // last owner is on the host's thread.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    evpump::loop_id hostLoop = host.hostLoop;
    evpump::run_on_thread(&hostLoop, [open] { open.wait(); }, 0);
    api().GetOneTimePwdAsync(7);
    host.flushWorker();
    gate->set_value();
    host.flush();
  }
  host.onHost([] { t_searchFrees = false; });
  g_watchedCount = 0;

  EXPECT_EQ(check.received, 2);
  EXPECT_EQ(g_freedHoldingWatched.load(), 0) << "blocks freed with a one-time password in them";
  api().removeListener(&check);
}

}  // namespace
}  // namespace reqtest
