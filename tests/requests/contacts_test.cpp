// Contact and contact-information requests end to end against the loopback
// server: what goes out, what comes back into the caller's vectors.
#include <string>
#include <vector>

#include "tests/requests/requests_fixture.h"

namespace reqtest {
namespace {

// Takes both parts by value and moves them into the aggregate, so the temporaries in the test data
// are not copied again.
ContactGroup group(std::string name, std::vector<ContactRecord> contacts) { return {std::move(name), std::move(contacts)}; }

std::string statuses(const std::string& tag, const std::string& inner) { return element(tag, inner); }

// The constructor logs in, so each test starts with a session and can set its answer at once.
class ContactsTest : public RequestsTest {
 protected:
  ContactsTest() { logIn(); }
  // The element of the only request sent, from its start tag to its end tag.
  std::string sentElement(const std::string& tag) const {
    const auto sent = bodies();
    // A fatal assertion cannot be used in a function that returns a value. This one only records
    // the failure, which is why the next line must guard the access to sent[0].
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty()) return {};
    const std::string& body = sent[0];
    // The start tag is matched without its closing bracket so that one with attributes is found
    // too.
    const auto start = body.find("<ns1:" + tag);
    const auto end = body.find("</ns1:" + tag + ">");
    // Hands back the whole body when a tag is missing, so the failed comparison in the test shows
    // what was really sent.
    if (start == std::string::npos || end == std::string::npos) return body;
    // The 7 covers the six characters of "</ns1:" and the closing bracket. For add-contact, with
    // 11 characters, the result ends 18 characters after the start of the end tag.
    return body.substr(start, end + tag.size() + 7 - start);
  }
  std::string lastReason() {
    std::string reason, detail;
    api().GetLastResult(reason, detail);
    return reason;
  }
};

// The index starts at 1 again in each group. Here the third field of a record is the domain, and
// an empty one is still written as an empty attribute. The second field, "x" for p1, is not sent
// at all.
TEST_F(ContactsTest, AddContactSendsGroupsWithIndexedPersonasAndAppendsStatusRows) {
  answer(statuses("add-contact-resp",
                  "<ns1:status ret-code=\"18004\" persona-id=\"p1\" group=\"A\" domain=\"d\">gone</ns1:status>"
                  "<ns1:status persona-id=\"q1\" group=\"B\">?</ns1:status>"));
  const std::vector<ContactGroup> groups{group("A", {{"p1", "x", "d"}, {"p2", "", ""}, {"p3", "", ""}}),
                                         group("B", {{"q1", "", ""}})};
  // A row from before the call, to show that new rows are appended and the vector is not cleared.
  std::vector<ContactStatusRecord> rows{{"earlier", "", "", "", "", ""}};
  ASSERT_EQ(api().AddContact(groups, rows), 0);

  EXPECT_EQ(sentElement("add-contact"),
            "<ns1:add-contact>"
            "<ns1:group name=\"A\">"
            "<ns1:persona-id index=\"1\" display-on-phone=\"true\" domain=\"d\">p1</ns1:persona-id>"
            "<ns1:persona-id index=\"2\" display-on-phone=\"true\" domain=\"\">p2</ns1:persona-id>"
            "<ns1:persona-id index=\"3\" display-on-phone=\"true\" domain=\"\">p3</ns1:persona-id>"
            "</ns1:group>"
            "<ns1:group name=\"B\">"
            "<ns1:persona-id index=\"1\" display-on-phone=\"true\" domain=\"\">q1</ns1:persona-id>"
            "</ns1:group>"
            "</ns1:add-contact>");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].retCode, "earlier");
  EXPECT_EQ(rows[1].retCode, "18004");
  EXPECT_EQ(rows[1].personaId, "p1");
  EXPECT_EQ(rows[1].group, "A");
  EXPECT_EQ(rows[1].status, "gone");
  EXPECT_EQ(rows[1].domain, "d");
  // The message is derived from the code, here 18004, while the text the server sent, "gone", is
  // kept separately in status.
  EXPECT_EQ(rows[1].message, "Contact does not exist.");
  // The second status has no ret-code. It stays an empty string instead of turning into 0, so the
  // row is not mistaken for a success.
  EXPECT_EQ(rows[2].retCode, "");
  EXPECT_EQ(rows[2].message, "unknown error:");
  EXPECT_EQ(lastReason(), "");  // refusals travel in the rows
  EXPECT_EQ(levelOf("soap, add_contact starts"), kInfo);
}

// Takes the same groups as AddContact but writes less: no index, no display-on-phone, and the
// second field "nick" is left out. Code 0 maps to "Succeeded".
TEST_F(ContactsTest, DeleteContactSendsGroupsWithoutIndex) {
  answer(statuses("delete-contact-resp", "<ns1:status ret-code=\"0\" persona-id=\"p1\" group=\"A\"/>"));
  const std::vector<ContactGroup> groups{group("A", {{"p1", "nick", "d1"}})};
  std::vector<ContactStatusRecord> rows;
  ASSERT_EQ(api().DeleteContact(groups, rows), 0);
  EXPECT_EQ(sentElement("delete-contact"),
            "<ns1:delete-contact><ns1:group name=\"A\"><ns1:persona-id domain=\"d1\">p1</ns1:persona-id>"
            "</ns1:group></ns1:delete-contact>");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message, "Succeeded");
  EXPECT_EQ(levelOf("soap, soap::delete_contact"), kInfo);
}

