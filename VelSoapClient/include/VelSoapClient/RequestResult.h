#pragma once
// Outcome of one asynchronous request, handed to the listeners on the host's loop.

#include <cstdint>
#include <string>

struct RequestResult {
  int code = 0;                 // job code (0x91E1 login, also when redirected)
  int returnCode = 0;           // the operation's return code
  int requestId = 0;            // id returned by the asynchronous call
  bool viaEdge = false;         // last reply came through the edge gateway
  std::string reason;           // last-result reason after the operation
  std::string detail;           // last-result detail after the operation
  std::uint32_t callerContext = 0;  // the caller's context, untouched
};
