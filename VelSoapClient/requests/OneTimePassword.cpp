// The one-time password of the logged-in user.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/requests/RequestCalls.h"
#include "host/strguard/securewipe.h"

namespace {

const char kFunction[] = "VelSoapClientImpl::GetOneTimePwd";

}  // namespace

int VelSoapClientImpl::GetOneTimePwd(std::string& password) {
  vsc::RequestFrame frame;
  frame.function = kFunction;
  frame.line = __LINE__;
  frame.endpointFailureLog = "soap, soap::login";
  frame.edgeRefusalIsCredentials = true;
  // The result line below is the only failure line.
  frame.fault = vsc::RequestFrame::Fault::ReportOnly;
  return runRequest(frame, [&](vsc::SoapContext& engine) {
    _ns1__get_onetime_password request;
    ns1__GetOneTimePasswordStatusType response;
    VSC_TRACE_IN(kFunction, TRACE_INFO) << "soap, get-onetime-passwd starts";
    const int rc = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
      return proxy.get_onetime_password(&request, &response);
    });
    vsc::logResultCode(VSC_SITE(kFunction), "soap, get-onetime-passwd:", rc);
    // The answer in the engine's buffer holds the password in the clear.
    vsc::messages::wipeMessageBuffer(engine.proxy());
    if (rc != 0) return rc;
    vsc::messages::OneTimePasswordAnswer answer = vsc::messages::readOneTimePassword(response);
    // A refusal is an answer too: the request succeeded, the reason tells why.
    if (answer.granted) {
      // Copied, not moved: a short text would leave its bytes behind.
      password.assign(answer.password);
      secureClearString(answer.password);
    } else {
      SetLastResult(answer.reason, {}, {}, {});
    }
    return 0;
  });
}
