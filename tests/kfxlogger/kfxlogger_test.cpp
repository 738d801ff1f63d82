/*
 * Drives the logger from outside: lines go in through KFXLog and are checked where they come out,
 * in a KFXLogCapture, a hand-written sink, an observer, or the file or standard error that the
 * default sink writes to. The installed sink, the debug switch, the logger levels and the
 * KFX_LOG_* variables belong to the whole process, so a change left behind by one test can show up
 * in the next. LogFileTest therefore swaps the sink and the environment in SetUp and undoes both
 * in TearDown, while the other tests swap sinks through a capture's scope or by hand.
 */
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/kfxlogger/kfxlogger.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, so callers assert the size before they
// index. Newlines are stripped, and a last line without one still counts.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Points the default sink at a fresh file for the test's duration.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be a writable array: mkstemp replaces the six X characters in place, and the
        // result is the name used below.
        char name[] = "/tmp/kfxlogger_testXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // The descriptor was only needed to create the file; the logger opens it by name.
        path = name;
        // The empty sink puts the default one in charge; whatever was installed is kept for
        // TearDown.
        previousSink = KFXLogger_setSink({});
        setenv("KFX_LOG_FILE", path.c_str(), 1);
        KFXLogger_configureFromEnvironment();
    }
    // Order matters: the variables go first, so that the configure call drops the file path, and
    // the file is removed only after the logger has been pointed elsewhere.
    void TearDown() override {
        unsetenv("KFX_LOG_FILE");
        unsetenv("KFX_LOG_DEBUG");
        KFXLogger_configureFromEnvironment();
        KFXLogger_setSink(std::move(previousSink));
        std::remove(path.c_str());
    }
    std::string path;
    KFXLogSink previousSink;
};

TEST(KFXLogger, SameNameGivesSameHandle) {
    KFXLogger* a = KFXLogger_getLogger("kfx.test.same");
    EXPECT_EQ(a, KFXLogger_getLogger("kfx.test.same"));
    EXPECT_NE(a, KFXLogger_getLogger("kfx.test.other"));
    // A null name counts as the empty name.
    EXPECT_EQ(KFXLogger_getLogger(nullptr), KFXLogger_getLogger(""));
}

// Two gates apply: a line's level number must not exceed its logger's level, and level 5 also
// needs the debug switch. With the switch off levels 1 to 4 pass; with it on but the logger at
// WARN, 1 to 3 pass.
TEST(KFXLogger, LevelAndDebugSwitchDecideWhatIsRecorded) {
    KFXLogger* logger = KFXLogger_getLogger("kfx.test.levels");
    KFXLogCapture capture;  // debug off
    // The setter returns the previous level, so this also pins DEBUG as the level a new logger
    // starts with.
    EXPECT_EQ(KFXLogger_setLogLevel(logger, KFXLOG_DEBUG), KFXLOG_DEBUG);
    EXPECT_EQ(KFXLog_isDebugEnabled(logger), 0);
    // The text spells the level, '0' + 3 giving "l3", so the captured list shows directly which
    // levels passed.
    for (int level = 1; level <= 5; ++level) KFXLog(logger, level, "f", level, "fn", std::string("l") + char('0' + level));
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"l1", "l2", "l3", "l4"}));

    capture.clear();
    KFXLogger_setDebugEnabled(true);
    EXPECT_NE(KFXLog_isDebugEnabled(logger), 0);
    EXPECT_EQ(KFXLogger_setLogLevel(logger, KFXLOG_WARN), KFXLOG_DEBUG);
    EXPECT_EQ(KFXLog_isDebugEnabled(logger), 0);  // the logger's level wins
    for (int level = 1; level <= 5; ++level) KFXLog(logger, level, "f", level, "fn", std::string("l") + char('0' + level));
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"l1", "l2", "l3"}));

    // Levels outside 1 to 5 and a null logger are refused with -1, and the level set before stays
    // in force.
    EXPECT_EQ(KFXLogger_setLogLevel(logger, 0), -1);
    EXPECT_EQ(KFXLogger_setLogLevel(logger, 6), -1);
    EXPECT_EQ(KFXLogger_setLogLevel(nullptr, 3), -1);
    EXPECT_EQ(KFXLogger_getLogLevel(logger), KFXLOG_WARN);
    // The handle lives on under its name, so the starting level is put back for a repeated run.
    KFXLogger_setLogLevel(logger, KFXLOG_DEBUG);
}

