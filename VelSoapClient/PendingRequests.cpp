// Requests whose bodies come with their own changes (login and logout,
// configuration, contacts, contact information, one-time password and
// calendaring). Until then each refuses as a request in the wrong state does.
#include "VelSoapClient/VelSoapClientImpl.h"

int VelSoapClientImpl::GetOneTimePwd(std::string&) { return -1; }

int VelSoapClientImpl::GetNonPresenceAwareContacts(std::vector<ContactGroup>&) { return -1; }

int VelSoapClientImpl::AddContact(const std::vector<ContactGroup>&, std::vector<ContactStatusRecord>&) { return -1; }

int VelSoapClientImpl::DeleteContact(const std::vector<ContactGroup>&, std::vector<ContactStatusRecord>&) {
  return -1;
}

int VelSoapClientImpl::GetContactInfo(const std::vector<PersonaReference>&, std::vector<ContactRecord>&) {
  return -1;
}

int VelSoapClientImpl::DeleteContactInfo(const std::vector<PersonaReference>&, std::vector<ContactStatusRecord>&) {
  return -1;
}

int VelSoapClientImpl::ModifyContactInfo(const std::vector<ContactRecord>&, std::vector<ContactStatusRecord>&) {
  return -1;
}

int VelSoapClientImpl::SetContactNickname(const std::vector<ContactGroup>&, std::vector<ContactStatusRecord>&) {
  return -1;
}

int VelSoapClientImpl::GetAllConfig(std::vector<ConfigItem>&) { return -1; }

int VelSoapClientImpl::GetCalendaring(std::string&) { return -1; }

int VelSoapClientImpl::SetCalendaring(bool, std::string&) { return -1; }
