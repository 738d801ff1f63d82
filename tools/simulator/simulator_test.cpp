// The simulator's service, fed requests shaped as the client writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/secret_sweep.h"
#include "tests/support/test_secrets.h"
#include "tools/simulator/service.h"

namespace {

using vsc::sim::Options;
using vsc::sim::PresenceService;
using vsc::sim::State;
using vsc::testkit::Request;
using vsc::testkit::Response;
using vsc::test::kOtherPassword;
using vsc::test::kPassword;

// Builds the SOAP 1.2 envelope as text and binds the prefix ns1, which the bodies passed in rely
// on. The version only changes the last part of the path: "v80" gives /ORSASoap/service/v80.
Request soapRequest(const std::string& body, const std::string& key = "", const std::string& version = "v105") {
  Request r;
  r.method = "POST";
  r.target = "/ORSASoap/service/" + version;
  r.body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:ns1=\"urn:ostrand:orsa:soap\">";
  // Without a key the whole header is left out, as in a login request, which has no session yet.
  if (!key.empty())
    r.body += "<SOAP-ENV:Header><ns1:session-key SOAP-ENV:mustUnderstand=\"true\">" + key +
              "</ns1:session-key></SOAP-ENV:Header>";
  r.body += "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return r;
}

// Both values are inserted unescaped, so they must not contain characters that XML reserves. The
// client type and version given here are the ones get-user-login-info reports later for alice.
std::string loginBody(const std::string& user, const std::string& password) {
  return "<ns1:login force=\"true\" client-type=\"TAVI\" client-version=\"1.0\"><ns1:username>" + user +
         "</ns1:username><ns1:password>" + password + "</ns1:password></ns1:login>";
}

// The text of the first element of that local name in a response body.
std::string textOf(const Response& r, const std::string& local) {
  // Matches an opening tag with any prefix but without attributes. Skipping the local name plus
  // two characters, the colon and the closing bracket, lands on the text. In
  // "<ns1:session-key>ab<" the colon is at 4, so the text starts at 4 + 11 + 2 = 17 and ends
  // before the bracket at 19.
  size_t open = r.body.find(":" + local + ">");
  if (open == std::string::npos) return "";
  open += local.size() + 2;
  return r.body.substr(open, r.body.find('<', open) - open);
}

// Calls the service directly, with no server or proxy between them, so a test can send requests
// the client would never write and read the raw answer body.
class Simulator : public ::testing::Test {
 protected:
  // Derived fixtures pass their own options here. The demo state is built anew for each test, so
  // changes made by one test do not reach another.
  explicit Simulator(Options options = {})
      : service(State::demo({{"alice", kPassword}, {"bob", kOtherPassword}}), options, &log) {}

  // The session key it hands out, registered so that no log line may show it.
  std::string login(const std::string& user = "alice", const std::string& password = kPassword) {
    // Goes through handle() instead of call(), which would add the key of an earlier login. For a
    // refused login textOf() finds no key and the result is empty.
    Response r = service.handle(soapRequest(loginBody(user, password), "", "v80"));
    const std::string handedOut = textOf(r, "session-key");
    vsc::test::registerSecret(handedOut);
    return handedOut;
  }
  // Sends whatever is in key at that moment. login() only returns its key, so a test has to assign
  // it first: key = login().
  Response call(const std::string& body, const std::string& version = "v105") {
    return service.handle(soapRequest(body, key, version));
  }

