// Reading: XML text in, fields out, in the client's lenient mode and, where
// the checks differ, in strict mode.
#include <cstring>

#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// Flattens a login into the one line that checkReads compares with a row's expected text. The
// selector decides which union member may be read: 1 is the password, 2 the app-session id. With
// any other value the union is left untouched and alt stays blank without quotes, so alt= (no
// alternative) can be told from alt='' (an empty password element).
std::string describeLogin(const _ns1__login &l) {
  std::string pw = l.__union_login == 1 ? s(l.union_login.password)
                   : l.__union_login == 2 ? s(l.union_login.app_session_id) : "";
  // Absent optional fields print as a bare -, present ones print their value. The enumeration
  // pointer is cast to int * so that its code is shown instead of its name:
  // auth-type="USERNAME_SSOTOKEN" comes out as auth=1, and a missing attribute as auth=-.
  return "user=" + s(l.username) + " sel=" + std::to_string(l.__union_login) + " alt=" + pw +
         " force=" + s(l.force) + " type=" + s(l.client_type) + " auth=" + s((int *)l.auth_type);
}

// Several inputs appear twice, once lenient and once strict, to pin down where the modes part.
// With two user names, for example, lenient mode keeps 'a' and passes over 'b', while strict mode
// stops at the second one with SOAP_TAG_MISMATCH. An element of the envelope namespace is refused
// even in lenient mode, although other unknown children are skipped.
TEST(XmlRead, LoginRequestElementsChoiceAndAttributes) {
  // A row holds its name, the mode, the XML, the expected engine error and the expected
  // description. Rows that expect an error leave the description empty, since a read that failed
  // has no defined fields to compare.
  checkReads<_ns1__login>("ns1:login", {
      {"in order", kLenient,
       "<ns1:login><ns1:username>alice</ns1:username><ns1:password>pw</ns1:password></ns1:login>",
       0, "user='alice' sel=1 alt='pw' force=- type=- auth=-"},
      {"password before username", kLenient,
       "<ns1:login><ns1:password>pw</ns1:password><ns1:username>alice</ns1:username></ns1:login>",
       0, "user='alice' sel=1 alt='pw' force=- type=- auth=-"},
      {"second alternative", kLenient,
       "<ns1:login><ns1:username>a</ns1:username><ns1:app-session-id>s1</ns1:app-session-id></ns1:login>",
       0, "user='a' sel=2 alt='s1' force=- type=- auth=-"},
      {"two user names: first kept", kLenient,
       "<ns1:login><ns1:username>a</ns1:username><ns1:username>b</ns1:username>"
       "<ns1:password>p</ns1:password></ns1:login>",
       0, "user='a' sel=1 alt='p' force=- type=- auth=-"},
      {"two user names, strict", kStrict,
       "<ns1:login><ns1:username>a</ns1:username><ns1:username>b</ns1:username>"
       "<ns1:password>p</ns1:password></ns1:login>",
       SOAP_TAG_MISMATCH, ""},
      // The user name was there, though nil: its occurrence is met.
      {"nil user name, strict", kStrict,
       "<ns1:login><ns1:username xsi:nil=\"true\"/><ns1:password>p</ns1:password></ns1:login>", 0,
       "user=- sel=1 alt='p' force=- type=- auth=-"},
      {"self-closing", kLenient, "<ns1:login/>", 0, "user=- sel=0 alt= force=- type=- auth=-"},
      {"self-closing, strict", kStrict, "<ns1:login/>", SOAP_OCCURS, ""},
      // The generator leaves the selector of a choice that found nothing at its
      // default 0, where -1 was asked for.
      {"content without an alternative", kLenient,
       "<ns1:login><ns1:username>a</ns1:username></ns1:login>", 0,
       "user='a' sel=0 alt= force=- type=- auth=-"},
      {"text before the first child ends the loop", kLenient,
       "<ns1:login>junk<ns1:username>a</ns1:username></ns1:login>", 0,
       "user=- sel=0 alt= force=- type=- auth=-"},
      // The engine's strict end-tag check meets the unread content first.
      {"text before the first child, strict", kStrict,
       "<ns1:login>junk<ns1:username>a</ns1:username></ns1:login>", SOAP_END_TAG, ""},
      {"unknown child skipped with its content", kLenient,
       "<ns1:login><x:extra xmlns:x=\"urn:x\"><deep>t<d2/></deep></x:extra>"
       "<ns1:username>a</ns1:username><ns1:password>p</ns1:password></ns1:login>",
       0, "user='a' sel=1 alt='p' force=- type=- auth=-"},
      {"unknown child, strict", kStrict,
       "<ns1:login><ns1:username>a</ns1:username><ns1:password>p</ns1:password><ns1:x/></ns1:login>",
       SOAP_TAG_MISMATCH, ""},
      {"child in the envelope namespace", kLenient,
       "<ns1:login><SOAP-ENV:Body/><ns1:username>a</ns1:username></ns1:login>", SOAP_TAG_MISMATCH, ""},
      {"attributes", kLenient,
       "<ns1:login force=\"1\" client-type=\"desk\" auth-type=\"USERNAME_SSOTOKEN\"/>", 0,
       "user=- sel=0 alt= force=1 type='desk' auth=1"},
      {"bool attribute false", kLenient, "<ns1:login force=\"false\"/>", 0,
       "user=- sel=0 alt= force=0 type=- auth=-"},
      {"bool attribute yes", kLenient, "<ns1:login force=\"yes\"/>", SOAP_TYPE, ""},
      {"enumeration attribute outside the table", kLenient, "<ns1:login auth-type=\"OTHER\"/>",
       SOAP_TYPE, ""},
      {"enumeration attribute as a number", kLenient, "<ns1:login auth-type=\"2\"/>", 0,
       "user=- sel=0 alt= force=- type=- auth=2"},
      // The engine matches attributes by qualified name: a prefixed one is not
      // the unqualified attribute of the schema.
      {"prefixed attribute is another attribute", kLenient,
       "<ns1:login ns1:client-type=\"desk\"/>", 0, "user=- sel=0 alt= force=- type=- auth=-"},
      {"nil element", kLenient, "<ns1:login xsi:nil=\"true\"/>", 0,
       "user=- sel=0 alt= force=- type=- auth=-"},
      {"nil element, strict", kStrict, "<ns1:login xsi:nil=\"true\"/>", SOAP_NULL, ""},
      {"end tag of another name", kLenient,
       "<ns1:login><ns1:username>a</ns1:username><ns1:password>p</ns1:password></ns1:logout>", 0,
       "user='a' sel=1 alt='p' force=- type=- auth=-"},
      {"end tag of another name, strict", kStrict,
       "<ns1:login><ns1:username>a</ns1:username><ns1:password>p</ns1:password></ns1:logout>",
       SOAP_SYNTAX_ERROR, ""},
      {"other element", kLenient, "<ns1:logout/>", SOAP_TAG_MISMATCH, ""},
      {"nil and empty strings", kLenient,
       "<ns1:login><ns1:username xsi:nil=\"true\"/><ns1:password></ns1:password></ns1:login>", 0,
       "user=- sel=1 alt='' force=- type=- auth=-"},
      {"string text kept whole, markup inside kept", kLenient,
       "<ns1:login><ns1:username>  a <b c=\"1\">x</b> &amp;&#65; </ns1:username></ns1:login>", 0,
       "user='  a <b c=\"1\">x</b> &A ' sel=0 alt= force=- type=- auth=-"},
      {"bytes outside ASCII pass unchanged", kLenient,
       "<ns1:login><ns1:username>\xc3\xa9\xe2\x82\xac</ns1:username></ns1:login>", 0,
       "user='\xc3\xa9\xe2\x82\xac' sel=0 alt= force=- type=- auth=-"},
  }, describeLogin);
}

