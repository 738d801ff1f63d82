// The endpoint and TLS server name that a login sets, direct and through the
// edge gateway, against a scripted engine that records what it was told.
#include <gtest/gtest.h>

#include "host/kfxlogger/kfxlogcapture.h"
#include "host/kfxnetutils/scriptededgeutils.h"
#include "host/kfxnetutils/tomcatport.h"
#include "tests/client/client_fixture.h"
#include "tests/support/test_secrets.h"

namespace {

using vsc::test::kPassword;

using kfx::edge::ScriptedEdgeUtils;

// The engine calls that concern the endpoint ("sni:..." and "endpoint:...").
std::vector<std::string> endpointCalls(const EngineScript& script) {
  std::vector<std::string> calls;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The order of the calls is kept, and others such as "initTls" are left out.
  for (const std::string& call : script.seen())
    if (call.rfind("sni:", 0) == 0 || call.rfind("endpoint:", 0) == 0) calls.push_back(call);
  return calls;
}

class EndpointTest : public ::testing::Test {
 protected:
  // Login turns away a client that was never initialised, as the last test here shows.
  EndpointTest() { host.api().InitVelSoap(); }

  // A login whose exchange fails (the scripted engine has no proxy): only the
  // steps before the request matter here.
  int login(const std::string& server = "srv.example") {
    return host.api().Login(server, "alice", SecString(kPassword), "", "");
  }
  std::string reason() {
    std::string r, d;
    host.api().GetLastResult(r, d);
    return r;
  }

