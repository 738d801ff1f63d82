// Request building and response copying for the configuration, contact,
// contact-information, one-time-password and calendaring requests.
#include "VelSoapClient/requests/RequestMessages.h"

#include <cstring>
#include <unordered_set>

#include <boost/algorithm/string/trim.hpp>

#include "VelSoapClient/requests/RetCodes.h"
#include "host/strguard/securewipe.h"

namespace vsc::messages {
namespace {

// Builds the engine's request structures from the caller's vectors and copies answers back into
// standard strings. Request objects own the arrays their `message` points to but borrow the text
// from the input, so both must outlive the call. The copying functions add to the caller's vectors
// and turn null text into empty strings. Secrets are copied first and then overwritten in the
// engine's memory, which is why some answers are taken as non-const.
const char kDirectoryPassword[] = "Directory.Password";
const char kImDomainsKey[] = "Presence.IMDomains";

// A missing element and an empty one both become "", so callers cannot tell them apart afterwards.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

// The engine writes through these only while reading; a request only reads them.
char* out(const std::string& value) { return const_cast<char*>(value.c_str()); }
// Without this overload a literal would convert to a temporary std::string, and the pointer kept
// in the message would dangle once that statement ended.
char* out(const char* literal) { return const_cast<char*>(literal); }

// A secret must not outlive its copy in the engine's memory.
void wipeIfPassword(const char* name, char* value) {
  // The name must match exactly, case included. Call this only after the value has been copied,
  // since the text is zeroed in place up to its terminator.
  if (name && value && std::strcmp(name, kDirectoryPassword) == 0) secureZero(value, std::strlen(value));
}

// The choice is made at compile time, so a status type without a `group` member still compiles. A
// further type that does have one gets nullptr until it is named here.
template <class Status>
const char* groupOf(const Status& status) {
  if constexpr (std::is_same_v<Status, _ns1__ContactListStatusType_status>)
    return status.group;
  else
    return nullptr;  // the nickname answer names no group
}

// Serves both status answer types. A null array or a count of 0 adds nothing, and rows already in
// the vector stay.
template <class Status>
void appendRows(int count, const Status* statuses, std::vector<ContactStatusRecord>& rows) {
  if (!statuses) return;
  for (int i = 0; i < count; ++i) {
    const Status& status = statuses[i];
    ContactStatusRecord row;
    row.retCode = text(status.ret_code);
    row.personaId = text(status.persona_id);
    row.group = text(groupOf(status));
    row.status = text(status.__item);
    row.domain = text(status.domain);
    // The message is looked up from the code just copied, not read from the answer; it must be set
    // before the row is moved away.
    row.message = getRetCodeMessage(row.retCode);
    rows.push_back(std::move(row));
  }
}

}  // namespace

// Clears the entire fixed array, whatever the length of the last message. Null is accepted because
// a scripted context has no proxy.
void wipeMessageBuffer(struct soap* soap) {
  if (soap) secureZero(soap->buf, sizeof soap->buf);
}

// Appends user properties, then system properties, then the joined domains. GetAllConfig reads the
// domains from the back of the vector, so that order must hold.
void appendAllConfig(_ns1__get_all_config_resp& response, std::vector<ConfigItem>& items) {
  if (const _ns1__get_user_config_resp* user = response.get_user_config_resp; user && user->property) {
    for (int i = 0; i < user->__sizeproperty; ++i)
      items.emplace_back(text(user->property[i].name), text(user->property[i].__item));
  }
  if (_ns1__get_system_config_resp* system = response.get_system_config_resp; system && system->property) {
    for (int i = 0; i < system->__sizeproperty; ++i) {
      _ns1__get_system_config_resp_property& property = system->property[i];
      items.emplace_back(text(property.name), text(property.__mixed));
      // Must follow the copy above; the other way round the caller would receive an empty
      // password.
      wipeIfPassword(property.name, property.__mixed);
    }
  }
  const ns1__IMDomainListType* domains = response.get_im_domains_resp;
  // No domain list adds no item, whereas a list with no entries adds one with an empty value.
  if (!domains) return;
  std::string joined;
  for (int i = 0; domains->domain && i < domains->__sizedomain; ++i) {
    // The comma depends on the position alone, so a null entry leaves a gap: "a", null, "b"
    // becomes "a,,b".
    if (i > 0) joined += ',';
    if (domains->domain[i]) joined += text(domains->domain[i]->name);
  }
  items.emplace_back(kImDomainsKey, std::move(joined));
}

// Names already present win, and so does the first of several in the answer: with A=1 in items, an
// answer of A=2, B=3, B=4 leaves A=1, B=3.
void mergeSystemConfig(_ns1__get_system_config_resp& response, std::vector<ConfigItem>& items) {
  if (!response.property) return;
  // Same outcome as searching the whole vector for each name, without the
  // quadratic cost on large configurations.
  std::unordered_set<std::string> names;
  names.reserve(items.size() + static_cast<std::size_t>(response.__sizeproperty));
  for (const ConfigItem& item : items) names.insert(item.first);
  for (int i = 0; i < response.__sizeproperty; ++i) {
    _ns1__get_system_config_resp_property& property = response.property[i];
    std::string name = text(property.name);
    // insert copies the name and reports whether it was new, so moving it afterwards is harmless
    // to the set.
    if (names.insert(name).second) items.emplace_back(std::move(name), text(property.__mixed));
    // Also runs for properties that were skipped as duplicates, and uses the engine's own name
    // because the local one may have been moved.
    wipeIfPassword(property.name, property.__mixed);
  }
}

// Personas of all groups lie in one flat array, with each group pointing at its own stretch.
// Groups of 2, 0 and 3 contacts give 5 personas, starting at 0, null and 2, with indexes 1, 2, 1,
// 2, 3.
AddContactRequest::AddContactRequest(const std::vector<ContactGroup>& groups) {
  std::size_t total = 0;
  for (const ContactGroup& group : groups) total += group.contacts.size();
  // The vectors get their final size before any address is taken; growing them later would
  // invalidate the pointers stored below.
  m_groups.resize(groups.size());
  m_personas.resize(total);
  m_indexes.resize(total);
  std::size_t next = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    _ns1__ContactIndexListType_group& group = m_groups[g];
    group.name = out(groups[g].name);
    group.__sizepersona_id = static_cast<int>(groups[g].contacts.size());
    // For an empty group at the end `next` equals the array's size, so taking an element's address
    // there would be out of range.
    group.persona_id = group.__sizepersona_id ? &m_personas[next] : nullptr;
    for (std::size_t c = 0; c < groups[g].contacts.size(); ++c, ++next) {
      const ContactRecord& contact = groups[g].contacts[c];
      _ns1__ContactIndexListType_group_persona_id& persona = m_personas[next];
      m_indexes[next] = static_cast<float>(c + 1);  // 1-based within its group
      persona.__item = out(contact.first);
      persona.index = &m_indexes[next];
      // Every persona points at the same member, so one value applies to the whole request.
      persona.display_on_phone = &m_displayOnPhone;
      persona.domain = out(contact.third);
    }
  }
  message.__sizegroup = static_cast<int>(m_groups.size());
  message.group = m_groups.empty() ? nullptr : m_groups.data();
}