  // Declared before the service, which keeps a pointer to it and so must be destroyed first.
  vsc::test::SweptLog log{"simulator log"};  // one line per request, never a secret
  PresenceService service;
  std::string key;
};

// The answer is compared as text, so the order of the elements and attributes counts as well as
// their values.
TEST_F(Simulator, LoginChecksThePasswordAndHandsOutASession) {
  Response ok = service.handle(soapRequest(loginBody("alice", kPassword), "", "v80"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find("<ns1:login-resp vel-version=\"VEL/11.5.1.20001\"><ns1:success><ns1:session-key>"),
            std::string::npos)
      << ok.body;
  EXPECT_NE(ok.body.find("<ns1:service-versions><ns1:version>v80</ns1:version><ns1:version>v90</ns1:version>"
                         "<ns1:version>v105</ns1:version></ns1:service-versions>"),
            std::string::npos);
  // Only the length of the key is fixed, as its value differs from login to login.
  EXPECT_EQ(textOf(ok, "session-key").size(), 32u);
  EXPECT_NE(login(), login()) << "every login gets its own key";

  // A wrong password, an unknown user and an empty password all get the same reason, so the answer
  // does not tell which part was wrong.
  for (auto [user, password] : {std::pair{"alice", "wrong"}, {"nobody", kPassword}, {"alice", ""}}) {
    Response r = service.handle(soapRequest(loginBody(user, password), "", "v80"));
    EXPECT_NE(r.body.find("<ns1:failure><ns1:reason>The username/password entered is invalid.</ns1:reason>"),
              std::string::npos)
        << user << " / " << password << ": " << r.body;
  }
}

// Covers the three ways to lack a session: no header at all, a key that was never handed out, and
// one that a logout has ended. All of them give status 400.
TEST_F(Simulator, EveryOtherOperationNeedsALiveSession) {
  for (const std::string& k : {std::string(), std::string("not-a-key")}) {
    Response r = service.handle(soapRequest("<ns1:get-calendaring/>", k));
    EXPECT_EQ(r.status, 400);
    EXPECT_NE(r.body.find("The session key is not valid"), std::string::npos);
  }
  key = login();
  // The logout itself still needs the live key; the call after it sends the same key and is
  // refused.
  EXPECT_NE(call("<ns1:logout/>").body.find("<ns1:logout-resp ret-code=\"0\"><ns1:success/>"), std::string::npos);
  EXPECT_EQ(call("<ns1:get-calendaring/>").status, 400) << "the key ends with the logout";
}

// One request per operation, in the service's order, and a piece of its answer.
TEST_F(Simulator, AnswersAllOperationsWithTheirResponseElement) {
  // One session serves all the cases, so they share the state and their order matters.
  key = login();
  // Later entries build on earlier ones. Family is renamed to Home before dave is added to Home
  // and removed from it again. The watcher eve is blocked, listed and then deleted twice in one
  // request, giving 0 and then 18012, which shows that the items of a request are applied in turn.
  // Calendaring is read as false before it is set to true. The logout must stay last, because it
  // ends the key that the others send.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<ns1:get-all-config><ns1:system-config/><ns1:user-config/><ns1:im-domains/></ns1:get-all-config>",
       "<ns1:get-all-config-resp><ns1:get-system-config-resp><ns1:property name=\"Server.Name\">"},
      {"<ns1:get-system-config/>", "<ns1:get-system-config-resp><ns1:property"},
      {"<ns1:get-user-config/>", "<ns1:get-user-config-resp><ns1:property name=\"Presence.AwayAfterMinutes\" is-public=\"true\">10<"},
      {"<ns1:set-user-config xsi:type=\"ns1:SetConfigRequestType\"><ns1:property name=\"k\" is-public=\"false\">v</ns1:property></ns1:set-user-config>",
       "<ns1:set-user-config-resp><ns1:property name=\"k\" status-code=\"0\"/>"},
      {"<ns1:modify-group><ns1:group old-name=\"Family\" new-name=\"Home\"/></ns1:modify-group>",
       "<ns1:modify-group-resp><ns1:status ret-code=\"0\" old-name=\"Family\" new-name=\"Home\">success<"},
      {"<ns1:add-contact><ns1:group name=\"Home\"><ns1:persona-id domain=\"example.com\">dave</ns1:persona-id></ns1:group></ns1:add-contact>",
       "<ns1:add-contact-resp><ns1:status ret-code=\"0\" persona-id=\"dave\" group=\"Home\" domain=\"example.com\">success<"},
      {"<ns1:lookup-contact><ns1:persona-id>bob</ns1:persona-id><ns1:persona-id>zed</ns1:persona-id></ns1:lookup-contact>",
       "<ns1:lookup-contact-resp><ns1:status ret-code=\"0\" persona-id=\"bob\">success</ns1:status><ns1:status ret-code=\"18023\""},
      {"<ns1:delete-contact><ns1:group name=\"Home\"><ns1:persona-id>dave</ns1:persona-id></ns1:group></ns1:delete-contact>",
       "<ns1:delete-contact-resp><ns1:status ret-code=\"0\" persona-id=\"dave\""},
      {"<ns1:modify-contact><ns1:group name=\"Home\"><ns1:persona-id>bob</ns1:persona-id></ns1:group></ns1:modify-contact>",
       "<ns1:modify-contact-resp><ns1:status ret-code=\"0\" persona-id=\"bob\" group=\"Home\""},
      {"<ns1:set-contact-nickname><ns1:nickname persona-id=\"bob\">Bobby</ns1:nickname></ns1:set-contact-nickname>",
       "<ns1:set-contact-nickname-resp><ns1:status ret-code=\"0\" persona-id=\"bob\""},
      {"<ns1:add-acl><ns1:rule name=\"block\"><ns1:watcher>eve</ns1:watcher></ns1:rule></ns1:add-acl>",
       "<ns1:add-acl-resp><ns1:rule name=\"block\"><ns1:status watcher=\"eve\" ret-code=\"0\">success<"},
      {"<ns1:get-acl><ns1:rule name=\"block\"/></ns1:get-acl>", "<ns1:get-acl-resp><ns1:rule name=\"block\"><ns1:acl>eve</ns1:acl>"},
      {"<ns1:delete-acl><ns1:rule name=\"block\"><ns1:watcher>eve</ns1:watcher><ns1:watcher>eve</ns1:watcher></ns1:rule></ns1:delete-acl>",
       "<ns1:status watcher=\"eve\" ret-code=\"0\">success</ns1:status><ns1:status watcher=\"eve\" ret-code=\"18012\">"},
      {"<ns1:search-profile><ns1:persona id=\"bob\"/><ns1:property name=\"email\"/></ns1:search-profile>",
       "<ns1:search-profile-resp><ns1:persona id=\"bob\"><ns1:property name=\"email\"/>"},
      {"<ns1:get-calendaring/>", "<ns1:get-calendaring-resp>false</ns1:get-calendaring-resp>"},
      {"<ns1:set-calendaring>true</ns1:set-calendaring>", "<ns1:set-calendaring-resp>success</ns1:set-calendaring-resp>"},
      {"<ns1:get-federated-domains auth-policy=\"blocked\"/>",
       "<ns1:get-federated-domains-resp><ns1:domain name=\"blocked.example.org\" auth-policy=\"blocked\"><ns1:description>"},
      {"<ns1:get-contact-info><ns1:persona-id domain=\"\">bob</ns1:persona-id></ns1:get-contact-info>",
       "<ns1:get-contact-info-resp><ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"bob\" domain=\"example.com\">BEGIN:VCARD"},
      {"<ns1:modify-contact-info><ns1:contact-info contentType=\"text/directory\" version=\"3.0\" persona-id=\"alice\" domain=\"example.com\">BEGIN:VCARD\nFN:A\nEND:VCARD</ns1:contact-info></ns1:modify-contact-info>",
       "<ns1:modify-contact-info-resp><ns1:status ret-code=\"0\" persona-id=\"alice\""},
      {"<ns1:delete-contact-info><ns1:persona-id domain=\"\">nobody</ns1:persona-id></ns1:delete-contact-info>",
       "<ns1:delete-contact-info-resp><ns1:status ret-code=\"18012\" persona-id=\"nobody\""},
      {"<ns1:get-user-login-info><ns1:users><ns1:user id=\"alice\"/></ns1:users></ns1:get-user-login-info>",
       "<ns1:user id=\"alice\"><ns1:info type=\"TAVI\" version=\"1.0\"/>"},
      {"<ns1:get-onetime-password/>", "<ns1:get-onetime-password-resp><ns1:success><ns1:password>"},
      {"<ns1:get-cluster-info/>", "<ns1:get-cluster-info-resp><ns1:Node Name=\"node-1\" isPub=\"true\" subclusterName=\"sub-a\"><ns1:Realm isActive=\"true\">realm-a<"},
      {"<ns1:get-non-presence-aware-contacts/>",
       "<ns1:get-non-presence-aware-contacts-resp><ns1:group name=\"Phone book\"><ns1:persona-id nickname=\"Front desk\">+15550100<"},
      {"<ns1:get-phone-preference/>", "<ns1:include-phone-presence>Always</ns1:include-phone-presence>"},
      {"<ns1:set-phone-preference><ns1:include-phone-presence>Never</ns1:include-phone-presence></ns1:set-phone-preference>",
       "<ns1:set-phone-preference-resp><ns1:status ret-code=\"0\">success<"},
      {"<ns1:get-privacy-policy/>", "<ns1:get-privacy-policy-resp><ns1:default-policy>allowed<"},
      {"<ns1:set-privacy-policy><ns1:default-policy>nonsense</ns1:default-policy></ns1:set-privacy-policy>",
       "<ns1:status ret-code=\"18008\">failure<"},
      {"<ns1:get-im-domains/>", "<ns1:get-im-domains-resp><ns1:domain name=\"example.com\"/><ns1:domain name=\"chat.example.com\"/>"},
      {"<ns1:logout/>", "<ns1:logout-resp ret-code=\"0\">"},
  };
  // The 30 cases and the login make up the 31 operations, so a new operation without a case stops
  // the test here.
  ASSERT_EQ(cases.size() + 1, vsc::sim::operationNames().size()) << "login has its own test";
  for (const auto& [request, expected] : cases) {
    Response r = call(request);
    // A refused item is still an answered request: the failures 18023, 18012 and 18008 in the
    // table arrive with status 200 and a code inside the response element.
    EXPECT_EQ(r.status, 200) << request;
    EXPECT_NE(r.body.find(expected), std::string::npos) << request << "\n  answered: " << r.body;
  }
  // The answers alone would not prove that anything was stored, so the state is read afterwards.
  // What the user changed outlasts the session, which the last case has already ended.
  State s = service.state();
  EXPECT_TRUE(s.users.at("alice").calendaring);
  EXPECT_EQ(s.users.at("alice").phonePreference, "Never");
  // The result points into the copy s, which has to stay alive while it is read. The line breaks
  // of the card must come through the XML unchanged.
  EXPECT_EQ(s.findContactInfo("alice", "example.com")->text, "BEGIN:VCARD\nFN:A\nEND:VCARD");
}

