// Suite-wide check that no password or session key reaches a log line.
//
// Secrets are registered process-wide; the sweep watches every line the host
// logger records (through an observer, so whatever sink or capture a test
// installs) and fails the running test when a line contains a registered
// secret, with the secret masked in the message. A line logged on the thread
// that runs the tests fails at once (so EXPECT_NONFATAL_FAILURE sees it); one
// logged on any other thread fails the test that is running when it ends, or
// the program when no test runs any more.
//
// Test programs get the sweep by linking vsc_gtest_main instead of gtest_main.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

namespace vsc::test {

// Registers a secret for the rest of the process; texts shorter than 6 bytes
// are ignored (too likely to occur in any line by chance). Thread-safe.
void registerSecret(std::string_view text);

// `text` with every registered secret replaced by "[secret #n]".
std::string maskSecrets(std::string text);

// Checks one line of some other log than the host logger's (a simulator's
// output, say): fails as a host logger line would. `source` names the log.
void sweepLine(std::string_view source, std::string_view line);

// An output stream for a log written to a std::ostream: every line that goes
// in is checked with sweepLine (an unfinished last line when it is destroyed).
class SweptLog : public std::ostream {
 public:
  explicit SweptLog(std::string source);
  ~SweptLog() override;

 private:
  class Lines : public std::streambuf {
   public:
    explicit Lines(std::string source) : m_source(std::move(source)) {}
    void finish();

   protected:
    int overflow(int c) override;

   private:
    std::string m_source;
    std::string m_line;
  };
  Lines m_lines;
};

// Registers the secrets of test_secrets.h, adds the logger observer and the
// test listener. Call once, after InitGoogleTest; later calls do nothing.
void installSecretSweep();

}  // namespace vsc::test
