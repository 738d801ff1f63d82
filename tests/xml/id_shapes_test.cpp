// Answers whose ids and references come in the shapes that once read in
// quadratic time: many references to one id, many class references resolved
// at the end, many outermost lists each holding a reference, a chain of class
// references each complete only once the next one is. What is read and
// what every reference resolves to is pinned at sizes on both sides of the
// engine's growing structures (the entry log, the id table, the worklist of
// pending copies), so that a bounded walk that stops too early shows here.
#include "tests/xml/answer_shapes.h"
#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// 256 and 512 records of the entry log, 3,999 and 16,383 entries of the id table.
const long kSizes[] = {1, 2, 255, 256, 257, 600, 2100, 4100, 9000, 17000};

struct Read {
  xml::Context ctx;
  ns1__NonPresenceAwareContactListType r;
  int error;
  Read(AnswerShape shape, long n) : Read(shapedContactsAnswer(shape, n)) {}
  explicit Read(const std::string &response) {
    const std::string http = httpResponse(envelope(response));
    r.soap_default(ctx);
    InputSource in(ctx, memorySource(http.data(), http.size()));
    error = soap_recv___ns1__get_non_presence_aware_contacts(ctx, &r);
  }
  // The object entered under `id`, still in the table until the context ends.
  void *entered(const std::string &id) {
    struct soap_ilist *ip = soap_lookup(ctx, ("#" + id).c_str());  // the engine keys ids as references
    return ip ? ip->ptr : nullptr;
  }
};

std::string text(const ns1__NonPresenceAwareContactType *c) { return c && c->__item ? c->__item : "-"; }

// The groups that hold what the one group defined with name "x" holds.
long copiesOfX(const ns1__NonPresenceAwareContactListType &r) {
  long named = 0;
  for (int k = 0; k < r.__sizegroup; ++k)
    if (r.group[k].name && std::string(r.group[k].name) == "x" && r.group[k].__sizepersona_id == 0) ++named;
  return named;
}

TEST(XmlIdShapes, ManyGroupsReferringToOneIdAllGetIt) {
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    Read rd(AnswerShape::OneId, n);
    ASSERT_EQ(rd.error, SOAP_OK);
    ASSERT_EQ(rd.r.__sizegroup, n + 1);
    const auto &last = rd.r.group[n];
    ASSERT_EQ(last.__sizepersona_id, 1);
    ASSERT_EQ(text(last.persona_id[0]), "p");
    long same = 0;
    for (long k = 0; k < n; ++k)
      if (rd.r.group[k].__sizepersona_id == 1 && rd.r.group[k].persona_id[0] == last.persona_id[0]) ++same;
    EXPECT_EQ(same, n);
  }
}

TEST(XmlIdShapes, GroupsReferringToEarlierGroupsAreTheirCopies) {
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    Read rd(AnswerShape::GroupRefs, n);
    ASSERT_EQ(rd.error, SOAP_OK);
    ASSERT_EQ(rd.r.__sizegroup, 2 * n);
    EXPECT_EQ(copiesOfX(rd.r), 2 * n);
    // the id names the group where it was read, in the final array
    EXPECT_EQ(rd.entered("g0"), (void *)&rd.r.group[0]);
    EXPECT_EQ(rd.entered("g" + std::to_string(n - 1)), (void *)&rd.r.group[n - 1]);
  }
}

TEST(XmlIdShapes, ReferencesFromManySkippedListsLandOnTheirContacts) {
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    Read rd(AnswerShape::Lists, n);
    ASSERT_EQ(rd.error, SOAP_OK);
    ASSERT_EQ(rd.r.__sizegroup, 1);
    const auto &defs = rd.r.group[0];
    ASSERT_EQ(defs.__sizepersona_id, n);
    long landed = 0;
    for (long k = 0; k < n; ++k) {
      const std::string key = std::to_string(k);
      auto *list = static_cast<ns1__NonPresenceAwareContactListType *>(rd.entered("g" + key));
      if (!list || list->__sizegroup != 1 || list->group[0].__sizepersona_id != 1) continue;
      if (list->group[0].persona_id[0] == defs.persona_id[k] && rd.entered("y" + key) == defs.persona_id[k] &&
          text(defs.persona_id[k]) == "p")
        ++landed;
    }
    EXPECT_EQ(landed, n);
  }
}

TEST(XmlIdShapes, AChainOfGroupsEachReferringToTheNextAllGetTheLast) {
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    Read rd(AnswerShape::GroupChain, n);
    ASSERT_EQ(rd.error, SOAP_OK);
    ASSERT_EQ(rd.r.__sizegroup, n + 1);
    EXPECT_EQ(copiesOfX(rd.r), n + 1);
    // each id names the group where it was read, in the final array
    EXPECT_EQ(rd.entered("c0"), (void *)&rd.r.group[0]);
    EXPECT_EQ(rd.entered("c" + std::to_string(n)), (void *)&rd.r.group[n]);
  }
}

// Groups that wait for each other in a cycle are never complete: the read is
// refused, naming the id that the resolution found waiting last.
TEST(XmlIdShapes, GroupsWaitingForEachOtherAreRefused) {
  struct Case {
    const char *groups;
    const char *id;
  } cases[] = {
      {"<ns1:group id=\"a\" ref=\"b\" name=\"1\"/><ns1:group id=\"b\" ref=\"a\" name=\"2\"/>", "#b"},
      {"<ns1:group id=\"a\" ref=\"a\" name=\"1\"/>", "#a"},
      // a chain that ends in a cycle, and a group referring to its start
      {"<ns1:group id=\"a\" ref=\"b\" name=\"1\"/><ns1:group id=\"b\" ref=\"c\" name=\"2\"/>"
       "<ns1:group id=\"c\" ref=\"b\" name=\"3\"/><ns1:group ref=\"a\"/>",
       "#c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.groups);
    Read rd(std::string("<ns1:get-non-presence-aware-contacts-resp>") + c.groups +
            "</ns1:get-non-presence-aware-contacts-resp>");
    EXPECT_EQ(rd.error, SOAP_HREF);
    EXPECT_STREQ(static_cast<struct soap *>(rd.ctx)->id, c.id);
  }
}

}  // namespace
}  // namespace vsc::xmltest
