// Contact information requests: read, change and delete the "text/directory"
// records kept per contact.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/requests/RequestCalls.h"

namespace {

// Passes three requests keyed by persona through runRequest, which holds the engine lock, sets
// header and endpoint, and releases the exchange's engine memory at the end. Reading has a body of
// its own because it returns records; changing and deleting share statusRequest, which returns
// status rows. Results are copied inside the exchange, while the engine's answer still exists, and
// are added to what the caller's vector already holds.
const vsc::RequestTexts kGetContactInfo{"VelSoapClientImpl::GetContactInfo", "soap, soap::get-contact-config",
                                        "soap, get-contact-config starts", "soap, soap::get_contact_info fails:"};
const vsc::RequestTexts kModifyContactInfo{"VelSoapClientImpl::ModifyContactInfo", "soap, soap::modify_contact_info",
                                           "soap, modify_contact_info starts",
                                           "soap, soap::modify_contact_info fails:"};
const vsc::RequestTexts kDeleteContactInfo{"VelSoapClientImpl::DeleteContactInfo", "soap, soap::delete_contact_info",
                                           "soap, delete_contact_info starts",
                                           "soap, soap::delete_contact_info fails:"};

}  // namespace

int VelSoapClientImpl::GetContactInfo(const std::vector<PersonaReference>& personas,
                                      std::vector<ContactRecord>& records) {
  // An empty list only marks the frame's arguments as invalid; runRequest then returns -1 before
  // it clears the last result, so the earlier request's result stays readable.
  return runRequest(vsc::frameFor(kGetContactInfo, __LINE__, !personas.empty()), [&](vsc::SoapContext& engine) {
    ns1__ContactInfoListType response;
    int rc;
    {
      // The message borrows the strings of `personas`, so it is confined to this block and the
      // vector must not change during the call.
      vsc::messages::PersonaListRequest request(personas);
      VSC_TRACE_IN(kGetContactInfo.function, TRACE_INFO) << kGetContactInfo.start;
      rc = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
        return proxy.get_contact_info(&request.message, &response);
      });
    }
    vsc::logResultCode(VSC_SITE(kGetContactInfo.function), "soap, get-contact-config:", rc);
    if (rc == 0) vsc::messages::appendContactInfo(response, records);
    return rc;
  });
}

// Here `second` of a record is the domain and `third` the directory text, as GetContactInfo fills
// them. AddContact reads `third` as the domain, so records cannot be passed from one to the other
// unchanged.
int VelSoapClientImpl::ModifyContactInfo(const std::vector<ContactRecord>& records,
                                         std::vector<ContactStatusRecord>& statuses) {
  return vsc::statusRequest<vsc::messages::ModifyContactInfoRequest>(
      *this, kModifyContactInfo, __LINE__, records, statuses,
      [](OrsaSoapServiceBindingProxy& proxy, auto* request, auto* response) {
        return proxy.modify_contact_info(request, response);
      });
}

int VelSoapClientImpl::DeleteContactInfo(const std::vector<PersonaReference>& personas,
                                         std::vector<ContactStatusRecord>& statuses) {
  return vsc::statusRequest<vsc::messages::PersonaListRequest>(
      *this, kDeleteContactInfo, __LINE__, personas, statuses,
      [](OrsaSoapServiceBindingProxy& proxy, auto* request, auto* response) {
        return proxy.delete_contact_info(request, response);
      });
}
