#pragma once
// What the configuration, contact, contact-information, one-time-password and
// calendaring requests share on their way through the request frame.

#include <string>
#include <vector>

#include "VelSoapClient/requests/RequestMessages.h"
#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "VelSoapClient/client/ClientTrace.h"

namespace vsc {

// A request's log texts: function name, the request's text in the endpoint
// failure line, its start line and its failure line.
struct RequestTexts {
  const char* function;
  const char* endpoint;
  const char* start;
  const char* fault;
};

// `line` is the request's own line, which the frame's log lines carry.
inline RequestFrame frameFor(const RequestTexts& texts, int line, bool argumentsValid = true) {
  RequestFrame frame;
  frame.function = texts.function;
  frame.line = line;
  frame.argumentsValid = argumentsValid;
  frame.endpointFailureLog = texts.endpoint;
  frame.faultLog = texts.fault;
  return frame;
}

// Calls the proxy of an engine context; a scripted context has none, and
// its exchanges fail as a lost connection would.
template <class Call>
int callProxy(SoapContext& engine, Call&& call) {
  OrsaSoapServiceBindingProxy* proxy = engine.proxy();
  return proxy ? call(*proxy) : SOAP_EOF;
}

// A change request answered with one status row per contact. An empty input
// list is refused with -1; the request message lives for the exchange only.
template <class Request, class Input, class Operation>
int statusRequest(VelSoapClientImpl& client, const RequestTexts& texts, int line, const Input& input,
                  std::vector<ContactStatusRecord>& statuses, Operation operation) {
  return client.runRequest(frameFor(texts, line, !input.empty()), [&](SoapContext& engine) {
    ns1__ContactListStatusType response;
    int rc;
    {
      Request request(input);
      VSC_TRACE_FOR((TraceSite{texts.function, line}), TRACE_INFO) << texts.start;
      rc = callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
        return operation(proxy, &request.message, &response);
      });
    }
    if (rc == 0) messages::appendStatusRows(response, statuses);
    return rc;
  });
}

// "<text>" + code, at level 8 when the code is not 0 and at level 2 when it is.
inline void logResultCode(const TraceSite& site, const char* text, int rc) {
  VSC_TRACE_FOR(site, rc != 0 ? TRACE_ERROR : TRACE_INFO) << text << rc;
}

}  // namespace vsc
