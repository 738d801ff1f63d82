// The calendaring integration state, read and set for the worker's jobs.
// Both use the endpoint and server name the previous request left, and only
// hand their code on when the exchange fails.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/requests/RequestCalls.h"

namespace {

vsc::RequestFrame calendaringFrame(const char* function) {
  vsc::RequestFrame frame;
  frame.function = function;
  frame.endpoint = vsc::RequestFrame::Endpoint::Previous;
  frame.fault = vsc::RequestFrame::Fault::None;
  return frame;
}

// The status text without the white space around it, when the answer had one.
void takeStatus(int rc, const char* text, std::string& status) {
  if (rc == 0 && text != nullptr) status = vsc::messages::trimmedStatus(text);
}

}  // namespace

int VelSoapClientImpl::GetCalendaring(std::string& status) {
  const char* const function = "VelSoapClientImpl::GetCalendaring";
  VSC_TRACE_IN(function, TRACE_INFO) << "soap, get-calendaring:" << status;
  return runRequest(calendaringFrame(function), [&](vsc::SoapContext& engine) {
    _ns1__get_calendaring request;
    char* text = nullptr;
    const int rc = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
      return proxy.get_calendaring(&request, text);
    });
    takeStatus(rc, text, status);
    VSC_TRACE_IN(function, TRACE_INFO) << "soap, get-calendaring, ends:" << status;
    return rc;
  });
}

int VelSoapClientImpl::SetCalendaring(bool enable, std::string& status) {
  const char* const function = "VelSoapClientImpl::SetCalendaring";
  return runRequest(calendaringFrame(function), [&](vsc::SoapContext& engine) {
    VSC_TRACE_IN(function, TRACE_INFO) << "soap, set-calendaring starts";
    char* text = nullptr;
    const int rc = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
      return proxy.set_calendaring(enable ? ns1__GenericTrueFalseType__true : ns1__GenericTrueFalseType__false, text);
    });
    vsc::logResultCode(VSC_SITE(function), "soap, set-calendaring:", rc);
    takeStatus(rc, text, status);
    return rc;
  });
}
