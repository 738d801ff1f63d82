/*
 * Holds canned answers to the service's operations and reads them through the generated soap_recv
 * functions, with memory standing in for the network. An answer body is wrapped by envelope() and
 * httpResponse(), and readResponse() then hands the bytes to the engine through an InputSource
 * hooked into its receive callback. The receive function from the operations() table parses them,
 * and a caller that has set readBack gets the result back as text. That text has to be made inside
 * the receive function, because readResponse() frees all the engine read before it returns. The
 * lookup by name and the two tables hand out references to function-local statics, which stay
 * valid until the program ends.
 */
#include "tests/xml/operations.h"

#include <stdexcept>

#include "soapH.h"
#include "tests/xml/xml_io.h"

namespace vsc::xmltest {

// Null means the answer is read and dropped, without the cost of writing it out. When set, it must
// point to a string that outlives the reads on this thread, since each receive function overwrites
// that string. Being thread_local, it has to be set on the same thread that calls readResponse().
thread_local std::string *readBack = nullptr;

// Starts with a space so that it can be put straight after an element name. The SOAP-ENV prefix is
// bound to the SOAP 1.2 namespace here, unlike in envelope(), where it depends on the version.
const char *const kNamespaces =
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns1=\"urn:ostrand:orsa:soap\"";

// Puts the body in as it stands, without escaping, so it must already be well-formed XML. It may
// use the ns1, xsi and xsd prefixes without declaring them, because the envelope element does so.
// Elements placed after the answer within the body string become its siblings inside
// SOAP-ENV:Body, which is how independent elements with an id are added.
std::string envelope(const std::string &body, int version) {
  // Only 1 selects SOAP 1.1; every other number gives 1.2. The engine tells the version from this
  // namespace, and with it whether references are spelled href (1.1) or ref (1.2).
  std::string env = version == 1 ? "http://schemas.xmlsoap.org/soap/envelope/"
                                 : "http://www.w3.org/2003/05/soap-envelope";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope"
         " xmlns:SOAP-ENV=\"" + env + "\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
         " xmlns:ns1=\"urn:ostrand:orsa:soap\"><SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The length is counted in bytes, as HTTP asks, so a body with multi-byte UTF-8 characters still
// gets the right figure. The body must be complete by now: text added to the result afterwards
// would lie beyond Content-Length.
std::string httpResponse(const std::string &body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Takes over soap->user and the receive callback for as long as this object lives, keeping the old
// values to put back. The engine holds the object's address, so it must stay where it was built.
// Code running meanwhile must leave soap->user alone, as recv() finds its object through it.
InputSource::InputSource(struct soap *soap, Next next)
    : soap_(soap), next_(std::move(next)), savedUser_(soap->user), savedRecv_(soap->frecv) {
  soap->user = this;
  soap->frecv = &InputSource::recv;
}

// Puts back what the constructor found, so sources on one context must end in the reverse order of
// their making. The context must still exist at this point.
InputSource::~InputSource() {
  soap_->user = savedUser_;
  soap_->frecv = savedRecv_;
}

// Static because the engine calls it through a plain function pointer; the object comes from
// soap->user. Whatever next_ returns goes to the engine unchanged, and 0 tells it that the input
// has ended.
std::size_t InputSource::recv(struct soap *soap, char *buf, std::size_t max) {
  auto *self = static_cast<InputSource *>(soap->user);
  std::size_t n = self->next_(buf, max);
  self->delivered_ += n;
  return n;
}

// Keeps the pointer without copying the bytes, so the data must outlive the source. The read
// position lives in the closure, which means that a copy of the returned function goes on from its
// own position.
InputSource::Next memorySource(const char *data, std::size_t size) {
  return [data, size, pos = std::size_t{0}](char *buf, std::size_t max) mutable {
    // Since pos never passes size, the subtraction cannot wrap. With 10 bytes and a max of 4 the
    // calls return 4, 4, 2 and from then on 0, the end of input.
    std::size_t n = std::min(max, size - pos);
    std::copy(data + pos, data + pos + n, buf);
    pos += n;
    return n;
  };
}

namespace {

// The receive function is a template argument rather than a run-time one, so each instance has the
// same plain signature whatever its response type, and all fit in one table.
template <class Resp, int (*Recv)(struct soap *, Resp *)>
int recvInto(struct soap *soap) {
  Resp resp;
  const int err = Recv(soap, &resp);
  // Cleared before the error is looked at, so a failed read leaves an empty string and not the
  // text of the read before it. The response is written out here because its pointers lead into
  // memory owned by the context, which readResponse() frees next.
  if (readBack) {
    readBack->clear();
    if (err == SOAP_OK) binding::xml::toXml(soap, resp, *readBack);
  }
  return err;
}

// Serves the operations whose answer is a single string. Unlike recvInto() it hands back the bare
// text without any element around it.
template <int (*Recv)(struct soap *, char *&)>
int recvText(struct soap *soap) {
  char *status = nullptr;
  const int err = Recv(soap, status);
  // Copies the text while the context still owns it. A failed read, a null status and an empty
  // answer all give an empty string; only the returned error tells a failure apart.
  if (readBack) *readBack = err == SOAP_OK && status ? status : "";
  return err;
}

// The first row carries every attribute used here, while the second leaves out index,
// display-on-phone, is-vels and domain, so one answer covers optional attributes both present and
// absent.
const char kStatusRows[] =
    "<ns1:status ret-code=\"0\" persona-id=\"bob\" group=\"Friends\" index=\"1.5\""
    " display-on-phone=\"true\" is-vels=\"false\" domain=\"example.org\">ok</ns1:status>"
    "<ns1:status ret-code=\"18001\" persona-id=\"eve\" group=\"Work\">failed</ns1:status>";

// Five operations answer with the same rows and differ only in the outer element, given here
// without its prefix: "add-contact-resp" becomes ns1:add-contact-resp around both rows.
std::string statusRows(const std::string &element) {
  return "<ns1:" + element + ">" + kStatusRows + "</ns1:" + element + ">";
}

}  // namespace

// Built on the first call and never changed afterwards, so references to its entries can be kept.
const std::vector<Operation> &operations() {
  // Each entry gives the name that operation() looks up, the receive function and a successful
  // answer. The answer has neither envelope nor HTTP header. Its root element must be the one that
  // the receive function expects, so the two have to be changed together.
  static const std::vector<Operation> ops = {
      {"login", recvInto<ns1__LoginStatusType, soap_recv___ns1__login>,
       "<ns1:login-resp vel-version=\"9.1.2\"><ns1:success><ns1:session-key>k3y</ns1:session-key>"
       "<ns1:service-versions><ns1:version>1.0</ns1:version><ns1:version>2.0</ns1:version>"
       "</ns1:service-versions></ns1:success></ns1:login-resp>"},
      {"logout", recvInto<ns1__LogoutStatusType, soap_recv___ns1__logout>,
       "<ns1:logout-resp ret-code=\"0\"><ns1:failure><reason xmlns=\"urn:ostrand:orsa:soap\">"
       "<b>busy</b> later</reason></ns1:failure></ns1:logout-resp>"},
      {"get_all_config", recvInto<_ns1__get_all_config_resp, soap_recv___ns1__get_all_config>,
       "<ns1:get-all-config-resp>"
       "<ns1:get-system-config-resp><ns1:property name=\"a\">plain</ns1:property>"
       "<ns1:property name=\"b\"><x y=\"1\">z</x><w/></ns1:property></ns1:get-system-config-resp>"
       "<ns1:get-user-config-resp><ns1:property name=\"u\" is-public=\"true\">v</ns1:property>"
       "</ns1:get-user-config-resp>"
       "<ns1:get-federated-domains-resp><ns1:domain name=\"f.org\" auth-policy=\"allowed\">"
       "<ns1:description>F</ns1:description></ns1:domain></ns1:get-federated-domains-resp>"
       "<ns1:get-non-presence-aware-contacts-resp><ns1:group name=\"G\">"
       "<ns1:persona-id nickname=\"N\">p1</ns1:persona-id></ns1:group>"
       "</ns1:get-non-presence-aware-contacts-resp>"
       "<ns1:get-contact-info-resp><ns1:contact-info persona-id=\"p1\" contentType=\"text/vcard\">"
       "BEGIN:VCARD</ns1:contact-info></ns1:get-contact-info-resp>"
       "<ns1:get-im-domains-resp><ns1:domain name=\"im.org\"/></ns1:get-im-domains-resp>"
       "</ns1:get-all-config-resp>"},
      {"get_system_config", recvInto<_ns1__get_system_config_resp, soap_recv___ns1__get_system_config>,
       "<ns1:get-system-config-resp><ns1:property name=\"a\">1</ns1:property>"
       "<ns1:property name=\"b\"><list><i>1</i></list></ns1:property></ns1:get-system-config-resp>"},
      {"get_user_config", recvInto<_ns1__get_user_config_resp, soap_recv___ns1__get_user_config>,
       "<ns1:get-user-config-resp><ns1:property name=\"u\" is-public=\"false\">v&amp;w</ns1:property>"
       "</ns1:get-user-config-resp>"},
      {"set_user_config", recvInto<_ns1__set_user_config_resp, soap_recv___ns1__set_user_config>,
       "<ns1:set-user-config-resp><ns1:property name=\"u\" status-code=\"0\"/>"
       "</ns1:set-user-config-resp>"},
      {"modify_group", recvInto<_ns1__modify_group_resp, soap_recv___ns1__modify_group>,
       "<ns1:modify-group-resp><ns1:status ret-code=\"0\" old-name=\"A\" new-name=\"B\" index=\"2\">ok"
       "</ns1:status></ns1:modify-group-resp>"},
      {"add_contact", recvInto<ns1__ContactListStatusType, soap_recv___ns1__add_contact>,
       statusRows("add-contact-resp")},
      {"lookup_contact", recvInto<_ns1__lookup_contact_resp, soap_recv___ns1__lookup_contact>,
       "<ns1:lookup-contact-resp><ns1:status ret-code=\"0\" persona-id=\"bob\">ok</ns1:status>"
       "</ns1:lookup-contact-resp>"},
      {"delete_contact", recvInto<ns1__ContactListStatusType, soap_recv___ns1__delete_contact>,
       statusRows("delete-contact-resp")},
      {"modify_contact", recvInto<ns1__ContactListStatusType, soap_recv___ns1__modify_contact>,
       statusRows("modify-contact-resp")},
      {"set_contact_nickname",
       recvInto<_ns1__set_contact_nickname_resp, soap_recv___ns1__set_contact_nickname>,
       "<ns1:set-contact-nickname-resp><ns1:status ret-code=\"0\" persona-id=\"bob\">ok</ns1:status>"
       "</ns1:set-contact-nickname-resp>"},
      {"add_acl", recvInto<ns1__PolicyAclRespType, soap_recv___ns1__add_acl>,
       "<ns1:add-acl-resp><ns1:rule name=\"allow\"><ns1:status watcher=\"w1\" ret-code=\"0\">ok"
       "</ns1:status></ns1:rule></ns1:add-acl-resp>"},
      {"get_acl", recvInto<ns1__GetAclRespType, soap_recv___ns1__get_acl>,
       "<ns1:get-acl-resp><ns1:rule name=\"allow\"><ns1:acl>w1</ns1:acl><ns1:acl>w2</ns1:acl>"
       "</ns1:rule></ns1:get-acl-resp>"},
      {"delete_acl", recvInto<ns1__PolicyAclRespType, soap_recv___ns1__delete_acl>,
       "<ns1:delete-acl-resp><ns1:rule name=\"deny\"><ns1:status watcher=\"w2\">ok</ns1:status>"
       "</ns1:rule></ns1:delete-acl-resp>"},
      {"search_profile", recvInto<_ns1__search_profile_resp, soap_recv___ns1__search_profile>,
       "<ns1:search-profile-resp><ns1:persona id=\"p1\"><ns1:property name=\"mail\"/></ns1:persona>"
       "</ns1:search-profile-resp>"},
      {"get_calendaring", recvText<soap_recv___ns1__get_calendaring>,
       "<ns1:get-calendaring-resp>true</ns1:get-calendaring-resp>"},
      {"set_calendaring", recvText<soap_recv___ns1__set_calendaring>,
       "<ns1:set-calendaring-resp>ok</ns1:set-calendaring-resp>"},
      {"get_federated_domains",
       recvInto<ns1__FederatedDomainListType, soap_recv___ns1__get_federated_domains>,
       "<ns1:get-federated-domains-resp><ns1:domain name=\"f.org\" auth-policy=\"blocked\">"
       "<ns1:description>F</ns1:description></ns1:domain></ns1:get-federated-domains-resp>"},
      {"get_contact_info", recvInto<ns1__ContactInfoListType, soap_recv___ns1__get_contact_info>,
       "<ns1:get-contact-info-resp><ns1:contact-info persona-id=\"p1\" version=\"3.0\">BEGIN:VCARD\n"
       "FN:P One\nEND:VCARD</ns1:contact-info></ns1:get-contact-info-resp>"},
      {"modify_contact_info",
       recvInto<ns1__ContactListStatusType, soap_recv___ns1__modify_contact_info>,
       statusRows("modify-contact-info-resp")},
      {"delete_contact_info",
       recvInto<ns1__ContactListStatusType, soap_recv___ns1__delete_contact_info>,
       statusRows("delete-contact-info-resp")},
      {"get_user_login_info",
       recvInto<_ns1__get_user_login_info_resp, soap_recv___ns1__get_user_login_info>,
       "<ns1:get-user-login-info-resp><ns1:users><ns1:user id=\"u1\"><ns1:info type=\"desk\""
       " version=\"1\"/></ns1:user></ns1:users></ns1:get-user-login-info-resp>"},
      {"get_onetime_password",
       recvInto<ns1__GetOneTimePasswordStatusType, soap_recv___ns1__get_onetime_password>,
       "<ns1:get-onetime-password-resp><ns1:success><ns1:password>123456</ns1:password>"
       "</ns1:success></ns1:get-onetime-password-resp>"},
      {"get_cluster_info", recvInto<_ns1__get_cluster_info_resp, soap_recv___ns1__get_cluster_info>,
       "<ns1:get-cluster-info-resp><ns1:Node Name=\"n1\" isPub=\"true\"><ns1:Realm isActive=\"1\">r1"
       "</ns1:Realm></ns1:Node></ns1:get-cluster-info-resp>"},
      {"get_non_presence_aware_contacts",
       recvInto<ns1__NonPresenceAwareContactListType, soap_recv___ns1__get_non_presence_aware_contacts>,
       "<ns1:get-non-presence-aware-contacts-resp><ns1:group name=\"G\"><ns1:persona-id>p1"
       "</ns1:persona-id><ns1:persona-id nickname=\"Two\">p2</ns1:persona-id></ns1:group>"
       "</ns1:get-non-presence-aware-contacts-resp>"},
      {"get_phone_preference",
       recvInto<_ns1__get_phone_preference_resp, soap_recv___ns1__get_phone_preference>,
       "<ns1:get-phone-preference-resp><ns1:include-phone-presence>When Logged In"
       "</ns1:include-phone-presence></ns1:get-phone-preference-resp>"},
      {"set_phone_preference",
       recvInto<_ns1__set_phone_preference_resp, soap_recv___ns1__set_phone_preference>,
       "<ns1:set-phone-preference-resp><ns1:status ret-code=\"0\">ok</ns1:status>"
       "</ns1:set-phone-preference-resp>"},
      {"get_privacy_policy",
       recvInto<_ns1__get_privacy_policy_resp, soap_recv___ns1__get_privacy_policy>,
       "<ns1:get-privacy-policy-resp><ns1:default-policy>politeblocking</ns1:default-policy>"
       "</ns1:get-privacy-policy-resp>"},
      {"set_privacy_policy",
       recvInto<_ns1__set_privacy_policy_resp, soap_recv___ns1__set_privacy_policy>,
       "<ns1:set-privacy-policy-resp><ns1:status>ok</ns1:status></ns1:set-privacy-policy-resp>"},
      {"get_im_domains", recvInto<ns1__IMDomainListType, soap_recv___ns1__get_im_domains>,
       "<ns1:get-im-domains-resp><ns1:domain name=\"im.org\"/><ns1:domain name=\"im2.org\"/>"
       "</ns1:get-im-domains-resp>"},
  };
  return ops;
}

// Answers kept apart from operations() because each aims at one particular reading case. The names
// repeat those in operations(), so one renamed there must be renamed here too.
const std::vector<FoundAnswer> &foundAnswers() {
  // Leaves the answer element open, and each entry built on it supplies the end tag. The reference
  // comes before the element with id "v", so it is still unresolved when that element is met.
  // Being spelled ref, it calls for a version 2 envelope.
  static const std::string policyRef = "<ns1:get-privacy-policy-resp><ns1:default-policy ref=\"v\"/>";
  // In the last entry the length matters: 255 plain characters come before the character reference
  // and one follows it, 257 in all once decoded. Another count would move the reference away from
  // the point where the buffer grows.
  static const std::vector<FoundAnswer> found = {
      // A reference to an element with an id whose read fails inside skipped
      // content (the failure was passed over), once self-closing and once
      // after its end tag (the skip then swallowed the end tag of its parent).
      {"get_privacy_policy", policyRef + "<y><x id=\"v\"/></y></ns1:get-privacy-policy-resp>"},
      {"get_privacy_policy", policyRef + "<y><x id=\"v\">bogus</x><z/></y>"
                             "<ns1:default-policy>politeblocking</ns1:default-policy></ns1:get-privacy-policy-resp>"},
      // An element with an id defined before, skipped inside a group: its
      // read failed as a tag mismatch and the group's list skipped on from
      // inside it (the groups were lost), and in a group that a reference
      // had asked for, the list freed the group the id table pointed to.
      {"get_non_presence_aware_contacts",
       "<ns1:get-non-presence-aware-contacts-resp><ns1:group name=\"G\"><ns1:persona-id id=\"a\">p"
       "</ns1:persona-id><w:x xmlns:w=\"urn:w\" id=\"a\"/><ns1:persona-id>q</ns1:persona-id></ns1:group>"
       "<ns1:group name=\"H\"><ns1:persona-id>h</ns1:persona-id></ns1:group>"
       "</ns1:get-non-presence-aware-contacts-resp>"},
      {"get_non_presence_aware_contacts",
       "<ns1:get-non-presence-aware-contacts-resp><ns1:group ref=\"g\"/><ns1:group name=\"A\">"
       "<ns1:persona-id id=\"a\">pa</ns1:persona-id></ns1:group><ns1:group name=\"B\" id=\"g\">"
       "<w:x xmlns:w=\"urn:w\" id=\"a\"/></ns1:group></ns1:get-non-presence-aware-contacts-resp>"},
      // An attribute value whose character reference met the growth of the
      // value's buffer (the value came back cut).
      {"get_im_domains", "<ns1:get-im-domains-resp><ns1:domain name=\"" + std::string(255, 'y') +
                         "&#xE9;z\"/></ns1:get-im-domains-resp>"},
  };
  return found;
}

// Compares names exactly, case included, and returns the first match.
const Operation &operation(std::string_view name) {
  for (const Operation &op : operations())
    if (name == op.name) return op;
  // Throws rather than returning a fallback, so a misspelt name cannot pass as a read of some
  // other operation.
  throw std::out_of_range("no operation " + std::string(name));
}

// Returns the engine's error code, SOAP_OK on success. The context stays the caller's and is not
// freed here, but nothing read into it survives the call, so the content can only be had through
// readBack.
int readResponse(struct soap *soap, const Operation &op, const char *data, std::size_t size) {
  int err;
  {
    // The inner block ends the source before the clean-up below, so the context gets its own
    // callback and user pointer back even if the receive function throws.
    InputSource in(soap, memorySource(data, size));
    err = op.recv(soap);
  }
  // The order matters: soap_destroy() deletes the C++ objects the context manages, and soap_end()
  // then releases the remaining data, which those objects may still point to.
  soap_destroy(soap);
  soap_end(soap);
  return err;
}

// Passes the size along with the pointer, so a zero byte inside the message does not cut it short.
int readResponse(struct soap *soap, const Operation &op, const std::string &http) {
  return readResponse(soap, op, http.data(), http.size());
}

}  // namespace vsc::xmltest