// Prints the selector first and then the fields of the chosen alternative. A new field has to go
// into the branch of its own alternative, because the two pointers share one union and the
// selector is what tells which of them was stored.
std::string describeLoginStatus(const ns1__LoginStatusType &r) {
  std::string out = "ver=" + s(r.vel_version) + " sel=" + std::to_string(r.__union_LoginStatusType);
  // The selector alone is not enough to dereference the pointer. A nil <ns1:success> still sets
  // the selector to 1 but leaves the pointer null, and the description then ends after sel=1. An
  // empty <ns1:success/> does create the object and prints key=- as well.
  if (r.__union_LoginStatusType == 1 && r.union_LoginStatusType.success) {
    auto *ok = r.union_LoginStatusType.success;
    out += " key=" + s(ok->session_key);
    // The version list is a separate optional object, so its pointer is tested before its count is
    // read. Two <ns1:version> elements give __sizeversion 2 and the text v='1' v='2'; a success
    // without the list adds nothing.
    if (ok->service_versions)
      for (int i = 0; i < ok->service_versions->__sizeversion; ++i)
        out += " v=" + s(ok->service_versions->version[i]);
  }
  // Same rule as for success: the selector says which member is valid, and the pointer test covers
  // a nil element.
  if (r.__union_LoginStatusType == 2 && r.union_LoginStatusType.failure) {
    auto *f = r.union_LoginStatusType.failure;
    out += " reason=" + s(f->reason) + " primary=" + s(f->server_primary) + " backup=" + s(f->server_backup);
  }
  return out;
}

// In contrast to the one-time password answer tested further down, an unknown child ahead of the
// alternative is skipped here: <ns1:other/> followed by <ns1:success/> still ends with sel=1. The
// two response types therefore cannot share one expectation about leading children.
TEST(XmlRead, LoginResponseChoiceAndRequiredAttribute) {
  checkReads<ns1__LoginStatusType>("ns1:login-resp", {
      {"success", kLenient,
       "<ns1:login-resp vel-version=\"9\"><ns1:success><ns1:session-key>k</ns1:session-key>"
       "<ns1:service-versions><ns1:version>1</ns1:version><ns1:version>2</ns1:version>"
       "</ns1:service-versions></ns1:success></ns1:login-resp>",
       0, "ver='9' sel=1 key='k' v='1' v='2'"},
      {"failure with redirect", kLenient,
       "<ns1:login-resp vel-version=\"9\"><ns1:failure server.primary=\"p\" server.backup=\"b\">"
       "<ns1:reason>redirect</ns1:reason></ns1:failure></ns1:login-resp>",
       0, "ver='9' sel=2 reason='redirect' primary='p' backup='b'"},
      {"unknown child before the alternative", kLenient,
       "<ns1:login-resp vel-version=\"9\"><ns1:other/><ns1:success/></ns1:login-resp>", 0,
       "ver='9' sel=1 key=-"},
      // Selector left at 0, and no occurrence check of a choice in strict
      // mode: the generator emits none for a choice (no definition adds it).
      {"content without an alternative", kLenient,
       "<ns1:login-resp vel-version=\"9\"><ns1:other/></ns1:login-resp>", 0, "ver='9' sel=0"},
      {"content without an alternative, strict", kStrict,
       "<ns1:login-resp vel-version=\"9\"> </ns1:login-resp>", 0, "ver='9' sel=0"},
      {"no vel-version", kLenient, "<ns1:login-resp><ns1:success/></ns1:login-resp>", 0,
       "ver=- sel=1 key=-"},
      // Required string attributes are declared optional so that unset ones
      // are not written; strict mode therefore does not ask for them.
      {"no vel-version, strict", kStrict,
       "<ns1:login-resp><ns1:success><ns1:session-key>k</ns1:session-key></ns1:success></ns1:login-resp>",
       0, "ver=- sel=1 key='k'"},
      {"nil alternative", kLenient,
       "<ns1:login-resp vel-version=\"9\"><ns1:success xsi:nil=\"true\"/></ns1:login-resp>", 0,
       "ver='9' sel=1"},
  }, describeLoginStatus);
}

// The rows lie in the array as objects, not as pointers, so an item needs no null test. A nil row
// is still a row: its text prints as - while its attributes keep their values.
std::string describeStatusList(const ns1__ContactListStatusType &r) {
  // The word null is added when the array pointer itself is unset. An answer without rows must
  // give "n=0 null", which shows that no array is allocated for an empty list.
  std::string out = "n=" + std::to_string(r.__sizestatus) + (r.status ? "" : " null");
  for (int i = 0; i < r.__sizestatus; ++i) {
    auto &st = r.status[i];
    out += " [" + s(st.__item) + " rc=" + s(st.ret_code) + " id=" + s(st.persona_id) +
           " idx=" + s(st.index) + " phone=" + s(st.display_on_phone) + "]";
  }
  return out;
}

// An unknown element between rows must not end the array. In the first case <ns1:x> stands between
// the rows b and c, and the count still reaches 3 with the order kept.
TEST(XmlRead, RepeatedSimpleContentStatusRows) {
  // A self-closing or empty row reads as the empty text '' and a nil row as -, so callers can tell
  // them apart. One bad attribute fails the whole read: index="x" gives SOAP_TYPE rather than a
  // row without an index.
  checkReads<ns1__ContactListStatusType>("ns1:add-contact-resp", {
      {"three rows with an unknown element between", kLenient,
       "<ns1:add-contact-resp><ns1:status persona-id=\"a\" index=\"1.5\" display-on-phone=\"true\">ok"
       "</ns1:status><ns1:status persona-id=\"b\"/><ns1:x>y</ns1:x>"
       "<ns1:status ret-code=\"18001\" persona-id=\"c\">no</ns1:status></ns1:add-contact-resp>",
       0, "n=3 ['ok' rc=- id='a' idx=1.5 phone=1] ['' rc=- id='b' idx=- phone=-] ['no' rc='18001' id='c' idx=- phone=-]"},
      {"no rows", kLenient, "<ns1:add-contact-resp></ns1:add-contact-resp>", 0, "n=0 null"},
      {"no rows, strict", kStrict, "<ns1:add-contact-resp></ns1:add-contact-resp>", SOAP_OCCURS, ""},
      {"nil row keeps its attributes", kStrict,
       "<ns1:add-contact-resp><ns1:status persona-id=\"a\" group=\"g\" xsi:nil=\"true\"/>"
       "</ns1:add-contact-resp>",
       0, "n=1 [- rc=- id='a' idx=- phone=-]"},
      {"empty row text", kLenient,
       "<ns1:add-contact-resp><ns1:status persona-id=\"a\"></ns1:status></ns1:add-contact-resp>", 0,
       "n=1 ['' rc=- id='a' idx=- phone=-]"},
      {"float attribute that is no number", kLenient,
       "<ns1:add-contact-resp><ns1:status index=\"x\">ok</ns1:status></ns1:add-contact-resp>",
       SOAP_TYPE, ""},
  }, describeStatusList);
}