TEST(KFXLogger, SinkGetsEveryFieldAndWideTextAsUtf8) {
    // Debug output is switched on here, or the second line, at DEBUG, would be dropped.
    KFXLogCapture capture(true);
    KFXLogger* logger = KFXLogger_getLogger("kfx.test.fields");
    KFXLog(logger, KFXLOG_ERROR, "VelSoapClientImpl", 42, "VelSoapClientImpl::Login", std::string("narrow"));
    // Null file and function must arrive as empty strings. The surrogate stands last because \x
    // swallows all hex digits that follow it.
    KFXLog(logger, KFXLOG_DEBUG, nullptr, 7, nullptr, std::wstring(L"caf\u00E9 \U0001F600 \xD800"));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].logger, "kfx.test.fields");
    EXPECT_EQ(records[0].level, KFXLOG_ERROR);
    EXPECT_EQ(records[0].file, "VelSoapClientImpl");
    EXPECT_EQ(records[0].line, 42);
    EXPECT_EQ(records[0].function, "VelSoapClientImpl::Login");
    EXPECT_EQ(records[0].text, "narrow");
    EXPECT_FALSE(records[0].wide);
    EXPECT_EQ(records[1].file, "");
    EXPECT_EQ(records[1].function, "");
    EXPECT_EQ(records[1].text, "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD");  // lone surrogate -> U+FFFD
    EXPECT_TRUE(records[1].wide);
}

TEST(KFXLogger, SinkSwapStopsOldSinkAndNestedLogDoesNotDeadlock) {
    int outerCalls = 0;
    // The counter goes up before the nested call, so a logger that recursed would push it past 1,
    // and one that waited for its own lock would hang.
    KFXLogSink previous = KFXLogger_setSink([&](const KFXLogRecord&) {
        ++outerCalls;
        KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("from inside the sink"));
    });
    KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("one"));
    EXPECT_EQ(outerCalls, 1);  // the nested line was dropped, not recursed
    {
        // While the capture lives it takes "two" alone and outerCalls stays at 1; leaving the
        // scope reinstates the outer sink for "three".
        KFXLogCapture capture;
        KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("two"));
        EXPECT_EQ(capture.texts(), std::vector<std::string>{"two"});
    }
    KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("three"));
    EXPECT_EQ(outerCalls, 2);  // the capture put the outer sink back
    // The sink refers to the local outerCalls, so it has to be gone before the test returns.
    KFXLogger_setSink(std::move(previous));
}

// Observers sit beside whatever sink is installed: a capture taking over the
// sink must not blind them, and each sees the lines in the sink's order.
TEST(KFXLogger, ObserversSeeEveryLineBesideAnySinkUntilRemoved) {
    KFXLogCapture capture;
    std::vector<std::string> first, second;
    const KFXLogObserverHandle a = KFXLogger_addObserver([&](const KFXLogRecord& r) { first.push_back(r.text); });
    const KFXLogObserverHandle b = KFXLogger_addObserver([&](const KFXLogRecord& r) {
        // A null logger has the empty name, hence ":two" in the expected list, against
        // "kfx.test.obs:one".
        second.push_back(r.logger + ":" + r.text);
        KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("from inside the observer"));
    });
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    KFXLog(KFXLogger_getLogger("kfx.test.obs"), KFXLOG_WARN, "f", 1, "fn", std::string("one"));
    {
        KFXLogCapture inner;  // a second sink on top: observers go on
        KFXLog(nullptr, KFXLOG_ERROR, "f", 2, "fn", std::wstring(L"two"));
        EXPECT_EQ(inner.texts(), std::vector<std::string>{"two"});
    }
    KFXLog(nullptr, KFXLOG_DEBUG, "f", 3, "fn", std::string("dropped: debug is off"));
    EXPECT_TRUE(KFXLogger_removeObserver(a));
    // A handle works once: the second removal finds nothing.
    EXPECT_FALSE(KFXLogger_removeObserver(a));
    KFXLog(nullptr, KFXLOG_ERROR, "f", 4, "fn", std::string("three"));
    EXPECT_TRUE(KFXLogger_removeObserver(b));
    KFXLog(nullptr, KFXLOG_ERROR, "f", 5, "fn", std::string("four"));

    EXPECT_EQ(first, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(second, (std::vector<std::string>{"kfx.test.obs:one", ":two", ":three"}));
    // "two" is absent because the inner capture held the sink then; the observers still saw it.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"one", "three", "four"}));  // nested lines dropped
    // Zero is the handle for "not registered": an empty observer gets it, and removing it fails.
    EXPECT_EQ(KFXLogger_addObserver({}), 0u);
    EXPECT_FALSE(KFXLogger_removeObserver(0));
}

