/*
 * Answers SOAP requests from an in-memory directory. handle checks the HTTP method, path,
 * envelope, namespace and operation name, then passes a Call to dispatch, which runs the operation
 * against m_state and returns the XML of the answer. A login creates the session key that the
 * other operations must send in the SOAP header. Errors in the request as a whole are thrown as
 * Fault and become SOAP faults in handle, while errors in single items travel as codes inside a
 * normal answer. One mutex covers the state, sessions, clients and fault counts, and handle holds
 * it for the whole request.
 */
#include "tools/simulator/service.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vsc::sim {

const char* const kServiceNamespace = "urn:ostrand:orsa:soap";
const char* const kServicePath = "/ORSASoap/service/";

namespace {

// A SOAPAction header, when sent, must be this prefix followed by the operation name with
// underscores, for example ending in "/add_contact".
const char* const kActionPrefix = "urn:ostrand:orsa:soap/OrsaSoapServiceInterface/";

// Thrown to give up on a request. It does not derive from std::exception, so handle needs a catch
// clause of its own for it.
struct Fault {
  std::string code;  // "soap:Sender" or "soap:Receiver"
  std::string reason;
};

// The names handle accepts, and those the command line checks its options against. A name added
// here also needs a branch in dispatch, or it ends in the fault at the bottom of that method.
const std::vector<std::string> kOperations = {
    "login", "logout", "get_all_config", "get_system_config", "get_user_config", "set_user_config",
    "modify_group", "add_contact", "lookup_contact", "delete_contact", "modify_contact",
    "set_contact_nickname", "add_acl", "get_acl", "delete_acl", "search_profile", "get_calendaring",
    "set_calendaring", "get_federated_domains", "get_contact_info", "modify_contact_info",
    "delete_contact_info", "get_user_login_info", "get_onetime_password", "get_cluster_info",
    "get_non_presence_aware_contacts", "get_phone_preference", "set_phone_preference",
    "get_privacy_policy", "set_privacy_policy", "get_im_domains"};

// Turns an element name into the form used in kOperations: "add-contact" becomes "add_contact".
// The caller strips the namespace prefix first.
std::string operationOf(std::string_view element) {
  std::string op(element);
  std::replace(op.begin(), op.end(), '-', '_');
  return op;
}

// The way back from operationOf, with the answer's prefix: "add_contact" becomes
// "ns1:add-contact", to which dispatch appends "-resp".
std::string elementOf(const std::string& op) {
  std::string e = op;
  std::replace(e.begin(), e.end(), '_', '-');
  return "ns1:" + e;
}

// Gives two characters for each byte, so the 16 bytes of a session key make 32 characters. Throws
// a Fault if the random generator fails, and so never returns a predictable key.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw Fault{"soap:Receiver", "no random bytes"};
  std::string out;
  // Two hex digits and the terminating null that snprintf writes.
  char digits[3];
  for (unsigned char b : raw) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out += digits;
  }
  return out;
}

// Codes are compared as text, so only the exact string "0" counts as success.
std::string statusText(const std::string& retCode) { return retCode == "0" ? "success" : "failure"; }

