#pragma once
// The messages of the configuration, contact, contact-information,
// one-time-password and calendaring requests: building a request from the
// host's records and copying a response into them.
//
// A request object holds the message together with the arrays it points to
// for the one exchange; its strings point into the caller's records, which
// must stay unchanged until the exchange is over. What a response hands on
// is copied: the response itself stays the engine's.

#include <string>
#include <vector>

#include "VelSoapClient/include/VelSoapClient/ContactRecords.h"
#include "soapH.h"

namespace vsc::messages {

// Configuration.

// Appends, in this order, the user properties, the system properties and,
// when the response carries the list, {"Presence.IMDomains", d1,d2,...}.
// Overwrites the engine's whole message buffer, which held the last request
// and answer (passwords, session keys). It is not zero-terminated reliably and
// an answer may hold a zero byte before the request's tail, so the wipe does
// not stop at the first zero byte.
void wipeMessageBuffer(struct soap* soap);

// A system "Directory.Password" value is wiped in the response once copied.
void appendAllConfig(_ns1__get_all_config_resp& response, std::vector<ConfigItem>& items);

// Adds the system properties whose names the items do not hold yet (the
// first occurrence wins), wiping "Directory.Password" in the response.
void mergeSystemConfig(_ns1__get_system_config_resp& response, std::vector<ConfigItem>& items);

// Contacts.

struct AddContactRequest {
  explicit AddContactRequest(const std::vector<ContactGroup>& groups);
  AddContactRequest(const AddContactRequest&) = delete;
  AddContactRequest& operator=(const AddContactRequest&) = delete;

  ns1__ContactIndexListType message;

 private:
  std::vector<_ns1__ContactIndexListType_group> m_groups;
  std::vector<_ns1__ContactIndexListType_group_persona_id> m_personas;
  std::vector<float> m_indexes;
  bool m_displayOnPhone = true;
};

struct DeleteContactRequest {
  explicit DeleteContactRequest(const std::vector<ContactGroup>& groups);
  DeleteContactRequest(const DeleteContactRequest&) = delete;
  DeleteContactRequest& operator=(const DeleteContactRequest&) = delete;

  ns1__ContactListType message;

 private:
  std::vector<_ns1__ContactListType_group> m_groups;
  std::vector<_ns1__ContactListType_group_persona_id> m_personas;
};

// The records of all groups in one list; group names are not sent.
struct NicknameRequest {
  explicit NicknameRequest(const std::vector<ContactGroup>& groups);
  NicknameRequest(const NicknameRequest&) = delete;
  NicknameRequest& operator=(const NicknameRequest&) = delete;

  bool empty() const { return m_nicknames.empty(); }
  _ns1__set_contact_nickname message;

 private:
  std::vector<_ns1__set_contact_nickname_nickname> m_nicknames;
};

void appendNonPresenceAwareContacts(const ns1__NonPresenceAwareContactListType& response,
                                    std::vector<ContactGroup>& groups);

// One row per status element, in document order.
void appendStatusRows(const ns1__ContactListStatusType& response, std::vector<ContactStatusRecord>& rows);
void appendStatusRows(const _ns1__set_contact_nickname_resp& response, std::vector<ContactStatusRecord>& rows);

// Contact information.

// {persona id, domain} references, for reading and deleting.
struct PersonaListRequest {
  explicit PersonaListRequest(const std::vector<PersonaReference>& personas);
  PersonaListRequest(const PersonaListRequest&) = delete;
  PersonaListRequest& operator=(const PersonaListRequest&) = delete;

  ns1__PersonaListType message;

 private:
  std::vector<_ns1__PersonaListType_persona_id> m_personas;
};

struct ModifyContactInfoRequest {
  explicit ModifyContactInfoRequest(const std::vector<ContactRecord>& records);
  ModifyContactInfoRequest(const ModifyContactInfoRequest&) = delete;
  ModifyContactInfoRequest& operator=(const ModifyContactInfoRequest&) = delete;

  ns1__ContactInfoListType message;

 private:
  std::vector<ns1__ContactInfoType> m_infos;
  std::vector<ns1__ContactInfoType*> m_pointers;
};

void appendContactInfo(const ns1__ContactInfoListType& response, std::vector<ContactRecord>& records);

// One-time password and calendaring.

// The server's answer to a one-time-password request.
struct OneTimePasswordAnswer {
  bool granted = false;
  std::string password;  // when granted
  std::string reason;    // when not
};
// The password is zeroed in the response once copied.
OneTimePasswordAnswer readOneTimePassword(ns1__GetOneTimePasswordStatusType& response);

// A copy of a secret text of an answer (empty for none), which is zeroed in
// the answer, so that no plain copy stays in the engine's memory.
std::string takeSecret(char* text);
// The same into `copy`, which receives the text in place (no temporary).
void takeSecret(char* text, std::string& copy);

// A calendaring status without the white space around it.
std::string trimmedStatus(const char* status);

}  // namespace vsc::messages
