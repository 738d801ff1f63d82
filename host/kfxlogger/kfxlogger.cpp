/*
 * Turns log calls into records and hands them to the observers and then to the sink or, with none
 * set, writes them as text to a file or standard error. Both KFXLog forms go through emit, which
 * filters by logger level and debug switch, builds the record and delivers it under sinkLock, one
 * record at a time. Loggers sit in a map with a lock of its own; levels and the debug switch are
 * atomics read without a lock. The environment is read on the first use of logState.
 */
#include "host/kfxlogger/kfxlogger.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct KFXLogger {
    explicit KFXLogger(std::string n) : name(std::move(n)) {}
    const std::string name;
    std::atomic<int> level{KFXLOG_DEBUG};
};

namespace {

// Process-wide state. Never destroyed, so logging from static destructors and
// from threads still running at exit keeps working.
struct LogState {
    std::mutex loggersLock;
    std::map<std::string, std::unique_ptr<KFXLogger>> loggers;

    std::mutex sinkLock;  // serialises lines, guards everything below
    KFXLogSink sink;
    std::vector<std::pair<KFXLogObserverHandle, KFXLogObserver>> observers;
    KFXLogObserverHandle lastObserver = 0;
    std::FILE* file = nullptr;  // default sink's file, or null for stderr
    std::string filePath;

    std::atomic<bool> debug{false};
};

void configureLocked(LogState& state);

LogState& logState() {
    static LogState* const state = [] {
        auto* s = new LogState;
        std::lock_guard<std::mutex> lock(s->sinkLock);
        configureLocked(*s);
        return s;
    }();
    return *state;
}

void configureLocked(LogState& state) {
    const char* debug = std::getenv("KFX_LOG_DEBUG");
    state.debug = debug != nullptr && std::strcmp(debug, "1") == 0;

    const char* path = std::getenv("KFX_LOG_FILE");
    const std::string wanted = path != nullptr ? path : "";
    // Nothing to do when the path is unchanged, unless an earlier open failed: file is then still
    // null and the open is tried again.
    if (wanted == state.filePath && (state.file != nullptr || wanted.empty())) return;
    if (state.file != nullptr) std::fclose(state.file);
    state.file = nullptr;
    state.filePath = wanted;
    if (wanted.empty()) return;
    state.file = std::fopen(wanted.c_str(), "ae");
    // Written straight to stderr because a KFXLog call here would re-enter logState during its
    // initialisation, or lock sinkLock a second time.
    if (state.file == nullptr)
        std::fprintf(stderr, "kfxlogger: cannot open %s, logging to standard error\n", wanted.c_str());
}

// Set while this thread delivers a record. emit drops what a sink or observer logs meanwhile,
// which would otherwise lock sinkLock again on the same thread.
thread_local bool t_inSink = false;

// Surrogates and values above 0x10FFFF become U+FFFD, so the output is always valid UTF-8. U+20AC,
// for example, takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

// A record must pass the logger's own level, and a debug record also needs the process-wide
// switch. A new logger starts at KFXLOG_DEBUG, so until its level is lowered the switch alone
// decides on debug lines.
bool wanted(const KFXLogger& logger, int level, const LogState& state) {
    if (level > logger.level.load(std::memory_order_relaxed)) return false;
    return level < KFXLOG_DEBUG || state.debug.load(std::memory_order_relaxed);
}

void writeDefault(LogState& state, const KFXLogRecord& record) {
    std::string line = KFXLogger_formatLine(record);
    line += '\n';
    std::FILE* out = state.file != nullptr ? state.file : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    // Flushed after each line so that a later crash of the process doesn't lose it.
    std::fflush(out);
}

void emit(KFXLogger* logger, int level, const char* file, int line, const char* function,
          std::string text, bool wide) {
    LogState& state = logState();
    if (logger == nullptr) logger = KFXLogger_getLogger("");
    if (!wanted(*logger, level, state) || t_inSink) return;

    KFXLogRecord record;
    // Stamped before sinkLock is taken, so records from different threads can arrive slightly out
    // of time order.
    record.time = std::chrono::system_clock::now();
    record.logger = logger->name;
    record.level = level;
    record.file = file != nullptr ? file : "";
    record.line = line;
    record.function = function != nullptr ? function : "";
    record.text = std::move(text);
    record.wide = wide;

    std::lock_guard<std::mutex> lock(state.sinkLock);
    t_inSink = true;
    // Declared after the lock, so the flag is cleared before the lock is released, also when an
    // observer or the sink throws.
    struct Reset { ~Reset() { t_inSink = false; } } reset;
    // Observers run on the logging thread with sinkLock held; they must not add or remove
    // observers or set the sink, since the lock isn't recursive.
    for (const auto& observer : state.observers) observer.second(record);
    if (state.sink) state.sink(record);
    else writeDefault(state, record);
}

void appendEscaped(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    for (char ch : text) {
        // Unsigned, so that bytes of 0x80 and up pass through as UTF-8 instead of comparing below
        // 0x20. Byte 0x1B becomes \x1b, and a tab is kept.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

}  // namespace

KFXLogger* KFXLogger_getLogger(const char* name) {
    LogState& state = logState();
    const std::string key = name != nullptr ? name : "";
    std::lock_guard<std::mutex> lock(state.loggersLock);
    // Entries are never erased and each logger is held by pointer, so the address returned stays
    // valid while the map grows. Null and "" give the same logger.
    auto& slot = state.loggers[key];
    if (!slot) slot = std::make_unique<KFXLogger>(key);
    return slot.get();
}

int KFXLogger_setLogLevel(KFXLogger* logger, int level) {
    if (logger == nullptr || level < KFXLOG_FATAL || level > KFXLOG_DEBUG) return -1;
    // Returns the level it replaces; -1 means a null logger or a level out of range, with nothing
    // changed.
    return logger->level.exchange(level);
}

int KFXLogger_getLogLevel(const KFXLogger* logger) {
    return logger != nullptr ? logger->level.load() : -1;
}

int KFXLog_isDebugEnabled(const KFXLogger* logger) {
    LogState& state = logState();
    if (logger == nullptr) logger = KFXLogger_getLogger("");
    return wanted(*logger, KFXLOG_DEBUG, state) ? 1 : 0;
}

void KFXLog(KFXLogger* logger, int level, const char* file, int line, const char* function,
            const std::string& text) {
    emit(logger, level, file, line, function, text, false);
}

void KFXLog(KFXLogger* logger, int level, const char* file, int line, const char* function,
            const std::wstring& text) {
    emit(logger, level, file, line, function, toUtf8(text), true);
}

KFXLogSink KFXLogger_setSink(KFXLogSink sink) {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.sinkLock);
    // Leaves the old sink in the parameter, so it goes back to the caller and isn't destroyed
    // under the lock. An empty sink brings back the default output.
    std::swap(state.sink, sink);
    return sink;
}

KFXLogObserverHandle KFXLogger_addObserver(KFXLogObserver observer) {
    if (!observer) return 0;
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.sinkLock);
    // Handles count up from 1 and aren't reused, which leaves 0 free to mean that an empty
    // observer was refused.
    state.observers.emplace_back(++state.lastObserver, std::move(observer));
    return state.lastObserver;
}