// One "ns1:status" line of a contact change.
std::string contactStatus(const std::string& retCode, const std::string& personaId, const std::string& group,
                          const std::string& domain) {
  return textElement("ns1:status",
                     {{"ret-code", retCode}, {"persona-id", personaId}, {"group", group}, {"domain", domain}},
                     statusText(retCode));
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

// The pointer leads into the user's own list, so changes made through it last. It is null when no
// group has exactly this name. Look the group up again after adding to the list, since growth may
// move the groups.
Group* findGroup(User& user, const std::string& name) {
  for (auto& g : user.groups)
    if (g.name == name) return &g;
  return nullptr;
}

// Matches on the persona id alone and ignores the domain. Returns end() when the contact is not in
// this group, so compare before using the result.
std::vector<Contact>::iterator findContact(Group& group, const std::string& personaId) {
  return std::find_if(group.contacts.begin(), group.contacts.end(),
                      [&](const Contact& c) { return c.personaId == personaId; });
}

std::string propertyList(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out;
  for (const auto& [name, value] : items) out += textElement("ns1:property", {{"name", name}}, value);
  return out;
}

std::string userProperties(const User& user) {
  std::string out;
  for (const auto& p : user.config)
    out += textElement("ns1:property", {{"name", p.name}, {"is-public", p.isPublic ? "true" : "false"}}, p.value);
  return out;
}

// Each group's contacts are built first and then wrapped by element, which takes finished XML as
// its content. A group without contacts still appears, with nothing inside.
std::string groupsOf(const std::vector<Group>& groups) {
  std::string out;
  for (const auto& g : groups) {
    std::string contacts;
    for (const auto& c : g.contacts) contacts += textElement("ns1:persona-id", {{"nickname", c.nickname}}, c.personaId);
    out += element("ns1:group", {{"name", g.name}}, contacts);
  }
  return out;
}

// Takes pointers so that callers can pass the whole list or just the records they found without
// copying the texts. The pointers lead into m_state.contactInfo, so nothing may be added or erased
// there before this returns.
std::string contactInfoList(const std::vector<const ContactInfoRecord*>& records) {
  std::string out;
  for (const auto* r : records)
    out += textElement("ns1:contact-info",
                       {{"contentType", r->contentType}, {"version", r->version}, {"persona-id", r->personaId},
                        {"domain", r->domain}},
                       r->text);
  return out;
}

std::string imDomains(const State& s) {
  std::string out;
  for (const auto& d : s.imDomains) out += element("ns1:domain", {{"name", d}});
  return out;
}

// An empty policy or "all" lets every domain through. Any other value must equal the domain's own
// policy, so an unknown one gives an empty list and not an error.
std::string federatedDomains(const State& s, const std::string& policy) {
  std::string out;
  for (const auto& d : s.federatedDomains)
    if (policy.empty() || policy == "all" || policy == d.authPolicy)
      out += element("ns1:domain", {{"name", d.name}, {"auth-policy", d.authPolicy}},
                     textElement("ns1:description", {}, d.description));
  return out;
}

// Anything else counts as false, including an empty text and "TRUE".
bool parseBool(const std::string& text) { return text == "true" || text == "1"; }

}  // namespace

const std::vector<std::string>& operationNames() { return kOperations; }

// What one request carries, as the operations need it.
struct PresenceService::Call {
  std::string operation;
  std::string version;      // interface version from the path
  // Points into the document parsed in handle, which is gone once that block ends, so use it only
  // while dispatch runs.
  const Node* request = nullptr;  // the request element
  std::string sessionKey;   // from the SOAP header; empty when none
  User* user = nullptr;     // the session's user (every operation but login)
  // Stays empty when a request is turned away with a plain HTTP status. The log line then shows
  // that status instead.
  std::string outcome;      // for the log line
};

PresenceService::PresenceService(State state, Options options, std::ostream* log)
    : m_state(std::move(state)), m_options(std::move(options)), m_log(log) {}

// Compares against faultKindName, so each spelling is kept in one place. A new kind must also join
// the list in this loop, or the command line will not know it. On false, kind is left untouched.
bool faultKindNamed(const std::string& name, FaultKind& kind) {
  for (FaultKind k : {FaultKind::Cut, FaultKind::Delay, FaultKind::Reset, FaultKind::Unavailable, FaultKind::SoapFault})
    if (name == faultKindName(k)) {
      kind = k;
      return true;
    }
  return false;
}

const char* faultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Cut: return "cut";
    case FaultKind::Delay: return "delay";
    case FaultKind::Reset: return "reset";
    case FaultKind::Unavailable: return "503";
    case FaultKind::SoapFault: return "fault";
  }
  return "?";
}

// Returns a copy made under the lock, so the caller can read it while requests go on. Code that
// already holds m_lock, such as handle, must not call this, as the mutex is not recursive.
FaultCounts PresenceService::faults() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_faults;
}