// Here the second field is sent, as the text of the element, and the persona moves into an
// attribute. Group names x and y are lost in flattening, so the rows cannot name a group.
TEST_F(ContactsTest, NicknamesOfAllGroupsFlattenedAndTheirRowsHaveNoGroup) {
  answer(statuses("set-contact-nickname-resp",
                  "<ns1:status ret-code=\"18012\" persona-id=\"p3\" domain=\"d3\">no</ns1:status>"));
  const std::vector<ContactGroup> groups{group("x", {{"p1", "r1", "d1"}, {"p2", "r2", ""}}),
                                         group("y", {{"p3", "r3", "d3"}})};
  std::vector<ContactStatusRecord> rows;
  ASSERT_EQ(api().SetContactNickname(groups, rows), 0);
  EXPECT_EQ(sentElement("set-contact-nickname"),
            "<ns1:set-contact-nickname>"
            "<ns1:nickname persona-id=\"p1\" domain=\"d1\">r1</ns1:nickname>"
            "<ns1:nickname persona-id=\"p2\" domain=\"\">r2</ns1:nickname>"
            "<ns1:nickname persona-id=\"p3\" domain=\"d3\">r3</ns1:nickname>"
            "</ns1:set-contact-nickname>");
  // One row for three nicknames: rows follow the statuses in the answer, so they must not be
  // matched to the input by position.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].group, "");
  EXPECT_EQ(rows[0].message, "The record is not found");
}

TEST_F(ContactsTest, NicknamesOfGroupsWithoutRecordsSendNothingButClearTheLastResult) {
  answerFault();
  std::vector<ContactStatusRecord> rows;
  // Provokes a failure first. Without a reason left over from it, the later check for an empty one
  // would prove nothing.
  ASSERT_NE(api().AddContact({group("A", {{"p", "", ""}})}, rows), 0);  // leaves a fault behind
  ASSERT_NE(lastReason(), "");
  server.clearRecords();
  log.clear();

  // The list itself is not empty, so it passes the input check, but flattening it yields no
  // nickname. That counts as success without a request, and unlike a refused empty list it does
  // reset the last result.
  const std::vector<ContactGroup> empty{group("x", {}), group("y", {})};
  EXPECT_EQ(api().SetContactNickname(empty, rows), 0);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(lastReason(), "");
  EXPECT_EQ(levelOf("soap, set_contact_nickname starts"), kInfo);
}

TEST_F(ContactsTest, NonPresenceAwareContactsAppendedAsGroups) {
  answer(element("get-non-presence-aware-contacts-resp",
                 "<ns1:group name=\"G\"><ns1:persona-id nickname=\"N\">p1</ns1:persona-id>"
                 "<ns1:persona-id>p2</ns1:persona-id></ns1:group><ns1:group name=\"E\"/>"));
  std::vector<ContactGroup> groups{group("earlier", {})};
  ASSERT_EQ(api().GetNonPresenceAwareContacts(groups), 0);
  // The earlier group plus two from the answer. A group without personas is kept as an empty group
  // and not skipped.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1].name, "G");
  ASSERT_EQ(groups[1].contacts.size(), 2u);
  EXPECT_EQ(groups[1].contacts[0].first + "/" + groups[1].contacts[0].second, "p1/N");
  // A missing nickname attribute is read as an empty string.
  EXPECT_EQ(groups[1].contacts[1].first + "/" + groups[1].contacts[1].second, "p2/");
  EXPECT_EQ(groups[2].name, "E");
  EXPECT_TRUE(groups[2].contacts.empty());
  EXPECT_NE(bodies().at(0).find("<ns1:get-non-presence-aware-contacts"), std::string::npos);
}

// The fields of a ContactRecord have other roles here than in AddContact: the second is the domain
// and the third the card text. Content type and version are the same for each record and do not
// come from the caller.
TEST_F(ContactsTest, ModifyContactInfoSendsOneRecordPerInputInOrder) {
  answer(statuses("modify-contact-info-resp", "<ns1:status ret-code=\"0\" persona-id=\"p1\"/>"));
  const std::vector<ContactRecord> records{{"p1", "d1", "card one"}, {"p2", "", "card two"}, {"p3", "d3", "c3"}};
  std::vector<ContactStatusRecord> rows;
  ASSERT_EQ(api().ModifyContactInfo(records, rows), 0);
  EXPECT_EQ(sentElement("modify-contact-info"),
            "<ns1:modify-contact-info>"
            "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p1\" domain=\"d1\">"
            "card one</ns1:contact-info>"
            "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p2\" domain=\"\">"
            "card two</ns1:contact-info>"
            "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p3\" domain=\"d3\">"
            "c3</ns1:contact-info>"
            "</ns1:modify-contact-info>");
  // Three records were sent but the answer holds one status, so there is one row.
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(levelOf("soap, modify_contact_info starts"), kInfo);
}

