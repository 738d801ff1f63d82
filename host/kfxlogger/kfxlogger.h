// Logging library of the host: named loggers, levels, one line per call.
//
// Every call is thread-safe. Lines go to one sink at a time, called under the
// library's lock, so lines never interleave and a sink needs no lock of its
// own. The default sink appends to the file named by KFX_LOG_FILE, or writes
// to standard error when that is unset or cannot be opened; KFX_LOG_DEBUG=1
// turns debug lines on. A host or a test replaces the sink with
// KFXLogger_setSink (the tests use kfxlogcapture.h, not installed), and can
// watch every line beside the sink with KFXLogger_addObserver.
#pragma once

#include <chrono>
#include <functional>
#include <string>

enum KFXLogLevel : int {
    KFXLOG_FATAL = 1,
    KFXLOG_ERROR = 2,
    KFXLOG_WARN = 3,
    KFXLOG_INFO = 4,
    KFXLOG_DEBUG = 5,
};

struct KFXLogger;  // opaque; handles live for the life of the process

// Returns the logger of that name, creating it on first use; the same name
// always gives the same handle. A null name means the root logger "".
KFXLogger* KFXLogger_getLogger(const char* name);

// Sets the most verbose level the logger records (1 to 5; a new logger
// records all) and returns the previous one, or -1 for a null handle or a
// level out of range (nothing changes then).
int KFXLogger_setLogLevel(KFXLogger* logger, int level);
int KFXLogger_getLogLevel(const KFXLogger* logger);

// Non-zero when lines of level 5 would be recorded: the logger's level admits
// them and debug output is on for the process.
int KFXLog_isDebugEnabled(const KFXLogger* logger);

// Records one line. Lines above the logger's level, and debug lines while
// debug output is off, are dropped. `file` and `function` may be null. Wide
// text reaches the sink as UTF-8 (invalid code points as U+FFFD). A null
// handle logs through the root logger.
void KFXLog(KFXLogger* logger, int level, const char* file, int line, const char* function,
            const std::string& text);
void KFXLog(KFXLogger* logger, int level, const char* file, int line, const char* function,
            const std::wstring& text);

// What a sink receives for each recorded line.
struct KFXLogRecord {
    std::chrono::system_clock::time_point time;
    std::string logger;
    int level = 0;
    std::string file;
    int line = 0;
    std::string function;
    std::string text;   // UTF-8
    bool wide = false;  // came through the wide KFXLog
};

using KFXLogSink = std::function<void(const KFXLogRecord&)>;

// Installs `sink` for every later line (an empty one restores the default)
// and returns the previous sink (empty when it was the default). Once this
// returns, the previous sink is no longer running and is never called again.
// A line logged from inside a sink is dropped rather than deadlocking; a sink
// must not call KFXLogger_setSink itself.
KFXLogSink KFXLogger_setSink(KFXLogSink sink);

// Observers see every recorded line, whatever sink is installed (a capture
// included), for monitoring beside the sink. They run under the same lock as
// the sink, just before it, in the order they were added: so one observer at a
// time, lines in the order the sink gets them. A line logged from inside an
// observer is dropped; an observer must not add or remove observers nor call
// KFXLogger_setSink.
using KFXLogObserver = std::function<void(const KFXLogRecord&)>;
using KFXLogObserverHandle = unsigned long long;

// Adds `observer` for every later line and returns its handle, never 0; an
// empty function adds nothing and gives 0.
KFXLogObserverHandle KFXLogger_addObserver(KFXLogObserver observer);

// Removes the observer; once this returns it is no longer running and is never
// called again. False for 0 or a handle that is not (or no longer) added.
bool KFXLogger_removeObserver(KFXLogObserverHandle handle);

// Switches debug output for the whole process; returns the previous state.
bool KFXLogger_setDebugEnabled(bool enabled);

// Reads KFX_LOG_FILE and KFX_LOG_DEBUG again (done once on first use).
void KFXLogger_configureFromEnvironment();

// The default sink's form of a line, without the line end:
// "2026-01-02T03:04:05.678Z ERROR [name] file:line function: text".
// Control characters of the text are escaped so a call stays one line.
std::string KFXLogger_formatLine(const KFXLogRecord& record);

// "FATAL", "ERROR", "WARN", "INFO", "DEBUG", or "LEVEL<n>" for any other.
std::string KFXLogger_levelName(int level);