  // Declared before the host, so that name resolution is already replaced when the client is built
  // and stays replaced until it is gone.
  NoNameResolution noNames;
  HostedClient host;
};

TEST_F(EndpointTest, DirectModeUsesTheFoundAddressAndSendsNoServerName) {
  struct Case {
    std::string address;
    std::string endpoint;
  } cases[] = {
      {"192.0.2.10:8443", "https://192.0.2.10:8443/ORSASoap/service/v80"},
      {"[2001:db8::7]:8443", "https://[2001:db8::7]:8443/ORSASoap/service/v80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TestAccess::setActiveAddress(host.client(), c.address);
    host.script->calls.clear();
    login();
    // The empty "sni:" is a call as well: the engine is told to use no name instead of being left
    // with an earlier one. An IPv6 address keeps its brackets in the URL.
    EXPECT_EQ(endpointCalls(*host.script), (std::vector<std::string>{"sni:", "endpoint:" + c.endpoint}));
  }
}

TEST_F(EndpointTest, DirectModeWithoutAnAddressAssertsAndGoesOnWithoutAHost) {
  KFXLogCapture log;
  login();
  // The missing address leaves nothing between the scheme and the path. The failed assertion is
  // logged, but the endpoint is still set.
  EXPECT_EQ(endpointCalls(*host.script),
            (std::vector<std::string>{"sni:", "endpoint:https:///ORSASoap/service/v80"}));
  // The reachability check was tried first.
  EXPECT_EQ(noNames.resolver->hosts(), std::vector<std::string>{"srv.example"});
  const auto lines = log.matching("ASSERT(!m_strActiveAddressPort.empty()) failed!");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, KFXLOG_ERROR);
  EXPECT_EQ(lines[0].function, "VelSoapClientImpl::getEndpoint");
  EXPECT_EQ(lines[0].text.rfind("@assert: ", 0), 0u) << lines[0].text;
}

TEST_F(EndpointTest, NoServerMeansNoEndpoint) {
  KFXLogCapture log;
  // Called directly, because a login would supply a server. The server name is set before the
  // server is looked at, so the engine still sees one "sni:" call.
  EXPECT_EQ(host.client().setSNIHostAndEndpoint("v80"), 28);
  EXPECT_EQ(reason(), "no specified server to connect.");
  EXPECT_EQ(endpointCalls(*host.script), std::vector<std::string>{"sni:"});
  EXPECT_EQ(log.texts(), std::vector<std::string>{"@VelSoapCli: soap, sni_host: "});
}

TEST_F(EndpointTest, EdgeModeAsksTheEdgeUtilitiesForTheGatewayUrl) {
  auto edge = std::make_shared<ScriptedEdgeUtils>();
  // Must be in place before the first login, since that is when the client takes the edge
  // utilities.
  kfx::edge::ScopedEdgeUtils installed(edge);
  // An active address is present too, yet none of the expected endpoints contains it: edge mode
  // takes its URL from the edge utilities alone.
  TestAccess::setActiveAddress(host.client(), "192.0.2.10:8443");
  host.api().SetEdgeServiceLocation("gw.example.test:4443", 1, 2);
  host.flushWorker();

  struct Case {
    const char* name;
    std::deque<std::string> urls;
    int status;
    int rc;  // of the login: 28 for an engine without a connection
    std::string reason;
    std::vector<std::string> calls;
  } cases[] = {
      {"first url", {"https://u1", "https://u2"}, 0, 28, "",
       {"sni:gw.example.test", "endpoint:https://u1/ORSASoap/service/v80"}},
      {"no url", {}, 0, 28, "failed to get Edge transformed url.", {"sni:gw.example.test"}},
      {"other status", {"https://u1"}, 3, 28, "failed to get Edge transformed url.", {"sni:gw.example.test"}},
      {"credentials refused", {}, 5, 49, "username/password", {"sni:gw.example.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edge->queueAnswer(c.urls, c.status);
    host.script->calls.clear();
    KFXLogCapture log;
    // A login that reached the engine and one that got no gateway URL both return 28, so the
    // reason and the recorded calls are what tell them apart.
    EXPECT_EQ(login(), c.rc);
    EXPECT_EQ(reason(), c.reason);
    EXPECT_EQ(endpointCalls(*host.script), c.calls);
    const auto lines = log.matching("getEdgeTransformedUrl, vel url:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "@VelSoapCli: getEdgeTransformedUrl, vel url:https://srv.example:8443, modified url: "
                             "https://srv.example:8443, ragw http server:gw.example.test:4443, result: " +
                                 std::to_string(c.status));
    EXPECT_EQ(lines[0].function, "VelSoapClientImpl::getEdgeTransformedUrl");
  }
  // The URL asked for went through the host's port rule; the location whole.
  kfx::netutils::TomcatPortModifier::setTomcatPort(9443);
  edge->queueAnswer({"https://u1"}, 0);
  login();
  // Put back at once, because the setting is process-wide and the addresses tested below expect
  // 8443.
  kfx::netutils::TomcatPortModifier::setTomcatPort(0);
  const auto calls = edge->calls();
  EXPECT_EQ(calls.back().url, "https://srv.example:9443");
  EXPECT_EQ(calls.back().location.location, "gw.example.test:4443");
  EXPECT_EQ(calls.back().location.value1, 1u);
  EXPECT_EQ(calls.back().location.value2, 2u);
  // An IPv6 address as the server keeps its colons apart from the port's.
  const std::pair<std::string, std::string> literals[] = {
      {"::1", "https://[::1]:8443"}, {"[::1]", "https://[::1]:8443"}, {"2001:db8::7", "https://[2001:db8::7]:8443"}};
  // Brackets are added where they are missing and not doubled where they are present, so "::1" and
  // "[::1]" ask for the same URL.
  for (const auto& [server, url] : literals) {
    edge->queueAnswer({"https://u1"}, 0);
    login(server);
    EXPECT_EQ(edge->calls().back().url, url);
  }
  // The edge path never runs the reachability check.
  EXPECT_TRUE(noNames.resolver->hosts().empty());
}

TEST_F(EndpointTest, NoTlsContextStopsALoginThatMustCheckTheCertificate) {
  TestAccess::setActiveAddress(host.client(), "192.0.2.10:8443");
  {
    // The inner block gives the lock back before the logins, which use the same script.
    std::lock_guard<std::mutex> guard(host.script->lock);
    host.script->hasTlsContext = false;
    host.script->initTlsResult = 30;
  }
  struct Case {
    bool verify;
    int rc;
    std::string reason;
    std::size_t endpointCalls;
  } cases[] = {{true, 30, "REPORT", 0}, {false, -1, "", 2}};
  // With checking on, the failed set-up ends the login with its own code, 30, before the server
  // name or endpoint is set. With checking off, both calls are made, hence the 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verify);
    host.api().SetVerifyCertificate(c.verify);
    // A leftover reason is planted, so "REPORT" can only have come from this login.
    host.client().SetLastResult("earlier", "", "", "");
    host.script->calls.clear();
    const int rc = login();
    // Checked or not, the set-up is tried again first.
    const auto calls = host.script->seen();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "initTls"), 1);
    EXPECT_EQ(endpointCalls(*host.script).size(), c.endpointCalls);
    if (c.verify) {
      EXPECT_EQ(rc, c.rc);
      EXPECT_EQ(reason(), c.reason);
    } else {
      // Goes ahead; the scripted exchange itself fails.
      EXPECT_NE(rc, 0);
    }
  }
}

