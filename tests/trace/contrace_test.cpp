#include "trace/contrace.h"

#include "host/kfxlogger/kfxlogcapture.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <thread>
#include <vector>

namespace {

// Kept first: ctest runs each test in its own process, so this sees the
// getters' very first calls.
TEST(TraceLogger, EveryGetterCallSetsLevelFiveAgain) {
    // The level is changed before each getter call, so a 5 read afterwards can only come from that
    // call.
    KFXLogger* handle = KFXLogger_getLogger("kfx.tovik");
    KFXLogger_setLogLevel(handle, KFXLOG_ERROR);
    EXPECT_EQ(getTraceLogger(), handle);
    EXPECT_EQ(KFXLogger_getLogLevel(handle), 5);
    KFXLogger_setLogLevel(handle, KFXLOG_ERROR);
    EXPECT_EQ(getTraceLoggerW(), handle);
    EXPECT_EQ(KFXLogger_getLogLevel(handle), 5);
    KFXLogger_setLogLevel(handle, KFXLOG_WARN);
    getTraceLogger();
    EXPECT_EQ(KFXLogger_getLogLevel(handle), 5);
}

TEST(TraceStream, ClientLineHasPrefixTextAndLocation) {
    KFXLogCapture capture;
    const int x = 17;
    {
        logstream<char> s("VelSoapClientImpl", 321, "VelSoapClientImpl::getEndpoint", 2, "VelSoapCli");
        s << "soap, endpoint:" << x;
        EXPECT_EQ(capture.size(), 0u);  // nothing before the statement ends
    }
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "@VelSoapCli: soap, endpoint:17");
    EXPECT_EQ(records[0].logger, "kfx.tovik");
    EXPECT_EQ(records[0].file, "VelSoapClientImpl");
    EXPECT_EQ(records[0].line, 321);
    EXPECT_EQ(records[0].function, "VelSoapClientImpl::getEndpoint");
    EXPECT_EQ(records[0].level, KFXLOG_INFO);
    EXPECT_FALSE(records[0].wide);
}

TEST(TraceStream, NullTagAndNullCStringsInsertNothing) {
    KFXLogCapture capture;
    const char* none = nullptr;
    char* mutableNone = nullptr;
    const wchar_t* wideNone = nullptr;
    // A null tag drops the whole prefix, and a null C string adds nothing and leaves the stream
    // usable, so a, 5, b and c still join to a5bc.
    logstream<char>("f", 1, "fn", 8, nullptr) << "a" << none << 5 << none << std::string("b") << mutableNone << 'c';
    logstream<wchar_t>("f", 2, "fn", 8, nullptr) << L"x" << wideNone << 6 << wideNone << L'y' << none;
    logstream<char>("f", 3, "fn", 8, "VelSoapCli") << none;
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"a5bc", "x6y", "@VelSoapCli: "}));
}

TEST(TraceStream, LevelsMapToHostLevelsAndDebugGate) {
    struct Case {
        int level;
        int hostLevel;
        bool debugOnly;
    };
    // Only 8, 4 and 2 have host levels of their own; the other values tried, among them 3 and -1,
    // go to 5 and give no record unless debug is on.
    const Case cases[] = {{8, 2, false}, {4, 3, false}, {2, 4, false}, {1, 5, true}, {0, 5, true},
                          {3, 5, true},  {5, 5, true},  {9, 5, true},  {-1, 5, true}};
    for (bool debug : {false, true}) {
        for (const auto& c : cases) {
            KFXLogCapture capture(debug);
            logstream<char>("f", 1, "fn", c.level, "t") << "n";
            logstream<wchar_t>("f", 1, "fn", c.level, L"t") << L"w";
            const auto records = capture.records();
            if (c.debugOnly && !debug) {
                EXPECT_TRUE(records.empty()) << "level " << c.level;
                continue;
            }
            ASSERT_EQ(records.size(), 2u) << "level " << c.level << " debug " << debug;
            for (const auto& r : records) EXPECT_EQ(r.level, c.hostLevel) << "level " << c.level;
        }
    }
}