// Covers the two item kinds whose array elements are pointers themselves, objects and strings. In
// both, a nil item keeps its place as a null entry, so code that walks such an array has to expect
// null below the stated count.
TEST(XmlRead, RepeatedPointersAndStringsWithNilItems) {
  auto describe = [](const ns1__NonPresenceAwareContactListType &r) {
    std::string out = "groups=" + std::to_string(r.__sizegroup);
    for (int g = 0; g < r.__sizegroup; ++g) {
      out += " [" + s(r.group[g].name);
      for (int i = 0; i < r.group[g].__sizepersona_id; ++i) {
        auto *p = r.group[g].persona_id[i];
        // The null test must come before the members are read, because a nil persona-id is stored
        // as a null pointer. It prints as nil, which differs from an item that exists but lacks a
        // nickname, printed as 'b'/-.
        out += p ? " " + s(p->__item) + "/" + s(p->nickname) : " nil";
      }
      out += "]";
    }
    return out;
  };
  // Group G has three persona-id elements and its count is 3, the nil one in the middle included.
  // Group H has none, so its inner loop does not run and ['H'] remains.
  checkReads<ns1__NonPresenceAwareContactListType>("ns1:get-non-presence-aware-contacts-resp", {
      {"pointer items, a nil one counted as null", kLenient,
       "<ns1:get-non-presence-aware-contacts-resp><ns1:group name=\"G\"><ns1:persona-id nickname=\"N\">a"
       "</ns1:persona-id><ns1:persona-id xsi:nil=\"true\"/><ns1:persona-id>b</ns1:persona-id></ns1:group>"
       "<ns1:group name=\"H\"/></ns1:get-non-presence-aware-contacts-resp>",
       0, "groups=2 ['G' 'a'/'N' nil 'b'/-] ['H']"},
  }, describe);
  // These items are plain strings, and s() already prints a null one as -, so no separate null
  // branch is needed here.
  auto describeAcl = [](const ns1__GetAclRespType &r) {
    std::string out = "rules=" + std::to_string(r.__sizerule);
    for (int i = 0; i < r.__sizerule; ++i) {
      out += " [" + s(r.rule[i].name);
      for (int j = 0; j < r.rule[i].__sizeacl; ++j) out += " " + s(r.rule[i].acl[j]);
      out += "]";
    }
    return out;
  };
  // The three acl elements are a text, a nil and an empty element, and they must come out as 'w1'
  // - ''. Nil and empty stay distinct, and neither is dropped from the count.
  checkReads<ns1__GetAclRespType>("ns1:get-acl-resp", {
      {"string items, a nil one counted as null", kLenient,
       "<ns1:get-acl-resp><ns1:rule name=\"r\"><ns1:acl>w1</ns1:acl><ns1:acl xsi:nil=\"true\"/>"
       "<ns1:acl></ns1:acl></ns1:rule></ns1:get-acl-resp>",
       0, "rules=1 ['r' 'w1' - '']"},
  }, describeAcl);
}

// The status line is a member object of the response, not a pointer. In lenient mode a missing
// line therefore shows up as unset fields, text=- rc=-, and there is no null pointer to test for.
TEST(XmlRead, EmbeddedStatusLine) {
  auto describe = [](const _ns1__set_phone_preference_resp &r) {
    return "text=" + s(r.status.__item) + " rc=" + s(r.status.ret_code);
  };
  // Strict mode is what tells a missing line from a nil one. The nil line counts as present and
  // even keeps its ret-code, while an answer with no status element at all fails with SOAP_OCCURS.
  checkReads<_ns1__set_phone_preference_resp>("ns1:set-phone-preference-resp", {
      {"read in place", kLenient,
       "<ns1:set-phone-preference-resp><ns1:status ret-code=\"0\">ok</ns1:status></ns1:set-phone-preference-resp>",
       0, "text='ok' rc='0'"},
      {"nil line, strict", kStrict,
       "<ns1:set-phone-preference-resp><ns1:status ret-code=\"1\" xsi:nil=\"true\"/></ns1:set-phone-preference-resp>",
       0, "text=- rc='1'"},
      {"missing line", kLenient, "<ns1:set-phone-preference-resp></ns1:set-phone-preference-resp>", 0,
       "text=- rc=-"},
      {"missing line, strict", kStrict,
       "<ns1:set-phone-preference-resp></ns1:set-phone-preference-resp>", SOAP_OCCURS, ""},
  }, describe);
}

// The upper bound on nodes is a strict-mode check only. Lenient reading stores all seven, so code
// that uses a leniently read answer must go by __sizeNode and not by a fixed maximum.
TEST(XmlRead, ClusterNodesBounds) {
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += "<ns1:Node Name=\"n\"><ns1:Realm>r</ns1:Realm></ns1:Node>";
  auto describe = [](const _ns1__get_cluster_info_resp &r) {
    // Node[0] is touched only when the count is not zero, since an answer without nodes has no
    // first entry to dereference.
    return "n=" + std::to_string(r.__sizeNode) + " name0=" + (r.__sizeNode ? s(r.Node[0]->Name) : "");
  };
  // Too many nodes and no node at all end in the same strict error, SOAP_OCCURS, so a caller
  // cannot tell the two cases apart by the error code.
  checkReads<_ns1__get_cluster_info_resp>("ns1:get-cluster-info-resp", {
      {"seven nodes all read", kLenient,
       "<ns1:get-cluster-info-resp>" + seven + "</ns1:get-cluster-info-resp>", 0, "n=7 name0='n'"},
      {"seven nodes, strict", kStrict,
       "<ns1:get-cluster-info-resp>" + seven + "</ns1:get-cluster-info-resp>", SOAP_OCCURS, ""},
      {"no node, strict", kStrict, "<ns1:get-cluster-info-resp> </ns1:get-cluster-info-resp>",
       SOAP_OCCURS, ""},
  }, describe);
}

// Checks how the text of an enumeration element becomes a code: blanks around the text are
// dropped, blanks inside it belong to the name, and upper and lower case count. So "  Never \n"
// reads as code 1, while "never" is a SOAP_TYPE error.
TEST(XmlRead, EnumerationElement) {
  auto describe = [](const _ns1__get_phone_preference_resp &r) {
    // The numeric code is printed, not the name, so a row for "When Logged In" and a row for the
    // number 2 expect the same "2".
    return std::to_string(static_cast<int>(r.include_phone_presence));
  };
  // 1100 characters lie well above the 1023 the reader takes, so the strict row must fail on
  // length. The lenient row gets past the length check and fails on the content instead.
  const std::string longText(1100, 'A');
  // Wraps a text in the element and its response. The xsi:type case writes its XML out in full
  // because it needs an attribute on the inner element, for which this helper has no place.
  auto el = [](const std::string &text) {
    return "<ns1:get-phone-preference-resp><ns1:include-phone-presence>" + text +
           "</ns1:include-phone-presence></ns1:get-phone-preference-resp>";
  };
  checkReads<_ns1__get_phone_preference_resp>("ns1:get-phone-preference-resp", {
      {"text with blanks", kLenient, el("When Logged In"), 0, "2"},
      {"blanks around the text", kLenient, el("  Never \n"), 0, "1"},
      {"case matters", kLenient, el("never"), SOAP_TYPE, ""},
      // The generated converters refuse numbers outside the table and the
      // empty text (SOAP_EMPTY) in either mode; only numbers inside it pass.
      {"number inside the table", kLenient, el("2"), 0, "2"},
      {"number outside the table", kLenient, el("5"), SOAP_TYPE, ""},
      {"negative number", kLenient, el("-1"), SOAP_TYPE, ""},
      {"number outside the table, strict", kStrict, el("5"), SOAP_TYPE, ""},
      {"negative number, strict", kStrict, el("-1"), SOAP_TYPE, ""},
      {"start and end tag with nothing between", kLenient, el(""), SOAP_EMPTY, ""},
      // Lenient reading takes the first 1023 characters: all 'A', no code.
      {"text over 1023 characters", kLenient, el(longText), SOAP_TYPE, ""},
      {"text over 1023 characters, strict", kStrict, el(longText), SOAP_LENGTH, ""},
      {"xsi:type of another type", kLenient,
       "<ns1:get-phone-preference-resp><ns1:include-phone-presence xsi:type=\"xsd:int\">Never"
       "</ns1:include-phone-presence></ns1:get-phone-preference-resp>",
       SOAP_TYPE, ""},
  }, describe);
}