TEST_F(EndpointTest, FailedEndpointKeepsTheOldOneButReplacesTheServerName) {
  auto edge = std::make_shared<ScriptedEdgeUtils>();
  kfx::edge::ScopedEdgeUtils installed(edge);
  TestAccess::setActiveAddress(host.client(), "192.0.2.10:8443");
  login();  // direct: the endpoint is set, the edge utilities are taken
  host.api().SetEdgeServiceLocation("gw.example.test", 0, 0);
  host.flushWorker();
  host.script->calls.clear();
  // No answer is queued, so the edge utilities return their default status of -1. The gateway's
  // name has been set by then, but no endpoint call follows, and the engine keeps the direct one
  // from the login.
  EXPECT_EQ(host.client().setSNIHostAndEndpoint("v100"), 28);
  EXPECT_EQ(endpointCalls(*host.script), std::vector<std::string>{"sni:gw.example.test"});
  // Back to direct mode: the name is cleared again.
  host.api().SetEdgeServiceLocation("", 0, 0);
  host.flushWorker();
  host.script->calls.clear();
  // The active address from the start of the test still serves, so the return to direct mode needs
  // no new login. The version in the path comes from the argument.
  EXPECT_EQ(host.client().setSNIHostAndEndpoint("v100"), 0);
  EXPECT_EQ(endpointCalls(*host.script),
            (std::vector<std::string>{"sni:", "endpoint:https://192.0.2.10:8443/ORSASoap/service/v100"}));
}

TEST_F(EndpointTest, EdgeModeBeforeAnyLoginHasNoGateway) {
  auto edge = std::make_shared<ScriptedEdgeUtils>();
  kfx::edge::ScopedEdgeUtils installed(edge);
  host.api().SetServer("srv.example");
  host.api().SetEdgeServiceLocation("gw.example.test", 0, 0);
  host.flushWorker();
  // The edge utilities are installed, but no login has made the client take them. It therefore
  // fails without asking, with the same reason as for an unusable answer.
  EXPECT_EQ(host.client().setSNIHostAndEndpoint("v80"), 28);
  EXPECT_EQ(reason(), "failed to get Edge transformed url.");
  EXPECT_TRUE(edge->calls().empty());
}

TEST_F(EndpointTest, EdgeReplyIsToldByTheServerHeader) {
  // The mark may stand anywhere in the header, as in "proxy NQ_E", but its case counts: "nq_c" is
  // not recognised. A reply without the header is not an edge reply.
  struct Case {
    std::optional<std::string> header;
    bool edge;
  } cases[] = {
      {"proxy NQ_E", true}, {"NQ_C/1.0", true}, {"nq_c", false}, {"Apache", false}, {std::nullopt, false},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(host.script->lock);
      host.script->serverHeader = c.header;
    }
    EXPECT_EQ(host.client().IsEdgeResponse(), c.edge) << c.header.value_or("(none)");
  }
}

TEST_F(EndpointTest, LoginRefusedByItsStateChecksLeavesEverythingAlone) {
  HostedClient fresh;  // never initialised
  KFXLogCapture log;
  // Four different letters are planted, so that the joined text "rdpb" shows at once whether any
  // of the four fields was changed.
  fresh.client().SetLastResult("r", "d", "p", "b");
  EXPECT_EQ(fresh.api().Login("srv", "u", SecString(kPassword), "", ""), -1);
  std::string r, d, p, b;
  fresh.api().GetLastResultEx(r, d, p, b);
  EXPECT_EQ(r + d + p + b, "rdpb");
  // The refusal comes before anything reaches the engine or the log, and the server passed to the
  // login is not kept either.
  EXPECT_TRUE(fresh.script->seen().empty());
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(fresh.api().GetServer(), "");
}

}  // namespace
