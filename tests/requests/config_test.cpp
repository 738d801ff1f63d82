// The configuration request end to end against the loopback server.
#include <future>
#include <string>
#include <vector>

#include "tests/requests/requests_fixture.h"
#include "tests/support/case_name.h"

namespace reqtest {
namespace {

// Name and value go in unescaped, so callers must pass text that is already valid in XML.
std::string property(const std::string& name, const std::string& value) {
  return "<ns1:property name=\"" + name + "\">" + value + "</ns1:property>";
}

// The user pairs are the first argument but the system part is written first. The client is
// expected to return user pairs before system pairs, so its order cannot simply be that of the
// answer. Whatever is in extra follows both parts inside the same element.
std::string allConfigAnswer(const std::string& user, const std::string& system, const std::string& extra = "") {
  return element("get-all-config-resp",
                 element("get-system-config-resp", system) + element("get-user-config-resp", user) + extra);
}

class ConfigTest : public RequestsTest {
 protected:
  // The get-all-config request gets `all`, the v80 system request `system`.
  void answerBoth(const std::string& all, const std::string& system) {
    // Both strings are captured by copy because the handler runs after this method has returned.
    // The request is recognized by its element, not by its target. A full answer is expected in
    // all, but only bare properties in system, which get their element here.
    answer([all, system](const vsc::testkit::Request& request) {
      return request.body.find("<ns1:get-all-config") != std::string::npos ? all
                                                                            : element("get-system-config-resp", system);
    });
  }
  // The targets in order of arrival, which shows the service version each request was sent to.
  std::vector<std::string> targets() const {
    std::vector<std::string> result;
    for (const auto& request : server.requests()) result.push_back(request.target);
    return result;
  }
};

// The expected result and the expected log line are separate, since a version can be turned down
// silently or with a message. PrintTo makes a failure show the case name instead of raw bytes.
struct VersionCase {
  const char* name;
  std::string version;
  bool domains;
  bool logged;  // "invalid vel version!"
  friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
};

class NeedGetIMDomain : public testing::TestWithParam<VersionCase> {};

// The first character must be v or V, otherwise the answer is no and one line is logged. The
// number after it must be at least 105. Text after the number is ignored, so v105b counts as 105,
// and a blank before it is accepted, as in "v 120". A missing or negative number means no, without
// a log line.
TEST_P(NeedGetIMDomain, FromVersion105OnWithTheLetterV) {
  // Has to exist before the call, as it can only hold what is logged during its lifetime.
  KFXLogCapture capture(true);
  EXPECT_EQ(VelSoapClientImpl::NeedGetIMDomain(GetParam().version), GetParam().domains);
  EXPECT_EQ(capture.contains("invalid vel version!"), GetParam().logged);
  // Also rules out any other log line: exactly one for a malformed version, none otherwise.
  EXPECT_EQ(capture.size(), GetParam().logged ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, NeedGetIMDomain,
                         testing::Values(VersionCase{"v105", "v105", true, false},
                                         VersionCase{"capitalV200", "V200", true, false},
                                         VersionCase{"v105b", "v105b", true, false},
                                         VersionCase{"blankAfterTheV", "v 120", true, false},
                                         VersionCase{"v104", "v104", false, false},
                                         VersionCase{"letterOnly", "v", false, false},
                                         VersionCase{"letterAndNoNumber", "vx", false, false},
                                         VersionCase{"negative", "v-200", false, false},
                                         VersionCase{"otherLetter", "x105", false, true},
                                         VersionCase{"empty", "", false, true},
                                         VersionCase{"leadingBlank", " v105", false, true}),
                         vsc::test::CaseName());

TEST_F(ConfigTest, RequestPartsAndPairsInTheirOrderAppendedToTheCallersVector) {
  logIn();
  answer(allConfigAnswer(property("a", "1") + property("b", "2"), property("c", "3") + property("a", "9")));
  std::vector<ConfigItem> items{{"z", "0"}};
  ASSERT_EQ(api().GetAllConfig(items), 0);
  // The caller's own pair stays in front, then come the user pairs and then the system pairs. Name
  // "a" appears twice, with 1 and 9, because pairs from this one answer are appended without
  // looking for duplicates.
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"z", "0"}, {"a", "1"}, {"b", "2"}, {"c", "3"}, {"a", "9"}}));

  ASSERT_EQ(server.requestCount(), 1u);
  const vsc::testkit::Request request = server.requests()[0];
  EXPECT_EQ(request.target, "/ORSASoap/service/v100");
  EXPECT_NE(request.body.find(kSessionKey), std::string::npos);
  EXPECT_NE(request.body.find("<ns1:system-config"), std::string::npos);
  EXPECT_NE(request.body.find("<ns1:user-config"), std::string::npos);
  // None of these optional parts may be requested at v100; the domains are asked for only from
  // v105 on.
  for (const char* absent : {"im-domains", "federated-domains", "non-presence-aware-contacts", "contact-info"})
    EXPECT_EQ(request.body.find(absent), std::string::npos) << absent;

  EXPECT_EQ(levelOf("soap, get-all-config starts"), kInfo);
  EXPECT_EQ(levelOf("soap, get-all-config:0"), kInfo);
  EXPECT_FALSE(log.contains("get system config using v80"));
}

