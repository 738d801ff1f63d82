// The one-time password comes in the clear in the answer, and the answer's
// bytes stay in the engine's receive buffer, which lives as long as the
// session: the request wipes it, on the caller's thread and on the worker.
#include "tests/requests/requests_fixture.h"
#include "tests/support/secret_sweep.h"

namespace reqtest {
namespace {

const char kOneTimePassword[] = "otp-Zq7-wipe-41c9";

class OneTimePasswordWipeTest : public RequestsTest {
 protected:
  OneTimePasswordWipeTest() { vsc::test::registerSecret(kOneTimePassword); }
};

TEST_F(OneTimePasswordWipeTest, ThePasswordIsNowhereInTheReceiveBufferAfterwards) {
  logIn();
  const std::string answerBody =
      element("get-onetime-password-resp", element("success", element("password", kOneTimePassword)));
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    answer(answerBody);
    listener.events.clear();
    std::string password;
    if (async) {
      api().GetOneTimePwdAsync(0);
      host.flush();
      ASSERT_EQ(listener.events.size(), 1u);
      EXPECT_EQ(listener.events[0].result.returnCode, 0);
      password = listener.events[0].text;
    } else {
      EXPECT_EQ(api().GetOneTimePwd(password), 0);
    }
    // The answer came through the buffer.
    EXPECT_EQ(password, kOneTimePassword);
    EXPECT_EQ(server.requestCount(), async ? 2u : 1u);
    EXPECT_EQ(messageBuffer().find(kOneTimePassword), std::string::npos);
  }
}

}  // namespace
}  // namespace reqtest