// The same add and remove requests are each sent twice, so the second one meets the state the
// first one left behind.
TEST_F(Simulator, ContactChangesReportTheServersCodes) {
  key = login();
  const std::string add =
      "<ns1:add-contact><ns1:group name=\"Colleagues\"><ns1:persona-id display-on-phone=\"true\">dave</ns1:persona-id>"
      "</ns1:group></ns1:add-contact>";
  const std::string remove =
      "<ns1:delete-contact><ns1:group name=\"Colleagues\"><ns1:persona-id>dave</ns1:persona-id></ns1:group>"
      "</ns1:delete-contact>";
  // The codes depend on what is already there: the first add gives 0 and the second 18005. A
  // contact missing from its group gives 18004, and a group that does not exist gives 18001.
  EXPECT_NE(call(add).body.find("ret-code=\"0\""), std::string::npos);
  EXPECT_NE(call(add).body.find("ret-code=\"18005\""), std::string::npos) << "already in the group";
  // The copy has to be taken between the adding and the removing, while dave is still in the list.
  // A new contact goes to the end of its group, which is why back() finds him.
  State now = service.state();
  EXPECT_TRUE(now.users.at("alice").groups.at(0).contacts.back().displayOnPhone);
  EXPECT_NE(call(remove).body.find("ret-code=\"0\""), std::string::npos);
  EXPECT_NE(call(remove).body.find("ret-code=\"18004\""), std::string::npos) << "no longer there";
  EXPECT_NE(call("<ns1:delete-contact><ns1:group name=\"Nope\"><ns1:persona-id>bob</ns1:persona-id></ns1:group></ns1:delete-contact>")
                .body.find("ret-code=\"18001\""),
            std::string::npos);
  // Contact lists are kept per user. Everything above ran in alice's session, so bob's first group
  // must still have its two contacts.
  EXPECT_EQ(service.state().users.at("bob").groups.at(0).contacts.size(), 2u) << "bob's list is his own";
}

