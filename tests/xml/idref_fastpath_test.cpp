// Ids and references read the same whether or not the engine takes its fast
// path: it walks the id table on block moves only while an entry may move,
// and skips clearing and resolving an empty table. With the engine's own
// soap_begin_shaky every entry counts as one that may move, so every walk
// runs as it did before the fast path: both readings must give the same
// error and the same object, written back out as XML.
#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

enum class Path { kFast, kEveryWalk };

struct Outcome {
  int error;
  std::string written;  // the object read, written back out (on success)
};

// Reads `body` (inside an envelope of `version`) into a fresh T through its
// getter, as the proxy reads an answer, the message closed to its end.
template <class T>
Outcome read(const std::string &body, int version, const char *tag, Path path) {
  xml::Context ctx;
  T obj;
  obj.soap_default(ctx);
  const int error = xml::feed(ctx.get(), envelope(body, version), [&](struct soap *s) {
    if (path == Path::kEveryWalk) (void)soap_begin_shaky(s);  // soap_begin_recv cleared it
    if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s)) return s->error;
    obj.soap_get(s, tag, nullptr);
    if (s->error || soap_body_end_in(s) || soap_envelope_end_in(s)) return s->error;
    return SOAP_OK;
  });
  Outcome o{error, ""};
  if (error == SOAP_OK) o.written = stripped(xml::toXml(ctx.get(), obj, tag));
  return o;
}

template <class T>
void compare(const char *name, const std::string &body, int version, const char *tag, int error,
             const char *mustHold = nullptr) {
  SCOPED_TRACE(std::string(name) + (version == 1 ? " (SOAP 1.1)" : " (SOAP 1.2)"));
  const Outcome fast = read<T>(body, version, tag, Path::kFast);
  const Outcome slow = read<T>(body, version, tag, Path::kEveryWalk);
  EXPECT_EQ(fast.error, error);
  EXPECT_EQ(slow.error, error);
  EXPECT_EQ(fast.written, slow.written);
  if (mustHold && error == SOAP_OK) {
    EXPECT_NE(fast.written.find(mustHold), std::string::npos) << fast.written;
  }
}

std::string repeat(int n, const std::function<std::string(const std::string &)> &item) {
  std::string s;
  for (int i = 0; i < n; ++i) s += item(std::to_string(i));
  return s;
}

// `groups` groups that each refer to a contact defined in a last group; every
// third one also holds a contact of its own and refers to the next group's
// contact, so that some contacts are referred to from two groups.
std::string groupsReferringToTheLast(int groups) {
  std::string s = "<ns1:get-non-presence-aware-contacts-resp>";
  for (int k = 0; k < groups; ++k) {
    const std::string g = std::to_string(k);
    s += "<ns1:group name=\"g" + g + "\"><ns1:persona-id ref=\"i" + g + "\"/>";
    if (k % 3 == 0)
      s += "<ns1:persona-id>own" + g + "</ns1:persona-id><ns1:persona-id ref=\"i" + std::to_string((k + 1) % groups) +
           "\"/>";
    s += "</ns1:group>";
  }
  s += "<ns1:group name=\"defs\">" +
       repeat(groups, [](const std::string &k) { return "<ns1:persona-id id=\"i" + k + "\">p" + k + "</ns1:persona-id>"; });
  return s + "</ns1:group></ns1:get-non-presence-aware-contacts-resp>";
}

