// Request messages written by the generated writers, and response texts read
// by the generated readers, through the request's own building and copying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VelSoapClient/requests/RequestMessages.h"
#include "tests/support/case_name.h"
#include "tests/xml/xml_io.h"

namespace xml = vsc::binding::xml;
namespace msg = vsc::messages;

namespace {

// Starts with a blank because it is joined directly to the tag name; the same goes for the
// attributes given to element().
const char kNs[] = " xmlns:ns1=\"urn:ostrand:orsa:soap\"";

// "<ns1:tag ...>inner</ns1:tag>" with the service namespace declared.
std::string element(const std::string& tag, const std::string& inner, const std::string& attributes = "") {
  return "<ns1:" + tag + kNs + attributes + ">" + inner + "</ns1:" + tag + ">";
}

// Reads one element into an object set to its defaults first, so members the text does not mention
// have a known value. What the object points to lives in the memory of `ctx`, so the context must
// outlive the object. A reading error is noted with the text, and the test goes on.
template <class T>
T read(xml::Context& ctx, const std::string& text, const char* tag) {
  T object;
  object.soap_default(ctx);
  EXPECT_EQ(xml::fromXml(ctx, text, object, tag), SOAP_OK) << text;
  return object;
}

// A written element without the XML declaration and the namespace
// declarations the writer puts on a top-level element.
template <class T>
std::string write(xml::Context& ctx, const T& object, const char* tag) {
  std::string text = xml::toXml(ctx.get(), object, tag);
  // Drops whatever stands before the first service element. Were there none, find() would give
  // npos and the whole text would go, so the comparison in the test would fail.
  text.erase(0, text.find("<ns1:"));
  // Removes one declaration per round. From the blank before "xmlns:" the inner find() gives the
  // opening quote and the outer one the closing quote; adding 1 takes in that quote, and
  // subtracting `at` turns the position into a length.
  for (std::string::size_type at; (at = text.find(" xmlns:")) != std::string::npos;)
    text.erase(at, text.find('"', text.find('"', at) + 1) + 1 - at);
  return text;
}

ContactGroup group(std::string name, std::vector<ContactRecord> contacts) { return {std::move(name), std::move(contacts)}; }

// --- configuration -----------------------------------------------------------------

TEST(AllConfigResponse, UserThenSystemPairsAppendedInDocumentOrderWithoutMerging) {
  xml::Context ctx;
  auto response = read<_ns1__get_all_config_resp>(
      ctx,
      element("get-all-config-resp",
              "<ns1:get-system-config-resp><ns1:property name=\"c\">3</ns1:property>"
              "<ns1:property name=\"a\">9</ns1:property></ns1:get-system-config-resp>"
              "<ns1:get-user-config-resp><ns1:property name=\"a\" is-public=\"true\">1</ns1:property>"
              "<ns1:property name=\"b\" is-public=\"false\">2</ns1:property></ns1:get-user-config-resp>"),
      "ns1:get-all-config-resp");
  // The caller's own pair must stay in front. The answer above has its system part first, yet the
  // user pairs come out before the system pairs. The name "a" is in both parts and appears twice,
  // with 1 and with 9, and the is-public attribute makes no difference.
  std::vector<ConfigItem> items{{"z", "0"}};
  msg::appendAllConfig(response, items);
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"z", "0"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"a", "9"}}));
}

struct DomainCase {
  const char* name;
  std::string list;  // the im-domains answer, empty: none
  // No value means that no pair is appended; an empty text means a pair with an empty value.
  std::optional<std::string> joined;
  friend void PrintTo(const DomainCase& c, std::ostream* os) { *os << c.name; }
};

class AllConfigDomains : public testing::TestWithParam<DomainCase> {};

TEST_P(AllConfigDomains, JoinedWithCommasIntoOnePair) {
  xml::Context ctx;
  auto response = read<_ns1__get_all_config_resp>(ctx, element("get-all-config-resp", GetParam().list),
                                                  "ns1:get-all-config-resp");
  // Starts empty, so the list must end up with exactly one pair or none.
  std::vector<ConfigItem> items;
  msg::appendAllConfig(response, items);
  if (GetParam().joined)
    EXPECT_EQ(items, (std::vector<ConfigItem>{{"Presence.IMDomains", *GetParam().joined}}));
  else
    EXPECT_TRUE(items.empty());
}