bool KFXLogger_removeObserver(KFXLogObserverHandle handle) {
    LogState& state = logState();
    KFXLogObserver removed;  // destroyed after the lock is let go
    std::lock_guard<std::mutex> lock(state.sinkLock);
    for (auto it = state.observers.begin(); it != state.observers.end(); ++it) {
        if (it->first != handle) continue;
        removed = std::move(it->second);
        state.observers.erase(it);
        return true;
    }
    return false;
}

bool KFXLogger_setDebugEnabled(bool enabled) {
    return logState().debug.exchange(enabled);
}

void KFXLogger_configureFromEnvironment() {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.sinkLock);
    // Also resets the debug switch from the environment, overriding an earlier
    // KFXLogger_setDebugEnabled.
    configureLocked(state);
}

std::string KFXLogger_levelName(int level) {
    switch (level) {
    case KFXLOG_FATAL: return "FATAL";
    case KFXLOG_ERROR: return "ERROR";
    case KFXLOG_WARN: return "WARN";
    case KFXLOG_INFO: return "INFO";
    case KFXLOG_DEBUG: return "DEBUG";
    default: return "LEVEL" + std::to_string(level);
    }
}

std::string KFXLogger_formatLine(const KFXLogRecord& record) {
    using namespace std::chrono;
    const auto since = record.time.time_since_epoch();
    const std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(since).count());
    // The remainder of the total milliseconds: 1500 ms after the epoch gives 1 second and 500, so
    // the stamp ends in 01.500Z.
    const long millis = static_cast<long>(duration_cast<milliseconds>(since).count() % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);

    std::string line = stamp;
    line += ' ';
    line += KFXLogger_levelName(record.level);
    line += " [";
    line += record.logger;
    line += "] ";
    appendEscaped(line, record.file);
    line += ':';
    line += std::to_string(record.line);
    line += ' ';
    appendEscaped(line, record.function);
    line += ": ";
    appendEscaped(line, record.text);
    return line;
}