// Runs under the lock taken by handle, after the operation has done its work. A fault therefore
// spoils only the answer: an add_contact whose answer was cut has still stored the contact, and a
// client that retries gets code 18005.
void PresenceService::injectFault(Call& call, testkit::Response& response) {
  if (m_options.faultEvery == 0 || m_options.faultKinds.empty() || call.operation.empty() ||
      call.operation == "login" || call.operation == "logout")
    return;
  // Only answers that got past the check above are counted. With faultEvery 3, the third, sixth
  // and ninth of them are hit, however many logins lie between.
  if (++m_faults.answers % m_options.faultEvery != 0) return;
  // The sum over all kinds is the number of faults so far, and its remainder picks the next kind.
  // With the kinds cut and delay, the first fault finds 0 and cuts, the second finds 1 and delays,
  // and the third finds 2 and cuts again.
  unsigned long injected = 0;
  for (const auto& counted : m_faults.injected) injected += counted.second;
  const FaultKind kind = m_options.faultKinds[injected % m_options.faultKinds.size()];
  ++m_faults.injected[kind];
  call.outcome = std::string("injected fault: ") + faultKindName(kind);
  switch (kind) {
    case FaultKind::Cut:
      response.halfBodyThenClose = true;
      break;
    case FaultKind::Delay:
      // Takes the place of the delay set in handle and is not added to it.
      response.delay = m_options.faultDelay;
      break;
    case FaultKind::Reset:
      response.resetWithoutAnswer = true;
      break;
    case FaultKind::Unavailable:
      // Starts from an empty response so that nothing of the SOAP answer remains in the 503.
      response = testkit::Response{};
      response.status = 503;
      response.body = "service unavailable\n";
      break;
    case FaultKind::SoapFault:
      response = testkit::soapFault("soap:Receiver", "injected fault");
      break;
  }
}

State PresenceService::state() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_state;
}

testkit::Response PresenceService::handle(const testkit::Request& http) {
  // Held until the response is complete, so requests run one at a time and dispatch can use the
  // state without further locking. The delays are only noted in the response here, not waited for.
  std::lock_guard<std::mutex> lock(m_lock);
  Call call;
  testkit::Response response;
  try {
    if (http.method != "POST") {
      response.status = 405;
      // Wrong methods, paths and versions get plain HTTP errors before the body is looked at. SOAP
      // faults begin once the path is accepted.
      response.body = "only POST\n";
    } else if (http.target.rfind(kServicePath, 0) != 0) {
      response.status = 404;
      response.body = "no service at " + http.target + "\n";
    } else {
      // The rest of the path is the version: "/ORSASoap/service/v90" gives "v90".
      call.version = http.target.substr(std::string(kServicePath).size());
      const auto& offered = m_options.serviceVersions;
      // v80 is accepted even when the offered list leaves it out, so a client can log in there
      // first and learn the other versions from the answer.
      if (call.version != "v80" && std::find(offered.begin(), offered.end(), call.version) == offered.end()) {
        response.status = 404;
        response.body = "interface version " + call.version + " is not offered\n";
      } else {
        Node doc = parseXml(http.body);
        auto envelope = firstElement(doc);
        if (!envelope || localName(envelope->first) != "Envelope") throw Fault{"soap:Sender", "no SOAP envelope"};
        const Node* body = child(*envelope->second, "Body");
        auto request = body ? firstElement(*body) : std::nullopt;
        if (!request) throw Fault{"soap:Sender", "empty SOAP body"};
        // The request element's prefix must stand for the service namespace.
        std::string nsAttr = "xmlns";
        // For an element "ns1:login" the declaration to look for is "xmlns:ns1", and for a plain
        // "login" it is "xmlns".
        if (!prefixOf(request->first).empty()) nsAttr += ":" + std::string(prefixOf(request->first));
        // The nearest declaration wins, as XML scoping asks: first the request element, then the
        // body, then the envelope.
        std::string ns = attributeOr(*request->second, nsAttr,
                                     attributeOr(*body, nsAttr, attributeOr(*envelope->second, nsAttr)));
        if (ns != kServiceNamespace) throw Fault{"soap:Sender", "request element is not in " + std::string(kServiceNamespace)};
        // Set before the name is checked, so the delay lookup and the log line below also see the
        // name of an unknown operation.
        call.operation = operationOf(localName(request->first));
        call.request = request->second;
        if (std::find(kOperations.begin(), kOperations.end(), call.operation) == kOperations.end())
          throw Fault{"soap:Sender", "unknown operation " + std::string(localName(request->first))};
        std::string action = http.soapAction();
        // A missing SOAPAction is accepted. One that is present must name the same operation as
        // the body.
        if (!action.empty() && action != kActionPrefix + call.operation)
          throw Fault{"soap:Sender", "SOAPAction " + action + " does not match " + call.operation};
        // A request without the header or the key leaves sessionKey empty. That is no error yet,
        // because login needs none; dispatch refuses it for the other operations.
        if (const Node* header = child(*envelope->second, "Header"))
          if (const Node* key = child(*header, "session-key")) call.sessionKey = text(*key);
        response = testkit::soapResponse(dispatch(call));
      }
    }
  } catch (const Fault& f) {
    response = testkit::soapFault(f.code, escape(f.reason));
    call.outcome = "fault: " + f.reason;
  } catch (const std::exception& e) {
    // Other exceptions raised while the request is handled are also answered as a sender fault
    // with their message, so they do not escape into the server.
    response = testkit::soapFault("soap:Sender", escape(e.what()));
    call.outcome = std::string("fault: ") + e.what();
  }
  if (!m_options.serverHeader.empty()) response.headers.push_back({"Server", m_options.serverHeader});
  auto d = m_options.delays.find(call.operation);
  // A delay given for the operation replaces the general one, even when it is 0. A request that
  // failed before its operation was known uses the general delay.
  response.delay = d != m_options.delays.end() ? d->second : m_options.delay;
  // Has to come after the delay is set, since a delay fault overwrites that value.
  injectFault(call, response);
  // Null when the simulator runs with --quiet. The lock is still held, so lines of different
  // requests do not mix.
  if (m_log) {
    *m_log << "[simulator] " << http.method << ' ' << http.target << ' '
           << (call.operation.empty() ? "-" : call.operation);
    if (call.user) *m_log << " user=" << call.user->name;
    *m_log << " -> " << (call.outcome.empty() ? "HTTP " + std::to_string(response.status) : call.outcome) << std::endl;
  }
  return response;
}