TEST(TraceStream, DefaultLocationOnlyWhenFileAndFunctionAreEmpty) {
    struct Case {
        int level;
        int narrowLine;
        int wideLine;
    };
    // Without file and function the line passed in is dropped too, and a fixed one is chosen by
    // level and stream width: level 8 gives 480 narrow and 459 wide, not 10. Level 7 stands for
    // the levels without a mapping of their own.
    const Case cases[] = {{8, 480, 459}, {4, 483, 462}, {2, 486, 465}, {1, 489, 468}, {7, 492, 471}};
    KFXLogCapture capture(true);
    for (const auto& c : cases) {
        capture.clear();
        logstream<char>("", 10, "", c.level, "t") << "n";
        logstream<wchar_t>("", 10, "", c.level, L"t") << L"w";
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].file, "contrace");
        EXPECT_EQ(records[0].line, c.narrowLine);
        EXPECT_EQ(records[0].function, "logstream<char>::~logstream");
        EXPECT_EQ(records[1].file, "contrace");
        EXPECT_EQ(records[1].line, c.wideLine);
        EXPECT_EQ(records[1].function, "logstream<wchar_t>::~logstream");
    }

    capture.clear();
    // One of the two names is enough to keep the location as passed, with the other left empty.
    logstream<char>("", 10, "VelSoapClientImpl::Login", 4, "t") << "n";
    logstream<char>("happyeyeballs", 11, "", 4, "t") << "n";
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].file, "");
    EXPECT_EQ(records[0].line, 10);
    EXPECT_EQ(records[0].function, "VelSoapClientImpl::Login");
    EXPECT_EQ(records[1].file, "happyeyeballs");
    EXPECT_EQ(records[1].line, 11);
    EXPECT_EQ(records[1].function, "");
}

TEST(TraceStream, ZeroCharacterEndsTheLine) {
    KFXLogCapture capture;
    // The cut applies to the finished line: ef is inserted after the zero and is lost with cd.
    logstream<char>("f", 1, "fn", 8, "t") << std::string("ab\0cd", 5) << "ef";
    logstream<wchar_t>("f", 1, "fn", 8, L"t") << std::wstring(L"ab\0cd", 5);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"@t: ab", "@t: ab"}));
}

// Groups thousands with ',' so a stream that follows the global locale shows it.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The character with value 3 is a group size that repeats, so a stream under this locale would
    // print 1234567 as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(TraceStream, StandardInsertersAndManipulatorsKeepPlainDigits) {
    // The locale object takes ownership of the facet, so nothing deletes it here. It must be
    // global before the stream is built, as a new stream copies the global locale.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    KFXLogCapture capture;
    VSC_TRACE(TRACE_ERROR) << "rc=" << 1234567 << ' ' << std::hex << 255u << std::dec << ' ' << -3L << std::endl;
    // Restored before the assertions, because a failing ASSERT_EQ returns at once and would leave
    // the grouping locale in force.
    std::locale::global(previous);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.texts()[0], "@VelSoapCli: rc=1234567 ff -3\n");
}

TEST(TraceStream, UnknownTextWithMultiByteUtf8PassesThrough) {
    KFXLogCapture capture;
    logstream<char>("f", 1, "fn", 8, "VelSoapCli") << "user \xC3\xA9";
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"@VelSoapCli: user \xC3\xA9"});
}

TEST(Utf8ToWide, ConvertsTheFirstNBytes) {
    std::wstring out = L"old";
    utf8ToWide(out, "1201", 4);
    EXPECT_EQ(out, L"1201");
    // The length counts bytes: three cover the euro sign and leave out the exclamation mark.
    utf8ToWide(out, "\xE2\x82\xAC!", 3);
    EXPECT_EQ(out, L"\u20AC");
    utf8ToWide(out, "12345", 2);
    EXPECT_EQ(out, L"12");
    utf8ToWide(out, "abc", 0);
    EXPECT_EQ(out, L"");
    utf8ToWide(out, "\xC3", 1);
    EXPECT_EQ(out, L"\uFFFD");
}