// The records use the same layout as in ModifyContactInfo, persona, domain and card text, so what
// is read here can be passed back there without rearranging it.
TEST_F(ContactsTest, GetContactInfoSendsPersonasAndAppendsRecords) {
  answer(element("get-contact-info-resp",
                 "<ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"p1\" "
                 "domain=\"d1\">BEGIN:VCARD</ns1:contact-info>"));
  const std::vector<PersonaReference> personas{{"p1", "d1"}, {"p2", ""}};
  std::vector<ContactRecord> records{{"earlier", "", ""}};
  ASSERT_EQ(api().GetContactInfo(personas, records), 0);
  EXPECT_EQ(sentElement("get-contact-info"),
            "<ns1:get-contact-info><ns1:persona-id domain=\"d1\">p1</ns1:persona-id>"
            "<ns1:persona-id domain=\"\">p2</ns1:persona-id></ns1:get-contact-info>");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, "earlier");
  EXPECT_EQ(records[1].first, "p1");
  EXPECT_EQ(records[1].second, "d1");
  EXPECT_EQ(records[1].third, "BEGIN:VCARD");
}

// An answer without records is a success, not an error. The log lines say get-contact-config
// although the element sent is get-contact-info.
TEST_F(ContactsTest, GetContactInfoWithAnEmptyAnswerAppendsNothing) {
  answer("<ns1:get-contact-info-resp/>");
  std::vector<ContactRecord> records;
  ASSERT_EQ(api().GetContactInfo({{"p1", "d1"}}, records), 0);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(levelOf("soap, get-contact-config:0"), kInfo);
  EXPECT_EQ(levelOf("soap, get-contact-config starts"), kInfo);
}

// Code 18012 gives the same message as for nicknames, so the mapping does not depend on the
// operation. The server's own text again ends up only in status.
TEST_F(ContactsTest, DeleteContactInfoMapsTheStatusCodes) {
  answer(statuses("delete-contact-info-resp",
                  "<ns1:status ret-code=\"18012\" persona-id=\"p1\" domain=\"d1\">missing</ns1:status>"));
  std::vector<ContactStatusRecord> rows;
  ASSERT_EQ(api().DeleteContactInfo({{"p1", "d1"}}, rows), 0);
  EXPECT_EQ(sentElement("delete-contact-info"),
            "<ns1:delete-contact-info><ns1:persona-id domain=\"d1\">p1</ns1:persona-id></ns1:delete-contact-info>");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message, "The record is not found");
  EXPECT_EQ(rows[0].status, "missing");
}

// The change requests and the contact-information reads refuse an empty list.
TEST_F(ContactsTest, EmptyInputListsAreRefusedWithoutContactingTheServer) {
  answerFault();
  std::vector<ContactStatusRecord> rows;
  // Leaves a fault behind on purpose, as a marker: if a refused call reset or replaced the last
  // result, the comparisons in the loop would notice.
  ASSERT_NE(api().DeleteContact({group("A", {{"p", "", ""}})}, rows), 0);
  std::string reason, detail;
  api().GetLastResult(reason, detail);
  ASSERT_FALSE(reason.empty());
  server.clearRecords();
  log.clear();

  std::vector<ContactRecord> records;
  // The lambdas share rows and records by reference, so the checks after the loop cover all six
  // calls together.
  const std::vector<std::pair<const char*, std::function<int()>>> calls{
      {"AddContact", [&] { return api().AddContact({}, rows); }},
      {"DeleteContact", [&] { return api().DeleteContact({}, rows); }},
      {"SetContactNickname", [&] { return api().SetContactNickname({}, rows); }},
      {"GetContactInfo", [&] { return api().GetContactInfo({}, records); }},
      {"ModifyContactInfo", [&] { return api().ModifyContactInfo({}, rows); }},
      {"DeleteContactInfo", [&] { return api().DeleteContactInfo({}, rows); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(call(), -1) << name;
    std::string nowReason, nowDetail;
    api().GetLastResult(nowReason, nowDetail);
    // The refusal comes before the last result is reset, so a caller who gets -1 and then asks for
    // the reason still sees that of an earlier request.
    EXPECT_EQ(nowReason, reason) << name;
    EXPECT_EQ(nowDetail, detail) << name;
  }
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(log.size(), 0u);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(records.empty());
}

// The check looks at the number of groups, not at their contacts. AddContact therefore sends the
// group as an empty element, while SetContactNickname, which sends only flattened records, has
// nothing to send for the same input.
TEST_F(ContactsTest, GroupsThatAreAllEmptyStillPassTheCheck) {
  answer(statuses("add-contact-resp", ""));
  std::vector<ContactStatusRecord> rows;
  EXPECT_EQ(api().AddContact({group("A", {})}, rows), 0);
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_NE(bodies().at(0).find("<ns1:group name=\"A\"></ns1:group>"), std::string::npos);
}

}  // namespace
}  // namespace reqtest
