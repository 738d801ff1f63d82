/*
 * Supplies the non-template parts of the trace stream: the logger handles, the level mapping, the
 * shortening of source and function names, and the C-string inserters. A log statement shortens
 * its names first, then collects text through the inserters, and the stream's destructor maps the
 * level and passes the line to the host logger. Assertion failures take the same path through a
 * wide stream, with their UTF-8 pieces converted beforehand.
 */
#include "trace/contrace.h"

#include <cctype>
#include <cstring>

#include "host/tq_dll/tq_dll.h"

namespace {

const char kTraceLoggerName[] = "kfx.tovik";
constexpr int kTraceLoggerLevel = 5;

// Default source lines for the client levels 8, 4, 2, 1 and any other.
int defaultLineFor(int level, const int (&lines)[5]) {
    // Levels are compared as whole values, not as bits: 12 matches neither error nor warning and
    // takes the last entry.
    switch (level) {
    case TRACE_ERROR: return lines[0];
    case TRACE_WARNING: return lines[1];
    case TRACE_INFO: return lines[2];
    case TRACE_DEBUG: return lines[3];
    default: return lines[4];
    }
}

template <class Stream, class Char>
Stream& insertCString(Stream& s, const Char* text) {
    // The cast selects the standard inserter; without it the call would resolve to the logstream
    // overloads and recurse. Narrow text on a wide stream is widened character by character, not
    // decoded as UTF-8.
    if (text != nullptr) static_cast<std::basic_ostream<typename Stream::char_type>&>(s) << text;
    return s;
}

bool isIdentifierChar(char c) {
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // can have as plain char.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// "operator" as a word at `at`, not as part of a longer identifier.
bool isOperatorKeyword(const std::string& text, size_t at) {
    const size_t n = 8;
    // Near the end of the text compare sees fewer than eight characters and reports a mismatch, so
    // no length check is needed; `at` must not exceed the text size.
    if (text.compare(at, n, "operator") != 0) return false;
    if (at > 0 && isIdentifierChar(text[at - 1])) return false;
    return at + n >= text.size() || !isIdentifierChar(text[at + n]);
}

}  // namespace

KFXLogger* getTraceLogger() {
    static KFXLogger* const logger = KFXLogger_getLogger(kTraceLoggerName);
    // The handle is looked up once, but the level is set on every call, which undoes a change made
    // to it in between.
    KFXLogger_setLogLevel(logger, kTraceLoggerLevel);
    return logger;
}

KFXLogger* getTraceLoggerW() {
    static KFXLogger* const logger = KFXLogger_getLogger(kTraceLoggerName);
    KFXLogger_setLogLevel(logger, kTraceLoggerLevel);
    return logger;
}

void utf8ToWide(std::wstring& out, const char* text, size_t n) {
    // A UTF-8 sequence never yields more wide characters than it has bytes, so n places are
    // enough; the extra one keeps &out[0] usable when n is 0. The string is then cut to the
    // returned count.
    out.resize(n + 1);
    const int count = tq_str_convert(TQ_CP_UTF8, &out[0], static_cast<int>(n), text, static_cast<int>(n));
    out.resize(static_cast<size_t>(count));
}

namespace trace_detail {

int StreamTraits<char>::defaultLine(int level) {
    // Used when a stream has neither file nor function name; a warning gets 483 here and 462 in
    // the wide version.
    static const int lines[5] = {480, 483, 486, 489, 492};
    return defaultLineFor(level, lines);
}

int StreamTraits<wchar_t>::defaultLine(int level) {
    static const int lines[5] = {459, 462, 465, 468, 471};
    return defaultLineFor(level, lines);
}

int hostLevel(int level, bool& debugOnly) {
    debugOnly = false;
    switch (level) {
    case TRACE_ERROR: return KFXLOG_ERROR;
    case TRACE_WARNING: return KFXLOG_WARN;
    case TRACE_INFO: return KFXLOG_INFO;
    default:
        debugOnly = true;
        return KFXLOG_DEBUG;
    }
}

std::string sourceName(const char* path) {
    if (path == nullptr) return std::string();
    const char* base = std::strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    // Cuts at the first dot of the base name, so "dir/a.b.cpp" gives "a".
    const char* dot = std::strchr(base, '.');
    return dot != nullptr ? std::string(base, dot) : std::string(base);
}

std::string functionName(const char* prettyFunction) {
    if (prettyFunction == nullptr) return std::string();
    const std::string pretty = prettyFunction;
    static const char kAnonymous[] = "(anonymous namespace)";
    static const char kOperator[] = "operator";
    // The name ends at the parameter list: the first '(' outside template
    // arguments, operator symbols and "(anonymous namespace)".
    size_t end = pretty.size();
    int depth = 0;
    for (size_t i = 0; i < pretty.size(); ++i) {
        if (pretty.compare(i, sizeof kAnonymous - 1, kAnonymous) == 0) {
            // Skips 20 of the 21 characters; the loop's own increment takes the last one.
            i += sizeof kAnonymous - 2;
        } else if (isOperatorKeyword(pretty, i)) {
            // Moves i to the character after "operator". For "operator()" it then steps onto the
            // ')' so that the next '(' opens the parameter list; otherwise it runs over the
            // remaining symbol characters, so the brackets of "operator<<" do not count as
            // template depth.
            i += sizeof kOperator - 1;
            if (pretty.compare(i, 2, "()") == 0) ++i;
            else
                while (i + 1 < pretty.size() && std::strchr("<>=!+-*/%^&|~[],", pretty[i + 1]) != nullptr) ++i;
        } else if (pretty[i] == '<') {
            ++depth;
        } else if (pretty[i] == '>' && depth > 0) {
            --depth;
        } else if (pretty[i] == '(' && depth == 0) {
            end = i;
            break;
        }
    }
    // Drop the return type: the name starts after the last blank outside
    // template arguments and parentheses, before the name's own "operator" part.
    const std::string head = pretty.substr(0, end);
    // Scanning back from "operator" keeps its symbols out of the depth count and the blank in
    // "operator bool" from being taken for the end of the return type. For "bool
    // A::operator<(const A&)" end is 17 and op is 8; the blank at 4 makes start 5, giving
    // "A::operator<".
    const size_t op = head.rfind(kOperator);
    size_t scan = op != std::string::npos ? op : head.size();
    depth = 0;
    size_t start = 0;
    while (scan-- > 0) {
        const char c = head[scan];
        // Going backwards, closing brackets raise the depth and opening ones lower it, so the
        // blank in "std::map<int, int>" is passed over. With no blank at depth 0, as for a
        // constructor, start stays 0 and the whole head is the name.
        if (c == '>' || c == ')') ++depth;
        else if ((c == '<' || c == '(') && depth > 0) --depth;
        else if (c == ' ' && depth == 0) {
            start = scan + 1;
            break;
        }
    }
    return head.substr(start);
}

}  // namespace trace_detail

logstream<char>& operator<<(logstream<char>& s, const char* text) { return insertCString(s, text); }
// The char* overloads are needed beside the const ones: a char* argument would otherwise match the
// generic template better and miss the null check.
logstream<char>& operator<<(logstream<char>& s, char* text) { return insertCString(s, text); }
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, const wchar_t* text) { return insertCString(s, text); }
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, wchar_t* text) { return insertCString(s, text); }
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, const char* text) { return insertCString(s, text); }
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, char* text) { return insertCString(s, text); }

void traceAssertFailed(const std::string& file, int line, const std::string& func, const char* condition) {
    // The line goes out when s is destroyed on return. `wide` can be reused for each piece because
    // the stream has copied the previous one by then.
    logstream<wchar_t> s(file, line, func, TRACE_ERROR, L"assert");
    std::wstring wide;
    const std::string lineText = std::to_string(line);
    const std::string conditionText = condition != nullptr ? condition : "";
    utf8ToWide(wide, file.c_str(), file.size());
    s << wide << L"(";
    utf8ToWide(wide, lineText.c_str(), lineText.size());
    s << wide << L"):  ";
    utf8ToWide(wide, func.c_str(), func.size());
    s << wide << L", ASSERT(";
    utf8ToWide(wide, conditionText.c_str(), conditionText.size());
    s << wide << L") failed!";
}
