// Writing: object in, exact XML out (the engine's namespace declarations on
// the first element and the XML declaration taken off).
#include <cmath>

#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// One row of a table: `write` is called only when checkWrites reaches the row, so building the
// object and serializing it both happen under that row's trace. `xml` is compared as a whole
// string, so order, quoting and the form of empty elements all count.
struct WriteCase {
  const char *name;
  std::function<std::string()> write;
  std::string xml;
};

// EXPECT rather than ASSERT lets the later rows run after a mismatch, and the trace puts the row's
// name in the failure message.
void checkWrites(const std::vector<WriteCase> &cases) {
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write(), c.xml);
  }
}

// Writes `obj` as a member element through its soap_out (no xsi:type).
template <class T>
std::string member(const T &obj, const char *tag) {
  // A new context for each call keeps an error or engine state from one case out of the next.
  // Unlike written(), this path calls soap_out alone, without soap_serialize and soap_put.
  xml::Context ctx;
  std::string out;
  EXPECT_EQ(xml::capture(ctx.get(), [&](struct soap *so) { return obj.soap_out(so, tag, -1, ""); }, out), 0);
  return stripped(out);
}

// Picks the serializer at run time from `type`. The void pointer carries no type of its own, so a
// caller that names a known type id must pass an object of exactly that type.
std::string putElement(const void *p, int type, const char *tag = "v") {
  xml::Context ctx;
  std::string out;
  EXPECT_EQ(xml::capture(ctx.get(), [&](struct soap *so) { return soap_putelement(so, p, tag, -1, type); }, out), 0);
  return stripped(out);
}

// Writable arrays, because the generated members are plain char pointers and a string literal does
// not convert to one. kPw holds the characters that text and attribute values escape differently:
// `>` becomes `&gt;` only in text, and the double quote becomes `&quot;` only in attributes.
char kAlice[] = "alice", kPw[] = "p&<>\"w", kSid[] = "s1", kV1[] = "1.0";

// Base object that the cases below copy and alter. soap_default has to come first, since it resets
// the fields. The selector and the union member are set as a pair, because the writer goes by the
// selector. Returning by value is fine: the pointers refer to arrays that live as long as the
// program.
_ns1__login login() {
  _ns1__login l;
  l.soap_default(nullptr);
  l.username = kAlice;
  l.__union_login = SOAP_UNION__ns1__union_login_password;
  l.union_login.password = kPw;
  return l;
}

TEST(XmlWrite, LoginRequest) {
  // Static, so that the lambdas below can name them without a capture; the message takes their
  // addresses because these attributes are optional pointers.
  static bool yes = true;
  static ns1__AuthMechType mech = ns1__AuthMechType__USERNAME_USCOREOAUTHTOKEN;
  checkWrites({
      {"user name and password, text escaped",
       [] { return written(login()); },
       "<ns1:login><ns1:username>alice</ns1:username><ns1:password>p&amp;&lt;&gt;\"w</ns1:password></ns1:login>"},
      // The engine leaves ">" unescaped inside attribute values (valid XML).
      {"attributes in schema order, escaped",
       [] {
         // Assigned in a different order from the expected text, which starts with force and ends
         // with auth-type. The output order therefore comes from the serializer and not from the
         // assignments.
         auto l = login();
         l.auth_type = &mech;
         l.client_version = kV1;
         l.client_type = kPw;
         l.force = &yes;
         return written(l);
       },
       "<ns1:login force=\"true\" client-type=\"p&amp;&lt;>&quot;w\" client-version=\"1.0\""
       " auth-type=\"USERNAME_OAUTHTOKEN\"><ns1:username>alice</ns1:username>"
       "<ns1:password>p&amp;&lt;&gt;\"w</ns1:password></ns1:login>"},
      {"null user name: empty element, no xsi:nil",
       [] {
         auto l = login();
         l.username = nullptr;
         return written(l);
       },
       "<ns1:login><ns1:username/><ns1:password>p&amp;&lt;&gt;\"w</ns1:password></ns1:login>"},
      {"second alternative",
       [] {
         auto l = login();
         // Selector and member change together. The selector decides the element name, so `s1`
         // comes out as app-session-id and no password element appears.
         l.__union_login = SOAP_UNION__ns1__union_login_app_session_id;
         l.union_login.app_session_id = kSid;
         return written(l);
       },
       "<ns1:login><ns1:username>alice</ns1:username><ns1:app-session-id>s1</ns1:app-session-id></ns1:login>"},
      {"selected alternative with a null text",
       [] {
         auto l = login();
         // The selector still names the password, but a null pointer drops the element entirely. A
         // null user name, in contrast, leaves an empty element behind.
         l.union_login.password = nullptr;
         return written(l);
       },
       "<ns1:login><ns1:username>alice</ns1:username></ns1:login>"},
      {"selector 0 writes no alternative",
       [] {
         auto l = login();
         // The password pointer from login() is still set here, so its absence from the output is
         // due to the selector alone.
         l.__union_login = 0;
         return written(l);
       },
       "<ns1:login><ns1:username>alice</ns1:username></ns1:login>"},
      {"selector 3 writes no alternative",
       [] {
         auto l = login();
         l.__union_login = 3;
         return written(l);
       },
       "<ns1:login><ns1:username>alice</ns1:username></ns1:login>"},
  });
}