// A value's text is at most 1023 characters, and a self-closing element has
// none: the value the reader was given stays as it was, and one the reader
// created is refused.
TEST(XmlRead, EnumerationTextBoundsAndSelfClosing) {
  // "Never" has 5 characters and 5 + 1018 = 1023, exactly the limit. The padding is blanks, which
  // are trimmed before the lookup, so the text still means code 1 and one more character is enough
  // to cross the limit.
  const std::string padded = "Never" + std::string(1018, ' ');  // 1023 characters
  // The form of xml chooses the reader: a row that begins with <v goes straight to the value
  // reader, and any other row is read as a whole response. The value field is the code v should
  // hold afterwards, where 2 means that it kept its starting value.
  struct Case { const char *name; Mode mode; std::string xml; int error; int value; };
  const Case cases[] = {
      {"self-closing", kLenient, "<v/>", 0, 2},
      {"self-closing, strict", kStrict, "<v/>", 0, 2},
      {"1023 characters", kStrict, "<v>" + padded + "</v>", 0, 1},
      {"more, strict", kStrict, "<v>" + padded + "x</v>", SOAP_LENGTH, 2},
      {"more: the first 1023 are read", kLenient, "<v>" + padded + "xyz</v>", 0, 1},
      {"more, strict, in a message", kStrict,
       "<ns1:get-phone-preference-resp><ns1:include-phone-presence>" + padded + "x"
       "</ns1:include-phone-presence></ns1:get-phone-preference-resp>", SOAP_LENGTH, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx(engineMode(c.mode));
    // The starting code is 2 on purpose. "Never" would set 1 and a reset to the first code would
    // set 0, so a 2 after the read proves that the reader left the value alone.
    ns1__IncludePhonePresenceType v = ns1__IncludePhonePresenceType__When_x0020Logged_x0020In;
    _ns1__get_phone_preference_resp r;
    // Defaults have to be set before the field is preset on the next line; in the other order
    // soap_default would overwrite the preset value.
    r.soap_default(ctx);
    r.include_phone_presence = v;
    // rfind with position 0 tests whether the string starts with <v, without searching further.
    // The readers' return values are ignored, and the outcome is taken from so->error instead.
    int err = xml::feed(ctx.get(), withNs(c.xml), [&](struct soap *so) {
      if (c.xml.rfind("<v", 0) == 0)
        soap_in_ns1__IncludePhonePresenceType(so, "v", &v, nullptr);
      else
        r.soap_get(so, nullptr, nullptr);
      return so->error;
    });
    EXPECT_EQ(err, c.error);
    if (c.xml.rfind("<v", 0) == 0) {
      EXPECT_EQ(static_cast<int>(v), c.value);
    }
  }
  // A bool too: nothing read, nothing changed.
  xml::Context ctx;
  // Starts as true because false is what a fresh bool would hold. If the reader wrote a default
  // for the self-closing element, the check after the read would see it.
  bool b = true;
  EXPECT_EQ(xml::feed(ctx.get(), withNs("<v/>"), [&](struct soap *so) {
    soap_in_bool(so, "v", &b, nullptr);
    return so->error;
  }), 0);
  EXPECT_TRUE(b);
  // A value the reader creates itself (as the element dispatcher has it do)
  // has no earlier value to keep: the self-closing element is refused.
  using Read = void (*)(struct soap *);
  // Passing null for the value asks the reader to create one itself. The lambdas capture nothing,
  // so they convert to plain function pointers and one loop can run them all.
  const Read created[] = {
      [](struct soap *so) { soap_in_ns1__IncludePhonePresenceType(so, "v", nullptr, nullptr); },
      [](struct soap *so) { soap_in_bool(so, "v", nullptr, nullptr); },
  };
  for (Read read : created) {
    // A new context for each reader, because the first one leaves SOAP_EMPTY behind and the second
    // must not be judged by that error.
    xml::Context fresh;
    EXPECT_EQ(xml::feed(fresh.get(), withNs("<v/>"), [&](struct soap *so) {
      read(so);
      return so->error;
    }), SOAP_EMPTY);
  }
}

// Reads one value element through a value reader; returns the error and the value.
template <class V, V *(*Reader)(struct soap *, const char *, V *, const char *)>
std::pair<int, long> readValue(Mode mode, const std::string &xml, const char *type = nullptr) {
  // The reader is a template argument, so one helper serves bools and enumerations alike. The
  // result is widened to long to give both a common type for comparison.
  xml::Context ctx(engineMode(mode));
  // Value-initialised, so v starts at 0. A 0 returned together with an error says nothing about
  // the text; look at the error first.
  V v{};
  int err = xml::feed(ctx.get(), withNs(xml), [&](struct soap *so) {
    Reader(so, "v", &v, type);
    return so->error;
  });
  return {err, static_cast<long>(v)};
}

// The accepted texts are true, false, 1 and 0 in lower case, with blanks around them allowed. The
// lenient mode does not widen this: yes, TRUE and 2 are refused there as well.
TEST(XmlRead, BoolTexts) {
  struct Case { const char *xml; Mode mode; int error; long value; };
  const Case cases[] = {
      {"<v>true</v>", kLenient, 0, 1},
      {"<v>1</v>", kLenient, 0, 1},
      {"<v>false</v>", kLenient, 0, 0},
      {"<v>0</v>", kStrict, 0, 0},
      {"<v> true </v>", kLenient, 0, 1},
      {"<v>TRUE</v>", kLenient, SOAP_TYPE, 0},
      {"<v>yes</v>", kLenient, SOAP_TYPE, 0},
      {"<v>2</v>", kLenient, SOAP_TYPE, 0},
      {"<v></v>", kLenient, SOAP_EMPTY, 0},
      {"<v>yes</v>", kStrict, SOAP_TYPE, 0},
      {"<v xsi:type=\"xsd:boolean\">true</v>", kLenient, 0, 1},
      {"<v xmlns:q=\"urn:q\" xsi:type=\"q:boolean\">true</v>", kLenient, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.xml);
    // The expected type name is passed along so that the xsi:type rows have something to be
    // compared with. The last row uses a prefix bound to another namespace, q:boolean in urn:q,
    // and is accepted all the same.
    auto [err, value] = readValue<bool, soap_in_bool>(c.mode, c.xml, "xsd:boolean");
    EXPECT_EQ(err, c.error);
    // After an error the value is not compared, because a refused text does not define one.
    if (c.error == 0) { EXPECT_EQ(value, c.value); }
  }
}

// The codes follow the order of the enumeration and not the meaning of a bool: "true" is 0 and
// "false" is 1. Casting such a value to bool would turn its meaning round.
TEST(XmlRead, GenericTrueFalseCodes) {
  using R = std::pair<int, long>;
  // The extra parentheses around the call are needed. The comma between the template arguments
  // would otherwise split it into two macro arguments and the line would not compile.
  EXPECT_EQ((readValue<ns1__GenericTrueFalseType, soap_in_ns1__GenericTrueFalseType>(kLenient, "<v>true</v>")),
            R(0, 0));
  EXPECT_EQ((readValue<ns1__GenericTrueFalseType, soap_in_ns1__GenericTrueFalseType>(kLenient, "<v>false</v>")),
            R(0, 1));
  // The empty text is the one code of the empty-string enumeration.
  EXPECT_EQ((readValue<ns1__EmptyString, soap_in_ns1__EmptyString>(kStrict, "<v></v>")), R(0, 0));
}

// Calls the text converters directly, without any XML around the text. No blanks are trimmed and
// no element is checked on this path, so the rows show the bare rules for names, numbers and the
// empty text.
TEST(XmlRead, TextConverters) {
  xml::Context ctx;
  struct { const char *text; int error; int value; } boolCases[] = {
      {"true", 0, 1}, {"false", 0, 0}, {"1", 0, 1}, {"0", 0, 0},
      {"True", SOAP_TYPE, 0}, {"2", SOAP_TYPE, 0}, {"", SOAP_EMPTY, 0}, {"yes", SOAP_TYPE, 0}};
  for (auto &c : boolCases) {
    SCOPED_TRACE(c.text);
    bool b = false;
    // One context serves all rows, and a converter that refuses a text leaves its error in it.
    // Without this reset a good row after a bad one, such as one following "True", could be judged
    // by the earlier failure.
    ctx->error = 0;
    EXPECT_EQ(soap_s2bool(ctx, c.text, &b), c.error);
    if (!c.error) { EXPECT_EQ(b, c.value != 0); }
  }
  // The table has the codes 0 to 2. The text "2" is therefore taken as a number and gives the same
  // code as USERNAME_OAUTHTOKEN, while "7" lies outside and is a SOAP_TYPE error.
  struct { const char *text; int error; int value; } mechCases[] = {
      {"USERNAME_PASSWORD", 0, 0}, {"USERNAME_SSOTOKEN", 0, 1}, {"USERNAME_OAUTHTOKEN", 0, 2},
      {"2", 0, 2}, {"7", SOAP_TYPE, 0}, {"username_password", SOAP_TYPE, 0}, {"", SOAP_EMPTY, 0}};
  for (auto &c : mechCases) {
    SCOPED_TRACE(c.text);
    ns1__AuthMechType m{};
    ctx->error = 0;
    EXPECT_EQ(soap_s2ns1__AuthMechType(ctx, c.text, &m), c.error);
    if (!c.error) { EXPECT_EQ(static_cast<int>(m), c.value); }
  }
  // The number "1" and the name "blocked" both lead to code 1. "-3" is refused although it is a
  // well-formed number, because it names no code in the table.
  struct { const char *text; int error; int value; } policyCases[] = {
      {"allowed", 0, 0}, {"blocked", 0, 1}, {"1", 0, 1}, {"-3", SOAP_TYPE, 0}, {"all", SOAP_TYPE, 0}};
  for (auto &c : policyCases) {
    SCOPED_TRACE(c.text);
    ns1__AuthPolicyType p{};
    ctx->error = 0;
    EXPECT_EQ(soap_s2ns1__AuthPolicyType(ctx, c.text, &p), c.error);
    if (!c.error) { EXPECT_EQ(static_cast<int>(p), c.value); }
  }
  // A null text is no value and no error.
  ns1__AuthPolicyType p = ns1__AuthPolicyType__blocked;
  ctx->error = 0;
  EXPECT_EQ(soap_s2ns1__AuthPolicyType(ctx, nullptr, &p), 0);
  EXPECT_EQ(p, ns1__AuthPolicyType__blocked);
}

// A character reference decodes to its character with nothing left over, in
// element text and in an attribute value alike; one that names no XML
// character reads as an unknown entity name does (U+007F).
// Every string type takes its text whole: no white space removed, replaced
// or collapsed and no pattern, whatever the type's name says.
TEST(XmlRead, EveryStringTypeTakesItsTextUnchanged) {
  using Reader = char **(*)(struct soap *, const char *, char **, const char *);
  struct Case { const char *name; Reader read; };
  const Case cases[] = {
      {"xsd:string", soap_in_string},
      {"xsd:NMTOKEN", soap_in_xsd__NMTOKEN},
      {"xsd:integer", soap_in_xsd__integer},
      {"xsd:nonNegativeInteger", soap_in_xsd__nonNegativeInteger},
      {"xsd:normalizedString", soap_in_xsd__normalizedString},
      {"xsd:positiveInteger", soap_in_xsd__positiveInteger},
      {"xsd:token", soap_in_xsd__token},
      {"ns1:DomainType", soap_in_ns1__DomainType},
      {"ns1:PersonaIDType", soap_in_ns1__PersonaIDType},
      {"ns1:GenericStatusType", soap_in_ns1__GenericStatusType},
  };
  // The texts hold leading and double blanks, a tab and a newline, and none of them is a valid
  // integer. They would change under white-space collapsing and fail under a number pattern. The
  // lone "\n" must survive as one character and not turn into an empty text.
  const std::string texts[] = {"  p\t\na  ss", "  12 x  y ", "\n"};
  for (const Case &c : cases) {
    for (const std::string &text : texts) {
      SCOPED_TRACE(std::string(c.name) + " [" + text + "]");
      // Strict mode is included because it is where extra checks would be expected. The integer
      // types must accept "  12 x  y " there as well.
      for (Mode mode : {kLenient, kStrict}) {
        xml::Context ctx(engineMode(mode));
        char *got = nullptr;
        EXPECT_EQ(xml::feed(ctx.get(), withNs("<v>" + text + "</v>"), [&](struct soap *so) {
          c.read(so, "v", &got, nullptr);
          return so->error;
        }), 0);
        // The string belongs to the context, so it is compared here, before ctx is destroyed at
        // the end of the loop body.
        EXPECT_STREQ(got, text.c_str());
      }
    }
  }
  // The same through the members of a class and through the dispatcher.
  xml::Context ctx;
  // A direct reader call does not prove that the members of a class go through the same path, so
  // one record with two text members is read as a whole.
  ns1__DirectoryRecordType rec;
  rec.soap_default(ctx);
  ASSERT_EQ(xml::fromXml(ctx.get(), withNs("<ns1:r><ns1:id> a b </ns1:id><ns1:first-name>  p\t\na  ss"
                                           "</ns1:first-name></ns1:r>"), rec, "ns1:r"), 0);
  EXPECT_STREQ(rec.id, " a b ");
  EXPECT_STREQ(rec.first_name, "  p\t\na  ss");
  int type = 0;
  char *dispatched = nullptr;
  // soap_getelement is given no type by its caller. It picks the reader from the element's
  // xsi:type and reports its choice through type, so both the chosen type and the unchanged text
  // can be checked.
  ASSERT_EQ(xml::feed(ctx.get(), withNs("<v xsi:type=\"xsd:token\">  12 x  y </v>"), [&](struct soap *so) {
    dispatched = static_cast<char *>(soap_getelement(so, nullptr, &type));
    return so->error;
  }), 0);
  EXPECT_EQ(type, SOAP_TYPE_xsd__token);
  EXPECT_STREQ(dispatched, "  12 x  y ");
}

TEST(XmlRead, CharacterReferences) {
  // The single byte 0x7F stands in for a reference that cannot be decoded. Reading goes on after
  // it, so such a reference is not an error: the rows below all expect error 0.
  const std::string unknown = "\x7F";
  // The rows sit on the edges of the valid range. 0x10FFFF is the last code point and 0x110000,
  // decimal 1114112, the first beyond it; 0xD800 and 0xDFFF are the ends of the surrogate block;
  // 0x1F600 and 128512 are the same number in two bases. Leading zeros must not count as overflow,
  // but a value of 23 nines must not wrap round into the valid range.
  struct { const char *ref; std::string utf8; } cases[] = {
      {"&#x41;", "A"},
      {"&#x4E2D;", "\xE4\xB8\xAD"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&#X1f600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#x0000041;", "A"},
      {"&#0000000000000000065;", "A"},
      {"&lt;&amp;&quot;", "<&\""},
      {"&bogus;", unknown},
      {"&#0;", unknown},
      {"&#x0;", unknown},
      {"&#xD800;", unknown},
      {"&#xDFFF;", unknown},
      {"&#x110000;", unknown},
      {"&#1114112;", unknown},
      {"&#99999999999999999999999;", unknown},
      {"&#x;", unknown},
      {"&#;", unknown},
      {"&#x41 z;", unknown + " z;"},
      {"&#12a;", unknown + "a;"},
  };
  auto describe = [](const ns1__ContactInfoType &c) { return s(c.__item) + " " + s(c.persona_id); };
  std::vector<ReadCase> reads;
  // The letters x and y around the reference show whether it took too much or too little. "&#12a;"
  // breaks off at the a, so the whole text "x&#12a;y" must read as x, the byte 0x7F, then "a;y".
  for (const auto &c : cases) {
    const std::string text = std::string("x") + c.ref + "y";
    const std::string want = "'x" + c.utf8 + "y'";
    for (Mode mode : {kLenient, kStrict}) {
      // The same text is used as attribute value and as element content, and the expected
      // description repeats it for both. The two are decoded on separate paths, and a difference
      // between them would show as unequal halves.
      reads.push_back({c.ref, mode,
                       "<ns1:contact-info persona-id=\"" + text + "\">" + text + "</ns1:contact-info>", 0,
                       want + " " + want});
    }
  }
  checkReads<ns1__ContactInfoType>("ns1:contact-info", reads, describe);
}

// An attribute value is read in pieces into buffers that grow; in UTF-8
// string mode a character reference decodes to several bytes, and one that
// does not fit in the room left is read again after the growth. A reference
// at every offset up to 1100 and around each later growth step reads whole,
// in the first attribute of a fresh context and in one whose buffers earlier
// values have sized, whatever the input's chunking.
TEST(XmlRead, AttributeValuesWholeAroundEveryBufferGrowth) {
  // The references decode to 2, 3, 4 and 1 bytes. The longer the result, the more positions there
  // are at which it does not fit in what is left of a buffer.
  struct Ref { const char *text, *utf8; };
  const Ref refs[] = {{"&#xE9;", "\xC3\xA9"}, {"&#x20AC;", "\xE2\x82\xAC"},
                      {"&#x1F600;", "\xF0\x9F\x98\x80"}, {"&amp;", "&"}};
  std::vector<std::size_t> offsets;
  // This gives 1101 offsets. The loop below adds 11 around each of the six powers of two from 2048
  // to 65536, from 8 before to 2 after, so 1167 in all; testing each offset up to 65536 would take
  // far too long.
  for (std::size_t p = 0; p <= 1100; ++p) offsets.push_back(p);
  for (std::size_t step = 2048; step <= 65536; step *= 2)
    for (std::size_t p = step - 8; p <= step + 2; ++p) offsets.push_back(p);
  // Values of the same attribute read before, in the same context.
  const std::vector<std::string> earlier[] = {
      {}, {"v"}, {std::string(300, 'e')}, {std::string(700, 'e') + "&#xE9;", std::string(3000, 'e')}};
  // Mismatches are collected instead of being reported inside the loops. There are 36576 reads, 4
  // earlier states times 4 references times 2286 pairs of offset and chunk size, and a general
  // failure would flood the output.
  std::vector<std::string> wrong;
  for (const auto &before : earlier) {
    for (const Ref &ref : refs) {
      for (std::size_t p : offsets) {
        // Reads of 3 bytes cut each of these references at least once, as the shortest, "&amp;",
        // has 5 characters. The other size, 1048576, hands over the whole text in one go.
        for (std::size_t chunk : {std::size_t{3}, std::size_t{1} << 20}) {
          // For the 3-byte reads beyond offset 1100, offsets that are not a multiple of 4 are left
          // out. Around 2048 this leaves 2040, 2044 and 2048, so the step itself is still tested.
          if (chunk < 16 && p > 1100 && p % 4) continue;  // keeps the slow reads few
          // The closing z must follow the decoded character directly. It shows that reading went
          // on at the right place after the buffer had grown.
          const std::string want = std::string(p, 'y') + ref.utf8 + "z";
          std::string text;
          for (const std::string &b : before) text += "<a name=\"" + b + "\"/>";
          text += "<a name=\"" + std::string(p, 'y') + ref.text + "z\"/>";
          xml::Context ctx;
          auto whole = memorySource(text.data(), text.size());
          // Declared after ctx and so destroyed before it, which the source relies on when it
          // restores the context's input.
          InputSource in(ctx.get(), [whole, chunk](char *buf, std::size_t max) mutable {
            return whole(buf, std::min(max, chunk));
          });
          // A marker that no expected value can equal, since those all end in z. An attribute that
          // was not found is thereby told from one that was found empty.
          std::string got = "(none)";
          const int err = xml::feed(ctx.get(), text, [&](struct soap *so) {
            // Consumes the earlier elements in the same context, so that their name attributes
            // size the buffers before the value under test arrives. They are self-closing and need
            // no matching end-tag call.
            for (std::size_t i = 0; i < before.size(); ++i)
              if (soap_element_begin_in(so, "a", 0, nullptr)) return so->error;
            // Peeking parses the start tag with its attributes, and soap_attr_value then looks the
            // value up by name. The value is copied into a std::string here because the returned
            // pointer refers to the engine's own buffer.
            if (soap_peek_element(so)) return so->error;
            if (const char *v = soap_attr_value(so, "name", 0, 0)) got = v;
            return SOAP_OK;
          });
          if (err || got != want) {
            wrong.push_back(std::to_string(before.size()) + " earlier, " + ref.text + " at " + std::to_string(p) +
                            ", reads of " + std::to_string(chunk) + ": error " + std::to_string(err) + ", " +
                            std::to_string(got.size()) + " bytes for " + std::to_string(want.size()));
          }
        }
      }
    }
  }
  // The count gives the full extent of a failure, while the loop below prints at most ten entries
  // as examples.
  EXPECT_EQ(wrong.size(), 0u);
  for (std::size_t i = 0; i < wrong.size() && i < 10; ++i) ADD_FAILURE() << wrong[i];
}

// This type is a bare choice: its first child must be one of the alternatives, even in lenient
// mode. An unknown first child gives SOAP_TAG_MISMATCH, whereas unknown content after the
// alternative is passed over, as the <ns1:junk/> row shows.
TEST(XmlRead, OneTimePasswordChoiceOnly) {
  auto describe = [](const ns1__GetOneTimePasswordStatusType &r) {
    std::string out = "sel=" + std::to_string(r.__union_GetOneTimePasswordStatusType);
    auto &u = r.union_GetOneTimePasswordStatusType;
    if (r.__union_GetOneTimePasswordStatusType == 1) out += " pw=" + s(u.success->password);
    if (r.__union_GetOneTimePasswordStatusType == 2) out += " reason=" + s(u.failure->reason);
    return out;
  };
  // Start and end tag with nothing between them fail with SOAP_NO_TAG, but the self-closing form
  // succeeds with selector 0. Code that uses the result must therefore check the selector even
  // when the read reported no error.
  checkReads<ns1__GetOneTimePasswordStatusType>("ns1:get-onetime-password-resp", {
      {"success", kLenient,
       "<ns1:get-onetime-password-resp><ns1:success><ns1:password>1</ns1:password></ns1:success>"
       "</ns1:get-onetime-password-resp>", 0, "sel=1 pw='1'"},
      {"failure first", kLenient,
       "<ns1:get-onetime-password-resp><ns1:failure><ns1:reason>r</ns1:reason></ns1:failure>"
       "<ns1:junk/></ns1:get-onetime-password-resp>", 0, "sel=2 reason='r'"},
      {"unknown first child", kLenient,
       "<ns1:get-onetime-password-resp><ns1:x/><ns1:success/></ns1:get-onetime-password-resp>",
       SOAP_TAG_MISMATCH, ""},
      {"empty content", kLenient, "<ns1:get-onetime-password-resp></ns1:get-onetime-password-resp>",
       SOAP_NO_TAG, ""},
      {"text only", kLenient, "<ns1:get-onetime-password-resp>t</ns1:get-onetime-password-resp>",
       SOAP_NO_TAG, ""},
      {"self-closing", kLenient, "<ns1:get-onetime-password-resp/>", 0, "sel=0"},
  }, describe);
}

// Lists the response's own mixed text and then, per property, its name, its mixed text and its
// child elements as literal XML. The chunking test at the end and the derived-class test use it
// too, so a change of format affects their expected strings as well.
std::string describeSystemConfig(const _ns1__get_system_config_resp &r) {
  std::string out = "n=" + std::to_string(r.__sizeproperty) + " mixed=" + s(r.__mixed);
  for (int i = 0; i < r.__sizeproperty; ++i) {
    auto &p = r.property[i];
    out += " [" + s(p.name) + " mixed=" + s(p.__mixed);
    // One sequence entry holds one child element with its markup, so <x k="v">1</x><y/> gives two
    // any= parts. A property with plain text has no entries, and its content is found in __mixed.
    for (int j = 0; j < p.__size_get_system_config_resp_property_sequence; ++j)
      out += " any=" + s(p.__get_system_config_resp_property_sequence[j].__any);
    out += "]";
  }
  return out;
}

// What comes first in a property decides where its content goes. Child elements fill the sequence
// one by one, but once text has come first, the rest, later elements included, ends up in the
// mixed text.
TEST(XmlRead, SystemConfigOpenContentAndMixedText) {
  auto el = [](const std::string &props) {
    return "<ns1:get-system-config-resp>" + props + "</ns1:get-system-config-resp>";
  };
  // Leading blanks are dropped and trailing ones kept, so "  word " reads as 'word '. A property
  // of blanks alone gives the empty text, and a self-closing one gives no text at all, printed as
  // -. On the response itself an unknown child is not skipped: from there on the content becomes
  // its mixed text.
  checkReads<_ns1__get_system_config_resp>("ns1:get-system-config-resp", {
      {"word with blanks", kLenient, el("<ns1:property name=\"a\">  word </ns1:property>"), 0,
       "n=1 mixed='' ['a' mixed='word ']"},
      {"two child elements", kLenient,
       el("<ns1:property name=\"a\"><x k=\"v\">1</x><y/></ns1:property>"), 0,
       "n=1 mixed='' ['a' mixed='' any='<x k=\"v\">1</x>' any='<y/>']"},
      {"text before the first element takes everything", kLenient,
       el("<ns1:property name=\"a\">t <x>1</x></ns1:property>"), 0, "n=1 mixed='' ['a' mixed='t <x>1</x>']"},
      {"only blanks", kLenient, el("<ns1:property name=\"a\">   </ns1:property>"), 0,
       "n=1 mixed='' ['a' mixed='']"},
      {"self-closing property", kLenient, el("<ns1:property name=\"a\"/>"), 0, "n=1 mixed='' ['a' mixed=-]"},
      {"other child becomes the mixed text", kLenient,
       el("<ns1:property name=\"a\">1</ns1:property><ns1:other>o</ns1:other> tail"), 0,
       "n=1 mixed='<ns1:other>o</ns1:other> tail' ['a' mixed='1']"},
  }, describeSystemConfig);
}

// The element is called r, so its name gives no hint of the class. The xsi:type attribute alone
// leads the base reader to the derived class, and the property must then be read by that class's
// own reader.
TEST(XmlRead, ConfigBaseReaderPicksTheDerivedClass) {
  xml::Context ctx;
  ns1__ConfigResponseType *got = nullptr;
  int err = xml::feed(ctx.get(),
                      withNs("<r xsi:type=\"ns1:get-system-config-resp\"><ns1:property name=\"a\">1"
                             "</ns1:property></r>"),
                      [&](struct soap *so) {
                        // With a null object the reader is free to allocate the type it finds. An
                        // object of the base class passed in here could not become a derived one.
                        got = soap_in_ns1__ConfigResponseType(so, "r", nullptr, nullptr);
                        return so->error;
                      });
  ASSERT_EQ(err, 0);
  ASSERT_NE(got, nullptr);
  // The cast checks the real type of the object behind the base pointer. It has to be asserted
  // before the object is described, since a wrong class would give null here.
  auto *sys = dynamic_cast<_ns1__get_system_config_resp *>(got);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(describeSystemConfig(*sys), "n=1 mixed='' ['a' mixed='1']");
}

// The reason is kept as literal XML, in contrast to the user name in the login tests, where &amp;
// is decoded to &. Code that shows this reason gets &amp; and <b> as they were sent; the reason
// element's own tags are not part of the value.
TEST(XmlRead, LogoutFailureReasonIsLiteralXml) {
  auto describe = [](const ns1__LogoutStatusType &r) {
    std::string out = "rc=" + s(r.ret_code) + " sel=" + std::to_string(r.__union_LogoutStatusType);
    // Only the failure alternative carries a text. For success the selector is the whole result,
    // so its pointer is not touched.
    if (r.__union_LogoutStatusType == 2) out += " reason=" + s(r.union_LogoutStatusType.failure->reason);
    return out;
  };
  checkReads<ns1__LogoutStatusType>("ns1:logout-resp", {
      {"markup kept", kLenient,
       "<ns1:logout-resp ret-code=\"1\"><ns1:failure><reason xmlns=\"urn:ostrand:orsa:soap\">"
       "<b>busy</b> &amp; later</reason></ns1:failure></ns1:logout-resp>",
       0, "rc='1' sel=2 reason='<b>busy</b> &amp; later'"},
      {"success", kLenient, "<ns1:logout-resp><ns1:success/></ns1:logout-resp>", 0, "rc=- sel=1"},
  }, describe);
}

// End tags are read the same whatever the input's chunking: a name split
// across reads, a blank before '>', markup characters inside the name, a
// name longer than the engine's tag buffer, bytes outside ASCII.
TEST(XmlRead, EndTagNamesInAnyChunking) {
  const std::string longName(2000, 'n');
  // The end field is the complete end tag, bracket included, that closes the user name. In lenient
  // mode a different name is let through, but a name containing an entity or a quote is a syntax
  // error in that mode too.
  struct Case { const char *name; Mode mode; std::string end; int error; };
  const Case cases[] = {
      {"plain", kStrict, "</ns1:username>", 0},
      {"blank before the bracket", kStrict, "</ns1:username \n>", 0},
      {"another name, strict", kStrict, "</ns1:usernames>", SOAP_SYNTAX_ERROR},
      {"another name, lenient", kLenient, "</ns1:usernames>", 0},
      {"entity inside the name", kLenient, "</ns1:user&amp;name>", SOAP_SYNTAX_ERROR},
      {"quote inside the name", kLenient, "</ns1:user\"name>", SOAP_SYNTAX_ERROR},
      {"bracket inside the name", kStrict, "</ns1:user]name>", SOAP_SYNTAX_ERROR},
      {"name longer than the tag buffer", kLenient, "</ns1:" + longName + ">", 0},
      {"bytes outside ASCII", kLenient, "</ns1:us\xc3\xa9r>", 0},
  };
  for (const Case &c : cases) {
    // With reads of 1 byte each character arrives alone, 7 cuts the tags at shifting places, and 1
    // << 20 is larger than any text here. The same result is expected for all three.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      // The case's end tag is followed by a password element, so a reader that stopped too early
      // or too late within the tag would misread what comes next.
      const std::string text =
          withNs("<ns1:login><ns1:username>a" + c.end + "<ns1:password>p</ns1:password></ns1:login>");
      xml::Context ctx(engineMode(c.mode));
      _ns1__login obj;
      obj.soap_default(ctx);
      auto whole = memorySource(text.data(), text.size());
      InputSource in(ctx.get(), [whole, chunk](char *buf, std::size_t max) mutable {
        return whole(buf, std::min(max, chunk));
      });
      EXPECT_EQ(xml::fromXml(ctx.get(), text, obj, "ns1:login"), c.error);
      if (c.error == 0) {
        EXPECT_STREQ(obj.username, "a");
        // Selector 1 means that the password after the end tag was found, so the reader was in the
        // right place again. The user name alone would not show this.
        EXPECT_EQ(obj.__union_login, 1);
      }
    }
  }
}

// Element text, literal content and attribute values are read the same
// whatever the input's chunking: plain runs are copied from the input buffer
// while every other character (entities, markup, CDATA, comments, bytes
// outside ASCII, a '/' inside an open element) is translated on its own, and
// the string length limit falls on the same character.
TEST(XmlRead, TextAndAttributeValuesInAnyChunking) {
  const std::string longText(3000, 'x');
  // The tag does double duty: it names the expected element and selects the class of the object to
  // read into, so a row with a new tag needs a branch of its own in the loop below.
  struct Case {
    const char *name;
    std::string xml;     // one element; namespaces are added
    const char *tag;
    long maxLength;      // the engine's string limit for the case, 0: the client's
    int error;
    std::string fields;  // checked when error is 0
  };
  auto login = [](const std::string &user) {
    return "<ns1:login><ns1:username>" + user + "</ns1:username><ns1:password>p</ns1:password></ns1:login>";
  };
  auto config = [](const std::string &property) {
    return "<ns1:get-system-config-resp>" + property + "</ns1:get-system-config-resp>";
  };
  // The length limit counts decoded characters, not source bytes. "0123456&amp;89" is 14
  // characters in the XML but decodes to 10 and passes a limit of 10. "012345678&amp;x" decodes to
  // 11 and fails with SOAP_LENGTH. Element text decodes entities and unwraps CDATA, while the
  // literal rows keep both as written.
  const Case cases[] = {
      {"text: blanks kept", login("a b\tc\nd\re"), "ns1:login", 0, 0, "user='a b\tc\nd\re'"},
      {"text: entities and references", login("x&amp;y&lt;z&gt;&quot;&apos;&#65;&#x42;."), "ns1:login", 0, 0,
       "user='x&y<z>\"'AB.'"},
      {"text: markup characters as they stand", login("a>b\"c'd]e"), "ns1:login", 0, 0, "user='a>b\"c'd]e'"},
      {"text: slashes", login("http://example.org/a/b"), "ns1:login", 0, 0, "user='http://example.org/a/b'"},
      {"text: elements inside", login("a<b>c/d</b>e<f/>g/"), "ns1:login", 0, 0, "user='a<b>c/d</b>e<f/>g/'"},
      {"text: CDATA and a comment", login("a<![CDATA[<&/>]]>b<!-- c -->d"), "ns1:login", 0, 0, "user='a<&/>bd'"},
      {"text: UTF-8", login("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"), "ns1:login", 0, 0,
       "user='caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80'"},
      {"text: longer than any read", login(longText), "ns1:login", 0, 0, "user='" + longText + "'"},
      {"text: at the length limit", login("0123456&amp;89"), "ns1:login", 10, 0, "user='0123456&89'"},
      {"text: one past the limit", login("0123456789a"), "ns1:login", 10, SOAP_LENGTH, ""},
      {"text: an entity past the limit", login("012345678&amp;x"), "ns1:login", 10, SOAP_LENGTH, ""},
      {"attribute: blanks and slashes", config("<ns1:property name=\"a b/c\td\"/>"), "ns1:get-system-config-resp", 0, 0,
       "n=1 mixed='' ['a b/c\td' mixed=-]"},
      {"attribute: entities and the other quote", config("<ns1:property name='x&amp;y&#x41;\"q\"&apos;>'/>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['x&yA\"q\"'>' mixed=-]"},
      {"attribute: UTF-8", config("<ns1:property name=\"\xc3\xa9t\xc3\xa9\"/>"), "ns1:get-system-config-resp", 0, 0,
       "n=1 mixed='' ['\xc3\xa9t\xc3\xa9' mixed=-]"},
      {"attribute: longer than the engine's buffer", config("<ns1:property name=\"" + longText + "\"/>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['" + longText + "' mixed=-]"},
      {"attribute: unquoted", config("<ns1:property name=a.b />"), "ns1:get-system-config-resp", 0, 0,
       "n=1 mixed='' ['a.b' mixed=-]"},
      {"literal: text", config("<ns1:property name=\"p\">value 5 of the configuration</ns1:property>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['p' mixed='value 5 of the configuration']"},
      {"literal: entities and markup kept", config("<ns1:property name=\"p\">a&amp;b>c\"d'/e</ns1:property>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['p' mixed='a&amp;b>c\"d'/e']"},
      {"literal: elements inside", config("<ns1:property name=\"p\">t <x k=\"v/w\">1/2</x><y/>z/</ns1:property>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['p' mixed='t <x k=\"v/w\">1/2</x><y/>z/']"},
      {"literal: CDATA", config("<ns1:property name=\"p\">a<![CDATA[<x/>]]>b</ns1:property>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['p' mixed='a<![CDATA[<x/>]]>b']"},
      {"literal: longer than any read", config("<ns1:property name=\"p\">" + longText + "</ns1:property>"),
       "ns1:get-system-config-resp", 0, 0, "n=1 mixed='' ['p' mixed='" + longText + "']"},
  };
  for (const Case &c : cases) {
    // The small sizes 1, 3 and 7 cut inside multi-byte characters, entities and the 9-character
    // CDATA opening. The position of the cut varies with the size, so a mistake tied to one
    // alignment can show up at another.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      const std::string text = withNs(c.xml);
      xml::Context ctx(engineMode(kLenient));
      // The limit belongs to the context and has to be in place before reading starts. Rows with 0
      // keep the value that the context was created with.
      if (c.maxLength) ctx->maxlength = c.maxLength;
      auto whole = memorySource(text.data(), text.size());
      InputSource in(ctx.get(), [whole, chunk](char *buf, std::size_t max) mutable {
        return whole(buf, std::min(max, chunk));
      });
      std::string got;
      int err;
      // Each branch builds its description while the object and the context still exist. The
      // result is a std::string of its own, so it stays valid after the object has gone out of
      // scope.
      if (std::strcmp(c.tag, "ns1:login") == 0) {
        _ns1__login obj;
        obj.soap_default(ctx);
        err = xml::fromXml(ctx.get(), text, obj, c.tag);
        got = "user=" + s(obj.username);
      } else {
        _ns1__get_system_config_resp obj;
        obj.soap_default(ctx);
        err = xml::fromXml(ctx.get(), text, obj, c.tag);
        got = describeSystemConfig(obj);
      }
      EXPECT_EQ(err, c.error);
      // Both conditions are needed: after an error, expected or not, the fields may be half
      // filled, and comparing them would only add noise to the error check above.
      if (err == 0 && c.error == 0) { EXPECT_EQ(got, c.fields); }
    }
  }
}

}  // namespace
}  // namespace vsc::xmltest