// One session is used through both paths: the key from a v80 login also works on v105, and the
// version in the path decides which properties are listed.
TEST_F(Simulator, SystemConfigurationThroughV80CarriesTheLegacyItems) {
  key = login();
  EXPECT_EQ(call("<ns1:get-system-config/>", "v105").body.find("Legacy.Transport"), std::string::npos);
  EXPECT_NE(call("<ns1:get-system-config/>", "v80").body.find("Legacy.Transport"), std::string::npos);
  // Only the parts asked for, in the order of the response.
  std::string body = call("<ns1:get-all-config><ns1:user-config/></ns1:get-all-config>").body;
  // The user part must follow the opening tag directly, which rules out an empty placeholder for
  // the system part that comes before it in a full answer.
  EXPECT_NE(body.find("<ns1:get-all-config-resp><ns1:get-user-config-resp>"), std::string::npos) << body;
  EXPECT_EQ(body.find("get-system-config-resp"), std::string::npos);
  EXPECT_EQ(body.find("get-im-domains-resp"), std::string::npos);
}

// Most of the requests are a valid one with a single thing changed, and all of them carry a live
// key, so an error comes from that change and not from a missing session.
TEST_F(Simulator, MalformedRequestsGetAnHttpOrSoapError) {
  key = login();
  Request wrongPath = soapRequest("<ns1:get-calendaring/>", key);
  wrongPath.target = "/elsewhere";
  // The version is well formed but not among those in the options, so it gets another text than an
  // unknown path, though both give 404.
  Request wrongVersion = soapRequest("<ns1:get-calendaring/>", key, "v999");
  Request wrongMethod = soapRequest("<ns1:get-calendaring/>", key);
  wrongMethod.method = "GET";
  Request notXml = soapRequest("", key);
  // Replaces the envelope that soapRequest() built, so the parser already fails on the first tag.
  notXml.body = "<unclosed";
  Request wrongAction = soapRequest("<ns1:get-calendaring/>", key);
  // The action names logout while the body asks for the calendaring state. The header is optional,
  // as the other tests send none, but when it is present it has to agree with the body.
  wrongAction.headers.push_back({"SOAPAction", "\"urn:ostrand:orsa:soap/OrsaSoapServiceInterface/logout\""});
  Request rightAction = soapRequest("<ns1:get-calendaring/>", key);
  // The action spells the operation with an underscore and the element with a hyphen. The service
  // must treat get_calendaring and get-calendaring as the same name.
  rightAction.headers.push_back({"SOAPAction", "\"urn:ostrand:orsa:soap/OrsaSoapServiceInterface/get_calendaring\""});
  // The local name is a known operation, but its prefix is bound to another namespace, so matching
  // on the local name alone would wrongly accept it.
  Request otherNamespace = soapRequest("<x:get-calendaring xmlns:x=\"urn:other\"/>", key);
  Request unknown = soapRequest("<ns1:get-everything/>", key);
  Request emptyBody = soapRequest("", key);

  // The last entry is the control: with a matching action the same kind of request succeeds, so
  // the header by itself is not the reason for the 400.
  const std::vector<std::tuple<const char*, Request, int, std::string>> cases = {
      {"path", wrongPath, 404, "no service"},
      {"version", wrongVersion, 404, "not offered"},
      {"method", wrongMethod, 405, ""},
      {"not XML", notXml, 400, "not XML"},
      {"action", wrongAction, 400, "does not match"},
      {"namespace", otherNamespace, 400, "is not in urn:ostrand:orsa:soap"},
      {"operation", unknown, 400, "unknown operation get-everything"},
      {"empty body", emptyBody, 400, "empty SOAP body"},
      {"matching action", rightAction, 200, "get-calendaring-resp"},
  };
  for (const auto& [what, request, status, text] : cases) {
    Response r = service.handle(request);
    EXPECT_EQ(r.status, status) << what;
    EXPECT_NE(r.body.find(text), std::string::npos) << what << ": " << r.body;
  }
}