// Adding and removing while other threads log: a removed observer is never
// called again, even by a line already on its way.
TEST(KFXLogger, RemovedObserverIsNeverCalledAgainWhileThreadsLog) {
    KFXLogCapture capture;
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
        loggers.emplace_back([&] {
            while (!stop) KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("busy"));
        });
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> removed{false};
        std::atomic<int> lateCalls{0};
        // The lambda refers to this round's locals, so a call after the round would touch dead
        // variables.
        const KFXLogObserverHandle h = KFXLogger_addObserver([&](const KFXLogRecord&) {
            if (removed) ++lateCalls;
        });
        std::this_thread::yield();
        ASSERT_TRUE(KFXLogger_removeObserver(h));
        // Set only once removal has returned, so a counted call is certain to have come too late.
        removed = true;
        // Guarantees at least one line after the removal, however the busy threads are scheduled.
        KFXLog(nullptr, KFXLOG_ERROR, "f", 1, "fn", std::string("after"));
        EXPECT_EQ(lateCalls, 0);
    }
    stop = true;
    for (auto& t : loggers) t.join();
}

TEST(KFXLogger, EnvironmentSwitchesDebugOutput) {
    const bool before = KFXLogger_setDebugEnabled(false);
    setenv("KFX_LOG_DEBUG", "1", 1);
    KFXLogger_configureFromEnvironment();
    EXPECT_NE(KFXLog_isDebugEnabled(KFXLogger_getLogger("kfx.test.env")), 0);
    // Of the two values tried, "1" turns debug on and "yes" turns it off again.
    setenv("KFX_LOG_DEBUG", "yes", 1);
    KFXLogger_configureFromEnvironment();
    EXPECT_EQ(KFXLog_isDebugEnabled(KFXLogger_getLogger("kfx.test.env")), 0);
    unsetenv("KFX_LOG_DEBUG");
    KFXLogger_configureFromEnvironment();
    // Has to follow the configure call, which sets the switch from the environment.
    KFXLogger_setDebugEnabled(before);
}

TEST_F(LogFileTest, DefaultSinkAppendsOneFormattedLinePerCall) {
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the first log line. Its survival shows that the sink appends.
        std::ofstream(path) << "earlier content\n";
    }
    KFXLogger* logger = KFXLogger_getLogger("kfx.tovik");
    // Control characters are written as visible escapes, so one call stays one line: 1 earlier
    // line plus 2 calls makes 3.
    KFXLog(logger, KFXLOG_WARN, "happyeyeballs", 120, "HappyEyeballs::connect", std::string("first\nsecond\r\x01"));
    KFXLog(logger, KFXLOG_ERROR, "contrace", 459, "logstream<wchar_t>::~logstream", std::wstring(L"wide \u00E9"));
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier content");
    const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    EXPECT_TRUE(std::regex_search(lines[1], stamp)) << lines[1];
    EXPECT_NE(lines[1].find(" WARN [kfx.tovik] happyeyeballs:120 HappyEyeballs::connect: first\\nsecond\\r\\x01"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(" ERROR [kfx.tovik] contrace:459 logstream<wchar_t>::~logstream: wide \xC3\xA9"),
              std::string::npos)
        << lines[2];
}

TEST_F(LogFileTest, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    KFXLogger* logger = KFXLogger_getLogger("kfx.test.threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([=] {
            // Each thread repeats its own letter, 200 times 'c' for thread 2, so bytes mixed in
            // from another thread are visible.
            const std::string payload(200, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                KFXLog(logger, KFXLOG_INFO, "f", i, "fn", "t" + std::to_string(t) + " " + payload);
        });
    for (auto& thread : threads) thread.join();

    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    std::map<int, int> perThread;
    // One captured letter and 199 back-references make exactly 200 equal letters; a torn or mixed
    // line cannot match.
    const std::regex whole(R"(^\S+ INFO \[kfx\.test\.threads\] f:\d+ fn: t(\d) ([a-h])\2{199}$)");
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        ++perThread[std::stoi(m[1])];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perThread[t], kLines);
}

TEST_F(LogFileTest, UnopenableFileFallsBackToStandardError) {
    setenv("KFX_LOG_FILE", "/nonexistent-dir/x.log", 1);
    // Capturing starts before the configure call, so the complaint is caught whether it is printed
    // there or with the first line.
    testing::internal::CaptureStderr();
    KFXLogger_configureFromEnvironment();
    KFXLog(nullptr, KFXLOG_ERROR, "f", 3, "fn", std::string("to stderr"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open /nonexistent-dir/x.log"), std::string::npos);
    EXPECT_NE(err.find("f:3 fn: to stderr\n"), std::string::npos);
}

}  // namespace
