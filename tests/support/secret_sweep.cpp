/*
 * Searches log lines for registered secrets and turns a hit into a test failure whose line text is
 * masked. Logger records and SweptLog lines both end in report(), which fails at once on the test
 * thread and queues the failure on others; the queue is emptied at each test's end and at program
 * end. One mutex guards this state, and it is released before a failure is raised.
 */
#include "tests/support/secret_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/kfxlogger/kfxlogger.h"
#include "tests/support/test_secrets.h"

namespace vsc::test {
namespace {

constexpr std::size_t kShortest = 6;

// Never destroyed: threads still logging while the program exits must find it.
struct Sweep {
  std::mutex lock;
  std::vector<std::string> secrets;  // longest first, so a secret inside another masks whole
  std::vector<std::string> pending;  // failures seen on other threads, not yet reported
  std::thread::id testThread;
  bool installed = false;
};

Sweep& sweep() {
  static Sweep* const state = new Sweep;
  return *state;
}

// Needs s.lock held by the caller, and edits text in place. The search resumes behind each
// inserted mask, so a secret that also occurs in the mask's wording can't loop forever.
bool maskLocked(const Sweep& s, std::string& text) {
  bool found = false;
  for (const std::string& secret : s.secrets) {
    const std::string mask = "[secret of " + std::to_string(secret.size()) + " bytes]";
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size())) {
      text.replace(at, secret.size(), mask);
      found = true;
    }
  }
  return found;
}

void report(std::string_view source, std::string_view line) {
  Sweep& s = sweep();
  std::string masked(line);
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!maskLocked(s, masked)) return;
    // Before installSecretSweep() testThread equals no running thread, so hits up to then are
    // queued too.
    if (std::this_thread::get_id() != s.testThread) {
      s.pending.push_back("a registered secret reached a log line on another thread (" + std::string(source) +
                          "): " + masked);
      return;
    }
  }
  ADD_FAILURE() << "a registered secret reached a log line (" << source << "): " << masked;
}

void reportPending() {
  std::vector<std::string> pending;
  {
    std::lock_guard<std::mutex> lock(sweep().lock);
    // Swapping empties the queue under the lock, so each failure is reported once and outside it.
    pending.swap(sweep().pending);
  }
  for (const std::string& failure : pending) ADD_FAILURE() << failure;
}

void sweepRecord(const KFXLogRecord& record) {
  report(KFXLogger_levelName(record.level) + " [" + record.logger + "] " + record.file + ":" +
             std::to_string(record.line) + " " + record.function,
         record.text);
}

// Lines from other threads fail the test that was running when they came.
class PendingAtTestEnd : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { reportPending(); }
};

// And those after the last test fail the program.
class PendingAtProgramEnd : public ::testing::Environment {
  void TearDown() override { reportPending(); }
};

}  // namespace

void registerSecret(std::string_view text) {
  if (text.size() < kShortest) return;
  Sweep& s = sweep();
  std::lock_guard<std::mutex> lock(s.lock);
  if (std::find(s.secrets.begin(), s.secrets.end(), text) != s.secrets.end()) return;
  // Goes in front of the first shorter secret: with lengths 12 and 8 known, one of 10 lands
  // between them.
  const auto at = std::find_if(s.secrets.begin(), s.secrets.end(),
                               [&](const std::string& known) { return known.size() < text.size(); });
  s.secrets.insert(at, std::string(text));
}

std::string maskSecrets(std::string text) {
  std::lock_guard<std::mutex> lock(sweep().lock);
  maskLocked(sweep(), text);
  return text;
}

void sweepLine(std::string_view source, std::string_view line) { report(source, line); }

// The base is built before m_lines exists, so it starts without a buffer; rdbuf() then attaches it
// and clears the error state that a null buffer sets.
SweptLog::SweptLog(std::string source) : std::ostream(nullptr), m_lines(std::move(source)) { rdbuf(&m_lines); }

SweptLog::~SweptLog() { m_lines.finish(); }

// No put area is set up, so each character written comes through here.
int SweptLog::Lines::overflow(int c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (c == '\n') finish();
  else m_line += traits_type::to_char_type(c);
  return c;
}

void SweptLog::Lines::finish() {
  if (!m_line.empty()) sweepLine(m_source, m_line);
  m_line.clear();
}

void installSecretSweep() {
  Sweep& s = sweep();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.installed) return;
    s.installed = true;
    s.testThread = std::this_thread::get_id();
  }
  // Outside the block above, because registerSecret() takes the same non-recursive lock.
  for (const char* secret : {kPassword, kOtherPassword, kSessionKey, kOtherSessionKey}) registerSecret(secret);
  KFXLogger_addObserver(sweepRecord);  // for the life of the process
  ::testing::UnitTest::GetInstance()->listeners().Append(new PendingAtTestEnd);
  ::testing::AddGlobalTestEnvironment(new PendingAtProgramEnd);
}

}  // namespace vsc::test