// Runs the service with scripted refusals, delays and a server header. A login is still possible,
// because none of the refusals names it.
class ScriptedSimulator : public Simulator {
 protected:
  // Static, since the options are needed for the base class before this object has been
  // constructed.
  static Options scripted() {
    Options o;
    // The keys are operation names with underscores, not the hyphenated element names of the
    // requests.
    o.refusals["get_onetime_password"] = "no OTP for you";
    o.refusals["add_contact"] = "list is frozen";
    o.serverHeader = "NQ_E gateway";
    o.delay = std::chrono::milliseconds(5);
    // Replaces the general delay for this operation instead of adding to it: the answer has 700
    // ms, not 705.
    o.delays["get_calendaring"] = std::chrono::milliseconds(700);
    return o;
  }
  ScriptedSimulator() : Simulator(scripted()) {}
};

// A refusal takes one of two forms. The one-time password has a failure element of its own in its
// response, while add-contact has none and is answered with a SOAP Fault and status 500.
TEST_F(ScriptedSimulator, RefusesDelaysAndNamesTheEdge) {
  key = login();
  Response otp = call("<ns1:get-onetime-password/>");
  EXPECT_NE(otp.body.find("<ns1:failure><ns1:reason>no OTP for you</ns1:reason>"), std::string::npos) << otp.body;
  Response add = call("<ns1:add-contact><ns1:group name=\"G\"><ns1:persona-id>x</ns1:persona-id></ns1:group></ns1:add-contact>");
  EXPECT_EQ(add.status, 500);
  EXPECT_NE(add.body.find("list is frozen"), std::string::npos);
  // The delay is read from the answer's field and not measured, so the result does not depend on
  // the speed of the machine.
  EXPECT_EQ(otp.delay, std::chrono::milliseconds(5));
  EXPECT_EQ(call("<ns1:get-calendaring/>").delay, std::chrono::milliseconds(700));
  // The header has to be on refused answers of both forms, and it is expected to be the last one
  // in the list.
  for (const Response& r : {otp, add})
    EXPECT_EQ(r.headers.back(), (vsc::testkit::Header{"Server", "NQ_E gateway"}));
}

