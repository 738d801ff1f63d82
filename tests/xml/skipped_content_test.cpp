// Skipped content through the response readers: a read that fails inside it
// refuses the answer, and its nesting is bounded at an exact depth.
#include "binding/limits.h"
#include "tests/xml/xml_fixture.h"

namespace vsc::xmltest {
namespace {

// Groups in what the reader made of an answer, as written back.
int groupsIn(const std::string &back) {
  int n = 0;
  for (std::size_t at = back.find("<ns1:group "); at != std::string::npos; at = back.find("<ns1:group ", at + 1))
    ++n;
  return n;
}

std::string contacts(const std::string &content) {
  return "<ns1:get-non-presence-aware-contacts-resp>" + content + "</ns1:get-non-presence-aware-contacts-resp>";
}

// An element with an id inside skipped content is read for its references;
// when that read fails after taking the start tag, with an error the member
// loops take for "no reader wants this element" (SOAP_TAG_MISMATCH, which the
// simple-content readers gave for an id defined twice, and the choice-only
// reader gives when no alternative fits) or for "the enclosing element ends
// here" (SOAP_NO_TAG), the loops skipped on from inside it: the answer was
// taken with groups lost, and a group with an id that a reference had asked
// for was freed while the id table still pointed into it. The answer is
// refused instead (an id defined twice with the engine's own error, the other
// failures as a syntax error), and the context reads the next one.
TEST(XmlSkippedContent, AFailedReadInsideSkippedContentRefusesTheAnswer) {
  const std::string groupA = "<ns1:group name=\"A\"><ns1:persona-id id=\"a\">pa</ns1:persona-id></ns1:group>";
  const std::string groupH = "<ns1:group name=\"H\"><ns1:persona-id>h</ns1:persona-id></ns1:group>";
  // Group G with `skipped` between its two contacts, then group H.
  auto inG = [&](const std::string &skipped) {
    return contacts("<ns1:group name=\"G\"><ns1:persona-id id=\"a\">p</ns1:persona-id>" + skipped +
                    "<ns1:persona-id>q</ns1:persona-id></ns1:group>" + groupH);
  };
  // Group B with id g, which a group before it refers to, holding `skipped`.
  auto inReferredGroup = [&](const std::string &skipped) {
    return contacts("<ns1:group ref=\"g\"/>" + groupA + "<ns1:group name=\"B\" id=\"g\">" + skipped +
                    "</ns1:group>");
  };
  // The choice-only reader refuses an unknown first child, and an empty
  // element, after it has taken the start tag.
  const std::string choice = " id=\"c\" xsi:type=\"ns1:GetOneTimePasswordStatusType\"";
  // The one-time password answer, whose reader skips one element after its
  // alternative.
  auto afterPassword = [](const std::string &skipped) {
    return "<ns1:get-onetime-password-resp><ns1:success><ns1:password>1</ns1:password></ns1:success>" + skipped +
           "</ns1:get-onetime-password-resp>";
  };
  struct Case {
    const char *name;
    const char *op;
    std::string body;
    int version;
    int error;
    int groups;  // when read
  };
  const char *kContacts = "get_non_presence_aware_contacts";
  const char *kPassword = "get_onetime_password";
  const Case cases[] = {
      {"unknown element without an id", kContacts, inG("<w:x xmlns:w=\"urn:w\"/>"), 2, SOAP_OK, 2},
      // Not skipped: the contact's own reader has taken its start tag when
      // it meets the id a second time.
      {"a contact repeats id a", kContacts, inG("<ns1:persona-id id=\"a\">r</ns1:persona-id>"), 2,
       SOAP_DUPLICATE_ID, 0},
      {"unknown element with an id of its own, read for nothing", kContacts,
       inG("<w:x xmlns:w=\"urn:w\" id=\"b\">t</w:x>"), 2, SOAP_OK, 2},
      {"skipped element repeats id a", kContacts, inG("<w:x xmlns:w=\"urn:w\" id=\"a\"/>"), 2,
       SOAP_DUPLICATE_ID, 0},
      {"skipped element with content repeats id a", kContacts, inG("<w:x xmlns:w=\"urn:w\" id=\"a\">t</w:x>"), 2,
       SOAP_DUPLICATE_ID, 0},
      {"element nested in skipped content repeats id a", kContacts,
       inG("<w:x xmlns:w=\"urn:w\"><w:y id=\"a\">t</w:y></w:x>"), 2, SOAP_DUPLICATE_ID, 0},
      {"skipped element repeats id a, in a group referred to before", kContacts,
       inReferredGroup("<w:x xmlns:w=\"urn:w\" id=\"a\"/>"), 2, SOAP_DUPLICATE_ID, 0},
      {"element two levels down repeats id a, in a group referred to before", kContacts,
       inReferredGroup("<w:x xmlns:w=\"urn:w\"><w:y><w:z id=\"a\">t</w:z></w:y></w:x>"), 2, SOAP_DUPLICATE_ID,
       0},
      {"SOAP 1.1: skipped element repeats id a, in a group referred to before", kContacts,
       inReferredGroup("<w:x xmlns:w=\"urn:w\" id=\"a\"/>"), 1, SOAP_DUPLICATE_ID, 0},
      {"skipped element read as a choice whose first child fits no alternative", kContacts,
       inG("<w:x xmlns:w=\"urn:w\"" + choice + "><w:y/></w:x>"), 2, SOAP_SYNTAX_ERROR, 0},
      {"skipped element read as a choice with no child", kContacts,
       inG("<w:x xmlns:w=\"urn:w\"" + choice + "></w:x>"), 2, SOAP_SYNTAX_ERROR, 0},
      {"after the alternative: unknown element", kPassword, afterPassword("<w:x xmlns:w=\"urn:w\"/>"), 1,
       SOAP_OK, 0},
      {"after the alternative: a read that fails", kPassword,
       afterPassword("<w:x xmlns:w=\"urn:w\"" + choice + "><w:y/></w:x>"), 2, SOAP_SYNTAX_ERROR, 0},
      // Where the independent elements are read after the answer.
      {"SOAP 1.1, after the alternative: a read that fails", kPassword,
       afterPassword("<w:x xmlns:w=\"urn:w\"" + choice + "><w:y/></w:x>"), 1, SOAP_SYNTAX_ERROR, 0},
      {"SOAP 1.1, after the alternative: an element that must be understood", kPassword,
       afterPassword("<w:x xmlns:w=\"urn:w\" SOAP-ENV:mustUnderstand=\"1\"/>"), 1, SOAP_MUSTUNDERSTAND, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Operation &op = operation(c.op);
    xml::Context ctx;
    std::string back = "not read";
    readBack = &back;
    const int err = readResponse(ctx.get(), op, httpResponse(envelope(c.body, c.version)));
    readBack = nullptr;
    EXPECT_EQ(err, c.error);
    if (c.error == SOAP_OK) {
      EXPECT_NE(back, "");
      EXPECT_EQ(groupsIn(back), c.groups);
    } else {
      EXPECT_EQ(back, "");
    }
    EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(op.sample))), 0);
  }
}