// An empty domain list still gives a pair, with an empty value, while an absent list gives none. A
// domain without a name keeps its place as an empty text, so an unnamed one before "d2" gives
// ",d2".
INSTANTIATE_TEST_SUITE_P(
    Lists, AllConfigDomains,
    testing::Values(
        DomainCase{"three",
                   "<ns1:get-im-domains-resp><ns1:domain name=\"d1\"/><ns1:domain name=\"d2\"/>"
                   "<ns1:domain name=\"d3\"/></ns1:get-im-domains-resp>",
                   "d1,d2,d3"},
        DomainCase{"one", "<ns1:get-im-domains-resp><ns1:domain name=\"d1\"/></ns1:get-im-domains-resp>", "d1"},
        DomainCase{"empty", "<ns1:get-im-domains-resp/>", ""},
        DomainCase{"unnamed", "<ns1:get-im-domains-resp><ns1:domain/><ns1:domain name=\"d2\"/></ns1:get-im-domains-resp>",
                   ",d2"},
        DomainCase{"absent", "", std::nullopt}),
    vsc::test::CaseName());

// Bytes of a C string's storage are all zero over its former length.
bool zeroed(const char* value, std::size_t length) {
  // The caller passes the former length, because strlen() of a wiped string is 0 and would check
  // nothing.
  for (std::size_t i = 0; i < length; ++i)
    if (value[i] != '\0') return false;
  return true;
}

TEST(AllConfigResponse, DirectoryPasswordCopiedIntactThenZeroedInTheResponse) {
  xml::Context ctx;
  auto response = read<_ns1__get_all_config_resp>(
      ctx,
      element("get-all-config-resp",
              "<ns1:get-system-config-resp><ns1:property name=\"Directory.Password\">s3cret</ns1:property>"
              "<ns1:property name=\"directory.password\">kept</ns1:property></ns1:get-system-config-resp>"
              "<ns1:get-user-config-resp><ns1:property name=\"Directory.Password\">user</ns1:property>"
              "</ns1:get-user-config-resp>"),
      "ns1:get-all-config-resp");
  std::vector<ConfigItem> items;
  msg::appendAllConfig(response, items);
  // All three values arrive whole, so the copy must be made before the wiping. User pairs come
  // first here as well, and the two spellings of the name count as different names.
  EXPECT_EQ(items, (std::vector<ConfigItem>{
                       {"Directory.Password", "user"}, {"Directory.Password", "s3cret"}, {"directory.password", "kept"}}));
  const auto* system = response.get_system_config_resp;
  // Guards the two index accesses below.
  ASSERT_EQ(system->__sizeproperty, 2);
  // The text of a system property is in __mixed, that of a user property in __item; the generated
  // types name the same thing differently.
  EXPECT_TRUE(zeroed(system->property[0].__mixed, std::strlen("s3cret")));
  EXPECT_STREQ(system->property[1].__mixed, "kept");  // other letter case: not the password
  EXPECT_STREQ(response.get_user_config_resp->property[0].__item, "user");  // only system properties
}

TEST(SystemConfigMerge, AppendsOnlyNewNamesAndWipesThePasswordEitherWay) {
  xml::Context ctx;
  auto response = read<_ns1__get_system_config_resp>(
      ctx,
      element("get-system-config-resp",
              "<ns1:property name=\"c\">7</ns1:property><ns1:property name=\"e\">5</ns1:property>"
              "<ns1:property name=\"e\">6</ns1:property>"
              "<ns1:property name=\"Directory.Password\">again</ns1:property>"
              "<ns1:property name=\"Directory.Password\">twice</ns1:property>"),
      "ns1:get-system-config-resp");
  std::vector<ConfigItem> items{{"c", "3"}};
  msg::mergeSystemConfig(response, items);
  // A name is looked up in the list as it grows. "c" is there already, so 7 is dropped and 3
  // stays; "e" is appended with 5, and the 6 after it then finds "e" taken. The second password is
  // dropped in the same way.
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"c", "3"}, {"e", "5"}, {"Directory.Password", "again"}}));
  // Both passwords, "again" and "twice", are five characters long.
  EXPECT_TRUE(zeroed(response.property[3].__mixed, 5));
  EXPECT_TRUE(zeroed(response.property[4].__mixed, 5));  // not appended, still wiped
}

// --- contacts ------------------------------------------------------------------------

