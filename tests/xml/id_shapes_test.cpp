// Answers whose ids and references come in the shapes that once read in
// quadratic time: many references to one id, many class references resolved
// at the end, many outermost lists each holding a reference, a chain of class
// references each complete only once the next one is. What is read and
// what every reference resolves to is pinned at sizes on both sides of the
// engine's growing structures (the entry log, the id table, the worklist of
// pending copies), so that a bounded walk that stops too early shows here.
#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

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
  // prepare: what to set on the context before the read
  Read(AnswerShape shape, long n, void (*prepare)(struct soap *) = nullptr)
      : Read(shapedContactsAnswer(shape, n), prepare) {}
  explicit Read(const std::string &response, void (*prepare)(struct soap *) = nullptr) {
    const std::string http = httpResponse(envelope(response));
    if (prepare) prepare(ctx);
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

// Many references in one list to an id defined after it: each is pushed on
// the id's chain where it lies in the list's blocks, and the list's move
// must follow the whole chain, not only the first few of it.
TEST(XmlIdShapes, ManyForwardReferencesFromOneListToOneIdAllGetIt) {
  for (long m : {1L, 2L, 3L, 4L, 5L, 64L, 1000L}) {
    SCOPED_TRACE(m);
    std::string body = "<ns1:get-non-presence-aware-contacts-resp><ns1:group name=\"refs\">";
    for (long k = 0; k < m; ++k) body += "<ns1:persona-id ref=\"x\"/>";
    Read rd(body + "</ns1:group><ns1:group name=\"def\"><ns1:persona-id id=\"x\">p</ns1:persona-id></ns1:group>"
                   "</ns1:get-non-presence-aware-contacts-resp>");
    ASSERT_EQ(rd.error, SOAP_OK);
    ASSERT_EQ(rd.r.__sizegroup, 2);
    ASSERT_EQ(rd.r.group[0].__sizepersona_id, m);
    ASSERT_EQ(rd.r.group[1].__sizepersona_id, 1);
    const ns1__NonPresenceAwareContactType *x = rd.r.group[1].persona_id[0];
    EXPECT_EQ(text(x), "p");
    long same = 0;
    for (long k = 0; k < m; ++k)
      if (rd.r.group[0].persona_id[k] == x) ++same;
    EXPECT_EQ(same, m);
  }
}

// Groups referring to earlier groups, and a chain of groups each referring to
// the next: every group ends up a copy of the one named "x", and each id
// names the group where it was read, in the final array.
TEST(XmlIdShapes, GroupsReferringToGroupsAreTheirCopies) {
  struct Case {
    AnswerShape shape;
    const char *prefix;   // of the ids
    long (*groups)(long n);
    long (*lastId)(long n);  // the number of the last id, which is its group's place
  } const cases[] = {
      {AnswerShape::GroupRefs, "g", [](long n) { return 2 * n; }, [](long n) { return n - 1; }},
      {AnswerShape::GroupChain, "c", [](long n) { return n + 1; }, [](long n) { return n; }},
  };
  for (const Case &c : cases) {
    for (long n : kSizes) {
      SCOPED_TRACE(std::string(shapeName(c.shape)) + " " + std::to_string(n));
      Read rd(c.shape, n);
      ASSERT_EQ(rd.error, SOAP_OK);
      ASSERT_EQ(rd.r.__sizegroup, c.groups(n));
      EXPECT_EQ(copiesOfX(rd.r), c.groups(n));
      EXPECT_EQ(rd.entered(std::string(c.prefix) + "0"), (void *)&rd.r.group[0]);
      const long last = c.lastId(n);
      EXPECT_EQ(rd.entered(c.prefix + std::to_string(last)), (void *)&rd.r.group[last]);
    }
  }
}

// The skipped lists of the Lists shape whose reference landed on its contact.
void expectEveryListLanded(Read &rd, long n) {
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

TEST(XmlIdShapes, ReferencesFromManySkippedListsLandOnTheirContacts) {
  for (long n : kSizes) {
    SCOPED_TRACE(n);
    Read rd(AnswerShape::Lists, n);
    expectEveryListLanded(rd, n);
  }
}

// The marks by which a block move knows the entries it has taken are
// counted in 32 bits and go on from one message to the next on a context.
// When they wrap in the middle of an answer, the entries made since the last
// wrap must not look taken, or their pointers are left in freed blocks.
TEST(XmlIdShapes, BlockMoveMarksThatWrapWithinAnAnswerTakeEveryEntry) {
  const long n = 600;  // lists, each ended by two block moves: 1,200 marks
  Read early(AnswerShape::Lists, n, [](struct soap *s) { s->shaky_gen = UINT_MAX - 2; });  // wraps in list 2
  expectEveryListLanded(early, n);
  Read late(AnswerShape::Lists, n, [](struct soap *s) { s->shaky_gen = UINT_MAX - 900; });  // in list 451
  expectEveryListLanded(late, n);
}

// Groups referring to groups before and after them in no order, along chains
// of any length: every group holds the name at the end of its chain, and each
// id names the group where it was read. The pending copies then lie in the
// objects in an order unlike the entries', and the list's blocks were
// allocated around each other's freed memory, which the searches and sorts
// of the resolution must not mistake.
TEST(XmlIdShapes, GroupsReferringInAnyOrderGetWhatTheirChainEndsIn) {
  for (long n : {300L, 2100L, 9000L}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(n) + " groups, seed " + std::to_string(seed));
      std::mt19937 rng(seed * 7919 + static_cast<unsigned>(n));
      // a group refers only to one later in a random order of them all: no cycle
      std::vector<long> rank(n), ref(n, -1);
      std::iota(rank.begin(), rank.end(), 0);
      std::shuffle(rank.begin(), rank.end(), rng);
      std::vector<long> byRank(n);
      for (long k = 0; k < n; ++k) byRank[rank[k]] = k;
      std::string body = "<ns1:get-non-presence-aware-contacts-resp>";
      for (long k = 0; k < n; ++k) {
        const long later = n - 1 - rank[k];
        if (later > 0 && rng() % 3 != 0) ref[k] = byRank[rank[k] + 1 + static_cast<long>(rng() % later)];
        body += "<ns1:group id=\"r" + std::to_string(k) + "\"" +
                (ref[k] < 0 ? " name=\"n" + std::to_string(k) + "\"" : " ref=\"r" + std::to_string(ref[k]) + "\"") +
                "/>";
      }
      Read rd(body + "</ns1:get-non-presence-aware-contacts-resp>");
      ASSERT_EQ(rd.error, SOAP_OK);
      ASSERT_EQ(rd.r.__sizegroup, n);
      long right = 0, placed = 0;
      for (long k = 0; k < n; ++k) {
        long end = k;
        while (ref[end] >= 0) end = ref[end];
        const char *name = rd.r.group[k].name;
        if (name && name == "n" + std::to_string(end)) ++right;
        if (rd.entered("r" + std::to_string(k)) == (void *)&rd.r.group[k]) ++placed;
      }
      EXPECT_EQ(right, n);
      EXPECT_EQ(placed, n);
    }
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
