#include "tests/requests/requests_fixture.h"

#include <mutex>

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "host/kfxnetutils/scriptededgeutils.h"
#include "host/strguard/strguard.h"

// Reaches into the client for the state a login leaves and for the engine.
struct VelSoapClientImplTestAccess {
  static void useEdge(VelSoapClientImpl& c, std::shared_ptr<kfx::edge::EdgeUtils> utils) {
    std::lock_guard<boost::recursive_mutex> soap(c.m_soapLock);
    std::lock_guard<std::mutex> state(c.m_stateLock);
    c.m_spEdgeUtils = std::move(utils);
    c.m_edgeLocation = kfx::edge::EdgeServiceLocation{"edge.example", 1, 2};
  }
  static std::string receiveBuffer(VelSoapClientImpl& c) {
    std::lock_guard<boost::recursive_mutex> soap(c.m_soapLock);
    return std::string(c.m_pSoap->proxy()->buf, sizeof c.m_pSoap->proxy()->buf);
  }
  static evpump::loop_id workerLoop(VelSoapClientImpl& c) { return c.m_workerLoopId; }
};

namespace reqtest {

RealClient::RealClient()
    : ClientHost([] { return std::make_unique<VelSoapClientImpl>(); }, &VelSoapClientImplTestAccess::workerLoop) {}

RequestsTest::RequestsTest() {
  api().addListener(&listener);
  EXPECT_TRUE(api().InitVelSoap());
}

RequestsTest::~RequestsTest() {
  api().removeListener(&listener);
  // Neither secret reaches the log.
  for (const std::string& text : log.texts()) {
    EXPECT_EQ(text.find(kSessionKey), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  }
}

std::string loginAnswer(const Session& session) {
  std::string answer = "<ns1:login-resp vel-version=\"VEL/11.5.1.12345\"><ns1:success><ns1:session-key>";
  answer += kSessionKey;
  answer += "</ns1:session-key><ns1:service-versions>";
  for (const std::string& version : session.serverVersions) answer += "<ns1:version>" + version + "</ns1:version>";
  answer += "</ns1:service-versions></ns1:success></ns1:login-resp>";
  return answer;
}

void RequestsTest::logIn(const Session& session) {
  server.clearRecords();
  answer(loginAnswer(session));
  ASSERT_EQ(api().Login("localhost", "alice", SecString(kPassword), "", "7.1"), 0);
  ASSERT_TRUE(api().IsLoggedIn());
  // The chosen version shows in the endpoint of the next request.
  answerFault();
  std::string password;
  api().GetOneTimePwd(password);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[1].target, "/ORSASoap/service/" + session.velVersion);
  server.clearRecords();
  log.clear();
}

void RequestsTest::answer(std::function<std::string(const vsc::testkit::Request&)> bodyFor) {
  server.setHandler([bodyFor](const vsc::testkit::Request& request) {
    return vsc::testkit::soapResponse(bodyFor(request));
  });
}

void RequestsTest::answer(const std::string& body) {
  answer([body](const vsc::testkit::Request&) { return body; });
}

void RequestsTest::answerFault() { server.setHandler({}); }

std::vector<std::string> RequestsTest::bodies() const {
  std::vector<std::string> result;
  for (const vsc::testkit::Request& request : server.requests()) result.push_back(request.body);
  return result;
}

int RequestsTest::levelOf(const std::string& part) const {
  const auto found = log.matching(part);
  return found.empty() ? -1 : found.front().level;
}

std::string RequestsTest::messageBuffer() { return VelSoapClientImplTestAccess::receiveBuffer(host.client()); }

void RequestsTest::useEdgeGateway(int status, const std::vector<std::pair<std::string, int>>& first) {
  auto utils = std::make_shared<kfx::edge::ScriptedEdgeUtils>();
  // With {"gw", 0} queued and status 5, the first answer is gw with 0 and later ones carry no URL
  // and 5.
  for (const auto& [url, code] : first) utils->queueAnswer({url}, code);
  utils->setDefaultAnswer({}, status);
  VelSoapClientImplTestAccess::useEdge(host.client(), utils);
}

// Inner text is inserted unescaped so that calls can nest; literal markup characters must be
// escaped beforehand.
std::string element(const std::string& tag, const std::string& inner) {
  return "<ns1:" + tag + ">" + inner + "</ns1:" + tag + ">";
}

}  // namespace reqtest
