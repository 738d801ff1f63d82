#pragma once
// Log lines of the client object. Its files all write under the source name
// they define as VSC_TRACE_SOURCE ("VelSoapClientImpl") before any include; a
// line that a shared helper writes for a request carries that request's
// function and the line of the request's own code (its site).

#include "trace/contrace.h"

namespace vsc {

struct TraceSite {
  const char* function;
  int line;
};

}  // namespace vsc

// The site of the statement that names it, for the function given.
#define VSC_SITE(function) (::vsc::TraceSite{(function), __LINE__})
// One line for a site.
#define VSC_TRACE_FOR(site, level) \
  ::logstream<char>(VSC_TRACE_SOURCE_NAME, (site).line, (site).function, (level), "VelSoapCli").self()
// One line of this statement for the function given.
#define VSC_TRACE_IN(function, level) VSC_TRACE_AT(VSC_TRACE_SOURCE_NAME, (function), (level))