// Returns the XML for the SOAP body, or throws Fault. The order of the checks matters: login comes
// first as it has no session yet, then the session is checked, then refusals, then the operation
// itself.
std::string PresenceService::dispatch(Call& call) {
  const Node& req = *call.request;
  const std::string& op = call.operation;
  const std::string resp = elementOf(op) + "-resp";
  auto refusal = m_options.refusals.find(op);

  if (op == "login") {
    std::string name = child(req, "username") ? text(*child(req, "username")) : "";
    const Node* pw = child(req, "password");
    // Builds each unsuccessful login answer. The server attributes are left out when empty, so
    // only a redirect carries them.
    auto failure = [&](const std::string& reason, const std::string& primary, const std::string& backup) {
      Attributes servers;
      if (!primary.empty()) servers.push_back({"server.primary", primary});
      if (!backup.empty()) servers.push_back({"server.backup", backup});
      return element(resp, {{"vel-version", m_options.velVersion}},
                     element("ns1:failure", servers, textElement("ns1:reason", {}, reason)));
    };
    auto user = m_state.users.find(name);
    // Checked before refusals and the password, so with --redirect every login is sent on,
    // whatever name it gives.
    if (m_options.redirect) {
      call.outcome = "redirected to " + m_options.redirectPrimary;
      return failure("redirect", m_options.redirectPrimary, m_options.redirectBackup);
    }
    if (refusal != m_options.refusals.end()) {
      call.outcome = "refused: " + refusal->second;
      return failure(refusal->second, "", "");
    }
    // An unknown user, a missing password element and a wrong password get the same answer.
    if (user == m_state.users.end() || !pw || text(*pw) != user->second.password) {
      call.outcome = "wrong user name or password";
      return failure("The username/password entered is invalid.", "", "");
    }
    std::string key = randomHex(16);
    // Each login adds a session, so one user can have several at once. m_clients is keyed by name
    // instead and keeps only the type and version of the latest login.
    m_sessions[key] = name;
    m_clients[name] = {attributeOr(req, "client-type"), attributeOr(req, "client-version")};
    call.user = &user->second;
    call.outcome = "logged in";
    std::string versions;
    for (const auto& v : m_options.serviceVersions) versions += textElement("ns1:version", {}, v);
    return element(resp, {{"vel-version", m_options.velVersion}},
                   element("ns1:success", {},
                           textElement("ns1:session-key", {}, key) + element("ns1:service-versions", {}, versions)));
  }

  // Every other operation needs the session of a login.
  auto session = m_sessions.find(call.sessionKey);
  // Comes before the refusal checks, so a request with a bad key gets this fault even when its
  // operation is set to be refused.
  if (session == m_sessions.end()) throw Fault{"soap:Sender", "18000 The session key is not valid"};
  // The lookup succeeds because only names found in the directory get a session, and no operation
  // removes a user.
  User& user = m_state.users.at(session->second);
  call.user = &user;
  call.outcome = "ok";

  if (op == "get_onetime_password") {
    // This operation has a failure form of its own in its answer, so its refusal is handled before
    // the general one below, which throws a fault.
    if (refusal != m_options.refusals.end()) {
      call.outcome = "refused: " + refusal->second;
      return element(resp, {}, element("ns1:failure", {}, textElement("ns1:reason", {}, refusal->second)));
    }
    unsigned char raw[4];
    if (RAND_bytes(raw, sizeof raw) != 1) throw Fault{"soap:Receiver", "no random bytes"};
    char digits[16];
    // The remainder keeps the number below 100000000 and the format pads it to eight digits, so
    // 1234 becomes "00001234". The password is not stored, and login goes on comparing with the
    // user's own password.
    std::snprintf(digits, sizeof digits, "%08u",
                  static_cast<unsigned>((raw[0] << 24 | raw[1] << 16 | raw[2] << 8 | raw[3]) % 100000000u));
    return element(resp, {}, element("ns1:success", {}, textElement("ns1:password", {}, digits)));
  }
  // A refused logout stops here too, so its session stays valid.
  if (refusal != m_options.refusals.end()) throw Fault{"soap:Receiver", refusal->second};

  if (op == "logout") {
    // Ends this session only; other logins of the same user stay valid. The m_clients entry
    // remains, but get_user_login_info shows it only while the user has a session.
    m_sessions.erase(session);
    call.outcome = "logged out";
    return element(resp, {{"ret-code", "0"}}, element("ns1:success"));
  }
  if (op == "get_all_config") {
    // A section is sent only when its element is in the request. The order of the answer is fixed
    // here and does not follow the request.
    std::string parts;
    if (child(req, "system-config")) parts += element("ns1:get-system-config-resp", {}, propertyList(m_state.systemConfig));
    if (child(req, "user-config")) parts += element("ns1:get-user-config-resp", {}, userProperties(user));
    if (const Node* f = child(req, "federated-domains"))
      parts += element("ns1:get-federated-domains-resp", {}, federatedDomains(m_state, attributeOr(*f, "auth-policy")));
    if (child(req, "non-presence-aware-contacts"))
      parts += element("ns1:get-non-presence-aware-contacts-resp", {}, groupsOf(user.nonPresenceAware));
    if (child(req, "contact-info")) {
      std::vector<const ContactInfoRecord*> all;
      for (const auto& r : m_state.contactInfo) all.push_back(&r);
      parts += element("ns1:get-contact-info-resp", {}, contactInfoList(all));
    }
    if (child(req, "im-domains")) parts += element("ns1:get-im-domains-resp", {}, imDomains(m_state));
    return element(resp, {}, parts);
  }
  if (op == "get_system_config") {
    std::string props = propertyList(m_state.systemConfig);
    // The legacy properties are added only for callers that came in through the v80 path.
    if (call.version == "v80") props += propertyList(m_state.legacySystemConfig);
    return element(resp, {}, props);
  }
  if (op == "get_user_config") return element(resp, {}, userProperties(user));
  if (op == "set_user_config") {
    std::string lines;
    // Each property gets its own status line, so one without a name is reported as 18009 while the
    // others are still stored.
    for (const Node* p : children(req, "property")) {
      std::string name = attributeOr(*p, "name");
      std::string code = "0";
      if (name.empty()) {
        code = "18009";
      } else {
        auto it = std::find_if(user.config.begin(), user.config.end(), [&](const UserProperty& u) { return u.name == name; });
        // insert returns an iterator to the new entry, which stays right even if the list had to
        // grow. The lines below can then fill new and existing properties alike.
        if (it == user.config.end()) it = user.config.insert(user.config.end(), UserProperty{name, "", false});
        it->value = text(*p);
        it->isPublic = parseBool(attributeOr(*p, "is-public"));
      }
      lines += element("ns1:property", {{"name", name}, {"status-code", code}});
    }
    return element(resp, {}, lines);
  }
  if (op == "modify_group") {
    std::string lines;
    // Renames are applied one after the other, and each sees the result of those before it.
    // Swapping A and B directly fails with 18002, because B is still taken when A is renamed.
    for (const Node* g : children(req, "group")) {
      std::string oldName = attributeOr(*g, "old-name"), newName = attributeOr(*g, "new-name");
      std::string code = "0";
      Group* group = findGroup(user, oldName);
      // The second test leaves out a new name equal to the old one, since the group would
      // otherwise clash with itself.
      if (!group) code = "18001";
      else if (!newName.empty() && newName != oldName && findGroup(user, newName)) code = "18002";
      else if (!newName.empty()) group->name = newName;
      Attributes a{{"ret-code", code}, {"old-name", oldName}};
      if (!newName.empty()) a.push_back({"new-name", newName});
      lines += textElement("ns1:status", a, statusText(code));
    }
    return element(resp, {}, lines);
  }
  if (op == "add_contact" || op == "modify_contact") {
    std::vector<std::string> lines;
    for (const Node* g : children(req, "group")) {
      std::string groupName = attributeOr(*g, "name");
      for (const Node* p : children(*g, "persona-id")) {
        // The nickname starts empty as the request carries none here. An added contact keeps it
        // empty, while a changed one gets its old nickname back below.
        Contact c{text(*p), attributeOr(*p, "domain"), "", attributeOr(*p, "index"),
                  parseBool(attributeOr(*p, "display-on-phone"))};
        std::string code = "0";
        if (groupName.empty() || c.personaId.empty()) {
          code = "18009";
        } else if (op == "add_contact") {
          Group* group = findGroup(user, groupName);
          // A missing group is created on the fly. The group is looked up again for every contact,
          // so no pointer outlives a growth of the list.
          if (!group) group = &user.groups.emplace_back(Group{groupName, {}});
          // Only the named group is searched, so a contact can be added to several groups. A
          // second add to the same group gives 18005 and changes nothing.
          if (findContact(*group, c.personaId) != group->contacts.end()) code = "18005";
          else group->contacts.push_back(c);
        } else {
          // A change moves the contact into the named group, keeping its nickname.
          std::optional<Contact> old;
          // Goes through all groups, so a contact held by two of them ends up in the named one
          // alone. The nickname kept is that of the last group in which it was found.
          for (auto& grp : user.groups) {
            auto it = findContact(grp, c.personaId);
            if (it != grp.contacts.end()) {
              old = *it;
              grp.contacts.erase(it);
            }
          }
          // A contact found nowhere gives 18004, and no group is created for it.
          if (!old) {
            code = "18004";
          } else {
            c.nickname = old->nickname;
            Group* group = findGroup(user, groupName);
            if (!group) group = &user.groups.emplace_back(Group{groupName, {}});
            group->contacts.push_back(c);
          }
        }
        lines.push_back(contactStatus(code, c.personaId, groupName, c.domain));
      }
    }
    return element(resp, {}, joinLines(lines));
  }
  if (op == "delete_contact") {
    std::vector<std::string> lines;
    for (const Node* g : children(req, "group")) {
      std::string groupName = attributeOr(*g, "name");
      // One lookup serves all contacts of the element, as nothing in the loop adds groups. If the
      // group is unknown, each of its contacts is reported with 18001.
      Group* group = findGroup(user, groupName);
      for (const Node* p : children(*g, "persona-id")) {
        std::string id = text(*p), code = "0";
        if (!group) {
          code = "18001";
        } else {
          auto it = findContact(*group, id);
          // An id listed twice is removed the first time and gets 18004 the second. A group that
          // loses its last contact stays, empty.
          if (it == group->contacts.end()) code = "18004";
          else group->contacts.erase(it);
        }
        lines.push_back(contactStatus(code, id, groupName, attributeOr(*p, "domain")));
      }
    }
    return element(resp, {}, joinLines(lines));
  }
  if (op == "lookup_contact") {
    std::string lines;
    for (const Node* p : children(req, "persona-id")) {
      std::string id = text(*p);
      // The "or" binds before the question mark: being a directory user or having a contact info
      // record is enough for "0".
      std::string code = m_state.users.count(id) || m_state.findContactInfo(id, "") ? "0" : "18023";
      lines += textElement("ns1:status", {{"ret-code", code}, {"persona-id", id}}, statusText(code));
    }
    return element(resp, {}, lines);
  }
  if (op == "set_contact_nickname") {
    std::string lines;
    for (const Node* n : children(req, "nickname")) {
      std::string id = attributeOr(*n, "persona-id"), domain = attributeOr(*n, "domain");
      bool found = false;
      // Sets the nickname in every group that holds the persona. The domain is only repeated in
      // the answer and plays no part in the match.
      for (auto& g : user.groups)
        for (auto& c : g.contacts)
          if (c.personaId == id) {
            c.nickname = text(*n);
            found = true;
          }
      std::string code = found ? "0" : "18024";
      lines += textElement("ns1:status", {{"ret-code", code}, {"persona-id", id}, {"domain", domain}}, statusText(code));
    }
    return element(resp, {}, lines);
  }
  if (op == "get_acl") {
    std::string rules;
    for (const Node* r : children(req, "rule")) {
      std::string name = attributeOr(*r, "name"), watchers;
      // Uses find and not operator[], so asking for a rule the user does not have leaves no empty
      // entry behind. Such a rule is answered without watchers.
      auto it = user.acl.find(name);
      if (it != user.acl.end())
        for (const auto& w : it->second) watchers += textElement("ns1:acl", {}, w);
      rules += element("ns1:rule", {{"name", name}}, watchers);
    }
    return element(resp, {}, rules);
  }
  if (op == "add_acl" || op == "delete_acl") {
    std::string rules;
    for (const Node* r : children(req, "rule")) {
      std::string name = attributeOr(*r, "name"), lines;
      bool known = name == "allow" || name == "block";
      // Creates the list if it is missing, also for an unknown rule name. The erase after the loop
      // removes it again in that case, and list must not be used from there on.
      auto& list = user.acl[name];
      for (const Node* w : children(*r, "watcher")) {
        std::string watcher = text(*w), code = "0";
        auto it = std::find(list.begin(), list.end(), watcher);
        // Each watcher of an unknown rule gets 18061. Adding one that is already listed falls
        // through to "0" without a second entry, but removing an absent one gives 18012.
        if (!known) code = "18061";
        else if (op == "add_acl" && it == list.end()) list.push_back(watcher);
        else if (op == "delete_acl" && it == list.end()) code = "18012";
        else if (op == "delete_acl") list.erase(it);
        lines += textElement("ns1:status", {{"watcher", watcher}, {"ret-code", code}}, statusText(code));
      }
      if (!known) user.acl.erase(name);
      rules += element("ns1:rule", {{"name", name}}, lines);
    }
    return element(resp, {}, rules);
  }
  if (op == "search_profile") {
    std::string properties, personas;
    for (const Node* p : children(req, "property")) properties += element("ns1:property", {{"name", attributeOr(*p, "name")}});
    for (const Node* p : children(req, "persona")) {
      std::string id = attributeOr(*p, "id");
      // Ids that are not in the directory are left out of the answer without an error. Those that
      // are found each repeat the requested property names.
      if (m_state.users.count(id)) personas += element("ns1:persona", {{"id", id}}, properties);
    }
    return element(resp, {}, personas);
  }
  if (op == "get_calendaring") return textElement(resp, {}, user.calendaring ? "true" : "false");
  if (op == "set_calendaring") {
    // The value is the text of the request element itself. Only the exact words pass: unlike
    // parseBool, this refuses "1", and with a fault instead of a status code.
    std::string value = text(req);
    if (value != "true" && value != "false") throw Fault{"soap:Sender", "set-calendaring takes true or false"};
    user.calendaring = value == "true";
    return textElement(resp, {}, "success");
  }
  if (op == "get_federated_domains")
    return element(resp, {}, federatedDomains(m_state, attributeOr(req, "auth-policy")));
  if (op == "get_contact_info") {
    std::vector<const ContactInfoRecord*> found;
    for (const Node* p : children(req, "persona-id"))
      if (const auto* r = m_state.findContactInfo(text(*p), attributeOr(*p, "domain"))) found.push_back(r);
    return element(resp, {}, contactInfoList(found));
  }
  if (op == "modify_contact_info") {
    std::string lines;
    for (const Node* c : children(req, "contact-info")) {
      // The content type and version fall back to these defaults when the request leaves them out.
      ContactInfoRecord record{attributeOr(*c, "persona-id"), attributeOr(*c, "domain"),
                               attributeOr(*c, "contentType", "text/directory"), attributeOr(*c, "version", "3.0"),
                               text(*c)};
      std::string code = "0";
      if (record.personaId.empty()) code = "18009";
      else if (auto* old = m_state.findContactInfo(record.personaId, record.domain)) *old = record;
      else m_state.contactInfo.push_back(record);
      lines += contactStatus(code, record.personaId, "", record.domain);
    }
    return element(resp, {}, lines);
  }
  if (op == "delete_contact_info") {
    std::string lines;
    for (const Node* p : children(req, "persona-id")) {
      std::string id = text(*p), domain = attributeOr(*p, "domain"), code = "0";
      // The record's distance from the start of the array gives its index: for the third record
      // that is 2, and begin() + 2 is erased. The pointer is not valid afterwards.
      if (auto* r = m_state.findContactInfo(id, domain))
        m_state.contactInfo.erase(m_state.contactInfo.begin() + (r - m_state.contactInfo.data()));
      else
        code = "18012";
      lines += contactStatus(code, id, "", domain);
    }
    return element(resp, {}, lines);
  }
  if (op == "get_user_login_info") {
    std::string users;
    if (const Node* list = child(req, "users"))
      for (const Node* u : children(*list, "user")) {
        std::string id = attributeOr(*u, "id"), info;
        bool online = false;
        // A user is online while at least one session carries the name, so all sessions are
        // searched.
        for (const auto& [key, name] : m_sessions) online = online || name == id;
        auto client = m_clients.find(id);
        if (online && client != m_clients.end())
          info = element("ns1:info", {{"type", client->second.first}, {"version", client->second.second}});
        // Users who are offline and ids the directory does not know look the same: an element with
        // nothing inside.
        users += element("ns1:user", {{"id", id}}, info);
      }
    return element(resp, {}, element("ns1:users", {}, users));
  }
  if (op == "get_cluster_info") {
    std::string nodes;
    for (const auto& n : m_state.cluster) {
      std::string realms;
      // The first realm of a node is marked active, so three realms give true, false, false. Their
      // order in the state therefore matters.
      for (size_t i = 0; i < n.realms.size(); ++i)
        realms += textElement("ns1:Realm", {{"isActive", i == 0 ? "true" : "false"}}, n.realms[i]);
      nodes += element("ns1:Node",
                       {{"Name", n.name}, {"isPub", n.isPublisher ? "true" : "false"}, {"subclusterName", n.subcluster}},
                       realms);
    }
    return element(resp, {}, nodes);
  }
  if (op == "get_non_presence_aware_contacts") return element(resp, {}, groupsOf(user.nonPresenceAware));
  if (op == "get_phone_preference")
    return element(resp, {}, textElement("ns1:include-phone-presence", {}, user.phonePreference));
  if (op == "get_privacy_policy")
    return element(resp, {}, textElement("ns1:default-policy", {}, user.privacyPolicy));
  if (op == "set_phone_preference" || op == "set_privacy_policy") {
    bool phone = op == "set_phone_preference";
    const Node* v = child(req, phone ? "include-phone-presence" : "default-policy");
    // A missing element counts as an empty value, which is in neither list. It gives 18008 and the
    // stored setting stays as it was.
    std::string value = v ? text(*v) : "";
    std::vector<std::string> allowed = phone ? std::vector<std::string>{"Always", "Never", "When Logged In"}
                                             : std::vector<std::string>{"allowed", "politeblocking"};
    std::string code = "0";
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) code = "18008";
    else (phone ? user.phonePreference : user.privacyPolicy) = value;
    return element(resp, {}, textElement("ns1:status", {{"ret-code", code}}, statusText(code)));
  }
  if (op == "get_im_domains") return element(resp, {}, imDomains(m_state));
  // Reached only by a name that stands in kOperations but has no branch above.
  throw Fault{"soap:Receiver", "operation " + op + " is not simulated"};
}

}  // namespace vsc::sim
