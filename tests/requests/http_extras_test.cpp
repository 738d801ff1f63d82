// Cookie texts and the extra header as the engine receives them, and the rule
// that these settings change the engine only on the worker thread.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelSoapClient/session/HttpExtras.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "tests/client/client_fixture.h"
#include "tests/support/case_name.h"

namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitAndTrim : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitAndTrim, TrimmedNonEmptyPiecesInOrder) {
  EXPECT_EQ(vsc::splitAndTrim(GetParam().text, ';'), GetParam().pieces);
}

// The delimiter is one character: an empty delimiter text (which never
// advanced the cut and looped for ever) cannot be given.
static_assert(!std::is_invocable_v<decltype(&vsc::splitAndTrim), const std::string&, const std::string&>);
// A string literal decays to this type, and a pointer does not convert to a character, so a call
// with ";" in double quotes does not compile.
static_assert(!std::is_invocable_v<decltype(&vsc::splitAndTrim), const std::string&, const char*>);

TEST(SplitAndTrimDelimiter, AnyOneCharacterCuts) {
  // The cuts give "a", " b;c " and an empty piece after the last comma. Trimming leaves "b;c", and
  // the empty piece is dropped.
  EXPECT_EQ(vsc::splitAndTrim("a, b;c ,", ','), (std::vector<std::string>{"a", "b;c"}));
  // A blank works as the delimiter although trimming removes blanks, because the text is cut first
  // and its pieces are trimmed afterwards.
  EXPECT_EQ(vsc::splitAndTrim("a b", ' '), (std::vector<std::string>{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitAndTrim,
    testing::Values(SplitCase{"empty", "", {}}, SplitCase{"separatorOnly", ";", {}},
                    SplitCase{"blanksAndSeparators", " ; \t;\n", {}}, SplitCase{"one", "a", {"a"}},
                    SplitCase{"two", "a;b", {"a", "b"}},
                    SplitCase{"blanksAroundTrimmedInnerKept", " a = 1 ;\tb\r\n; c ", {"a = 1", "b", "c"}},
                    SplitCase{"emptyPiecesDropped", "a;;b;", {"a", "b"}},
                    SplitCase{"verticalTabAndFormFeedTrimmed", "\v\fx y\f\v", {"x y"}}),
    vsc::test::CaseName());

// Keeps the cookie calls in the order made and leaves out whatever else the engine was asked to
// do.
std::vector<std::string> cookieCalls(const EngineScript& script) {
  std::vector<std::string> cookies;
  for (const std::string& call : script.seen())
    if (call.rfind("cookie:", 0) == 0) cookies.push_back(call);
  return cookies;
}

struct CookieCase {
  const char* name;
  std::vector<std::string> texts;
  std::vector<std::string> calls;  // "cookie:name|value|domain|path"
  friend void PrintTo(const CookieCase& c, std::ostream* os) { *os << c.name; }
};

class SetCookies : public testing::TestWithParam<CookieCase> {};

// Each case has a client of its own, so the script holds no cookies from another case.
TEST_P(SetCookies, OneEngineCookiePerText) {
  HostedClient host;
  host.api().SetCookies(GetParam().texts);
  host.flushWorker();
  EXPECT_EQ(cookieCalls(*host.script), GetParam().calls);
}

// Each text gives one engine cookie, even an empty text, whose four fields stay empty. An item is
// cut at its first equals sign, so "X-Auth=a=b" has the value "a=b". The name is filled in only by
// an exact "X-Auth" key with a value: "x-auth" and "X-Auth " with a blank before the sign do not
// count. A later item replaces an earlier one within its text, but not across texts.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetCookies,
    testing::Values(
        CookieCase{"allThreeWithBlanks", {"X-Auth=v; Path=/; Domain=d "}, {"cookie:X-Auth|v|d|/"}},
        CookieCase{"valueWithEquals", {"X-Auth=a=b;Path=/p"}, {"cookie:X-Auth|a=b||/p"}},
        CookieCase{"emptyValueSkipped", {"X-Auth=; Path=/"}, {"cookie:|||/"}},
        CookieCase{"otherCaseAndBlankKeyIgnored", {"x-auth=v; X-Auth =w; Domain=d"}, {"cookie:||d|"}},
        CookieCase{"noAuthItem", {"Path=/; Domain=d; Other=1; junk"}, {"cookie:||d|/"}},
        CookieCase{"laterItemWins", {"X-Auth=1; X-Auth=2; Path=/a; Path=/b"}, {"cookie:X-Auth|2||/b"}},
        CookieCase{"twoTextsInOrder", {"X-Auth=1", "X-Auth=2; Domain=e"}, {"cookie:X-Auth|1||", "cookie:X-Auth|2|e|"}},
        CookieCase{"emptyText", {""}, {"cookie:|||"}},
        CookieCase{"noTexts", {}, {}}),
    vsc::test::CaseName());

TEST(HttpExtras, HeaderReplacedAndClearedInCallOrder) {
  HostedClient host;
  host.api().SetHttpHeader("a", "1");
  host.api().SetHttpHeader("b", "2");
  host.api().ClearHttpHeaders();
  host.flushWorker();
  // Setting a header clears the extra headers before adding its own, which is how the last one
  // wins. Two settings and one clearing thus make five engine calls.
  EXPECT_EQ(host.script->seen(),
            (std::vector<std::string>{"clrheaders", "addheader:a=1", "clrheaders", "addheader:b=2", "clrheaders"}));
}

TEST(HttpExtras, AHeaderThatCannotBeSentIsRefusedWithAWarningOnAnyThread) {
  const std::vector<std::pair<std::string, std::string>> refused{
      {"X-A", "v\r\nX-Injected: yes"}, {"X-A", "v\rw"}, {"X-A", "v\nw"}, {"X-A", std::string("v\0w", 3)},
      {"X-A", "v\x1fw"}, {"X-A", "v\x7fw"}, {"", "v"}, {"X\r\nA", "v"}, {"X A\n", "v"}, {"X\tA", "v"}};
  HostedClient host;
  KFXLogCapture log{true};
  for (const auto& header : refused) {
    host.api().SetHttpHeader(header.first, header.second);
    host.onWorker([&] { host.api().SetHttpHeader(header.first, header.second); });
  }
  host.flushWorker();
  EXPECT_EQ(host.script->seen(), std::vector<std::string>{});
  EXPECT_EQ(log.matching("soap, SetHttpHeader refused").size(), 2 * refused.size());
  // UTF-8, the other printable bytes and a tab inside the value pass.
  host.api().SetHttpHeader("X-A", "caf\xc3\xa9 !~\tx");
  host.flushWorker();
  EXPECT_EQ(host.script->seen(), (std::vector<std::string>{"clrheaders", "addheader:X-A=caf\xc3\xa9 !~\tx"}));
}

TEST(HttpExtras, OnAHostThreadTheyReturnBeforeTheEngineChanges) {
  HostedClient host;
  // Holds the worker until the gate is opened. With the worker stopped, an empty script proves
  // that the three calls returned without touching the engine.
  auto gate = host.blockWorker();
  host.api().SetHttpHeader("X-Extra", "1");
  host.api().ClearHttpHeaders();
  host.api().SetCookies({"X-Auth=v"});
  EXPECT_TRUE(host.script->seen().empty());
  gate->set_value();
  // The queued settings now run in the order of the calls.
  host.flushWorker();
  EXPECT_EQ(host.script->seen(),
            (std::vector<std::string>{"clrheaders", "addheader:X-Extra=1", "clrheaders", "cookie:X-Auth|v||"}));
}

TEST(HttpExtras, OnTheWorkerTheEngineChangesBeforeTheyReturn) {
  HostedClient host;
  std::vector<std::string> afterEach;
  host.onWorker([&] {
    host.api().SetHttpHeader("X-Extra", "1");
    // back() is read inside the worker's function. Settings queued behind that function would not
    // have reached the script yet, so this shows that they ran at once. Setting a header makes two
    // engine calls, and the last is the adding one.
    afterEach.push_back(host.script->seen().back());
    host.api().SetCookies({"X-Auth=v"});
    afterEach.push_back(host.script->seen().back());
    host.api().ClearHttpHeaders();
    afterEach.push_back(host.script->seen().back());
  });
  EXPECT_EQ(afterEach, (std::vector<std::string>{"addheader:X-Extra=1", "cookie:X-Auth|v||", "clrheaders"}));
}

}  // namespace
