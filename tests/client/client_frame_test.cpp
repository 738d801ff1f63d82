// The request frame that every synchronous request runs in.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kSessionKey;

// What the scripted engine records when the session key header is set: "header:" followed by the
// key that SetUp stores in the client.
const std::string kKeyHeader = std::string("header:") + kSessionKey;

using vsc::RequestFrame;

// Gives each test its own host thread and a client that can run a default frame: initialised,
// logged in, with an address, a key and a server. A test then takes one of these away or changes
// the frame, so a different outcome has a single cause.
class RequestFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VelSoapClientImpl& c = host.client();
    ASSERT_TRUE(c.InitVelSoap());
    TestAccess::setLoggedIn(c, true);
    TestAccess::setActiveAddress(c, "127.0.0.1:8443");
    TestAccess::setSessionKey(c, SecString(kSessionKey));
    setServer("srv.example");
    // All four fields start non-empty, so a cleared result can be told from one that was never
    // written.
    c.SetLastResult("previous reason", "previous detail", "p", "b");
  }

  void setServer(const std::string& server) {
    host.client().SetServer(server);
    // Lets the worker finish whatever SetServer queued there, so that the next request sees the
    // new server.
    host.flushWorker();
  }

  // The two log texts are prefixes. The engine's code is appended straight to faultLog, giving
  // "fails:30" for code 30, and the endpoint failure adds its own wording after a comma.
  static RequestFrame addContactFrame() {
    RequestFrame frame;
    frame.function = "VelSoapClientImpl::AddContact";
    frame.endpointFailureLog = "soap, soap::add_contact";
    frame.faultLog = "soap, soap::add_contact fails:";
    return frame;
  }

  // Runs the frame with an exchange that answers rc; counts its calls.
  int run(const RequestFrame& frame, int rc) {
    // The exchange runs before runRequest returns, so capturing by reference and counting in a
    // plain int is enough.
    return host.client().runRequest(frame, [&](vsc::SoapContext&) {
      ++exchanges;
      return rc;
    });
  }

  // The order is reason, detail, primary, backup, as GetLastResultEx fills them; the expected
  // vectors below depend on it.
  std::vector<std::string> lastResult() {
    std::vector<std::string> r(4);
    host.api().GetLastResultEx(r[0], r[1], r[2], r[3]);
    return r;
  }

  HostedClient host;
  int exchanges = 0;
};