TEST(AddContactRequest, IndexesPerGroupDisplayOnPhoneAndDomainAlwaysWritten) {
  xml::Context ctx;
  // In these records `first` is the persona, `second` a nickname and `third` the domain. The
  // nickname "ignored" must not appear in the message.
  const std::vector<ContactGroup> groups{
      group("A", {{"p1", "ignored", "d.example"}, {"p2", "", ""}, {"p3", "", "x"}}),
      group("B", {{"q1", "", ""}}),
      group("", {})};
  msg::AddContactRequest request(groups);
  // The index starts at 1 again in each group. An empty domain is written as an empty attribute
  // and not left out, and a group without records is still written, with an empty name if it has
  // none.
  EXPECT_EQ(write(ctx, request.message, "ns1:add-contact"),
            "<ns1:add-contact>"
            "<ns1:group name=\"A\">"
            "<ns1:persona-id index=\"1\" display-on-phone=\"true\" domain=\"d.example\">p1</ns1:persona-id>"
            "<ns1:persona-id index=\"2\" display-on-phone=\"true\" domain=\"\">p2</ns1:persona-id>"
            "<ns1:persona-id index=\"3\" display-on-phone=\"true\" domain=\"x\">p3</ns1:persona-id>"
            "</ns1:group>"
            "<ns1:group name=\"B\">"
            "<ns1:persona-id index=\"1\" display-on-phone=\"true\" domain=\"\">q1</ns1:persona-id>"
            "</ns1:group>"
            "<ns1:group name=\"\"></ns1:group>"
            "</ns1:add-contact>");
}

TEST(DeleteContactRequest, GroupsWithoutIndexPersonasWithDomain) {
  xml::Context ctx;
  // The nickname "nick" is given but must not be written: deleting needs the group, the persona
  // and the domain.
  const std::vector<ContactGroup> groups{group("A", {{"p1", "nick", "d1"}, {"p2", "", ""}}), group("B", {})};
  msg::DeleteContactRequest request(groups);
  EXPECT_EQ(write(ctx, request.message, "ns1:delete-contact"),
            "<ns1:delete-contact>"
            "<ns1:group name=\"A\"><ns1:persona-id domain=\"d1\">p1</ns1:persona-id>"
            "<ns1:persona-id domain=\"\">p2</ns1:persona-id></ns1:group>"
            "<ns1:group name=\"B\"></ns1:group>"
            "</ns1:delete-contact>");
}

TEST(NicknameRequest, RecordsOfAllGroupsFlattenedWithoutGroupNames) {
  xml::Context ctx;
  // Here the second field is what the request is about: it becomes the text of the element. The
  // group names "x" and "y" must not appear.
  const std::vector<ContactGroup> groups{group("x", {{"p1", "r1", "d1"}, {"p2", "r2", ""}}),
                                         group("y", {{"p3", "r3", "d3"}})};
  msg::NicknameRequest request(groups);
  EXPECT_FALSE(request.empty());
  EXPECT_EQ(write(ctx, request.message, "ns1:set-contact-nickname"),
            "<ns1:set-contact-nickname>"
            "<ns1:nickname persona-id=\"p1\" domain=\"d1\">r1</ns1:nickname>"
            "<ns1:nickname persona-id=\"p2\" domain=\"\">r2</ns1:nickname>"
            "<ns1:nickname persona-id=\"p3\" domain=\"d3\">r3</ns1:nickname>"
            "</ns1:set-contact-nickname>");
  // empty() goes by the records and not by the groups: two groups without records still make an
  // empty request.
  const std::vector<ContactGroup> empties{group("x", {}), group("y", {})};
  EXPECT_TRUE(msg::NicknameRequest(empties).empty());
}

TEST(StatusRows, OneRowPerStatusAppendedAfterTheCallersRows) {
  xml::Context ctx;
  auto response = read<ns1__ContactListStatusType>(
      ctx,
      element("add-contact-resp",
              "<ns1:status ret-code=\"18004\" persona-id=\"p1\" group=\"A\" nickname=\"n\" index=\"1\" "
              "display-on-phone=\"true\" is-vels=\"false\" domain=\"d1\"> gone </ns1:status>"
              "<ns1:status persona-id=\"p2\"/>"
              "<ns1:status ret-code=\"0\" group=\"B\">ok</ns1:status>"),
      "ns1:add-contact-resp");
  // A row that is there before the call must stay at index 0, so three statuses make four rows.
  std::vector<ContactStatusRecord> rows{{"earlier", "", "", "", "", ""}};
  msg::appendStatusRows(response, rows);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].retCode, "earlier");
  // Puts the fields of a row into one list, so that a mismatch prints the whole row and not a
  // single field.
  const auto fields = [](const ContactStatusRecord& r) {
    return std::vector<std::string>{r.retCode, r.personaId, r.group, r.status, r.domain, r.message};
  };
  // The message is looked up from the return code, while the status is the element's own text with
  // its blanks kept. A missing code gives "unknown error:", unlike "0", which means success.
  // Nickname, index and the two flags of the answer have no place in the row.
  EXPECT_EQ(fields(rows[1]), (std::vector<std::string>{"18004", "p1", "A", " gone ", "d1", "Contact does not exist."}));
  EXPECT_EQ(fields(rows[2]), (std::vector<std::string>{"", "p2", "", "", "", "unknown error:"}));
  EXPECT_EQ(fields(rows[3]), (std::vector<std::string>{"0", "", "B", "ok", "", "Succeeded"}));
}

