// Trace stream of the client: one statement, one log line to the host logger
// "kfx.tovik".
//
//   VSC_TRACE(TRACE_ERROR) << "soap, soap::login fails:" << rc;
//   VSC_TRACE_AT("VelSoapClientImpl", "VelSoapClientImpl::getEndpoint", TRACE_INFO) << "...";
//   ASSERT(!m_strActiveAddressPort.empty());
//
// The stream collects the text and hands it over as one line when the
// statement ends; it writes nothing itself.
#pragma once

#include <cstddef>
#include <ios>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

#include "host/kfxlogger/kfxlogger.h"

// Levels of the client's lines; the host receives 8 as error, 4 as warning,
// 2 as info and anything else as debug (dropped unless debug output is on).
enum TraceLevel : int {
    TRACE_ERROR = 8,
    TRACE_WARNING = 4,
    TRACE_INFO = 2,
    TRACE_DEBUG = 1,
};

// The logger "kfx.tovik"; each call sets its level to 5 again.
KFXLogger* getTraceLogger();
KFXLogger* getTraceLoggerW();

// Makes `out` the wide form of the first n bytes of `text` read as UTF-8.
void utf8ToWide(std::wstring& out, const char* text, size_t n);

namespace trace_detail {

template <class CharT>
struct StreamTraits;

template <>
struct StreamTraits<char> {
    static KFXLogger* logger() { return getTraceLogger(); }
    static const char* defaultFunction() { return "logstream<char>::~logstream"; }
    static int defaultLine(int level);
};

template <>
struct StreamTraits<wchar_t> {
    static KFXLogger* logger() { return getTraceLoggerW(); }
    static const char* defaultFunction() { return "logstream<wchar_t>::~logstream"; }
    static int defaultLine(int level);
};

// Client level to host level, and whether the line needs debug output on.
int hostLevel(int level, bool& debugOnly);

// "dir/VelSoapClientImpl.cpp" -> "VelSoapClientImpl".
std::string sourceName(const char* path);
// "int VelSoapClientImpl::getEndpoint(const string&)" -> "VelSoapClientImpl::getEndpoint".
std::string functionName(const char* prettyFunction);

}  // namespace trace_detail

template <class CharT>
class logstream : public std::basic_ostream<CharT> {
public:
    using base = std::basic_ostream<CharT>;

    logstream(const std::string& file, int line, const std::string& func, int level, const CharT* tag)
        : base(nullptr), m_buffer(std::ios_base::out), m_level(level), m_tag(tag), m_file(file),
          m_line(line), m_func(func) {
        this->init(&m_buffer);
        // Numbers keep their plain decimal form whatever locale the host set.
        this->imbue(std::locale::classic());
        if (m_tag != nullptr) {
            static const CharT at[] = {'@', 0};
            static const CharT colon[] = {':', ' ', 0};
            *this << at << m_tag << colon;
        }
    }

    logstream(const logstream&) = delete;
    logstream& operator=(const logstream&) = delete;

    virtual ~logstream() {
        std::string file = m_file;
        std::string func = m_func;
        int line = m_line;
        if (file.empty() && func.empty()) {
            file = "contrace";
            func = trace_detail::StreamTraits<CharT>::defaultFunction();
            line = trace_detail::StreamTraits<CharT>::defaultLine(m_level);
        }
        bool debugOnly = false;
        const int level = trace_detail::hostLevel(m_level, debugOnly);
        if (debugOnly && !KFXLog_isDebugEnabled(trace_detail::StreamTraits<CharT>::logger())) return;
        std::basic_string<CharT> text = m_buffer.str();
        text.resize(std::char_traits<CharT>::length(text.c_str()));  // a zero character ends the line
        KFXLog(trace_detail::StreamTraits<CharT>::logger(), level, file.c_str(), line, func.c_str(), text);
    }

    // Lets a temporary be used where an lvalue stream is wanted.
    logstream& self() { return *this; }

private:
    std::basic_stringbuf<CharT> m_buffer;
    int m_level;
    const CharT* m_tag;
    std::string m_file;
    int m_line;
    std::string m_func;
};

// Inserters that keep the stream's own type along a chain, so the null-safe
// C-string inserters below apply after any other value too.
template <class CharT, class T>
logstream<CharT>& operator<<(logstream<CharT>& s, const T& value) {
    static_cast<std::basic_ostream<CharT>&>(s) << value;
    return s;
}

template <class CharT, class T>
logstream<CharT>& operator<<(logstream<CharT>&& s, const T& value) {
    return s << value;
}

template <class CharT>
logstream<CharT>& operator<<(logstream<CharT>& s, std::basic_ostream<CharT>& (*manip)(std::basic_ostream<CharT>&)) {
    manip(s);
    return s;
}

template <class CharT>
logstream<CharT>& operator<<(logstream<CharT>&& s, std::basic_ostream<CharT>& (*manip)(std::basic_ostream<CharT>&)) {
    return s << manip;
}

// A null C string inserts nothing and leaves the stream as it was.
logstream<char>& operator<<(logstream<char>& s, const char* text);
logstream<char>& operator<<(logstream<char>& s, char* text);
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, const wchar_t* text);
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, wchar_t* text);
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, const char* text);
logstream<wchar_t>& operator<<(logstream<wchar_t>& s, char* text);
inline logstream<char>& operator<<(logstream<char>&& s, const char* text) { return s << text; }
inline logstream<char>& operator<<(logstream<char>&& s, char* text) { return s << text; }
inline logstream<wchar_t>& operator<<(logstream<wchar_t>&& s, const wchar_t* text) { return s << text; }
inline logstream<wchar_t>& operator<<(logstream<wchar_t>&& s, wchar_t* text) { return s << text; }
inline logstream<wchar_t>& operator<<(logstream<wchar_t>&& s, const char* text) { return s << text; }
inline logstream<wchar_t>& operator<<(logstream<wchar_t>&& s, char* text) { return s << text; }

// The assertion line: "@assert: <file>(<line>):  <function>, ASSERT(<cond>) failed!".
void traceAssertFailed(const std::string& file, int line, const std::string& func, const char* condition);

// Source name of the log statements of a file: the file's base name without
// extension, unless the file defines VSC_TRACE_SOURCE before including this.
#ifdef VSC_TRACE_SOURCE
#define VSC_TRACE_SOURCE_NAME std::string(VSC_TRACE_SOURCE)
#else
#define VSC_TRACE_SOURCE_NAME ::trace_detail::sourceName(__FILE__)
#endif
#define VSC_TRACE_FUNCTION_NAME ::trace_detail::functionName(__PRETTY_FUNCTION__)

// One client line with an explicit source name and function name.
#define VSC_TRACE_AT(source, func, level) ::logstream<char>((source), __LINE__, (func), (level), "VelSoapCli").self()
// One client line from here: this file's source name, the qualified name of
// the enclosing function.
#define VSC_TRACE(level) VSC_TRACE_AT(VSC_TRACE_SOURCE_NAME, VSC_TRACE_FUNCTION_NAME, (level))

#define VSC_ASSERT_AT(source, func, condition)                              \
    do {                                                                    \
        if (!(condition)) ::traceAssertFailed((source), __LINE__, (func), #condition); \
    } while (0)
// Logs a violated assumption and carries on as if it had held.
#define ASSERT(condition) VSC_ASSERT_AT(VSC_TRACE_SOURCE_NAME, VSC_TRACE_FUNCTION_NAME, condition)