TEST_F(ConfigTest, ImDomainsAskedForFrom105AndJoined) {
  // The first value is the version chosen for requests, the list is what the server offers. There
  // is no v90 in it, so no second request for the system configuration follows.
  logIn({"v105", {"v80", "v105"}});
  answer(allConfigAnswer("", "",
                         element("get-im-domains-resp",
                                 "<ns1:domain name=\"d1\"/><ns1:domain name=\"d2\"/><ns1:domain name=\"d3\"/>")));
  std::vector<ConfigItem> items;
  ASSERT_EQ(api().GetAllConfig(items), 0);
  // The domains become a single pair under a fixed name, joined by commas with none at the end.
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"Presence.IMDomains", "d1,d2,d3"}}));
  EXPECT_NE(bodies().at(0).find("<ns1:im-domains"), std::string::npos);
  EXPECT_EQ(levelOf("strDomains = d1,d2,d3"), kInfo);
}

TEST_F(ConfigTest, DirectoryPasswordIntactInTheOutputAndGoneFromTheEngine) {
  logIn();
  const std::string secret = "Dir-Secret-91x";
  answer(allConfigAnswer("", property("Directory.Password", secret) + property("other", "x")));
  std::vector<ConfigItem> items;
  ASSERT_EQ(api().GetAllConfig(items), 0);
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"Directory.Password", secret}, {"other", "x"}}));
  // The caller keeps a full copy of the password while the engine's message buffer must no longer
  // contain it. A wipe that ran before the pairs were copied would break the check above.
  EXPECT_EQ(messageBuffer().find(secret), std::string::npos);
  EXPECT_FALSE(log.contains(secret));
}

TEST_F(ConfigTest, V90ServersMergeTheV80SystemConfigurationAndTheEndpointGoesBack) {
  logIn({"v100", {"v80", "v90", "v100"}});
  answerBoth(allConfigAnswer("", property("c", "3")),
             property("c", "7") + property("e", "5") + property("e", "6") + property("Directory.Password", "pw80"));
  std::vector<ConfigItem> items;
  ASSERT_EQ(api().GetAllConfig(items), 0);
  // The first value seen for a name wins. c=7 is dropped because the main answer already gave c=3,
  // and e=6 because e=5 came earlier in the same v80 answer. Unlike the pairs of the main answer,
  // these are checked for duplicates.
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"c", "3"}, {"e", "5"}, {"Directory.Password", "pw80"}}));
  // The second answer is wiped from the buffer as well, not just the main one.
  EXPECT_EQ(messageBuffer().find("pw80"), std::string::npos);
  EXPECT_EQ(levelOf("get system config using v80"), kInfo);

  // The next request goes to the chosen version again.
  std::vector<ConfigItem> again;
  ASSERT_EQ(api().GetAllConfig(again), 0);
  // Had the endpoint stayed at v80 after the merge, the third target would be v80 and not v100.
  EXPECT_EQ(targets(), (std::vector<std::string>{"/ORSASoap/service/v100", "/ORSASoap/service/v80",
                                                 "/ORSASoap/service/v100", "/ORSASoap/service/v80"}));
  const std::vector<std::string> sent = bodies();
  EXPECT_NE(sent[1].find("<ns1:get-system-config"), std::string::npos);
  EXPECT_NE(sent[1].find(kSessionKey), std::string::npos);
}

// The three lists hold near misses: a longer string, a capital letter and a shorter prefix. Each
// has to leave the main answer alone, with one request per pass.
TEST_F(ConfigTest, OnlyAnExactV90TriggersTheMerge) {
  for (const auto& versions : {std::vector<std::string>{"v80", "v90x", "v100"},
                               std::vector<std::string>{"V90", "v100"}, std::vector<std::string>{"v9", "v100"}}) {
    logIn({"v100", versions});
    answerBoth(allConfigAnswer("", property("c", "3")), property("e", "5"));
    std::vector<ConfigItem> items;
    ASSERT_EQ(api().GetAllConfig(items), 0);
    EXPECT_EQ(items, (std::vector<ConfigItem>{{"c", "3"}}));
    EXPECT_EQ(server.requestCount(), 1u);
  }
}

