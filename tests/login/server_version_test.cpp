// The server's product version of the login answer: the matcher against the
// regular expression it stands for, and values as long as the largest text
// an answer may carry, matched on threads with small stacks.
#include <malloc.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "VelSoapClient/session/ServerVersion.h"
#include "tests/login/login_fixture.h"
#include "tests/support/sanitizers.h"

namespace logintest {
namespace {

// What the matcher stands for: an ECMAScript pattern, whose '.' takes any
// byte of a narrow string but '\n' and '\r'.
const std::regex& reference() {
  static const std::regex pattern(R"(^(VEL/|)\d{1,}\.\d{1,}\.\d{1,}.{0,}$)");
  return pattern;
}

TEST(ServerVersionMatch, NamedCases) {
  struct Case {
    std::string text;
    bool matches;
  } cases[] = {
      {"VEL/11.5.1.12345", true},
      {"11.5.1", true},
      {"12.0.3-VEL", true},
      {"1.2.3 ", true},
      {"1.2.3\t", true},
      {"1.2.3..", true},
      {"1.2.3\xE2\x80\xA8", true},  // U+2028, a line separator only to wide patterns
      {"1.2.3\xC2\x85", true},      // U+0085 likewise
      {"11.5", false},
      {"VEL/x.5.1", false},
      {"", false},
      {"VEL/", false},
      {"vel/1.2.3", false},
      {"VEL1.2.3", false},
      {"VEL/VEL/1.2.3", false},
      {" 1.2.3", false},
      {"1..2.3", false},
      {"1.2.", false},
      {"1.2.3\n", false},
      {"1.2.3\r", false},
      {"1.2.3x\nmore", false},
      {"\xEF\xBC\x91.2.3", false},  // a full-width digit is no \d
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vsc::isServerProductVersion(c.text), c.matches);
    EXPECT_EQ(std::regex_match(c.text, reference()), c.matches);
  }
}

// Every text up to a few bytes from the bytes that matter to the pattern,
// also after each prefix that leads into one of its parts.
TEST(ServerVersionMatch, AgreesWithTheRegularExpressionOnEveryShortText) {
  const std::string alphabet = std::string("VL/09.x\n\r\t") + '\xE2';
  const struct {
    std::string prefix;
    std::size_t length;
  } families[] = {{"", 5}, {"VEL/", 4}, {"1.", 4}, {"1.2.", 4}, {"VEL/1.2.", 4}};
  std::size_t checked = 0;
  for (const auto& family : families) {
    std::vector<std::size_t> digits;
    while (digits.size() <= family.length) {
      std::string text = family.prefix;
      for (std::size_t d : digits) text += alphabet[d];
      ASSERT_EQ(vsc::isServerProductVersion(text), std::regex_match(text, reference())) << text;
      ++checked;
      // The next text: count in base alphabet.size().
      std::size_t i = 0;
      while (i < digits.size() && ++digits[i] == alphabet.size()) digits[i++] = 0;
      if (i == digits.size()) digits.assign(digits.size() + 1, 0);
    }
  }
  EXPECT_GT(checked, 200000u);
}

// The largest text one element of an answer may hold; the engine does not
// bound attribute values below the message limit.
constexpr std::size_t kLongText = 4 * 1024 * 1024;

// A value in pieces, as it stands in the answer's XML and as the client
// reads it; repeated pieces make up the length.
struct Piece {
  std::string xml;
  std::string text;
  bool repeated = false;
};

struct Shape {
  const char* name;
  std::vector<Piece> pieces;
  bool matches;
};

Piece once(std::string xml, std::string text) { return {std::move(xml), std::move(text), false}; }
Piece once(const std::string& both) { return once(both, both); }
Piece many(std::string xml, std::string text) { return {std::move(xml), std::move(text), true}; }
Piece many(const std::string& both) { return many(both, both); }

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"letters after the digits", {once("VEL/11.5.1"), many("a")}, true},
      {"letters in place of the third run", {once("11.5."), many("a")}, false},
      {"long digit runs", {many("1"), once("."), many("2"), once("."), many("3")}, true},
      {"two digit runs only", {many("1"), once("."), many("2")}, false},
      {"digit and dot runs", {once("1.2.3"), many(".4")}, true},
      {"a run of dots", {once("1."), many(".")}, false},
      {"entity references",
       {once("&#86;&#69;&#76;&#47;", "VEL/"), once("&#49;&#49;&#46;&#53;&#46;&#49;", "11.5.1"),
        many("&#49;", "1")},
       true},
      {"entity-referenced digit runs", {many("&#49;", "1"), once("&#46;", "."), many("&#50;", "2")}, false},
      {"a line break at the end", {once("11.5.1"), many("a"), once("&#10;", "\n")}, false},
  };
  return all;
}

struct Value {
  std::string xml;
  std::string text;
};

// The shape with each repeated piece `times` times.
Value valueOf(const Shape& shape, std::size_t times) {
  Value v;
  for (const Piece& p : shape.pieces) {
    for (std::size_t i = 0; i < (p.repeated ? times : 1); ++i) {
      v.xml += p.xml;
      v.text += p.text;
    }
  }
  return v;
}

// The shape at about kLongText bytes as the client reads it.
Value longValueOf(const Shape& shape) {
  std::size_t fixed = 0;
  std::size_t perTime = 0;
  for (const Piece& p : shape.pieces) (p.repeated ? perTime : fixed) += p.text.size();
  return valueOf(shape, (kLongText - fixed) / perTime);
}

constexpr std::size_t kShortTimes = 3;

