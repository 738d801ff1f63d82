// Contact requests: add, delete, nicknames, and the contacts that are not
// presence-aware.
#define VSC_TRACE_SOURCE "VelSoapClientImpl"

#include "VelSoapClient/requests/RequestCalls.h"

namespace {

// Sends grouped contacts to the server and copies its answers into the caller's vectors. Adding
// and deleting go through statusRequest; the nickname change and the non-presence-aware list run
// their own exchange because their answers have other types. The four share runRequest's lock,
// endpoint setup and cleanup, so copying must happen inside the exchange. A failed exchange adds
// no rows or groups.
const vsc::RequestTexts kAddContact{"VelSoapClientImpl::AddContact", "soap, soap::add_contact",
                                    "soap, add_contact starts", "soap, soap::add_contact fails:"};
const vsc::RequestTexts kDeleteContact{"VelSoapClientImpl::DeleteContact", "soap, soap::delete_contact",
                                       "soap, soap::delete_contact", "soap, soap::delete_contact fails:"};
const vsc::RequestTexts kSetContactNickname{"VelSoapClientImpl::SetContactNickname",
                                            "soap, soap::set_contact_nickname", "soap, set_contact_nickname starts",
                                            "soap, soap::set_contact_nickname fails:"};
const vsc::RequestTexts kNonPresenceAware{
    "VelSoapClientImpl::GetNonPresenceAwareContacts", "soap, soap::get_non_presence_aware_contacts",
    "soap, soap::get_non_presence_aware_contacts", "soap, soap::get_non_presence_aware_contacts fails:"};

}  // namespace

// Only a list without groups is refused. A group without contacts is still sent, by name and with
// a null persona list, here and in DeleteContact.
int VelSoapClientImpl::AddContact(const std::vector<ContactGroup>& groups,
                                  std::vector<ContactStatusRecord>& statuses) {
  return vsc::statusRequest<vsc::messages::AddContactRequest>(
      *this, kAddContact, __LINE__, groups, statuses,
      [](OrsaSoapServiceBindingProxy& proxy, auto* request, auto* response) {
        return proxy.add_contact(request, response);
      });
}

int VelSoapClientImpl::DeleteContact(const std::vector<ContactGroup>& groups,
                                     std::vector<ContactStatusRecord>& statuses) {
  return vsc::statusRequest<vsc::messages::DeleteContactRequest>(
      *this, kDeleteContact, __LINE__, groups, statuses,
      [](OrsaSoapServiceBindingProxy& proxy, auto* request, auto* response) {
        return proxy.delete_contact(request, response);
      });
}

int VelSoapClientImpl::SetContactNickname(const std::vector<ContactGroup>& groups,
                                          std::vector<ContactStatusRecord>& statuses) {
  // Emptiness is judged twice: no groups at all gives -1 from the frame, while one group with no
  // contacts passes this check and ends with 0 below, without a call to the proxy.
  return runRequest(vsc::frameFor(kSetContactNickname, __LINE__, !groups.empty()), [&](vsc::SoapContext& engine) {
    VSC_TRACE_IN(kSetContactNickname.function, TRACE_INFO) << kSetContactNickname.start;
    // Declared outside the inner block because the rows are read after the request message is
    // gone. This type differs from the one statusRequest declares, hence the separate
    // appendStatusRows overload.
    _ns1__set_contact_nickname_resp response;
    int rc;
    {
      vsc::messages::NicknameRequest request(groups);
      // Groups without a single record: nothing to send.
      if (request.empty()) return 0;
      rc = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
        return proxy.set_contact_nickname(&request.message, &response);
      });
    }
    if (rc == 0) vsc::messages::appendStatusRows(response, statuses);
    return rc;
  });
}

int VelSoapClientImpl::GetNonPresenceAwareContacts(std::vector<ContactGroup>& groups) {
  // There is no input to check, so frameFor's default leaves the arguments valid and -1 can come
  // only from the client's state or from the steps before and during the exchange.
  return runRequest(vsc::frameFor(kNonPresenceAware, __LINE__), [&](vsc::SoapContext& engine) {
    _ns1__get_non_presence_aware_contacts request;
    ns1__NonPresenceAwareContactListType response;
    VSC_TRACE_IN(kNonPresenceAware.function, TRACE_INFO) << kNonPresenceAware.start;
    const int rc = vsc::callProxy(engine, [&](OrsaSoapServiceBindingProxy& proxy) {
      return proxy.get_non_presence_aware_contacts(&request, &response);
    });
    // Groups are appended, so a caller that reuses its vector for a refresh must clear it first or
    // it will hold both lists.
    if (rc == 0) vsc::messages::appendNonPresenceAwareContacts(response, groups);
    return rc;
  });
}
