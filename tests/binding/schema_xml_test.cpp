// Message shapes on the wire: each case builds a message object, writes it in
// the client's engine mode and compares the whole element text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/xml/xml_io.h"

namespace {

using vsc::binding::xml::capture;
using vsc::binding::xml::Context;
using vsc::binding::xml::fromXml;
using vsc::binding::xml::toXml;

// What the engine puts before and on a top-level element.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// element() removes this text only as one unbroken run, so the order and spacing must be exactly
// what the engine writes. If they differ, the declarations stay in the result and the comparisons
// fail. The leading blank belongs to the run, so that nothing is left between the tag name and
// what follows.
const std::string kNamespaces =
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns1=\"urn:ostrand:orsa:soap\"";

// The element without the declaration and the namespace declarations.
std::string element(std::string xml) {
  // Searching backwards from position 0 can match only at the start, so the declaration is cut off
  // as a prefix and not looked for elsewhere.
  if (xml.rfind(kDeclaration, 0) == 0) xml.erase(0, kDeclaration.size());
  auto at = xml.find(kNamespaces);
  // Text without the declarations passes through unchanged, and a message's own attributes behind
  // them stay in place.
  if (at != std::string::npos) xml.erase(at, kNamespaces.size());
  return xml;
}

// The form the cases below use for message classes: toXml does the writing and element() strips
// what would be the same in each expected text.
template <class T>
std::string write(struct soap *soap, const T &obj) {
  return element(toXml(soap, obj));
}

// One message and its expected text. The function both builds and writes the message, so parts it
// points to may be locals: they need to live only until the text is returned. expected is compared
// whole, including attribute order and the choice between a self-closed tag and a pair.
struct ShapeCase {
  const char *name;
  std::function<std::string(struct soap *)> write;
  const char *expected;
};

// Message members hold plain char pointers, so the shared texts are writable arrays instead of
// literals. Several are chosen for their characters: kValue has a bare less-than sign, kFragment2
// an entity that is already escaped and kMixedText a bare ampersand, which shows where the writer
// escapes and where it does not.
char kBob[] = "bob", kPw[] = "secret", kSid[] = "sid-1", kFriends[] = "friends",
     kAlice[] = "alice", kCarol[] = "carol", kExample[] = "example.com", kOk[] = "ok",
     kZero[] = "0", kName[] = "name", kValue[] = "a<b", kFragment1[] = "<x>1</x>",
     kFragment2[] = "<y a=\"&amp;\"/>", kMixedText[] = " tail&", kV1[] = "v1",
     kText[] = "BEGIN:VCARD", kD1[] = "d1", kD3[] = "d3", kCluster[] = "node",
     kRealm[] = "realm", kReason[] = "<b>x</b>";
// Optional attributes are pointers, null meaning absent, so the cases need objects whose address
// they can take. A false flag is thus different from a missing one.
bool kTrue = true, kFalse = false;
// 1.5 has an exact binary form, so its written text does not depend on rounding.
float kIndex = 1.5f;

// Where a builder calls soap_default first, members it does not set are null or zero, and the
// expected text shows what the writer makes of those.
ShapeCase kSessionAndConfig[] = {
    {"LoginWithPassword", [](struct soap *s) {
       _ns1__login m; m.soap_default(s);
       // The selector says which member of the union is read: 1 is the password and 2 the
       // application session id. It must be set together with that member, since the union itself
       // does not tell which one it holds.
       m.username = kBob; m.__union_login = 1; m.union_login.password = kPw;
       m.force = &kTrue; m.client_type = kCarol; m.client_version = kZero;
       return write(s, m); },
     "<ns1:login force=\"true\" client-type=\"carol\" client-version=\"0\"><ns1:username>bob</ns1:username>"
     "<ns1:password>secret</ns1:password></ns1:login>"},
    {"LoginWithAppSessionId", [](struct soap *s) {
       _ns1__login m; m.soap_default(s);
       m.username = kBob; m.__union_login = 2; m.union_login.app_session_id = kSid;
       return write(s, m); },
     "<ns1:login><ns1:username>bob</ns1:username><ns1:app-session-id>sid-1</ns1:app-session-id></ns1:login>"},
    {"LoginNullUserNoChoice", [](struct soap *s) {
       // The user name is written even when null, as an empty element, while selector 0 writes no
       // alternative at all.
       _ns1__login m; m.soap_default(s);
       return write(s, m); },
     "<ns1:login><ns1:username/></ns1:login>"},
    {"LoginSelectedAlternativeWithNullText", [](struct soap *s) {
       // A selected alternative with null text is left out, unlike the user name, so a reader of
       // this message cannot tell that a choice had been made.
       _ns1__login m; m.soap_default(s);
       m.username = kBob; m.__union_login = 1; m.union_login.password = nullptr;
       return write(s, m); },
     "<ns1:login><ns1:username>bob</ns1:username></ns1:login>"},
    // 3 lies outside the table but inside the values the enumeration can
    // hold (0 to 3); larger codes cannot be stored without undefined behaviour.
    {"LoginAuthTypeOutsideTableIsANumber", [](struct soap *s) {
       // A code without a text in the table is written as its decimal number instead of failing,
       // so 3 becomes auth-type="3".
       static ns1__AuthMechType code = static_cast<ns1__AuthMechType>(3);
       _ns1__login m; m.soap_default(s); m.username = kBob; m.auth_type = &code;
       return write(s, m); },
     "<ns1:login auth-type=\"3\"><ns1:username>bob</ns1:username></ns1:login>"},
    {"LoginAuthTypeText", [](struct soap *s) {
       // The written text comes from the table and not from the identifier:
       // USERNAME_USCORESSOTOKEN goes out as USERNAME_SSOTOKEN.
       static ns1__AuthMechType code = ns1__AuthMechType__USERNAME_USCORESSOTOKEN;
       _ns1__login m; m.soap_default(s); m.username = kBob; m.auth_type = &code;
       return write(s, m); },
     "<ns1:login auth-type=\"USERNAME_SSOTOKEN\"><ns1:username>bob</ns1:username></ns1:login>"},
    {"LoginResponseFailureWithDottedAttributes", [](struct soap *s) {
       // The underscore in server_primary and server_backup becomes a dot in the attribute names.
       // Selector 2 picks the failure member, which holds a pointer, so f has to stay alive until
       // the message is written.
       _ns1__LoginStatusType_failure f; f.soap_default(s);
       f.server_primary = kExample; f.server_backup = kCarol; f.reason = kOk;
       ns1__LoginStatusType m; m.soap_default(s);
       m.vel_version = kV1; m.__union_LoginStatusType = 2; m.union_LoginStatusType.failure = &f;
       return write(s, m); },
     "<ns1:LoginStatusType vel-version=\"v1\"><ns1:failure server.primary=\"example.com\" "
     "server.backup=\"carol\"><ns1:reason>ok</ns1:reason></ns1:failure></ns1:LoginStatusType>"},
    {"ServiceVersionsRepeatStrings", [](struct soap *s) {
       // The count covers the null entry as well, but the writer passes over it: three items give
       // two version elements.
       char *versions[] = {kV1, nullptr, kZero};
       ns1__ServiceVersionsType m; m.soap_default(s); m.__sizeversion = 3; m.version = versions;
       return write(s, m); },
     "<ns1:ServiceVersionsType><ns1:version>v1</ns1:version><ns1:version>0</ns1:version>"
     "</ns1:ServiceVersionsType>"},
    {"LogoutFailureWithNullReasonStillWritesReason", [](struct soap *s) {
       // A null reason still gives an empty reason element here, as with the user name of a login.
       _ns1__LogoutStatusType_failure m; m.soap_default(s);
       return write(s, m); },
     "<ns1:LogoutStatusType-failure><ns1:reason/></ns1:LogoutStatusType-failure>"},
    {"LogoutFailureReasonIsLiteralXml", [](struct soap *s) {
       // This member is copied into the output as markup, without escaping, so its content must be
       // well formed by itself. Ordinary text such as the value of a configuration property is
       // escaped instead.
       _ns1__LogoutStatusType_failure m; m.soap_default(s); m.reason = kReason;
       return write(s, m); },
     "<ns1:LogoutStatusType-failure><ns1:reason><b>x</b></ns1:reason></ns1:LogoutStatusType-failure>"},
    {"SessionKeyNeverWritesItsOpenAttributes", [](struct soap *s) {
       // A value stored in the open attribute member leaves no trace in the output; only the text
       // of the key is written.
       _ns1__session_key m; m.soap_default(s); m.__item = kSid; m.__anyAttribute = kName;
       return write(s, m); },
     "<ns1:session-key>sid-1</ns1:session-key>"},
    {"SetCalendaringOnIsTrueCodeZero", [](struct soap *s) {
       // The wrapper structure has a put function of its own, so this case goes through capture()
       // instead of write() and has to strip the result itself.
       std::string out;
       __ns1__set_calendaring w; w.ns1__set_calendaring = ns1__GenericTrueFalseType__true;
       capture(s, [&](struct soap *c) {
         return soap_put___ns1__set_calendaring(c, &w, "-ns1:set-calendaring", "");
       }, out);
       return element(out); },
     "<ns1:set-calendaring>true</ns1:set-calendaring>"},
    {"GetAllConfigWithTwoParts", [](struct soap *s) {
       // Pointing to the two parts is enough to have them written. With nothing inside, each
       // becomes a start tag and an end tag instead of one self-closed tag.
       _ns1__get_all_config_system_config sys; _ns1__get_all_config_user_config user;
       _ns1__get_all_config m; m.soap_default(s); m.system_config = &sys; m.user_config = &user;
       return write(s, m); },
     "<ns1:get-all-config><ns1:system-config></ns1:system-config><ns1:user-config></ns1:user-config>"
     "</ns1:get-all-config>"},
    {"UserConfigPropertyValueAttributeAlwaysWritten", [](struct soap *s) {
       // is_public is a plain bool without an absent state, so false is written, while the null
       // name and the null text are left out.
       _ns1__get_user_config_resp_property p; p.soap_default(s); p.is_public = false;
       _ns1__get_user_config_resp m; m.soap_default(s); m.__sizeproperty = 1; m.property = &p;
       return write(s, m); },
     "<ns1:get-user-config-resp><ns1:property is-public=\"false\"/></ns1:get-user-config-resp>"},
    {"SetUserConfigEscapesTheValue", [](struct soap *s) {
       // The value is ordinary text, so a<b has its less-than sign replaced by an entity on the
       // way out.
       _ns1__set_user_config_property p; p.soap_default(s);
       p.name = kName; p.is_public = true; p.__item = kValue;
       _ns1__set_user_config m; m.soap_default(s); m.__sizeproperty = 1; m.property = &p;
       return write(s, m); },
     "<ns1:set-user-config><ns1:property name=\"name\" is-public=\"true\">a&lt;b</ns1:property>"
     "</ns1:set-user-config>"},
    {"SystemConfigPropertyMixedContentIsRaw", [](struct soap *s) {
       // The fragments are written first, in array order, and the mixed text after them, none of
       // it escaped: the entity in the second fragment is not escaped again and the bare ampersand
       // of the text stays bare.
       __ns1__get_system_config_resp_property_sequence items[2];
       items[0].__any = kFragment1; items[1].__any = kFragment2;
       _ns1__get_system_config_resp_property p; p.soap_default(s);
       // The count stands apart from the array pointer and has to match the two items above,
       // because the writer goes by the count.
       p.name = kName; p.__size_get_system_config_resp_property_sequence = 2;
       p.__get_system_config_resp_property_sequence = items; p.__mixed = kMixedText;
       _ns1__get_system_config_resp m; m.soap_default(s); m.__sizeproperty = 1; m.property = &p;
       return write(s, m); },
     "<ns1:get-system-config-resp><ns1:property name=\"name\"><x>1</x><y a=\"&amp;\"/> tail&"
     "</ns1:property></ns1:get-system-config-resp>"},
    {"SetConfigRequestTypeNamesItsOwnType", [](struct soap *s) {
       // This class adds an xsi:type attribute with its own type name, even though the element
       // carries the same name.
       ns1__SetConfigRequestType m; m.soap_default(s);
       return write(s, m); },
     "<ns1:SetConfigRequestType xsi:type=\"ns1:SetConfigRequestType\"></ns1:SetConfigRequestType>"},
    {"OneTimePasswordSuccess", [](struct soap *s) {
       // Selector 1 picks success, and the union holds a pointer to it, so the local object must
       // outlive the write.
       _ns1__GetOneTimePasswordStatusType_success ok; ok.soap_default(s); ok.password = kPw;
       ns1__GetOneTimePasswordStatusType m; m.soap_default(s);
       m.__union_GetOneTimePasswordStatusType = 1; m.union_GetOneTimePasswordStatusType.success = &ok;
       return write(s, m); },
     "<ns1:GetOneTimePasswordStatusType><ns1:success><ns1:password>secret</ns1:password></ns1:success>"
     "</ns1:GetOneTimePasswordStatusType>"},
};

ShapeCase kContacts[] = {
    {"AddContactOneGroupTwoPersonas", [](struct soap *s) {
       // The message is built from the inside out: persona ids, then their group, then the list.
       // Each level stores a pointer and a count, and the arrays on the stack are borrowed until
       // write returns.
       _ns1__ContactIndexListType_group_persona_id ids[2];
       // index and display_on_phone are pointers in this class, so each persona shows only the
       // attributes set for it.
       ids[0].soap_default(s); ids[0].__item = kAlice; ids[0].index = &kIndex;
       ids[1].soap_default(s); ids[1].__item = kCarol; ids[1].display_on_phone = &kTrue;
       ids[1].domain = kExample;
       _ns1__ContactIndexListType_group g; g.soap_default(s);
       g.name = kFriends; g.__sizepersona_id = 2; g.persona_id = ids;
       ns1__ContactIndexListType m; m.soap_default(s); m.__sizegroup = 1; m.group = &g;
       return write(s, m); },
     "<ns1:ContactIndexListType><ns1:group name=\"friends\"><ns1:persona-id index=\"1.5\">alice</ns1:persona-id>"
     "<ns1:persona-id display-on-phone=\"true\" domain=\"example.com\">carol</ns1:persona-id></ns1:group>"
     "</ns1:ContactIndexListType>"},
    {"GroupWithoutPersonasKeepsItsAttributes", [](struct soap *s) {
       // The array is neither defaulted nor filled. The second group points to it with a count of
       // 0, so the count alone decides and the items are not written.
       _ns1__ContactListType_group_persona_id ids[1];
       _ns1__ContactListType_group g[2]; g[0].soap_default(s); g[1].soap_default(s);
       g[0].name = kFriends; g[0].index = &kIndex;
       g[1].name = kName; g[1].__sizepersona_id = 0; g[1].persona_id = ids;
       ns1__ContactListType m; m.soap_default(s); m.__sizegroup = 2; m.group = g;
       return write(s, m); },
     "<ns1:ContactListType><ns1:group name=\"friends\" index=\"1.5\"></ns1:group>"
     "<ns1:group name=\"name\"></ns1:group></ns1:ContactListType>"},
    {"StatusLinesAttributeOnlyAndEmpty", [](struct soap *s) {
       // The three records cover three outcomes: only an attribute gives a self-closed tag,
       // nothing set gives no element at all, and text with attributes gives a full element. Three
       // items therefore produce two status elements.
       _ns1__ContactListStatusType_status st[3];
       for (auto &x : st) x.soap_default(s);
       st[0].persona_id = kAlice;
       st[2].__item = kOk; st[2].ret_code = kZero; st[2].is_vels = &kFalse;
       ns1__ContactListStatusType m; m.soap_default(s); m.__sizestatus = 3; m.status = st;
       return write(s, m); },
     "<ns1:ContactListStatusType><ns1:status persona-id=\"alice\"/>"
     "<ns1:status ret-code=\"0\" is-vels=\"false\">ok</ns1:status></ns1:ContactListStatusType>"},
    {"PersonaIdListItemAlwaysWritesItsValues", [](struct soap *s) {
       // Here the index and both flags are plain values instead of pointers, so an untouched item
       // still writes 0, false and false. This differs from the persona ids of
       // ContactIndexListType, where unset ones are missing.
       _ns1__PersonaIDListType_persona_id item; item.soap_default(s);
       ns1__PersonaIDListType m; m.soap_default(s); m.name = kFriends;
       m.__sizepersona_id = 1; m.persona_id = &item;
       return write(s, m); },
     "<ns1:PersonaIDListType name=\"friends\"><ns1:persona-id index=\"0\" display-on-phone=\"false\" "
     "is-vels=\"false\"/></ns1:PersonaIDListType>"},
    // The engine keeps one attribute list per context, in the order in which
    // names were first set: "persona-id" of the first record comes first.
    {"ContactInfoListSkipsNullEntries", [](struct soap *s) {
       // The list holds pointers, and the null in the middle is skipped although the count of 3
       // includes it. The second record has no text and so becomes a self-closed tag.
       ns1__ContactInfoType a, b; a.soap_default(s); b.soap_default(s);
       a.persona_id = kAlice; a.__item = kText;
       b.persona_id = kCarol; b.contentType = kName; b.version = kV1; b.domain = kExample;
       ns1__ContactInfoType *items[] = {&a, nullptr, &b};
       ns1__ContactInfoListType m; m.soap_default(s); m.__sizecontact_info = 3; m.contact_info = items;
       return write(s, m); },
     "<ns1:ContactInfoListType><ns1:contact-info persona-id=\"alice\">BEGIN:VCARD</ns1:contact-info>"
     "<ns1:contact-info persona-id=\"carol\" contentType=\"name\" version=\"v1\" domain=\"example.com\"/>"
     "</ns1:ContactInfoListType>"},
    {"ModifyGroupNameStatusWithOnlyOldName", [](struct soap *s) {
       // status is an embedded object and cannot be null. One attribute is enough to have it
       // written, even without text.
       ns1__ModifyGroupNameStatusType m; m.soap_default(s); m.status.old_name = kFriends;
       return write(s, m); },
     "<ns1:ModifyGroupNameStatusType><ns1:status old-name=\"friends\"/>"
     "</ns1:ModifyGroupNameStatusType>"},
    {"ModifyGroupNameStatusWithNothingSet", [](struct soap *s) {
       // With neither text nor attributes the embedded status is dropped, leaving an empty outer
       // element.
       ns1__ModifyGroupNameStatusType m; m.soap_default(s);
       return write(s, m); },
     "<ns1:ModifyGroupNameStatusType></ns1:ModifyGroupNameStatusType>"},
    {"NicknameRequest", [](struct soap *s) {
       // The persona is an attribute and the nickname is the element's text, so the two must not
       // be exchanged when filling the object.
       _ns1__set_contact_nickname_nickname n; n.soap_default(s);
       n.persona_id = kAlice; n.__item = kBob;
       _ns1__set_contact_nickname m; m.soap_default(s); m.__sizenickname = 1; m.nickname = &n;
       return write(s, m); },
     "<ns1:set-contact-nickname><ns1:nickname persona-id=\"alice\">bob</ns1:nickname>"
     "</ns1:set-contact-nickname>"},
    {"NonPresenceAwareGroupOfPointers", [](struct soap *s) {
       // A leading null pointer is passed over just like one in the middle, so a count of 2 gives
       // one persona.
       ns1__NonPresenceAwareContactType c; c.soap_default(s); c.__item = kAlice; c.nickname = kBob;
       ns1__NonPresenceAwareContactType *items[] = {nullptr, &c};
       _ns1__NonPresenceAwareContactListType_group g; g.soap_default(s);
       g.name = kFriends; g.__sizepersona_id = 2; g.persona_id = items;
       ns1__NonPresenceAwareContactListType m; m.soap_default(s); m.__sizegroup = 1; m.group = &g;
       return write(s, m); },
     "<ns1:NonPresenceAwareContactListType><ns1:group name=\"friends\">"
     "<ns1:persona-id nickname=\"bob\">alice</ns1:persona-id></ns1:group></ns1:NonPresenceAwareContactListType>"},
};

ShapeCase kPoliciesAndDomains[] = {
    {"PrivacyPolicyText", [](struct soap *s) {
       // The policy is an enumeration held by value and goes out as its table text, not as its
       // number.
       _ns1__get_privacy_policy_resp m; m.soap_default(s);
       m.default_policy = ns1__PrivacyPolicyNameType__politeblocking;
       return write(s, m); },
     "<ns1:get-privacy-policy-resp><ns1:default-policy>politeblocking</ns1:default-policy>"
     "</ns1:get-privacy-policy-resp>"},
    {"PhonePreferenceAlwaysWritten", [](struct soap *s) {
       _ns1__set_phone_preference m; m.soap_default(s);
       // The _x0020 in the identifier stands for a blank in the schema's text, so this code is
       // written as When Logged In.
       m.include_phone_presence = ns1__IncludePhonePresenceType__When_x0020Logged_x0020In;
       return write(s, m); },
     "<ns1:set-phone-preference><ns1:include-phone-presence>When Logged In</ns1:include-phone-presence>"
     "</ns1:set-phone-preference>"},
    {"PhonePreferenceDefaultCode", [](struct soap *s) {
       // The element is written although nothing was set, because the member is a value; the code
       // that soap_default stores has the text Always.
       _ns1__set_phone_preference m; m.soap_default(s);
       return write(s, m); },
     "<ns1:set-phone-preference><ns1:include-phone-presence>Always</ns1:include-phone-presence>"
     "</ns1:set-phone-preference>"},
    {"PrivacyPolicyStatusWithOnlyRetCode", [](struct soap *s) {
       // The return code is text, so "0" counts as set and is enough to have the embedded status
       // written.
       _ns1__set_privacy_policy_resp m; m.soap_default(s); m.status.ret_code = kZero;
       return write(s, m); },
     "<ns1:set-privacy-policy-resp><ns1:status ret-code=\"0\"/></ns1:set-privacy-policy-resp>"},
    {"PrivacyPolicyStatusWithNothingSet", [](struct soap *s) {
       // The counterpart of the case before: with no return code and no text the status element
       // disappears.
       _ns1__set_privacy_policy_resp m; m.soap_default(s);
       return write(s, m); },
     "<ns1:set-privacy-policy-resp></ns1:set-privacy-policy-resp>"},
    {"DirectoryRecordWritesAllThirteenElements", [](struct soap *s) {
       // Only the id is set. The other twelve members are null and still appear as empty elements,
       // in fixed order, so the receiver gets the complete record.
       ns1__DirectoryRecordType m; m.soap_default(s); m.id = kAlice;
       return write(s, m); },
     "<ns1:DirectoryRecordType><ns1:id>alice</ns1:id><ns1:first-name/>"
     "<ns1:middle-name/><ns1:last-name/><ns1:nickname/>"
     "<ns1:email-addr/><ns1:phone/><ns1:mobile/>"
     "<ns1:pager/><ns1:department/><ns1:title/>"
     "<ns1:building/><ns1:site/></ns1:DirectoryRecordType>"},
    {"FederatedDomainNullDescription", [](struct soap *s) {
       static ns1__AuthPolicyType allowed = ns1__AuthPolicyType__allowed;
       ns1__FederatedDomainType d; d.soap_default(s); d.name = kExample; d.auth_policy = &allowed;
       ns1__FederatedDomainType *items[] = {&d};
       ns1__FederatedDomainListType m; m.soap_default(s); m.__sizedomain = 1; m.domain = items;
       return write(s, m); },
     "<ns1:FederatedDomainListType><ns1:domain name=\"example.com\" auth-policy=\"allowed\">"
     "<ns1:description/></ns1:domain></ns1:FederatedDomainListType>"},
    {"ImDomainListSkipsNullPointer", [](struct soap *s) {
       // The entry between d1 and d3 is null and leaves no gap or empty element behind.
       ns1__IMDomainType a, c; a.soap_default(s); c.soap_default(s); a.name = kD1; c.name = kD3;
       ns1__IMDomainType *items[] = {&a, nullptr, &c};
       ns1__IMDomainListType m; m.soap_default(s); m.__sizedomain = 3; m.domain = items;
       return write(s, m); },
     "<ns1:IMDomainListType><ns1:domain name=\"d1\"></ns1:domain><ns1:domain name=\"d3\"></ns1:domain>"
     "</ns1:IMDomainListType>"},
    {"AclRulesWithWatchers", [](struct soap *s) {
       // Null strings in an array are skipped like null object pointers: three watchers counted,
       // two written.
       char *watchers[] = {kAlice, nullptr, kBob};
       _ns1__PolicyAclType_rule r; r.soap_default(s); r.name = kFriends;
       r.__sizewatcher = 3; r.watcher = watchers;
       ns1__PolicyAclType m; m.soap_default(s); m.__sizerule = 1; m.rule = &r;
       return write(s, m); },
     "<ns1:PolicyAclType><ns1:rule name=\"friends\"><ns1:watcher>alice</ns1:watcher>"
     "<ns1:watcher>bob</ns1:watcher></ns1:rule></ns1:PolicyAclType>"},
    {"ClusterNodeKeepsCapitals", [](struct soap *s) {
       // The names on the wire keep their mixed case, such as Node, Realm and subclusterName,
       // unlike the lower-case hyphenated names of the other messages.
       _ns1__NodeElementType_Realm realm; realm.soap_default(s); realm.__item = kRealm;
       realm.isActive = &kTrue;
       ns1__NodeElementType n; n.soap_default(s); n.Name = kCluster; n.isPub = &kFalse;
       n.subclusterName = kName; n.__sizeRealm = 1; n.Realm = &realm;
       // Nodes are stored as an array of pointers while a node's realms are an array of objects,
       // so the two levels are filled differently.
       ns1__NodeElementType *nodes[] = {&n};
       _ns1__get_cluster_info_resp m; m.soap_default(s); m.__sizeNode = 1; m.Node = nodes;
       return write(s, m); },
     "<ns1:get-cluster-info-resp><ns1:Node Name=\"node\" isPub=\"false\" subclusterName=\"name\">"
     "<ns1:Realm isActive=\"true\">realm</ns1:Realm></ns1:Node></ns1:get-cluster-info-resp>"},
};

// Runs the cases from begin up to but not including end. A mismatch is recorded and the remaining
// cases still run, with the case name in the failure message.
void runShapes(const ShapeCase *begin, const ShapeCase *end) {
  for (auto *c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    // The order of attributes depends on which names the context has met before, so sharing one
    // context would let earlier cases change the text of later ones.
    Context ctx;
    EXPECT_EQ(c->write(ctx), c->expected);
    // The builder returns only text, so an error the engine recorded during the write has to be
    // looked up in the context.
    EXPECT_EQ(ctx->error, SOAP_OK);
  }
}

TEST(SchemaXml, SessionConfigurationOneTimePasswordAndCalendaring) {
  runShapes(std::begin(kSessionAndConfig), std::end(kSessionAndConfig));
}

TEST(SchemaXml, ContactsGroupsNicknamesAndContactInformation) {
  runShapes(std::begin(kContacts), std::end(kContacts));
}

TEST(SchemaXml, PoliciesPreferencesRecordsDomainsAndCluster) {
  runShapes(std::begin(kPoliciesAndDomains), std::end(kPoliciesAndDomains));
}

// A whole-object written twice (the engine's length pass) gives the same bytes.
TEST(SchemaXml, WritingIsRepeatable) {
  Context ctx;
  _ns1__login m;
  m.soap_default(ctx);
  m.username = kBob;
  // Both writes use the same context and the same object, so anything the first one left behind in
  // either would show as a difference.
  EXPECT_EQ(toXml(ctx.get(), m), toXml(ctx.get(), m));
}

// Input is lenient in the client's mode; the schema's bounds bite only in
// strict mode.
struct ReadCase {
  // One input read in both modes, with the error expected in each. xml may be null when the read
  // function builds its input itself; it then ignores the string it is given.
  const char *name;
  const char *xml;
  std::function<int(struct soap *, const std::string &)> read;
  int lenient_error;
  int strict_error;
};

// Makes a read function for the message class T. Only the pointer to the tag is captured, so the
// tag must outlive the function, as the string literals used here do.
template <class T>
std::function<int(struct soap *, const std::string &)> reader(const char *tag) {
  return [tag](struct soap *s, const std::string &xml) {
    // The object lives for a single read and starts defaulted; only the error code leaves the
    // function, as these cases are not about the values read.
    T obj;
    obj.soap_default(s);
    return fromXml(s, xml, obj, tag);
  };
}

// Two inputs exceed a schema bound, with seven nodes and 51 personas: the lenient mode reads them
// and the strict mode answers SOAP_OCCURS. The other two lack an attribute the schema requires,
// and both modes accept that.
const ReadCase kReads[] = {
    {"LoginResponseWithoutVelVersion",
     "<ns1:login-resp xmlns:ns1=\"urn:ostrand:orsa:soap\"><ns1:success><ns1:session-key>k"
     "</ns1:session-key></ns1:success></ns1:login-resp>",
     // Required string attributes are declared optional so that they are not
     // written when null; strict input therefore does not insist on them.
     reader<ns1__LoginStatusType>("ns1:login-resp"), SOAP_OK, SOAP_OK},
    {"SevenClusterNodes",
     "<r xmlns:ns1=\"urn:ostrand:orsa:soap\">"
     "<ns1:Node Name=\"1\"><ns1:Realm>a</ns1:Realm></ns1:Node><ns1:Node Name=\"2\"><ns1:Realm>a</ns1:Realm></ns1:Node>"
     "<ns1:Node Name=\"3\"><ns1:Realm>a</ns1:Realm></ns1:Node><ns1:Node Name=\"4\"><ns1:Realm>a</ns1:Realm></ns1:Node>"
     "<ns1:Node Name=\"5\"><ns1:Realm>a</ns1:Realm></ns1:Node><ns1:Node Name=\"6\"><ns1:Realm>a</ns1:Realm></ns1:Node>"
     "<ns1:Node Name=\"7\"><ns1:Realm>a</ns1:Realm></ns1:Node></r>",
     reader<_ns1__get_cluster_info_resp>("r"), SOAP_OK, SOAP_OCCURS},
    {"SearchProfileWithFiftyOnePersonas", nullptr,
     [](struct soap *s, const std::string &) {
       std::string xml = "<ns1:search-profile-resp xmlns:ns1=\"urn:ostrand:orsa:soap\">";
       // i runs from 0 to 50, which makes 51 personas.
       for (int i = 0; i < 51; ++i) xml += "<ns1:persona id=\"p\"/>";
       xml += "</ns1:search-profile-resp>";
       _ns1__search_profile_resp obj;
       obj.soap_default(s);
       return fromXml(s, xml, obj, "ns1:search-profile-resp");
     },
     SOAP_OK, SOAP_OCCURS},
    {"StatusWithoutRequiredPersonaId",
     "<ns1:status xmlns:ns1=\"urn:ostrand:orsa:soap\" group=\"g\">ok</ns1:status>",
     reader<_ns1__ContactListStatusType_status>("ns1:status"), SOAP_OK, SOAP_OK},
};

TEST(SchemaXml, BoundsHoldOnlyInStrictMode) {
  for (const auto &c : kReads) {
    SCOPED_TRACE(c.name);
    // A std::string must not be built from a null pointer, so a case without text passes an empty
    // string, which its read function does not use.
    const std::string xml = c.xml ? c.xml : "";
    {
      // Each mode gets its own context, because the mode is given when the context is made and no
      // state of one read should reach the other.
      Context lenient;
      EXPECT_EQ(c.read(lenient, xml), c.lenient_error);
    }
    {
      // The strict flag is combined with the client's mode instead of replacing it, so the message
      // is still read with the client's other settings.
      Context strict(vsc::binding::xml::kClientMode | SOAP_XML_STRICT);
      EXPECT_EQ(c.read(strict, xml), c.strict_error);
    }
  }
}

TEST(SchemaXml, ReadsTextsOfEnumerationsAndDottedAttributes) {
  // All reads of this test share the context, including those meant to fail, so it also shows that
  // a rejected code does not keep the next message from being read.
  Context ctx;
  _ns1__get_phone_preference_resp phone;
  ASSERT_EQ(fromXml(ctx.get(),
                    "<ns1:get-phone-preference-resp xmlns:ns1=\"urn:ostrand:orsa:soap\">"
                    "<ns1:include-phone-presence>When Logged In</ns1:include-phone-presence>"
                    "</ns1:get-phone-preference-resp>",
                    phone, "ns1:get-phone-preference-resp"),
            SOAP_OK);
  // The blanks in the text are matched against the table, giving back the code whose identifier
  // spells them as _x0020.
  EXPECT_EQ(phone.include_phone_presence, ns1__IncludePhonePresenceType__When_x0020Logged_x0020In);

  // Codes outside a table come in as numbers; the converters take those
  // inside the table's range only, in either mode: an enumeration without a
  // fixed type holds no others.
  struct CodeCase { const char *text; int error; int value; };
  // The text politeblocking and the number 1 lead to the same code. 7 and -1 lie outside the table
  // and give SOAP_TYPE; the value in those rows is only a filler and is not compared.
  const CodeCase policies[] = {{"politeblocking", 0, 1}, {"1", 0, 1}, {"7", SOAP_TYPE, 0}, {"-1", SOAP_TYPE, 0}};
  for (const CodeCase &c : policies) {
    SCOPED_TRACE(c.text);
    // A new object for each row keeps a code read earlier from passing as the result of this one.
    _ns1__get_privacy_policy_resp policy;
    EXPECT_EQ(fromXml(ctx.get(),
                      std::string("<ns1:get-privacy-policy-resp xmlns:ns1=\"urn:ostrand:orsa:soap\"><ns1:default-policy>") +
                          c.text + "</ns1:default-policy></ns1:get-privacy-policy-resp>",
                      policy, "ns1:get-privacy-policy-resp"),
              c.error);
    // After a failed read the member has no meaningful value, so it is compared only on success.
    if (!c.error) {
      EXPECT_EQ(static_cast<int>(policy.default_policy), c.value);
    }
  }
  // 2 is still accepted and 3 is not. Writing is more tolerant than reading here: a login with
  // code 3 is written as the number, and the same text is refused on the way in.
  const CodeCase mechs[] = {{"2", 0, 2}, {"3", SOAP_TYPE, 0}, {"5", SOAP_TYPE, 0}};
  for (const CodeCase &c : mechs) {
    SCOPED_TRACE(c.text);
    _ns1__login req;
    EXPECT_EQ(fromXml(ctx.get(),
                      std::string("<ns1:login xmlns:ns1=\"urn:ostrand:orsa:soap\" auth-type=\"") + c.text + "\"/>",
                      req, "ns1:login"),
              c.error);
    if (!c.error) {
      // auth_type is an optional attribute and therefore a pointer; it may be dereferenced only
      // once the read has succeeded with the attribute present.
      EXPECT_EQ(static_cast<int>(*req.auth_type), c.value);
    }
  }

  ns1__LoginStatusType login;
  ASSERT_EQ(fromXml(ctx.get(),
                    "<ns1:login-resp xmlns:ns1=\"urn:ostrand:orsa:soap\" vel-version=\"3\">"
                    "<ns1:failure server.primary=\"p\" server.backup=\"b\"><ns1:reason>r</ns1:reason>"
                    "</ns1:failure></ns1:login-resp>",
                    login, "ns1:login-resp"),
            SOAP_OK);
  // The selector has to be checked before the union is used. With another alternative selected,
  // the failure pointer would be read from memory that holds something else, so the test stops
  // here.
  ASSERT_EQ(login.__union_LoginStatusType, SOAP_UNION__ns1__union_LoginStatusType_failure);
  EXPECT_STREQ(login.vel_version, "3");
  // The dotted attribute names of the input arrive in the members spelled with an underscore, the
  // reverse of what the writing case shows.
  EXPECT_STREQ(login.union_LoginStatusType.failure->server_primary, "p");
  EXPECT_STREQ(login.union_LoginStatusType.failure->server_backup, "b");
  EXPECT_STREQ(login.union_LoginStatusType.failure->reason, "r");
}

// Reading, as far as the definition decides it: choices in any order, open
// content and mixed text, literal XML, the session key's open attributes, the
// derived class named by xsi:type.
const char kNs[] = " xmlns:ns1=\"urn:ostrand:orsa:soap\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

TEST(SchemaXml, ReadsChoicesInAnyOrder) {
  Context ctx;
  _ns1__login login;
  // The choice stands before the user name, opposite to the order in which the message is written,
  // and both must still be found.
  ASSERT_EQ(fromXml(ctx.get(), std::string("<ns1:login") + kNs +
                                   "><ns1:app-session-id>s</ns1:app-session-id><ns1:username>u</ns1:username>"
                                   "</ns1:login>",
                    login, "ns1:login"),
            SOAP_OK);
  // The selector is checked against the named constant and then against the number 2, which ties
  // the constant to the plain numbers used in the writing cases.
  EXPECT_EQ(login.__union_login, SOAP_UNION__ns1__union_login_app_session_id);
  EXPECT_EQ(login.__union_login, 2);
  EXPECT_STREQ(login.union_login.app_session_id, "s");
  EXPECT_STREQ(login.username, "u");

  ns1__GetOneTimePasswordStatusType otp;
  ASSERT_EQ(fromXml(ctx.get(), std::string("<r") + kNs + "><ns1:failure><ns1:reason>r</ns1:reason></ns1:failure></r>",
                    otp, "r"),
            SOAP_OK);
  // Selector 2 means failure, just as 1 means success where this message is written.
  EXPECT_EQ(otp.__union_GetOneTimePasswordStatusType, 2);
  // The one-time password's choice must come first.
  EXPECT_EQ(fromXml(ctx.get(), std::string("<r") + kNs + "><x/><ns1:failure/></r>", otp, "r"), SOAP_TAG_MISMATCH);
}

TEST(SchemaXml, ReadsOpenContentMixedTextAndLiteralXml) {
  Context ctx;
  // The two properties show the two kinds of content separately: the first holds only text, the
  // second only child elements.
  _ns1__get_system_config_resp resp;
  ASSERT_EQ(fromXml(ctx.get(), std::string("<r") + kNs +
                                   "><ns1:property name=\"a\">  word </ns1:property><ns1:property name=\"b\">"
                                   "<x>1</x><y/></ns1:property></r>",
                    resp, "r"),
            SOAP_OK);
  ASSERT_EQ(resp.__sizeproperty, 2);
  const auto &a = resp.property[0];
  EXPECT_EQ(a.__size_get_system_config_resp_property_sequence, 0);
  // Blanks before the text are dropped and the one behind it is kept, so the two leading blanks of
  // the input are gone.
  EXPECT_STREQ(a.__mixed, "word ");
  const auto &b = resp.property[1];
  // Each child element becomes one item in document order, stored as its markup, so the count must
  // be known before the items are indexed.
  ASSERT_EQ(b.__size_get_system_config_resp_property_sequence, 2);
  EXPECT_STREQ(b.__get_system_config_resp_property_sequence[0].__any, "<x>1</x>");
  EXPECT_STREQ(b.__get_system_config_resp_property_sequence[1].__any, "<y/>");
  // Without text the mixed member is an empty string and not null, so a caller cannot use a null
  // check to find out whether there was any.
  EXPECT_STREQ(b.__mixed, "");

  _ns1__LogoutStatusType_failure failure;
  ASSERT_EQ(fromXml(ctx.get(), std::string("<r") + kNs + "><ns1:reason>a <b>c</b></ns1:reason></r>", failure, "r"),
            SOAP_OK);
  // The reason keeps text and inner markup together as they stood in the input, which matches how
  // the member is written.
  EXPECT_STREQ(failure.reason, "a <b>c</b>");

  _ns1__session_key key;
  ASSERT_EQ(fromXml(ctx.get(), std::string("<ns1:session-key") + kNs + " a=\"b\">KEY</ns1:session-key>", key,
                    "ns1:session-key"),
            SOAP_OK);
  EXPECT_STREQ(key.__item, "KEY");
  // The additional attribute does not make the read fail, but its value is not kept: the member is
  // an empty string and not b.
  EXPECT_STREQ(key.__anyAttribute, "");
}

TEST(SchemaXml, XsiTypeSelectsTheDerivedConfigurationClass) {
  Context ctx;
  // Set inside the callback and used after it. The object belongs to the context, so the pointer
  // is good only while ctx exists.
  ns1__ConfigResponseType *read = nullptr;
  ASSERT_EQ(vsc::binding::xml::feed(ctx.get(),
                                    std::string("<ns1:x") + kNs +
                                        " xsi:type=\"ns1:get-system-config-resp\"><ns1:property name=\"a\">v"
                                        "</ns1:property></ns1:x>",
                                    [&](struct soap *s) {
                                      // The reader of the base class is called with no object to
                                      // fill, so it creates one, and the xsi:type in the input
                                      // decides of which class.
                                      read = soap_in_ns1__ConfigResponseType(s, "ns1:x", nullptr, nullptr);
                                      return s->error;
                                    }),
            SOAP_OK);
  ASSERT_NE(read, nullptr);
  // The type is asserted first because the static_cast below checks nothing: on an object of
  // another class it would read a member that is not there.
  ASSERT_EQ(read->soap_type(), SOAP_TYPE__ns1__get_system_config_resp);
  EXPECT_EQ(static_cast<_ns1__get_system_config_resp *>(read)->__sizeproperty, 1);
}

}  // namespace