TEST(StatusRows, NicknameStatusesHaveNoGroup) {
  xml::Context ctx;
  auto response = read<_ns1__set_contact_nickname_resp>(
      ctx,
      element("set-contact-nickname-resp",
              "<ns1:status ret-code=\"18012\" persona-id=\"p1\" domain=\"d\">no</ns1:status>"),
      "ns1:set-contact-nickname-resp");
  // The nickname answer has its own type without a group, so the row's group must come out empty.
  std::vector<ContactStatusRecord> rows;
  msg::appendStatusRows(response, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].group, "");
  EXPECT_EQ(rows[0].personaId, "p1");
  EXPECT_EQ(rows[0].message, "The record is not found");
}

TEST(NonPresenceAwareContacts, GroupsAndPersonasInDocumentOrder) {
  xml::Context ctx;
  auto response = read<ns1__NonPresenceAwareContactListType>(
      ctx,
      element("get-non-presence-aware-contacts-resp",
              "<ns1:group name=\"G\"><ns1:persona-id nickname=\"Nick\">p1</ns1:persona-id>"
              "<ns1:persona-id>p2</ns1:persona-id></ns1:group>"
              "<ns1:group name=\"Empty\"/><ns1:group/>"),
      "ns1:get-non-presence-aware-contacts-resp");
  // The group already in the list stays first, which is why the checks start at index 1.
  std::vector<ContactGroup> groups{group("earlier", {})};
  msg::appendNonPresenceAwareContacts(response, groups);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[1].name, "G");
  ASSERT_EQ(groups[1].contacts.size(), 2u);
  EXPECT_EQ(groups[1].contacts[0].first, "p1");
  EXPECT_EQ(groups[1].contacts[0].second, "Nick");
  EXPECT_EQ(groups[1].contacts[1].first, "p2");
  EXPECT_EQ(groups[1].contacts[1].second, "");
  // The persona goes into `first` and the nickname into `second`. This answer brings no domain, so
  // `third` stays empty.
  EXPECT_EQ(groups[1].contacts[1].third, "");
  EXPECT_EQ(groups[2].name, "Empty");
  EXPECT_TRUE(groups[2].contacts.empty());
  // A group without a name is kept, with an empty name, and not skipped.
  EXPECT_EQ(groups[3].name, "");
}

// --- contact information -------------------------------------------------------------

TEST(ContactInfoRequests, PersonaReferencesAndRecordsWithFixedContentTypeAndVersion) {
  xml::Context ctx;
  // The second reference has no domain and must still be written, with an empty attribute.
  const std::vector<PersonaReference> references{{"p1", "d1"}, {"p2", ""}};
  msg::PersonaListRequest personas(references);
  EXPECT_EQ(write(ctx, personas.message, "ns1:get-contact-info"),
            "<ns1:get-contact-info><ns1:persona-id domain=\"d1\">p1</ns1:persona-id>"
            "<ns1:persona-id domain=\"\">p2</ns1:persona-id></ns1:get-contact-info>");

  // The text goes as it is, only escaped for XML.
  const std::vector<ContactRecord> records{
      {"p1", "d1", "BEGIN:VCARD\nFN:A &amp; B\nEND:VCARD"}, {"p2", "", "t2"}, {"p3", "d3", ""}};
  // The first text already contains "&amp;" and is escaped again to "&amp;amp;", so that a reader
  // gets back exactly the text given. The line breaks stay as they are. An empty text, as for p3,
  // makes a self-closing element.
  msg::ModifyContactInfoRequest modify(records);
  // A context of its own: the engine keeps its attribute slots in the order
  // it first met their names.
  xml::Context fresh;
  EXPECT_EQ(write(fresh, modify.message, "ns1:modify-contact-info"),
            "<ns1:modify-contact-info>"
            "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p1\" domain=\"d1\">"
            "BEGIN:VCARD\nFN:A &amp;amp; B\nEND:VCARD</ns1:contact-info>"
            "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p2\" domain=\"\">"
            "t2</ns1:contact-info>"
            "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p3\" domain=\"d3\"/>"
            "</ns1:modify-contact-info>");
}

