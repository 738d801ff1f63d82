// Engine errors, refusals and endpoint failures of every request of this area,
// and the one-time-password and calendaring requests end to end.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "tests/requests/requests_fixture.h"
#include "tests/support/case_name.h"

namespace reqtest {
namespace {

// The least input for the requests that take groups: one group with one record, so each of them
// has something to send.
const ContactGroup kGroup{"A", {{"p1", "n1", "d1"}}};

// One request with a caller vector that already holds an entry; `same` tells
// whether that vector is still as it was.
struct FailureCase {
  const char* name;
  const char* failureLine;  // followed by the code and ", reason: "; empty: none
  // Seeds its vector with one "kept" entry, makes the request and hands back the return code, so a
  // test may call it repeatedly.
  std::function<int(VelSoapClient&)> call;
  std::function<bool()> same;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// The `call` and `same` of a case hold their vector through a shared pointer captured by value.
// The vectors therefore outlive this function, and copies of a case still look at the same vector.
// The five status requests share one vector, which works because each call resets it before the
// request.
std::vector<FailureCase> failureCases() {
  auto statuses = std::make_shared<std::vector<ContactStatusRecord>>();
  auto reset = [statuses] { *statuses = {ContactStatusRecord{"kept", "", "", "", "", ""}}; };
  auto statusesSame = [statuses] { return statuses->size() == 1 && (*statuses)[0].retCode == "kept"; };
  auto records = std::make_shared<std::vector<ContactRecord>>();
  auto groups = std::make_shared<std::vector<ContactGroup>>();
  auto items = std::make_shared<std::vector<ConfigItem>>();
  return {
      {"AddContact", "soap, soap::add_contact fails:",
       [=](VelSoapClient& c) { reset(); return c.AddContact({kGroup}, *statuses); }, statusesSame},
      {"DeleteContact", "soap, soap::delete_contact fails:",
       [=](VelSoapClient& c) { reset(); return c.DeleteContact({kGroup}, *statuses); }, statusesSame},
      {"SetContactNickname", "soap, soap::set_contact_nickname fails:",
       [=](VelSoapClient& c) { reset(); return c.SetContactNickname({kGroup}, *statuses); }, statusesSame},
      {"ModifyContactInfo", "soap, soap::modify_contact_info fails:",
       [=](VelSoapClient& c) { reset(); return c.ModifyContactInfo({{"p1", "d1", "t"}}, *statuses); }, statusesSame},
      {"DeleteContactInfo", "soap, soap::delete_contact_info fails:",
       [=](VelSoapClient& c) { reset(); return c.DeleteContactInfo({{"p1", "d1"}}, *statuses); }, statusesSame},
      {"GetContactInfo", "soap, soap::get_contact_info fails:",
       [=](VelSoapClient& c) {
         *records = {{"kept", "", ""}};
         return c.GetContactInfo({{"p1", "d1"}}, *records);
       },
       [=] { return records->size() == 1 && (*records)[0].first == "kept"; }},
      {"GetNonPresenceAwareContacts", "soap, soap::get_non_presence_aware_contacts fails:",
       [=](VelSoapClient& c) {
         *groups = {ContactGroup{"kept", {}}};
         return c.GetNonPresenceAwareContacts(*groups);
       },
       [=] { return groups->size() == 1 && (*groups)[0].name == "kept"; }},
      {"GetAllConfig", "soap, soap::get_all_config fails:",
       [=](VelSoapClient& c) {
         *items = {{"kept", "0"}};
         return c.GetAllConfig(*items);
       },
       [=] { return *items == std::vector<ConfigItem>{{"kept", "0"}}; }},
  };
}

class EngineError : public RequestsTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(EngineError, LeavesTheOutputAsItWasAndReportsTheFault) {
  logIn();
  answerFault();
  const int rc = GetParam().call(api());
  EXPECT_GT(rc, 0);
  EXPECT_TRUE(GetParam().same());
  std::string reason, detail, primary, backup;
  api().GetLastResultEx(reason, detail, primary, backup);
  EXPECT_NE(reason, "");
  EXPECT_EQ(detail, "no answer scripted");
  EXPECT_EQ(primary + backup, "");
  const auto lines = log.matching(GetParam().failureLine);
  // The failure must be logged once. This check has to end the test when the count is wrong, since
  // the lines below index lines[0].
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kError);
  // For AddContact with a return code of, say, 12 the line must hold "soap, soap::add_contact
  // fails:12, reason: " followed by the same reason that GetLastResultEx gave.
  EXPECT_NE(lines[0].text.find(GetParam().failureLine + std::to_string(rc) + ", reason: " + reason),
            std::string::npos)
      << lines[0].text;
}

// An answer cut mid-body, a connection reset or dropped without an answer:
// each ends the request in an engine error, and the next request works.
TEST_P(EngineError, ABrokenConnectionEndsInAnErrorAndTheClientGoesOn) {
  logIn();
  const std::vector<std::pair<const char*, std::function<void(vsc::testkit::Response&)>>> breaks{
      {"cut", [](vsc::testkit::Response& r) { r.halfBodyThenClose = true; }},
      {"reset", [](vsc::testkit::Response& r) { r.resetWithoutAnswer = true; }},
      {"dropped", [](vsc::testkit::Response& r) { r.closeWithoutAnswer = true; }}};
  for (const auto& [name, breakIt] : breaks) {
    SCOPED_TRACE(name);
    // exchange(false) returns the old value, so the first request is broken and the later ones get
    // the whole answer. The flag is shared because std::function needs a copyable handler and an
    // atomic cannot be copied.
    auto broken = std::make_shared<std::atomic<bool>>(true);
    // C++17 cannot capture a structured binding by its plain name, hence the capture with an
    // initializer.
    server.setHandler([broken, breakIt = breakIt](const vsc::testkit::Request&) {
      vsc::testkit::Response r = vsc::testkit::soapResponse("<ns1:get-onetime-password-resp/>");
      if (broken->exchange(false)) breakIt(r);
      return r;
    });
    // Compared with zero and not expected to be positive: gSOAP's end-of-file code, SOAP_EOF, is
    // -1.
    EXPECT_NE(GetParam().call(api()), 0);
    EXPECT_TRUE(GetParam().same());
    std::string reason, detail;
    api().GetLastResult(reason, detail);
    EXPECT_NE(reason, "");
    std::string password = "kept";
    // The same handler now answers in full. An answer with neither success nor failure gives 0 for
    // this request, so 0 here shows that the client gets through again after the break.
    EXPECT_EQ(api().GetOneTimePwd(password), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, EngineError, testing::ValuesIn(failureCases()), vsc::test::CaseName());

class OneTimePasswordTest : public RequestsTest {
 protected:
  std::string reason() {
    std::string text, detail;
    api().GetLastResult(text, detail);
    return text;
  }
};

TEST_F(OneTimePasswordTest, SuccessRefusalAndNeither) {
  logIn();
  // One client makes all three requests, so the checks also show what carries over: the password
  // stays "P-1" through the two answers that bring none, while the reason goes from "" to "R-2"
  // and back to "".
  std::string password = "previous";

  answer("<ns1:get-onetime-password-resp><ns1:success><ns1:password>P-1</ns1:password></ns1:success>"
         "</ns1:get-onetime-password-resp>");
  EXPECT_EQ(api().GetOneTimePwd(password), 0);
  EXPECT_EQ(password, "P-1");
  EXPECT_EQ(reason(), "");

  answer("<ns1:get-onetime-password-resp><ns1:failure><ns1:reason>R-2</ns1:reason></ns1:failure>"
         "</ns1:get-onetime-password-resp>");
  // A refusal by the service is no engine error: the return code stays 0, and the caller learns of
  // the refusal from the reason.
  EXPECT_EQ(api().GetOneTimePwd(password), 0);
  EXPECT_EQ(password, "P-1");
  EXPECT_EQ(reason(), "R-2");

  answer("<ns1:get-onetime-password-resp/>");
  EXPECT_EQ(api().GetOneTimePwd(password), 0);
  EXPECT_EQ(password, "P-1");
  EXPECT_EQ(reason(), "");

  EXPECT_NE(bodies().at(0).find("<ns1:get-onetime-password"), std::string::npos);
  // The log spells the request get-onetime-passwd, unlike the element name in the message.
  EXPECT_EQ(levelOf("soap, get-onetime-passwd starts"), kInfo);
  EXPECT_EQ(levelOf("soap, get-onetime-passwd:0"), kInfo);
}

TEST_F(OneTimePasswordTest, EngineErrorLogsOnlyItsResultLine) {
  logIn();
  answerFault();
  std::string password = "previous";
  const int rc = api().GetOneTimePwd(password);
  EXPECT_GT(rc, 0);
  EXPECT_EQ(password, "previous");
  EXPECT_NE(reason(), "");
  // The result line carries the return code and is written at error level when that code is not 0.
  // The requests in failureCases() write a "fails:" line with the reason, which must not appear
  // here.
  EXPECT_EQ(levelOf("soap, get-onetime-passwd:" + std::to_string(rc)), kError);
  EXPECT_FALSE(log.contains("fails:"));
}

TEST_F(OneTimePasswordTest, EdgeRefusalIs49WithTheCredentialsReason) {
  logIn();
  useEdgeGateway(5);
  std::string password;
  // The refusal comes before anything is sent, as the request count of 0 shows. The log line names
  // soap::login although the caller asked for a one-time password.
  EXPECT_EQ(api().GetOneTimePwd(password), 49);
  EXPECT_EQ(reason(), "username/password");
  EXPECT_EQ(levelOf("soap, soap::login, setSNIHostAndEndpoint with v100 failed"), kError);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OneTimePasswordTest, NoServerIs28WithTheEndpointsReason) {
  logIn();
  api().SetServer("");
  // Waits for the worker, so that the empty server text is in place before the request looks for
  // an endpoint.
  host.flush();
  std::string password;
  EXPECT_EQ(api().GetOneTimePwd(password), 28);
  EXPECT_EQ(reason(), "no specified server to connect.");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OneTimePasswordTest, AsynchronousRefusalReachesTheListenerWithItsReason) {
  logIn();
  answer("<ns1:get-onetime-password-resp><ns1:failure><ns1:reason>not now</ns1:reason></ns1:failure>"
         "</ns1:get-onetime-password-resp>");
  // The outcome arrives as an event, which carries this id as requestId and the caller's 3 as
  // callerContext, so a listener can match it to its call. A refusal has return code 0 here too,
  // so the listener has to look at the reason.
  const int id = api().GetOneTimePwdAsync(3);
  host.flush();
  ASSERT_EQ(listener.events.size(), 1u);
  const Listener::Event& event = listener.events[0];
  EXPECT_EQ(event.name, "OneTimePassword");
  EXPECT_EQ(event.text, "");
  EXPECT_EQ(event.result.returnCode, 0);
  EXPECT_EQ(event.result.reason, "not now");
  EXPECT_EQ(event.result.requestId, id);
  EXPECT_EQ(event.result.callerContext, 3u);
}

class CalendaringTest : public RequestsTest {
 protected:
  CalendaringTest() {
    logIn();
    // The calendaring requests use the endpoint of the request before them.
    answer("<ns1:get-onetime-password-resp/>");
    std::string password;
    // An EXPECT, because the ASSERT macros contain a return statement that a constructor does not
    // allow.
    EXPECT_EQ(api().GetOneTimePwd(password), 0);
    // Drops the preparing request from the record, so that counts and indexes in the tests start
    // at the first calendaring request.
    server.clearRecords();
  }
};

TEST_F(CalendaringTest, StatusTextsReachTheListenersTrimmed) {
  // One handler serves both kinds: a body with the get element gets the get answer, and any other
  // body gets the set answer.
  answer([](const vsc::testkit::Request& request) {
    if (request.body.find("<ns1:get-calendaring") != std::string::npos)
      return std::string("<ns1:get-calendaring-resp> \n  enabled  by admin \t\r\n</ns1:get-calendaring-resp>");
    return std::string("<ns1:set-calendaring-resp>\n done \n</ns1:set-calendaring-resp>");
  });
  api().GetCalendaringAsync();
  api().SetCalendaringAsync(true);
  api().SetCalendaringAsync(false);
  host.flush();
  ASSERT_EQ(listener.events.size(), 3u);
  EXPECT_EQ(listener.events[0].name, "GetCalendaring");
  // Only the outer white space goes; the two blanks after "enabled" stay.
  EXPECT_EQ(listener.events[0].text, "enabled  by admin");
  EXPECT_EQ(listener.events[1].name, "SetCalendaring");
  EXPECT_EQ(listener.events[1].text, "done");
  EXPECT_EQ(listener.events[2].text, "done");

  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].find("<ns1:get-calendaring"), std::string::npos);
  // The search text starts at the end of the opening tag, so attributes and namespace declarations
  // in that tag do not matter.
  EXPECT_NE(sent[1].find(">true</ns1:set-calendaring>"), std::string::npos) << sent[1];
  EXPECT_NE(sent[2].find(">false</ns1:set-calendaring>"), std::string::npos) << sent[2];
  for (const auto& request : server.requests()) EXPECT_EQ(request.target, "/ORSASoap/service/v100");
  EXPECT_TRUE(log.contains("soap, get-calendaring, ends:enabled  by admin"));
  EXPECT_EQ(levelOf("soap, set-calendaring starts"), kInfo);
  EXPECT_EQ(levelOf("soap, set-calendaring:0"), kInfo);
}

TEST_F(CalendaringTest, FailedExchangeHandsOnAnEmptyStatusAndNoFault) {
  answerFault();
  api().GetCalendaringAsync();
  api().SetCalendaringAsync(true);
  host.flush();
  // Both events arrive although the exchanges failed, so a listener is not left waiting. Their
  // text is empty, as it would be for an empty status.
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[0].text, "");
  EXPECT_EQ(listener.events[1].text, "");
  EXPECT_TRUE(log.contains("soap, get-calendaring, ends:"));
  EXPECT_FALSE(log.contains("fails:"));
  // The test has no return code to compare with, so it matches the fixed part of the line and
  // relies on the level.
  EXPECT_EQ(levelOf("soap, set-calendaring:"), kError);
  std::string reason, detail;
  api().GetLastResult(reason, detail);
  // Unlike the one-time-password request, these leave no reason or detail behind for
  // GetLastResult.
  EXPECT_EQ(reason + detail, "");
}

}  // namespace
}  // namespace reqtest