// Uses the flat layout of AddContactRequest, but sends no index or display setting, only persona
// and domain.
DeleteContactRequest::DeleteContactRequest(const std::vector<ContactGroup>& groups) {
  std::size_t total = 0;
  for (const ContactGroup& group : groups) total += group.contacts.size();
  m_groups.resize(groups.size());
  m_personas.resize(total);
  std::size_t next = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    _ns1__ContactListType_group& group = m_groups[g];
    group.name = out(groups[g].name);
    group.__sizepersona_id = static_cast<int>(groups[g].contacts.size());
    group.persona_id = group.__sizepersona_id ? &m_personas[next] : nullptr;
    for (const ContactRecord& contact : groups[g].contacts) {
      m_personas[next].__item = out(contact.first);
      m_personas[next].domain = out(contact.third);
      ++next;
    }
  }
  message.__sizegroup = static_cast<int>(m_groups.size());
  message.group = m_groups.empty() ? nullptr : m_groups.data();
}

// Group names are dropped: the contacts of all groups form one list, with the nickname as the
// element's text.
NicknameRequest::NicknameRequest(const std::vector<ContactGroup>& groups) {
  for (const ContactGroup& group : groups) {
    for (const ContactRecord& contact : group.contacts) {
      _ns1__set_contact_nickname_nickname nickname;
      nickname.__item = out(contact.second);
      nickname.persona_id = out(contact.first);
      nickname.domain = out(contact.third);
      m_nicknames.push_back(nickname);
    }
  }
  message.__sizenickname = static_cast<int>(m_nicknames.size());
  // Taken only after the loop, because push_back may move the array while it grows.
  message.nickname = m_nicknames.empty() ? nullptr : m_nicknames.data();
}