TEST(TraceAssert, FalseConditionLogsOneWideLineAndGoesOn) {
    KFXLogCapture capture;
    const std::string address;
    int evaluated = 0;
    // The assert must stay on the very next line, or the expected line number is off. Its
    // condition counts its own evaluations with a comma expression, whose extra parentheses keep
    // the comma from splitting the macro arguments and show up in the logged text. The second
    // assert holds, so it logs nothing.
    const int line = __LINE__ + 1;
    VSC_ASSERT_AT("VelSoapClientImpl", "VelSoapClientImpl::getEndpoint", (++evaluated, !address.empty()));
    VSC_ASSERT_AT("VelSoapClientImpl", "VelSoapClientImpl::getEndpoint", address.empty());
    EXPECT_EQ(evaluated, 1);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "@assert: VelSoapClientImpl(" + std::to_string(line) +
                                   "):  VelSoapClientImpl::getEndpoint, ASSERT((++evaluated, !address.empty())) failed!");
    EXPECT_TRUE(records[0].wide);
    EXPECT_EQ(records[0].level, KFXLOG_ERROR);
    EXPECT_EQ(records[0].file, "VelSoapClientImpl");
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].function, "VelSoapClientImpl::getEndpoint");
}

struct Endpoint {
    int check(const std::string& address) {
        ASSERT(!address.empty());
        return 1;
    }
};

// The name is the compiler's own, anonymous namespace included, which g++
// and clang spell differently.
#ifdef __clang__
const std::string kEndpointCheck = "(anonymous namespace)::Endpoint::check";
#else
const std::string kEndpointCheck = "{anonymous}::Endpoint::check";
#endif

TEST(TraceAssert, MacroNamesThisFileAndTheQualifiedFunction) {
    KFXLogCapture capture;
    EXPECT_EQ(Endpoint().check(""), 1);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file, "contrace_test");
    EXPECT_EQ(records[0].function, kEndpointCheck);
    EXPECT_NE(records[0].text.find("contrace_test("), std::string::npos);
    EXPECT_NE(records[0].text.find(":  " + kEndpointCheck + ", ASSERT(!address.empty()) failed!"), std::string::npos);
}

TEST(TraceMacros, FunctionNameOfPrettySignatures) {
    // The return type, the parameters and whatever follows them are cut off, so "T A::g(T) [with T
    // = int]" gives A::g. Spaces inside template arguments and the parentheses of operator() must
    // not be mistaken for the cut points, and myoperator must not be taken for an operator.
    const std::pair<const char*, const char*> cases[] = {
        {"int VelSoapClientImpl::getEndpoint(const string&)", "VelSoapClientImpl::getEndpoint"},
        {"VelSoapClientImpl::VelSoapClientImpl()", "VelSoapClientImpl::VelSoapClientImpl"},
        {"const string& VelSoapClientImpl::GetServer() const", "VelSoapClientImpl::GetServer"},
        {"std::vector<std::pair<int, int> > ns::list(int)", "ns::list"},
        {"T A::g(T) [with T = int]", "A::g"},
        {"A::g<int>(int)::<lambda()>", "A::g<int>"},
        {"void {anonymous}::anon()", "{anonymous}::anon"},
        {"void (anonymous namespace)::anon()", "(anonymous namespace)::anon"},
        {"void A::operator()(int)", "A::operator()"},
        {"bool operator<(const A&, const A&)", "operator<"},
        {"std::ostream& operator<<(std::ostream&, const A&)", "operator<<"},
        {"A::operator bool()", "A::operator bool"},
        {"void myoperator(int)", "myoperator"},
    };
    for (const auto& c : cases) EXPECT_EQ(trace_detail::functionName(c.first), c.second) << c.first;
    EXPECT_EQ(trace_detail::sourceName("/a/b/VelSoapClientImpl.cpp"), "VelSoapClientImpl");
    EXPECT_EQ(trace_detail::sourceName("happyeyeballs.cpp"), "happyeyeballs");
}

TEST(TraceStream, ConcurrentStatementsEachGiveOneLine) {
    KFXLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) VSC_TRACE(TRACE_WARNING) << "t" << t << " i" << i;
        });
    // Joining first makes sure that the four threads have finished their 200 statements before the
    // count of 800 is read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(capture.size(), 800u);
}

}  // namespace