TEST(ContactInfoResponse, RecordsAppendedWithPersonaDomainAndText) {
  xml::Context ctx;
  auto response = read<ns1__ContactInfoListType>(
      ctx,
      element("get-contact-info-resp",
              "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p1\" "
              "domain=\"d1\">card</ns1:contact-info><ns1:contact-info/>"),
      "ns1:get-contact-info-resp");
  std::vector<ContactRecord> records{{"earlier", "", ""}};
  // The fields are persona, domain and text, in the order ModifyContactInfoRequest takes them. In
  // the records of a contact group the domain is the third field, so the two uses of ContactRecord
  // must not be mixed.
  msg::appendContactInfo(response, records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].first, "p1");
  EXPECT_EQ(records[1].second, "d1");
  EXPECT_EQ(records[1].third, "card");
  // An element without attributes and text still makes a record. The joined fields show in one
  // comparison that all three are empty.
  EXPECT_EQ(records[2].first + records[2].second + records[2].third, "");
}

// --- one-time password and calendaring ---------------------------------------------

struct PasswordCase {
  const char* name;
  std::string inner;
  // Tells which alternative the answer held and not whether there is a password: a success without
  // a password is granted too.
  bool granted;
  std::string password;
  std::string reason;
  friend void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }
};

class OneTimePasswordAnswer : public testing::TestWithParam<PasswordCase> {};

TEST_P(OneTimePasswordAnswer, SuccessFailureOrNeither) {
  xml::Context ctx;
  // Neither alternative: only a self-closing answer is read at all.
  const std::string answerText = GetParam().inner.empty()
                                     ? std::string("<ns1:get-onetime-password-resp") + kNs + "/>"
                                     : element("get-onetime-password-resp", GetParam().inner);
  auto response = read<ns1__GetOneTimePasswordStatusType>(ctx, answerText, "ns1:get-onetime-password-resp");
  // Copies the password out and wipes it in the response, so it has to be read from `answer` from
  // here on.
  const msg::OneTimePasswordAnswer answer = msg::readOneTimePassword(response);
  EXPECT_EQ(answer.granted, GetParam().granted);
  EXPECT_EQ(answer.password, GetParam().password);
  EXPECT_EQ(answer.reason, GetParam().reason);
  // The copy is the only plain text left: the answer's is zeroed.
  if (answer.granted && !answer.password.empty()) {
    // The union's success member may be read only when the answer was a success. A success without
    // a password has no text to check, which the second condition leaves out.
    const char* left = response.union_GetOneTimePasswordStatusType.success->password;
    EXPECT_TRUE(zeroed(left, answer.password.size()));
  }
}

TEST(Secrets, TakenOutOfTheAnswerAndZeroedThere) {
  // A writable array, since the function overwrites the text in place; a string literal must not
  // be changed.
  char key[] = "SK-session-0042";
  EXPECT_EQ(msg::takeSecret(key), "SK-session-0042");
  // sizeof takes in the ending zero as well, so the whole array is checked.
  EXPECT_TRUE(zeroed(key, sizeof(key)));
  char empty[] = "";
  EXPECT_EQ(msg::takeSecret(empty), "");
  // A null pointer gives the same empty result as an empty text, so callers need not test for it.
  EXPECT_EQ(msg::takeSecret(nullptr), "");
}

// "successWithoutPassword" and "neither" both give an empty password and an empty reason. Only
// `granted` tells them apart, just as it tells a failure without a reason from such a success.
INSTANTIATE_TEST_SUITE_P(
    Answers, OneTimePasswordAnswer,
    testing::Values(
        PasswordCase{"success", "<ns1:success><ns1:password>P-otp-77</ns1:password></ns1:success>", true, "P-otp-77", ""},
        PasswordCase{"successWithoutPassword", "<ns1:success/>", true, "", ""},
        PasswordCase{"failure", "<ns1:failure><ns1:reason>R</ns1:reason></ns1:failure>", false, "", "R"},
        PasswordCase{"failureWithoutReason", "<ns1:failure/>", false, "", ""},
        PasswordCase{"neither", "", false, "", ""}),
    vsc::test::CaseName());

TEST(CalendaringStatus, WhiteSpaceAroundRemovedInnerKept) {
  // Vertical tab and form feed count as white space too, and the two blanks inside stay.
  EXPECT_EQ(msg::trimmedStatus(" \t\r\n enabled  now \n\v\f"), "enabled  now");
  EXPECT_EQ(msg::trimmedStatus("x"), "x");
  // A text of blanks alone ends up empty, the same as null, so the two cannot be told apart
  // afterwards.
  EXPECT_EQ(msg::trimmedStatus("  "), "");
  EXPECT_EQ(msg::trimmedStatus(nullptr), "");
}

}  // namespace
