/*
 * Builds the simulator's demo data and looks up contact information in it. The demo state is
 * derived from the given name and password pairs: users see one another as contacts, and the
 * shared directory gets a record per given pair plus one for carol. The lookup scans that
 * directory in order and hands back a pointer into it, so a caller can change a record in place.
 */
#include "tools/simulator/state.h"

#include <algorithm>

namespace vsc::sim {

namespace {

const char* const kDomain = "example.com";

std::string vcard(const std::string& name) {
  return "BEGIN:VCARD\nVERSION:3.0\nFN:" + name + "\nEMAIL:" + name + "@" + kDomain +
         "\nTEL;TYPE=work:+1 555 0100\nEND:VCARD";
}

}  // namespace

State State::demo(const std::vector<std::pair<std::string, std::string>>& users) {
  State s;
  for (const auto& [name, password] : users) {
    User u;
    u.name = name;
    u.password = password;
    Group colleagues{"Colleagues", {}};
    // With alice and bob given, alice's group gets bob, then carol; the name comparison keeps
    // users out of their own list.
    for (const auto& [other, unused] : users)
      if (other != name) colleagues.contacts.push_back({other, kDomain, other, "", false});
    colleagues.contacts.push_back({"carol", kDomain, "Carol", "", true});
    u.groups = {colleagues, Group{"Family", {}}};
    u.nonPresenceAware = {Group{"Phone book", {{"+15550100", "", "Front desk", "", false}}}};
    u.config = {{"Presence.AwayAfterMinutes", "10", true},
                {"Presence.StatusMessage", "Working from the simulator", true},
                {"Chat.History", "enabled", false}};
    u.acl["allow"] = {};
    // If a name occurs twice, emplace keeps the first user. The key is a separate string, so
    // moving u leaves it intact.
    s.users.emplace(name, std::move(u));
  }
  s.systemConfig = {{"Server.Name", "presence simulator"},
                    {"Presence.MaxContacts", "200"},
                    {"Directory.Server", "ldap.example.com"},
                    {"Directory.Password", "directory-demo"}};
  s.legacySystemConfig = {{"Legacy.Transport", "soap-v80"}};
  s.imDomains = {kDomain, "chat.example.com"};
  s.federatedDomains = {{"partner.example.net", "allowed", "Partner company"},
                        {"blocked.example.org", "blocked", "Blocked domain"}};
  for (const auto& [name, unused] : users) s.contactInfo.push_back({name, kDomain, "text/directory", "3.0", vcard(name)});
  s.contactInfo.push_back({"carol", kDomain, "text/directory", "3.0", vcard("carol")});
  s.cluster = {{"node-1", true, "sub-a", {"realm-a"}}, {"node-2", false, "sub-a", {"realm-a", "realm-b"}}};
  return s;
}

ContactInfoRecord* State::findContactInfo(const std::string& personaId, const std::string& domain) {
  auto it = std::find_if(contactInfo.begin(), contactInfo.end(), [&](const ContactInfoRecord& r) {
    // An empty domain on either side matches, so a lookup without a domain takes the first record
    // with that personaId.
    return r.personaId == personaId && (domain.empty() || r.domain.empty() || r.domain == domain);
  });
  // Adding or removing records can invalidate this pointer, as it refers to a vector element.
  return it == contactInfo.end() ? nullptr : &*it;
}

}  // namespace vsc::sim