TEST_F(ConfigTest, FailedSecondRequestStillSucceedsWithTheFirstPairs) {
  logIn({"v100", {"v90", "v100"}});
  // Sets its own handler because answerBoth can only produce successful answers, and here the
  // second request must get a fault.
  server.setHandler([](const vsc::testkit::Request& request) {
    if (request.body.find("<ns1:get-all-config") != std::string::npos)
      return vsc::testkit::soapResponse(allConfigAnswer("", property("c", "3")));
    return vsc::testkit::soapFault("soap:Receiver", "v80 refused");
  });
  std::vector<ConfigItem> items;
  ASSERT_EQ(api().GetAllConfig(items), 0);
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"c", "3"}}));
  EXPECT_EQ(levelOf("getting system config failed."), kWarning);
  std::string reason, detail;
  api().GetLastResult(reason, detail);
  // The two strings are joined so that one comparison shows both are empty: the fault of the
  // second request must not show up as the result of a call that returned 0.
  EXPECT_EQ(reason + detail, "");

  std::vector<ConfigItem> next;
  // The first call sent requests 0 and 1, this one sends 2 and 3. Request 2 going to v100 shows
  // the endpoint is restored after a failure too, and the last one going to v80 shows the merge is
  // tried again.
  api().GetAllConfig(next);
  EXPECT_EQ(targets().back(), "/ORSASoap/service/v80");
  EXPECT_EQ(targets()[2], "/ORSASoap/service/v100");
}

// The second exchange belongs to the request that passed the state check: a
// host resetting the logged-in flag during the first one does not skip it.
TEST_F(ConfigTest, SecondRequestRunsAlthoughTheFlagIsResetDuringTheFirst) {
  logIn({"v100", {"v80", "v90", "v100"}});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.setHandler([released](const vsc::testkit::Request& request) {
    if (request.body.find("<ns1:get-all-config") == std::string::npos)
      return vsc::testkit::soapResponse(element("get-system-config-resp", property("c", "7") + property("e", "5")));
    vsc::testkit::Response held = vsc::testkit::soapResponse(allConfigAnswer(property("a", "1"), property("c", "3")));
    held.holdUntil = released;
    return held;
  });
  const int id = api().GetAllConfigAsync(3);
  const bool firstArrived = server.waitForRequests(1);
  api().ResetLoggedIn();
  release.set_value();
  ASSERT_TRUE(firstArrived);
  host.flush();

  ASSERT_EQ(listener.events.size(), 1u);
  const Listener::Event& event = listener.events[0];
  EXPECT_EQ(event.name, "AllConfig");
  EXPECT_EQ(event.result.requestId, id);
  EXPECT_EQ(event.result.returnCode, 0);
  EXPECT_EQ(event.result.reason + event.result.detail, "");
  EXPECT_EQ(event.items, (std::vector<ConfigItem>{{"a", "1"}, {"c", "3"}, {"e", "5"}}));
  EXPECT_EQ(targets(), (std::vector<std::string>{"/ORSASoap/service/v100", "/ORSASoap/service/v80"}));
  EXPECT_EQ(levelOf("get system config using v80"), kInfo);

  // The next request sees the reset flag.
  std::vector<ConfigItem> later;
  EXPECT_EQ(api().GetAllConfig(later), -1);
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(ConfigTest, V80EndpointFailureReturnsItsCodeAndKeepsTheFirstPairs) {
  // Through the gateway the certificate names another host.
  api().SetVerifyCertificate(false);
  logIn({"v100", {"v90", "v100"}});
  // The chosen version's endpoint is found, the one for v80 is refused.
  useEdgeGateway(5, {{"https://" + server.hostPort(), 0}});
  answerBoth(allConfigAnswer(property("a", "1"), ""), property("e", "5"));
  std::vector<ConfigItem> items;
  // Failing to find the v80 endpoint is reported to the caller, unlike a v80 request that the
  // server refuses, which still returns 0. Pairs already appended stay in the vector in both
  // cases, so a nonzero code does not mean an untouched vector.
  EXPECT_EQ(api().GetAllConfig(items), 49);
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"a", "1"}}));
  EXPECT_EQ(targets(), (std::vector<std::string>{"/ORSASoap/service/v100"}));
  // The second request was never made, so the warning for a failed one must not appear either.
  EXPECT_FALSE(log.contains("getting system config failed."));
  EXPECT_FALSE(log.contains("setSNIHostAndEndpoint with v80 failed"));
}

// The login check comes before anything else: the vector is untouched, and not even the line
// announcing the start is logged.
TEST_F(ConfigTest, NotLoggedInSendsNothing) {
  std::vector<ConfigItem> items{{"z", "0"}};
  EXPECT_EQ(api().GetAllConfig(items), -1);
  EXPECT_EQ(items, (std::vector<ConfigItem>{{"z", "0"}}));
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(log.size(), 0u);
}

TEST_F(ConfigTest, AsynchronousFormHandsThePairsToTheListeners) {
  logIn();
  answer(allConfigAnswer(property("a", "1"), ""));
  const int id = api().GetAllConfigAsync(7);
  // The listener is examined only after the flush, since the call itself returns just the request
  // id and not the result.
  host.flush();
  ASSERT_EQ(listener.events.size(), 1u);
  const Listener::Event& event = listener.events[0];
  EXPECT_EQ(event.name, "AllConfig");
  EXPECT_EQ(event.items, (std::vector<ConfigItem>{{"a", "1"}}));
  EXPECT_EQ(event.result.returnCode, 0);
  // The id returned by the call and the context value 7 both come back with the event, which lets
  // a caller match results to requests.
  EXPECT_EQ(event.result.requestId, id);
  EXPECT_EQ(event.result.callerContext, 7u);
}

}  // namespace
}  // namespace reqtest
