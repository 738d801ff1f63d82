// The sweep that every client test program runs: a registered secret in a log
// line fails the test, masked, whichever thread logs it and whatever sink is in.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/kfxlogger/kfxlogcapture.h"
#include "host/kfxlogger/kfxlogger.h"
#include "tests/support/secret_sweep.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;
using vsc::test::kSessionKey;

void logLine(const std::string& text) { KFXLog(KFXLogger_getLogger("kfx.tovik"), KFXLOG_ERROR, "f", 1, "fn", text); }

// Messages of the failures the statement raises on this thread, kept from the
// real test result.
template <typename F>
std::vector<std::string> failuresOf(F statement) {
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    statement();
  }
  std::vector<std::string> messages;
  for (int i = 0; i < failures.size(); ++i) messages.push_back(failures.GetTestPartResult(i).message());
  return messages;
}

TEST(SecretSweep, SecretInALineFailsAtOnceMaskedWhateverSinkIsInstalled) {
  const std::string mask = "[secret of " + std::to_string(sizeof kPassword - 1) + " bytes]";
  for (bool capturing : {false, true}) {
    SCOPED_TRACE(capturing ? "with a capture" : "with the default sink");
    auto capture = capturing ? std::make_unique<KFXLogCapture>() : nullptr;
    const auto failures = failuresOf([] { logLine(std::string("soap, login: pw=") + kPassword + " done"); });
    ASSERT_EQ(failures.size(), 1u);
    const std::string& message = failures[0];
    EXPECT_EQ(message.find(kPassword), std::string::npos) << "the failure must not show the secret";
    EXPECT_NE(message.find("soap, login: pw=" + mask + " done"), std::string::npos) << message;
    EXPECT_NE(message.find("[kfx.tovik] f:1 fn"), std::string::npos) << message;
    if (capturing) {
      EXPECT_EQ(capture->size(), 1u);  // the capture still gets its line
    }
  }
}

TEST(SecretSweep, OrdinaryAndShortTextsPass) {
  vsc::test::registerSecret("pw");  // too short to tell from ordinary text: ignored
  const auto failures = failuresOf([] {
    logLine("soap, login: user ***** pw ok");
    logLine(std::string(kSessionKey, 6));  // a prefix is not the secret
    vsc::test::SweptLog other("other log");
    other << "nothing secret here\n" << 42 << std::endl;
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST(SecretSweep, SecretsRegisteredLaterAndOtherLogsAndWideTextAreSwept) {
  vsc::test::registerSecret("SK-runtime-0b6e91");
  EXPECT_NONFATAL_FAILURE(KFXLog(nullptr, KFXLOG_WARN, "f", 2, "fn", std::wstring(L"key SK-runtime-0b6e91")),
                          "a registered secret reached a log line");
  EXPECT_NONFATAL_FAILURE(vsc::test::sweepLine("simulator", std::string("[simulator] ") + kSessionKey),
                          "(simulator): [simulator] [secret of");
  EXPECT_NONFATAL_FAILURE(
      {
        vsc::test::SweptLog log("stream log");
        log << "first line\nunfinished " << kPassword;  // swept when the stream goes
      },
      "(stream log): unfinished [secret of");
}

TEST(SecretSweep, ASecretInsideAnotherIsMaskedWhole) {
  vsc::test::registerSecret("pw-inner-4c2a");
  vsc::test::registerSecret("outer-pw-inner-4c2a-x");
  EXPECT_EQ(vsc::test::maskSecrets("a outer-pw-inner-4c2a-x b pw-inner-4c2a c"),
            "a [secret of 21 bytes] b [secret of 13 bytes] c");
}

// The child run of the test below: a secret logged by a thread other than the
// test's, after a capture hid the line from the test. It exists only in a
// program started with kChildVariable set, so no test list shows it.
const char kChildVariable[] = "VSC_SECRET_SWEEP_CHILD";
const char kChildSuite[] = "SecretSweepChild";
const char kChildTest[] = "LogsSecretsOnOtherThreads";

class ChildLogsSecretsOnOtherThreads : public testing::Test {
  void TestBody() override {
    KFXLogCapture capture;
    std::thread([] { logLine(std::string("worker: ") + kSessionKey); }).join();
  }
};

const bool kChildRegistered =
    std::getenv(kChildVariable) != nullptr &&
    testing::RegisterTest(kChildSuite, kChildTest, nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new ChildLogsSecretsOnOtherThreads; });

std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(SecretSweep, SecretLoggedOnAnotherThreadFailsTheTestItRanIn) {
  const std::string self = selfPath();
  ASSERT_FALSE(self.empty());
  const std::string childName = std::string(kChildSuite) + "." + kChildTest;
  const std::string command = std::string(kChildVariable) + "=1 '" + self + "' --gtest_filter=" + childName + " 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, child)) > 0;) output.append(chunk, n);
  const int status = pclose(child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_NE(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("on another thread ("), std::string::npos) << output;
  EXPECT_NE(output.find("worker: [secret of"), std::string::npos) << output;
  EXPECT_NE(output.find("[  FAILED  ] " + childName), std::string::npos) << output;
  EXPECT_EQ(output.find(kSessionKey), std::string::npos) << output;
}

}  // namespace