// The id and reference cases of the dispatch tests, and references from
// items that lie in a block list (status rows and groups are read by value
// into the block, and move when it is saved).
TEST(XmlIdRefFastPath, ReadsAsWithEveryTableWalk) {
  const std::string versions =
      "<ns1:ServiceVersionsType id=\"v\"><ns1:version>7</ns1:version></ns1:ServiceVersionsType>";
  auto login = [](const std::string &sv) {
    return "<ns1:login-resp vel-version=\"9\"><ns1:success><ns1:session-key>k</ns1:session-key>" + sv +
           "</ns1:success></ns1:login-resp>";
  };
  const char *loginTag = "ns1:login-resp";
  compare<ns1__LoginStatusType>("forward href", login("<ns1:service-versions href=\"#v\"/>") + versions, 1,
                                loginTag, SOAP_OK, "<ns1:version>7</ns1:version>");
  compare<ns1__LoginStatusType>("href whose element never comes", login("<ns1:service-versions href=\"#v\"/>"),
                                1, loginTag, SOAP_MISSING_ID);
  // SOAP 1.2: nothing after the answer is read, so its references stay open.
  compare<ns1__LoginStatusType>("ref", login("<ns1:service-versions ref=\"v\"/>") + versions, 2, loginTag,
                                SOAP_MISSING_ID);
  compare<ns1__LoginStatusType>(
      "encoding ref and id",
      login("<ns1:service-versions SOAP-ENC:ref=\"v\" xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\"/>") +
          "<ns1:ServiceVersionsType SOAP-ENC:id=\"v\" xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\">"
          "<ns1:version>8</ns1:version></ns1:ServiceVersionsType>",
      2, loginTag, SOAP_MISSING_ID);
  compare<ns1__LoginStatusType>(
      "ref and id inside the answer",
      "<ns1:login-resp vel-version=\"9\"><ns1:success><ns1:session-key>k</ns1:session-key>"
      "<ns1:service-versions ref=\"v\"/><ns1:ServiceVersionsType id=\"v\"><ns1:version>9</ns1:version>"
      "</ns1:ServiceVersionsType></ns1:success></ns1:login-resp>",
      2, loginTag, SOAP_OK, "<ns1:version>9</ns1:version>");

  const char *domainsTag = "ns1:get-im-domains-resp";
  auto domains = [](const std::string &items) { return "<ns1:get-im-domains-resp>" + items + "</ns1:get-im-domains-resp>"; };
  for (int version : {1, 2}) {
    compare<ns1__IMDomainListType>("two elements with one id",
                                   domains("<ns1:domain id=\"d\" name=\"a\"/><ns1:domain id=\"d\" name=\"b\"/>"),
                                   version, domainsTag, SOAP_DUPLICATE_ID);
    compare<ns1__IMDomainListType>(
        "a thousand ids",
        domains(repeat(1000, [](const std::string &k) { return "<ns1:domain id=\"d" + k + "\" name=\"n" + k + "\"/>"; })),
        version, domainsTag, SOAP_OK, "name=\"n999\"");
  }
  compare<ns1__IMDomainListType>("href to an element of another class",
                                 domains("<ns1:domain href=\"#x\"/>") +
                                     "<ns1:ServiceVersionsType id=\"x\"><ns1:version>7</ns1:version>"
                                     "</ns1:ServiceVersionsType>",
                                 1, domainsTag, SOAP_OK);
  compare<ns1__IMDomainListType>("href to a later element of the same class",
                                 domains("<ns1:domain href=\"#x\"/>") + "<ns1:IMDomainType id=\"x\" name=\"later\"/>",
                                 1, domainsTag, SOAP_OK, "name=\"later\"");
  compare<ns1__IMDomainListType>("unknown child with an id",
                                 domains("<ns1:x/><ns1:domain href=\"#d\"/><ns1:IMDomainType id=\"d\" name=\"found\"/>"),
                                 1, domainsTag, SOAP_OK, "name=\"found\"");
  compare<ns1__IMDomainListType>("independent element found by its registered id",
                                 domains("<ns1:domain href=\"#d\"/>") + "<ns1:anything id=\"d\" name=\"found\"/>", 1,
                                 domainsTag, SOAP_OK, "name=\"found\"");
  compare<ns1__IMDomainListType>(
      "a thousand references to later elements",
      domains(repeat(1000, [](const std::string &k) { return "<ns1:domain href=\"#d" + k + "\"/>"; })) +
          repeat(1000, [](const std::string &k) { return "<ns1:IMDomainType id=\"d" + k + "\" name=\"n" + k + "\"/>"; }),
      1, domainsTag, SOAP_OK, "name=\"n999\"");

  const char *statusTag = "ns1:add-contact-resp";
  auto rows = [](const std::string &items) { return "<ns1:add-contact-resp>" + items + "</ns1:add-contact-resp>"; };
  // Simple-content rows register no id of their own: a row with the id that
  // an earlier reference asked for is refused with the engine's error.
  compare<ns1__ContactListStatusType>(
      "row referring to an earlier row",
      rows("<ns1:status id=\"a\" persona-id=\"p\" group=\"g\">ok</ns1:status><ns1:status href=\"#a\"/>"), 1,
      statusTag, SOAP_HREF);
  compare<ns1__ContactListStatusType>(
      "row referring to a later row",
      rows("<ns1:status href=\"#b\"/><ns1:status id=\"b\" persona-id=\"q\" group=\"g\">no</ns1:status>"), 1,
      statusTag, SOAP_HREF);
  compare<ns1__ContactListStatusType>(
      "rows referring to rows past many others",
      rows("<ns1:status href=\"#z\"/>" +
           repeat(300, [](const std::string &k) { return "<ns1:status persona-id=\"p" + k + "\">r</ns1:status>"; }) +
           "<ns1:status id=\"z\" persona-id=\"last\">z</ns1:status><ns1:status href=\"#z\"/>"),
      1, statusTag, SOAP_HREF);

  const char *contactsTag = "ns1:get-non-presence-aware-contacts-resp";
  compare<ns1__NonPresenceAwareContactListType>(
      "contacts of one group referred to from another",
      "<ns1:get-non-presence-aware-contacts-resp>"
      "<ns1:group name=\"A\"><ns1:persona-id id=\"c1\" nickname=\"One\">p1</ns1:persona-id>"
      "<ns1:persona-id href=\"#c2\"/></ns1:group>"
      "<ns1:group name=\"B\"><ns1:persona-id id=\"c2\" nickname=\"Two\">p2</ns1:persona-id>"
      "<ns1:persona-id href=\"#c1\"/></ns1:group>"
      "<ns1:group id=\"g\" name=\"C\"><ns1:persona-id>p3</ns1:persona-id></ns1:group>"
      "<ns1:group href=\"#g\"/>" +
          repeat(200, [](const std::string &k) { return "<ns1:group name=\"G" + k + "\"/>"; }) +
          "<ns1:group href=\"#h\"/><ns1:group id=\"h\" name=\"H\"><ns1:persona-id href=\"#c1\"/></ns1:group>"
          "</ns1:get-non-presence-aware-contacts-resp>",
      1, contactsTag, SOAP_OK, "nickname=\"Two\"");
  compare<ns1__NonPresenceAwareContactListType>("references from many groups to the last", groupsReferringToTheLast(300),
                                                2, contactsTag, SOAP_OK, "<ns1:persona-id>p299</ns1:persona-id>");
}

