// The user's whole configuration: user and system properties, the IM domains
// from interface version 105 on, and for servers offering "v90" the system
// configuration once more through "v80", merged in without duplicate names.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "VelSoapClient/requests/RequestCalls.h"
#include "host/strguard/securewipe.h"

namespace {

const char kFunction[] = "VelSoapClientImpl::GetAllConfig";
const char kMergeVersion[] = "v90";

}  // namespace

bool VelSoapClientImpl::NeedGetIMDomain(const std::string& version) {
  if (version.empty() || (version[0] != 'v' && version[0] != 'V')) {
    VSC_TRACE_IN("VelSoapClientImpl::NeedGetIMDomain", TRACE_ERROR) << "invalid vel version!";
    return false;
  }
  std::istringstream number(version.substr(1));
  int value = 0;
  number >> value;  // nothing readable leaves 0
  return value >= 105;
}

int VelSoapClientImpl::GetAllConfig(std::vector<ConfigItem>& items) {
  std::lock_guard<boost::recursive_mutex> soap(m_soapLock);
  std::string version;
  std::vector<std::string> serverVersions;
  bool wantDomains = false;

  vsc::RequestFrame frame;
  frame.function = kFunction;
  frame.line = __LINE__;
  frame.endpointFailureLog = "soap, soap::login";  // the login's wording
  frame.faultLog = "soap, soap::get_all_config fails:";
  frame.prepare = [&] {
    {
      std::lock_guard<std::mutex> state(m_stateLock);
      version = m_strVelVersion;
      serverVersions = m_vecServerVersions;
    }
    wantDomains = NeedGetIMDomain(version);
    return 0;
  };
  const int rc = runRequest(frame, [&](vsc::SoapContext& engine) {
    _ns1__get_all_config request;
    _ns1__get_all_config_system_config system;
    _ns1__get_all_config_user_config user;
    _ns1__get_all_config_im_domains domains;
    request.system_config = &system;
    request.user_config = &user;
    if (wantDomains) request.im_domains = &domains;
    _ns1__get_all_config_resp response;
    VSC_TRACE_IN(kFunction, TRACE_INFO) << "soap, get-all-config starts";
    const int code = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
      return proxy.get_all_config(&request, &response);
    });
    vsc::logResultCode(VSC_SITE(kFunction), "soap, get-all-config:", code);
    if (code == 0) {
      vsc::messages::appendAllConfig(response, items);
      // With the list the joined domain names came last.
      if (response.get_im_domains_resp) VSC_TRACE_IN(kFunction, TRACE_INFO) << "strDomains = " << items.back().second;
    }
    return code;
  });
  if (rc != 0) return rc;

  const bool merge = std::find(serverVersions.begin(), serverVersions.end(), kMergeVersion) != serverVersions.end();
  int mergeRc = 0;
  if (merge) {
    VSC_TRACE_IN(kFunction, TRACE_INFO) << "get system config using v80";
    // The system configuration once more through "v80": a failed exchange
    // leaves the items and the last result as they are; only an endpoint
    // that cannot be set for "v80" is the operation's result. It belongs to
    // the request that passed the state check, so a logged-in flag reset
    // meanwhile does not skip it.
    vsc::RequestFrame systemFrame;
    systemFrame.function = kFunction;
    systemFrame.needs = vsc::RequestFrame::Needs::Continuation;
    systemFrame.endpoint = vsc::RequestFrame::Endpoint::LoginVersion;
    systemFrame.fault = vsc::RequestFrame::Fault::None;
    bool exchanged = false;
    mergeRc = runRequest(systemFrame, [&](vsc::SoapContext& engine) {
      exchanged = true;
      ns1__GetConfigRequestType request;
      _ns1__get_system_config_resp response;
      const int code = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
        return proxy.get_system_config(&request, &response);
      });
      // Later requests go to the chosen version again.
      setSNIHostAndEndpoint(version);
      if (code != 0)
        VSC_TRACE_IN(kFunction, TRACE_WARNING) << "getting system config failed." << code;
      else
        vsc::messages::mergeSystemConfig(response, items);
      return code;
    });
    if (exchanged) mergeRc = 0;
  }
  vsc::messages::wipeMessageBuffer(m_pSoap->proxy());
  return mergeRc;
}