// Sets both server names along with the switch, as the redirect answer carries the two of them.
class RedirectingSimulator : public Simulator {
 protected:
  static Options redirecting() {
    Options o;
    o.redirect = true;
    o.redirectPrimary = "primary.example.com";
    o.redirectBackup = "backup.example.com";
    return o;
  }
  RedirectingSimulator() : Simulator(redirecting()) {}
};

// The credentials are valid, so the failure comes from the redirect option alone. The servers are
// attributes of the failure element, and the reason is the fixed word "redirect".
TEST_F(RedirectingSimulator, LoginNamesTheOtherServers) {
  Response r = service.handle(soapRequest(loginBody("alice", kPassword), "", "v80"));
  EXPECT_NE(r.body.find("<ns1:failure server.primary=\"primary.example.com\" server.backup=\"backup.example.com\">"
                        "<ns1:reason>redirect</ns1:reason>"),
            std::string::npos)
      << r.body;
}

// Leaves faultKinds at its default, so the order the test expects is that of the list in Options.
class FaultingSimulator : public Simulator {
 protected:
  static Options faulting() {
    Options o;
    o.faultEvery = 2;
    // Differs from the default of 15000 ms, so finding 900 in an answer shows that this option was
    // used.
    o.faultDelay = std::chrono::milliseconds(900);
    return o;
  }
  FaultingSimulator() : Simulator(faulting()) {}
};

// The login before the loop must not count, or the faults would fall on the even indexes instead
// of the odd ones.
TEST_F(FaultingSimulator, EveryNthAnswerButLoginAndLogoutIsAFaultOfTheKindsInTurn) {
  key = login();
  std::vector<Response> answers;
  // With a fault on every second answer, calls 2, 4, 6, 8 and 10 are hit, which are the indexes 1,
  // 3, 5, 7 and 9. Ten calls thus go through the five kinds exactly once.
  for (int i = 0; i < 10; ++i) answers.push_back(call("<ns1:get-calendaring/>"));
  for (int i = 0; i < 10; i += 2) {
    EXPECT_EQ(answers[i].status, 200) << i;  // the odd ones are faults
    EXPECT_FALSE(answers[i].halfBodyThenClose || answers[i].resetWithoutAnswer) << i;
  }
  // The fault at index i is of kind (i - 1) / 2 in the list: 1 is the cut, 3 the delay, 5 the
  // reset, 7 the 503 and 9 the SOAP Fault. Each shows in a different field of the answer.
  EXPECT_TRUE(answers[1].halfBodyThenClose);
  EXPECT_EQ(answers[3].delay, std::chrono::milliseconds(900));
  EXPECT_TRUE(answers[5].resetWithoutAnswer);
  EXPECT_EQ(answers[7].status, 503);
  EXPECT_EQ(answers[9].status, 500);
  EXPECT_NE(answers[9].body.find("injected fault"), std::string::npos);
  EXPECT_EQ(service.handle(soapRequest("<ns1:logout/>", key)).status, 200);  // never faulted
  const vsc::sim::FaultCounts counts = service.faults();
  // The counter includes the faulted answers as well as the good ones, but neither the login nor
  // the logout, so it stays at 10 after twelve requests.
  EXPECT_EQ(counts.answers, 10u);
  for (const auto& [kind, n] : counts.injected) EXPECT_EQ(n, 1u) << vsc::sim::faultKindName(kind);
  // The loop above only visits kinds that are in the map, so a kind that was never injected would
  // go unnoticed without this check on the size.
  EXPECT_EQ(counts.injected.size(), 5u);
}

}  // namespace