TEST(ServerVersionMatch, LongTextsOnASmallStackMatchAsTheirShortKind) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string shortText = valueOf(shape, kShortTimes).text;
    const std::string longText = longValueOf(shape).text;
    ASSERT_GE(longText.size(), kLongText - 8);
    ASSERT_EQ(vsc::isServerProductVersion(shortText), shape.matches);
    bool longMatches = !shape.matches;
    runOnStackOf(kSmallStack, [&] { longMatches = vsc::isServerProductVersion(longText); });
    EXPECT_EQ(longMatches, shape.matches);
  }
}

// Peak resident memory since the last reset, and the resident memory now.
struct Resident {
  std::size_t peak = 0;
  std::size_t now = 0;
};

std::size_t statusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::stoul(line.substr(name.size() + 1)) * 1024;
  return 0;
}

// Resets the peak to what is resident now; false where the system cannot.
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return !clear.fail();
}

Resident resident() { return {statusField("VmHWM"), statusField("VmRSS")}; }

class LongServerVersionTest : public LoginTest {
 protected:
  // The host thread and the client's worker, where the asynchronous login
  // matches, get small stacks.
  LongServerVersionTest() : LoginTest(kSmallStack) {}

  // What a login with this value left, after one that set a known version.
  struct Outcome {
    int rc = -1;
    std::string full;
    std::string shortVersion;
    std::vector<std::string> lines;  // the version lines, with their prefix
  };
  Outcome loginWith(const std::string& xml, bool async) {
    answerLogins(successAnswer("", "VEL/9.8.7.6"));
    EXPECT_EQ(login(), 0);
    answerLogins(successAnswer("", xml));
    log.clear();
    Outcome out;
    if (async) {
      const Event event = loginAsync();
      EXPECT_EQ(event.name, "LoginSucceeded");
      out.rc = event.result.returnCode;
    } else {
      // A synchronous login matches on the caller's thread.
      runOnStackOf(kSmallStack, [&] { out.rc = login(); });
    }
    out.full = host.api().GetServerVersion();
    out.shortVersion = host.api().GetServerVersionShort();
    for (const char* line : {"Vel server version is ", "Can not get the correct Vel server version"})
      for (const KFXLogRecord& record : log.matching(line)) out.lines.push_back(record.text);
    return out;
  }

  // What the value should leave: the version without its prefix and up to
  // its last '.', or, refused, no short version and the earlier full one.
  static Outcome expected(const std::string& text, bool matches) {
    Outcome want;
    want.rc = 0;
    if (!matches) {
      want.full = "9.8.7.6";
      want.lines = {"Can not get the correct Vel server version"};
    } else {
      want.full = text.compare(0, 4, "VEL/") == 0 ? text.substr(4) : text;
      want.shortVersion = want.full.substr(0, want.full.rfind('.'));
      want.lines = {"Vel server version is " + want.shortVersion};
    }
    // The client's lines carry its prefix.
    for (std::string& line : want.lines) line = "@VelSoapCli: " + line;
    return want;
  }

  static void expectSame(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.rc, want.rc);
    // Compared by size first: a failure message of 4 MiB helps nobody.
    EXPECT_EQ(got.full.size(), want.full.size());
    EXPECT_TRUE(got.full == want.full);
    EXPECT_EQ(got.shortVersion.size(), want.shortVersion.size());
    EXPECT_TRUE(got.shortVersion == want.shortVersion);
    EXPECT_EQ(got.lines.size(), want.lines.size());
    EXPECT_TRUE(got.lines == want.lines);
  }
};

TEST_F(LongServerVersionTest, LongValuesGiveTheResultOfTheirShortKind) {
  std::size_t workerStack = 0;
  host.onWorker([&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &workerStack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_EQ(workerStack, kSmallStack);
  for (const Shape& shape : shapes()) {
    for (bool async : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (async ? ", asynchronous" : ", synchronous"));
      const Value shortValue = valueOf(shape, kShortTimes);
      const Outcome fromShort = loginWith(shortValue.xml, async);
      expectSame(fromShort, expected(shortValue.text, shape.matches));

      const Value longValue = longValueOf(shape);
      const Outcome fromLong = loginWith(longValue.xml, async);
      expectSame(fromLong, expected(longValue.text, shape.matches));
    }
  }
}

// A login with a long value takes a few copies of the answer (the test
// server's, the engine's text, the client's strings, the log line and its
// capture: up to about 13 of them), never state for each character: the
// regular-expression engine this replaced took some 320 bytes of stack per
// character where the stack let it run at all.
TEST_F(LongServerVersionTest, MemoryGrowsByAFewCopiesOfTheValue) {
#ifdef VSC_TEST_ASAN
  GTEST_SKIP() << "the sanitizer's shadow and quarantine are no measure of the client's memory";
#endif
  if (!resetPeak()) GTEST_SKIP() << "the peak resident memory cannot be reset here";
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const Value value = longValueOf(shape);
    answerLogins(successAnswer("", value.xml));
    // Free memory goes back to the system first, so that the login's own
    // shows in the peak rather than reusing what earlier ones left.
    malloc_trim(0);
    ASSERT_TRUE(resetPeak());
    const Resident before = resident();
    int rc = -1;
    runOnStackOf(kSmallStack, [&] { rc = login(); });
    const Resident after = resident();
    EXPECT_EQ(rc, 0);
    const std::size_t grown = after.peak > before.now ? after.peak - before.now : 0;
    const double copies = static_cast<double>(grown) / static_cast<double>(value.xml.size());
    RecordProperty(std::string("copies, ") + shape.name, std::to_string(copies));
    EXPECT_LT(copies, 24.0) << "peak " << after.peak << " from " << before.now << " for " << value.xml.size();
  }
}

}  // namespace
}  // namespace logintest