void appendNonPresenceAwareContacts(const ns1__NonPresenceAwareContactListType& response,
                                    std::vector<ContactGroup>& groups) {
  if (!response.group) return;
  for (int g = 0; g < response.__sizegroup; ++g) {
    const _ns1__NonPresenceAwareContactListType_group& source = response.group[g];
    ContactGroup group;
    group.name = text(source.name);
    // A group without a persona list is still returned, with no contacts.
    for (int c = 0; source.persona_id && c < source.__sizepersona_id; ++c) {
      const ns1__NonPresenceAwareContactType* persona = source.persona_id[c];
      ContactRecord record;
      // A null entry yields a blank record, which keeps the count equal to the answer's. The
      // domain field `third` is not filled here.
      if (persona) {
        record.first = text(persona->__item);
        record.second = text(persona->nickname);
      }
      group.contacts.push_back(std::move(record));
    }
    groups.push_back(std::move(group));
  }
}

void appendStatusRows(const ns1__ContactListStatusType& response, std::vector<ContactStatusRecord>& rows) {
  appendRows(response.__sizestatus, response.status, rows);
}

void appendStatusRows(const _ns1__set_contact_nickname_resp& response, std::vector<ContactStatusRecord>& rows) {
  appendRows(response.__sizestatus, response.status, rows);
}

PersonaListRequest::PersonaListRequest(const std::vector<PersonaReference>& personas) {
  m_personas.resize(personas.size());
  for (std::size_t i = 0; i < personas.size(); ++i) {
    m_personas[i].__item = out(personas[i].first);
    m_personas[i].domain = out(personas[i].second);
  }
  message.__sizepersona_id = static_cast<int>(m_personas.size());
  message.persona_id = m_personas.empty() ? nullptr : m_personas.data();
}

// The message needs an array of pointers, so two vectors are kept. m_infos is sized first and its
// addresses stay valid while m_pointers grows.
ModifyContactInfoRequest::ModifyContactInfoRequest(const std::vector<ContactRecord>& records) {
  m_infos.resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ns1__ContactInfoType& info = m_infos[i];
    info.__item = out(records[i].third);
    info.contentType = out("text/directory");
    info.version = out("3.0");
    info.persona_id = out(records[i].first);
    info.domain = out(records[i].second);
    m_pointers.push_back(&info);
  }
  message.__sizecontact_info = static_cast<int>(m_pointers.size());
  message.contact_info = m_pointers.empty() ? nullptr : m_pointers.data();
}

void appendContactInfo(const ns1__ContactInfoListType& response, std::vector<ContactRecord>& records) {
  if (!response.contact_info) return;
  for (int i = 0; i < response.__sizecontact_info; ++i) {
    const ns1__ContactInfoType* info = response.contact_info[i];
    ContactRecord record;
    // A null entry becomes a blank record instead of being skipped, so positions match the answer.
    if (info) {
      record.first = text(info->persona_id);
      record.second = text(info->domain);
      record.third = text(info->__item);
    }
    records.push_back(std::move(record));
  }
}

// Replaces what `copy` held; null leaves it empty. The copy's size equals the secret's length up
// to the terminator, so exactly those bytes are zeroed.
void takeSecret(char* secret, std::string& copy) {
  copy.assign(secret ? secret : "");
  if (secret) secureZero(secret, copy.size());
}

// The returned string is a clear-text copy, and wiping it is left to the caller.
std::string takeSecret(char* secret) {
  std::string copy;
  takeSecret(secret, copy);
  return copy;
}

// The tag decides which union member may be read. Success with a null pointer still counts as
// granted but takes no password; an unknown tag returns the answer as constructed.
OneTimePasswordAnswer readOneTimePassword(ns1__GetOneTimePasswordStatusType& response) {
  OneTimePasswordAnswer answer;
  const auto& choice = response.union_GetOneTimePasswordStatusType;
  switch (response.__union_GetOneTimePasswordStatusType) {
    case SOAP_UNION__ns1__union_GetOneTimePasswordStatusType_success:
      answer.granted = true;
      if (choice.success) takeSecret(choice.success->password, answer.password);
      break;
    case SOAP_UNION__ns1__union_GetOneTimePasswordStatusType_failure:
      if (choice.failure) answer.reason = text(choice.failure->reason);
      break;
    default:
      break;
  }
  return answer;
}

// Null or nothing but white space gives an empty string; " on " gives "on".
std::string trimmedStatus(const char* status) { return boost::algorithm::trim_copy(text(status)); }

}  // namespace vsc::messages