// A thousand ids, on items read through pointers and on items read into the
// block list, and a thousand references: every one is found and filled.
TEST(XmlIdRefFastPath, AThousandIdsAreAllResolved) {
  std::string items, later;
  for (int i = 0; i < 1000; ++i) {
    const std::string k = std::to_string(i);
    items += i % 2 ? "<ns1:domain href=\"#d" + k + "\"/>" : "<ns1:domain id=\"d" + k + "\" name=\"n" + k + "\"/>";
    if (i % 2) later += "<ns1:IMDomainType id=\"d" + k + "\" name=\"n" + k + "\"/>";
  }
  xml::Context ctx;
  ns1__IMDomainListType r;
  r.soap_default(ctx);
  const int err = xml::feed(ctx.get(), envelope("<ns1:get-im-domains-resp>" + items + "</ns1:get-im-domains-resp>" + later, 1),
                            [&](struct soap *s) {
                              if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s))
                                return s->error;
                              r.soap_get(s, "ns1:get-im-domains-resp", nullptr);
                              return s->error ? s->error : soap_body_end_in(s) || soap_envelope_end_in(s);
                            });
  ASSERT_EQ(err, SOAP_OK);
  ASSERT_EQ(r.__sizedomain, 1000);
  int filled = 0;
  for (int i = 0; i < 1000; ++i)
    if (r.domain[i] && r.domain[i]->name && std::string(r.domain[i]->name) == "n" + std::to_string(i)) ++filled;
  EXPECT_EQ(filled, 1000);
}