// A skipped element holding n nested elements around `inner`.
std::string nested(unsigned n, const std::string &inner = "t") {
  std::string open, close;
  for (unsigned i = 0; i < n; ++i) {
    open += "<w:d>";
    close += "</w:d>";
  }
  return "<w:x xmlns:w=\"urn:w\">" + open + inner + close + "</w:x>";
}

// Every level of skipped content counts against the message depth bound, as
// the elements around it do: Envelope, Body, the response element and the
// group hold the skipped element at level 5, so with the client's bound of 64
// the skipped element and 59 levels nested in it are read, and one more level
// is refused. The bound is checked where the skip enters an element and where
// it meets each nested one: a self-closing element opens no level.
TEST(XmlSkippedContent, NestingBoundOfSkippedContent) {
  const unsigned maxLevel = binding::messageLimits().maxLevel;
  ASSERT_EQ(maxLevel, 64u);
  const unsigned around = 4;  // levels open where the group's children are read
  const unsigned deepest = maxLevel - around - 1;  // nested in the skipped element
  auto inGroup = [](const std::string &skipped) {
    return "<ns1:group name=\"G\">" + skipped + "<ns1:persona-id/></ns1:group>";
  };
  struct Case {
    const char *name;
    unsigned maxLevel;
    std::string skipped;
    int error;
  };
  const Case cases[] = {
      {"the deepest skipped content still read", maxLevel, nested(deepest), SOAP_OK},
      {"one level more", maxLevel, nested(deepest + 1), SOAP_LEVEL},
      {"one level more, self-closing", maxLevel, nested(deepest, "<w:e/>"), SOAP_OK},
      // With a bound that ends at the group, the skipped element itself
      // opens the level too many.
      {"skipped element with content at the bound", around + 1, "<w:x xmlns:w=\"urn:w\">t</w:x>", SOAP_OK},
      {"skipped element with content past the bound", around, "<w:x xmlns:w=\"urn:w\">t</w:x>", SOAP_LEVEL},
      {"self-closing skipped element past the bound", around, "<w:x xmlns:w=\"urn:w\"/>", SOAP_OK},
  };
  const Operation &op = operation("get_non_presence_aware_contacts");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    xml::Context ctx;
    ctx->maxlevel = c.maxLevel;
    EXPECT_EQ(readResponse(ctx.get(), op, httpResponse(envelope(contacts(inGroup(c.skipped))))), c.error);
  }
}

}  // namespace
}  // namespace vsc::xmltest