// A required string without a value is an empty element; only the engine's
// nil mode adds xsi:nil, as it does for absent optional members.
TEST(XmlWrite, RequiredStringsWithoutAValue) {
  // Does the work of member() with a selectable engine mode; the generic parameter lets one lambda
  // serve the three message classes below.
  auto inMode = [](soap_mode mode, const auto &obj, const char *tag) {
    xml::Context ctx(mode);
    std::string out;
    EXPECT_EQ(xml::capture(ctx.get(), [&](struct soap *so) { return obj.soap_out(so, tag, -1, ""); }, out), 0);
    return stripped(out);
  };
  _ns1__login l = login();
  l.username = nullptr;
  _ns1__LoginStatusType_failure failure;
  failure.soap_default(nullptr);
  ns1__FederatedDomainType domain;
  domain.soap_default(nullptr);
  // Adds the nil flag to the client's mode instead of replacing it, so each pair of cases differs
  // in that flag only.
  const soap_mode nil = xml::kClientMode | SOAP_XML_NIL;
  struct Case { const char *name; std::string got; std::string xml; };
  // The texts are produced while this array is being initialized, before the loop sets a trace. An
  // engine error inside inMode is therefore reported without the case name; only the text
  // comparisons carry it.
  const Case cases[] = {
      {"user name", inMode(xml::kClientMode, l, "ns1:login"),
       "<ns1:login><ns1:username/><ns1:password>p&amp;&lt;&gt;\"w</ns1:password></ns1:login>"},
      {"user name, nil mode", inMode(nil, l, "ns1:login"),
       "<ns1:login><ns1:username xsi:nil=\"true\"/><ns1:password>p&amp;&lt;&gt;\"w</ns1:password></ns1:login>"},
      {"failure reason", inMode(xml::kClientMode, failure, "f"), "<f><ns1:reason/></f>"},
      {"failure reason, nil mode", inMode(nil, failure, "f"), "<f><ns1:reason xsi:nil=\"true\"/></f>"},
      {"domain description, nil mode", inMode(nil, domain, "d"),
       "<d><ns1:description xsi:nil=\"true\"/></d>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.xml);
  }
}

// Writes one object by both routes: dispatch by type id adds xsi:type, because the reader could
// not otherwise tell the type, while a direct soap_out leaves it out.
TEST(XmlWrite, TypeOnlyWhenDispatchedByTypeId) {
  ns1__LoginStatusType r;
  r.soap_default(nullptr);
  static char ver[] = "9";
  r.vel_version = ver;
  EXPECT_EQ(putElement(&r, SOAP_TYPE_ns1__LoginStatusType),
            "<v xsi:type=\"ns1:LoginStatusType\" vel-version=\"9\"></v>");
  EXPECT_EQ(member(r, "ns1:login-resp"), "<ns1:login-resp vel-version=\"9\"></ns1:login-resp>");
  // Ids outside the table and types that are no message return 0; the
  // generated dispatcher writes an empty element for them where nothing was
  // asked for (its default case; no definition changes it).
  const std::pair<int, const char *> silent[] = {
      {0, ""}, {-1, "<v/>"}, {SOAP_TYPE_SOAP_ENV__Header, "<v/>"}, {100000, "<v/>"}};
  // The object passed is still `r`, which fits none of these ids, and the expected texts show
  // nothing of its vel-version. putElement also checks that the engine reports no error for them.
  for (auto [type, xml] : silent) {
    SCOPED_TRACE(type);
    EXPECT_EQ(putElement(&r, type), xml);
  }
}

TEST(XmlWrite, SimpleContentLines) {
  static char ok[] = "ok", zero[] = "0";
  checkWrites({
      {"no attribute and no text: nothing",
       [] {
         // With all members null the element itself disappears, start tag included, and the engine
         // still returns 0.
         _ns1__set_privacy_policy_resp_status st;
         st.soap_default(nullptr);
         return member(st, "ns1:status");
       },
       ""},
      {"only ret-code: empty element with it",
       [] {
         _ns1__set_privacy_policy_resp_status st;
         st.soap_default(nullptr);
         // ret_code is a string, so being non-null is what counts: the text "0" is written like
         // any other value and is enough to bring the element back.
         st.ret_code = zero;
         return member(st, "ns1:status");
       },
       "<ns1:status ret-code=\"0\"/>"},
      {"text and attribute",
       [] {
         _ns1__set_privacy_policy_resp_status st;
         st.soap_default(nullptr);
         st.ret_code = zero;
         st.__item = ok;
         return member(st, "ns1:status");
       },
       "<ns1:status ret-code=\"0\">ok</ns1:status>"},
      {"embedded line left out when empty",
       [] {
         // Only the embedded status line vanishes; the enclosing message keeps its start and end
         // tags.
         _ns1__set_privacy_policy_resp r;
         r.soap_default(nullptr);
         return written(r);
       },
       "<ns1:set-privacy-policy-resp></ns1:set-privacy-policy-resp>"},
      {"required attribute that is null is left out",
       [] {
         _ns1__lookup_contact_resp_status st;
         st.soap_default(nullptr);
         return member(st, "ns1:status");
       },
       ""},
  });
}

TEST(XmlWrite, ValuesAndNumbers) {
  checkWrites({
      {"float attribute NaN and value attributes always written",
       [] {
         static char n[] = "g";
         static float nan = std::nanf("");
         _ns1__GroupNameIndexListType_group g;
         g.soap_default(nullptr);
         g.name = n;
         // This index is a pointer, so it is optional, and NaN is written as a value. The
         // persona's index in the next case is a plain float, which has no absent state.
         g.index = &nan;
         return member(g, "ns1:group");
       },
       "<ns1:group name=\"g\" index=\"NaN\"></ns1:group>"},
      {"plain float and bool values",
       [] {
         static char id[] = "p", nick[] = "n";
         _ns1__PersonaIDListType_persona_id p;
         p.soap_default(nullptr);
         p.__item = id;
         p.nickname = nick;
         // 2.5 is exact in binary, so the expected text does not depend on rounding. is_vels is
         // not assigned here, yet it appears as "false", because a plain bool is written whatever
         // its value.
         p.index = 2.5f;
         p.display_on_phone = true;
         return member(p, "ns1:persona-id");
       },
       "<ns1:persona-id index=\"2.5\" nickname=\"n\" display-on-phone=\"true\" is-vels=\"false\">p</ns1:persona-id>"},
      {"enumeration code outside the table as a number",
       [] {
         _ns1__set_phone_preference r;
         r.soap_default(nullptr);
         // 3 lies outside the table but inside the enumeration's range of
         // values (a plain enum without a fixed type: larger codes are not
         // representable without undefined behaviour).
         r.include_phone_presence = static_cast<ns1__IncludePhonePresenceType>(3);
         return written(r);
       },
       "<ns1:set-phone-preference><ns1:include-phone-presence>3</ns1:include-phone-presence></ns1:set-phone-preference>"},
      {"enumeration text with blanks",
       [] {
         _ns1__set_phone_preference r;
         r.soap_default(nullptr);
         // `_x0020` in the generated name stands for a blank, which the written text has again:
         // "When Logged In".
         r.include_phone_presence = ns1__IncludePhonePresenceType__When_x0020Logged_x0020In;
         return written(r);
       },
       "<ns1:set-phone-preference><ns1:include-phone-presence>When Logged In</ns1:include-phone-presence>"
       "</ns1:set-phone-preference>"},
      {"bool and enumeration by type id",
       [] {
         static bool b = false;
         static ns1__PrivacyPolicyType p = ns1__PrivacyPolicyType__Deny_x0020ACL;
         return putElement(&b, SOAP_TYPE_bool) + putElement(&p, SOAP_TYPE_ns1__PrivacyPolicyType);
       },
       "<v xsi:type=\"xsd:boolean\">false</v><v xsi:type=\"ns1:PrivacyPolicyType\">Deny ACL</v>"},
  });
}

TEST(XmlWrite, RepeatedElements) {
  static char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
  checkWrites({
      {"count below the array's length",
       [] {
         static _ns1__GroupNameListType_group items[4];
         char *names[] = {a, b, c, d};
         // All four entries are filled in, so a writer that ran past the count would show "c" and
         // "d" in the output.
         for (int i = 0; i < 4; ++i) { items[i].soap_default(nullptr); items[i].name = names[i]; }
         ns1__GroupNameListType l;
         l.soap_default(nullptr);
         l.group = items;
         l.__sizegroup = 2;
         std::string two = member(l, "ns1:delete-group");
         // The array pointer stays set; a count of 0 alone is enough to leave just the enclosing
         // element.
         l.__sizegroup = 0;
         return two + "|" + member(l, "ns1:delete-group");
       },
       "<ns1:delete-group><ns1:group name=\"a\"></ns1:group><ns1:group name=\"b\"></ns1:group></ns1:delete-group>|"
       "<ns1:delete-group></ns1:delete-group>"},
      {"string array with a null entry",
       [] {
         static char *acl[] = {a, nullptr, c};
         _ns1__GetAclRespType_rule r;
         r.soap_default(nullptr);
         r.name = d;
         r.acl = acl;
         // The count covers the null slot too: three entries give two acl elements, "a" and "c",
         // with no empty element between them.
         r.__sizeacl = 3;
         return member(r, "ns1:rule");
       },
       "<ns1:rule name=\"d\"><ns1:acl>a</ns1:acl><ns1:acl>c</ns1:acl></ns1:rule>"},
      {"pointer array with a null entry",
       [] {
         static ns1__IMDomainType x, y;
         x.soap_default(nullptr);
         y.soap_default(nullptr);
         x.name = a;
         y.name = b;
         // An array of pointers, unlike the group array above, which holds the objects themselves.
         // A null slot is skipped here as well, and the order of the others is kept.
         static ns1__IMDomainType *items[] = {&x, nullptr, &y};
         ns1__IMDomainListType l;
         l.soap_default(nullptr);
         l.domain = items;
         l.__sizedomain = 3;
         return written(l, "ns1:get-im-domains-resp");
       },
       "<ns1:get-im-domains-resp><ns1:domain name=\"a\"></ns1:domain><ns1:domain name=\"b\"></ns1:domain>"
       "</ns1:get-im-domains-resp>"},
      {"null array with a count",
       [] {
         ns1__IMDomainListType l;
         l.soap_default(nullptr);
         // soap_default left the array pointer null, so the count of 5 must not be followed; the
         // result is the same as for an empty list.
         l.__sizedomain = 5;
         return written(l, "ns1:get-im-domains-resp");
       },
       "<ns1:get-im-domains-resp></ns1:get-im-domains-resp>"},
  });
}

TEST(XmlWrite, LiteralOpenAndMixedContent) {
  // The bare `&` and the tags would be changed by ordinary escaping, so finding them unaltered in
  // the output shows that these members are copied as they are.
  static char raw[] = "<b>busy</b> & later", frag1[] = "<x k=\"v\">1</x>", frag2[] = "<y/>", tail[] = " t&";
  checkWrites({
      // Literal XML is written unescaped. The engine writes the element under
      // its prefixed tag; it has no mode that moves the prefix into a default
      // namespace declaration, so no definition gives that form.
      {"logout failure reason",
       [] {
         _ns1__LogoutStatusType_failure f;
         f.soap_default(nullptr);
         f.reason = raw;
         return member(f, "ns1:failure");
       },
       "<ns1:failure><ns1:reason><b>busy</b> & later</ns1:reason></ns1:failure>"},
      {"logout failure with a null reason still writes the element",
       [] {
         _ns1__LogoutStatusType_failure f;
         f.soap_default(nullptr);
         return member(f, "ns1:failure");
       },
       "<ns1:failure><ns1:reason/></ns1:failure>"},
      {"property fragments then mixed text, raw",
       [] {
         static __ns1__get_system_config_resp_property_sequence seq[2];
         // Each entry needs its own soap_default before its fragment is set; the sequence pointer
         // and its count are then assigned together below.
         seq[0].soap_default(nullptr);
         seq[1].soap_default(nullptr);
         seq[0].__any = frag1;
         seq[1].__any = frag2;
         static char name[] = "p";
         _ns1__get_system_config_resp_property p;
         p.soap_default(nullptr);
         p.name = name;
         p.__get_system_config_resp_property_sequence = seq;
         p.__size_get_system_config_resp_property_sequence = 2;
         p.__mixed = tail;
         return member(p, "ns1:property");
       },
       "<ns1:property name=\"p\"><x k=\"v\">1</x><y/> t&</ns1:property>"},
      {"session key: open attributes never written",
       [] {
         static char key[] = "k", any[] = "evil=\"1\"";
         _ns1__session_key k;
         k.soap_default(nullptr);
         k.__item = key;
         // Set to a non-null text on purpose, so that its absence from the output shows the writer
         // skips the member and not that there was nothing to write.
         k.__anyAttribute = any;
         return written(k);
       },
       "<ns1:session-key>k</ns1:session-key>"},
  });
}

// Writing a request as the proxy does: the engine counts the length in a
// first pass, then sends; both passes must agree byte for byte, and reading
// the bytes back gives the same fields.
TEST(XmlWrite, RequestLengthCountAndRoundTrip) {
  xml::Context ctx;
  _ns1__login l = login();
  // Each engine call returns nonzero on failure, so `||` stops at the first one. The result
  // collapses to 0 or 1, which is enough for capture, since it returns the code kept in the
  // context.
  auto body = [&](struct soap *so) {
    return soap_envelope_begin_out(so) || soap_body_begin_out(so) ||
           l.soap_out(so, "ns1:login", -1, "") || soap_body_end_out(so) || soap_envelope_end_out(so);
  };
  std::string first, second;
  ASSERT_EQ(xml::capture(ctx.get(), body, first), 0);
  // The second pass through the same context must not be affected by anything the first one left
  // behind.
  ASSERT_EQ(xml::capture(ctx.get(), body, second), 0);
  EXPECT_EQ(first, second);
  // In length mode the engine adds to `count` instead of sending, so no output stream is needed.
  // The total is compared with the raw captured text, XML declaration and namespaces included, and
  // the flag is cleared again before the context is used for reading.
  ctx->mode |= SOAP_IO_LENGTH;
  soap_begin_count(ctx);
  body(ctx);
  soap_end_count(ctx);
  EXPECT_EQ(ctx->count, first.size());
  ctx->mode &= ~SOAP_IO_LENGTH;

  _ns1__login back;
  // Tied to the context, unlike the objects that are only written: the strings read back live in
  // the context's memory, so `ctx` must outlive the checks on `back`.
  back.soap_default(ctx);
  ASSERT_EQ(xml::feedEnvelope(ctx.get(), first, [&](struct soap *so) {
              // soap_get returns a pointer and not an error code, so the step reports the
              // context's error itself.
              back.soap_get(so, "ns1:login", nullptr);
              return so->error;
            }), 0);
  EXPECT_STREQ(back.username, "alice");
  // The reader derives the selector from the element it found: 1 for password. The comparison with
  // kPw then shows that the escapes were undone.
  EXPECT_EQ(back.__union_login, 1);
  EXPECT_STREQ(back.union_login.password, kPw);
}

}  // namespace
}  // namespace vsc::xmltest