// References into a block list that moves when the list is saved: groups
// are read by value into it, so a group copied from another (href) and the
// contacts that refer across groups must all land in the final array.
TEST(XmlIdRefFastPath, ReferencesIntoAMovingBlockListLandInTheFinalArray) {
  const std::string body =
      "<ns1:get-non-presence-aware-contacts-resp>"
      "<ns1:group href=\"#h\"/>"
      "<ns1:group name=\"A\"><ns1:persona-id id=\"c1\" nickname=\"One\">p1</ns1:persona-id></ns1:group>" +
      repeat(300, [](const std::string &k) { return "<ns1:group name=\"G" + k + "\"><ns1:persona-id href=\"#c1\"/></ns1:group>"; }) +
      "<ns1:group id=\"h\" name=\"H\"><ns1:persona-id href=\"#c1\"/><ns1:persona-id>p9</ns1:persona-id></ns1:group>"
      "</ns1:get-non-presence-aware-contacts-resp>";
  xml::Context ctx;
  ns1__NonPresenceAwareContactListType r;
  r.soap_default(ctx);
  const int err = xml::feed(ctx.get(), envelope(body, 1), [&](struct soap *s) {
    if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s)) return s->error;
    r.soap_get(s, "ns1:get-non-presence-aware-contacts-resp", nullptr);
    return s->error ? s->error : soap_body_end_in(s) || soap_envelope_end_in(s);
  });
  ASSERT_EQ(err, SOAP_OK);
  ASSERT_EQ(r.__sizegroup, 303);
  auto contact = [&](int g, int c) -> std::string {
    const auto &group = r.group[g];
    if (c >= group.__sizepersona_id || !group.persona_id[c] || !group.persona_id[c]->__item) return "-";
    return group.persona_id[c]->__item;
  };
  // The first group is a copy of the last one, made once the message was read.
  EXPECT_STREQ(r.group[0].name, "H");
  ASSERT_EQ(r.group[0].__sizepersona_id, 2);
  EXPECT_EQ(contact(0, 0), "p1");
  EXPECT_EQ(contact(0, 1), "p9");
  int found = 0;
  for (int g = 2; g < 302; ++g)
    if (r.group[g].name == "G" + std::to_string(g - 2) && contact(g, 0) == "p1") ++found;
  EXPECT_EQ(found, 300);
  EXPECT_EQ(contact(302, 0), "p1");
}

// References from the small lists of many items of a list that moves when
// it is saved (groups are read by value, each with its own list of
// contacts): every one lands in its own group of the final array. With more
// ids than two a bucket the id table grows, twice for 20,000; each size is
// read twice in one context, so the second read starts from the table that
// clearing the first one left.
TEST(XmlIdRefFastPath, ReferencesFromManySmallListsLandInTheirItems) {
  for (const int n : {2000, 20000}) {
    xml::Context ctx;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::to_string(n) + " groups, read " + std::to_string(round + 1));
      ns1__NonPresenceAwareContactListType r;
      r.soap_default(ctx);
      const int err = xml::feed(ctx.get(), envelope(groupsReferringToTheLast(n), 2), [&](struct soap *s) {
        if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s)) return s->error;
        r.soap_get(s, "ns1:get-non-presence-aware-contacts-resp", nullptr);
        return s->error ? s->error : soap_body_end_in(s) || soap_envelope_end_in(s);
      });
      ASSERT_EQ(err, SOAP_OK);
      ASSERT_EQ(r.__sizegroup, n + 1);
      auto contact = [&](int g, int c) -> std::string {
        const auto &group = r.group[g];
        if (c >= group.__sizepersona_id || !group.persona_id[c] || !group.persona_id[c]->__item) return "-";
        return group.persona_id[c]->__item;
      };
      int landed = 0;
      for (int g = 0; g < n; ++g) {
        const std::string k = std::to_string(g);
        bool ok = r.group[g].name == "g" + k && contact(g, 0) == "p" + k;
        if (g % 3 == 0)
          ok = ok && r.group[g].__sizepersona_id == 3 && contact(g, 1) == "own" + k &&
               contact(g, 2) == "p" + std::to_string((g + 1) % n);
        else
          ok = ok && r.group[g].__sizepersona_id == 1;
        if (ok) ++landed;
      }
      EXPECT_EQ(landed, n);
      EXPECT_EQ(r.group[n].__sizepersona_id, n);
    }
  }
}

}  // namespace
}  // namespace vsc::xmltest