// Each row breaks one precondition. A new client per row is needed because UninitVelSoap cannot be
// undone, and a row must not inherit the state of the one before.
TEST_F(RequestFrameTest, RefusedRequestReturnsMinusOneAndTouchesNothing) {
  struct Case {
    const char* name;
    std::function<void(VelSoapClientImpl&, RequestFrame&)> arrange;
  };
  const std::vector<Case> cases = {
      {"not logged in", [](VelSoapClientImpl& c, RequestFrame&) { c.ResetLoggedIn(); }},
      {"login needs initialised",
       [](VelSoapClientImpl& c, RequestFrame& f) {
         // With Needs::Initialised the logged-in flag stays true here, so only the shut-down can
         // cause the refusal.
         f.needs = RequestFrame::Needs::Initialised;
         c.UninitVelSoap();
       }},
      {"argument check", [](VelSoapClientImpl&, RequestFrame& f) { f.argumentsValid = false; }},
      {"set-up refuses", [](VelSoapClientImpl&, RequestFrame& f) { f.prepare = [] { return -1; }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostedClient fresh;
    VelSoapClientImpl& client = fresh.client();
    client.InitVelSoap();
    TestAccess::setLoggedIn(client, true);
    client.SetLastResult("previous reason", "previous detail", "p", "b");
    RequestFrame frame = addContactFrame();
    c.arrange(client, frame);
    // Counted after arrange, because InitVelSoap has already recorded "initTls". The log capture
    // also starts here, which keeps the shut-down warnings of the second row out of it.
    const std::size_t callsBefore = fresh.script->seen().size();
    KFXLogCapture log;
    int calls = 0;
    // The exchange would return 0, so running it by mistake fails both this check and the call
    // count.
    EXPECT_EQ(client.runRequest(frame, [&](vsc::SoapContext&) { return ++calls, 0; }), -1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(fresh.script->seen().size(), callsBefore);
    std::string reason, detail, primary, backup;
    client.GetLastResultEx(reason, detail, primary, backup);
    EXPECT_EQ(reason, "previous reason");
    EXPECT_EQ(detail, "previous detail");
    EXPECT_EQ(primary, "p");
    EXPECT_EQ(backup, "b");
  }
}

TEST_F(RequestFrameTest, SuccessClearsLastResultAndSetsHeaderAndEndpointFirst) {
  std::vector<std::string> seenByExchange;
  const int rc = host.client().runRequest(addContactFrame(), [&](vsc::SoapContext&) {
    // The copy is taken inside the exchange, which proves that header and endpoint were set before
    // it and not merely by the end of the request.
    seenByExchange = host.script->seen();
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(lastResult(), (std::vector<std::string>{"", "", "", ""}));
  // Only the last three entries belong to this request; earlier ones, such as "initTls", come from
  // SetUp.
  const std::vector<std::string> tail(seenByExchange.end() - 3, seenByExchange.end());
  EXPECT_EQ(tail, (std::vector<std::string>{kKeyHeader, "sni:",
                                            "endpoint:https://127.0.0.1:8443/ORSASoap/service/v80"}));
  EXPECT_EQ(host.script->releases, 1);
}

TEST_F(RequestFrameTest, EngineErrorBecomesTheLastResultAndItsLogLine) {
  struct Case {
    const char* name;
    std::function<void(RequestFrame&)> arrange;
    std::vector<std::string> expectedLastResult;
    const char* expectedLine;  // null: no line
    int expectedHostLevel;
  };
  // The last row shows that clearing does not depend on fault handling: the row before leaves
  // REPORT and FAULT behind, and all four fields must still end up empty.
  const std::vector<Case> cases = {
      {"report and log", [](RequestFrame&) {}, {"REPORT", "FAULT", "", ""},
       "@VelSoapCli: soap, soap::add_contact fails:30, reason: REPORT", KFXLOG_ERROR},
      {"report only", [](RequestFrame& f) { f.fault = RequestFrame::Fault::ReportOnly; }, {"REPORT", "FAULT", "", ""},
       nullptr, 0},
      {"no fault handling", [](RequestFrame& f) { f.fault = RequestFrame::Fault::None; }, {"", "", "", ""}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestFrame frame = addContactFrame();
    c.arrange(frame);
    // A capture per row keeps the failure line of the first row out of the two rows that expect
    // none.
    KFXLogCapture log;
    EXPECT_EQ(run(frame, 30), 30);
    EXPECT_EQ(lastResult(), c.expectedLastResult);
    const auto failures = log.matching("fails:");
    if (c.expectedLine == nullptr) {
      EXPECT_TRUE(failures.empty());
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0].text, c.expectedLine);
      EXPECT_EQ(failures[0].level, c.expectedHostLevel);
      EXPECT_EQ(failures[0].function, "VelSoapClientImpl::AddContact");
      EXPECT_EQ(failures[0].file, "VelSoapClientImpl");
    }
  }
  EXPECT_EQ(exchanges, 3);
  // One release per run, whichever way the fault was handled.
  EXPECT_EQ(host.script->releases, 3);
}

TEST_F(RequestFrameTest, EndpointFailureReturnsItsCodeWithoutExchange) {
  // An empty server makes the endpoint step fail although SetUp gave the client an active address.
  setServer("");
  KFXLogCapture log;
  // The exchange would answer 0, so this code can only come from the endpoint step.
  EXPECT_EQ(run(addContactFrame(), 0), VSC_NO_SERVER);
  EXPECT_EQ(exchanges, 0);
  EXPECT_EQ(lastResult(), (std::vector<std::string>{"no specified server to connect.", "", "", ""}));
  const auto lines = log.matching("setSNIHostAndEndpoint with");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "@VelSoapCli: soap, soap::add_contact, setSNIHostAndEndpoint with v80 failed");
  EXPECT_EQ(lines[0].level, KFXLOG_ERROR);
}

TEST_F(RequestFrameTest, EndpointAndHeaderVariants) {
  TestAccess::setVelVersion(host.client(), "v105");
  struct Case {
    const char* name;
    std::function<void(RequestFrame&)> arrange;
    std::vector<std::string> expectedCalls;
  };
  // With v105 chosen, the login row must still use v80. The last row sets the key header but
  // neither SNI name nor endpoint, so the engine keeps what the earlier request gave it.
  const std::vector<Case> cases = {
      {"chosen version", [](RequestFrame&) {},
       {kKeyHeader, "sni:", "endpoint:https://127.0.0.1:8443/ORSASoap/service/v105"}},
      {"login: no header, v80",
       [](RequestFrame& f) {
         f.header = RequestFrame::Header::None;
         f.endpoint = RequestFrame::Endpoint::LoginVersion;
       },
       {"noheader", "sni:", "endpoint:https://127.0.0.1:8443/ORSASoap/service/v80"}},
      {"previous endpoint", [](RequestFrame& f) { f.endpoint = RequestFrame::Endpoint::Previous; },
       {kKeyHeader}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestFrame frame = addContactFrame();
    c.arrange(frame);
    // The script keeps growing from row to row, so the calls of this run are those from this index
    // on.
    const std::size_t before = host.script->seen().size();
    EXPECT_EQ(run(frame, 0), 0);
    const std::vector<std::string> all = host.script->seen();
    EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.expectedCalls);
  }
}

// The inner request starts while the outer one is still inside its exchange, so a lock that one
// thread cannot take twice would block here. An inner failure turns into 99. The count is 1
// because only the inner exchange goes through run().
TEST_F(RequestFrameTest, ExchangeMayRunANestedRequestOnTheSameThread) {
  const int rc = host.client().runRequest(addContactFrame(), [&](vsc::SoapContext&) {
    return run(addContactFrame(), 0) == 0 ? 0 : 99;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(exchanges, 1);
}

}  // namespace
