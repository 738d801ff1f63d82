// The request frame over the real engine context against the loopback TLS
// test server: what each exchange leaves behind, and what it must keep.
#include <gtest/gtest.h>

#include "binding/engine/engine.h"
#include "binding/limits.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "client_fixture.h"
#include "host/kfxlogger/kfxlogcapture.h"
#include "host/strguard/strguard.h"
#include "tests/support/test_secrets.h"
#include "tests/support/test_server.h"

namespace {

using vsc::test::kSessionKey;
using vsc::testkit::soapResponse;

const char* const kCalendaringAnswer =
    "<ns1:get-calendaring-resp xmlns:ns1=\"urn:ostrand:orsa:soap\">enabled</ns1:get-calendaring-resp>";

// Each test gets its own client and TLS server. The client is put straight into the logged-in
// state through TestAccess, so no login exchange reaches the server and a test's request list
// holds its own calls.
class EngineFrameTest : public ::testing::Test {
 protected:
  // A failed InitVelSoap ends the setup and skips the test body, but TearDown still runs. The
  // flush comes last so that work queued by the calls above is done before the first exchange.
  void SetUp() override {
    client = std::make_unique<VelSoapClientImpl>();
    ASSERT_TRUE(client->InitVelSoap());
    TestAccess::setLoggedIn(*client, true);
    TestAccess::setActiveAddress(*client, server.hostPort());
    TestAccess::setSessionKey(*client, SecString(kSessionKey));
    client->SetServer("localhost");
    flushWorker();
  }
  void TearDown() override { client->UninitVelSoap(); }

  void flushWorker() { TestAccess::flushWorker(*client); }

  // One calendaring exchange in the frame; the status is copied out inside.
  int getCalendaring(std::string& status) {
    vsc::RequestFrame frame;
    frame.function = "VelSoapClientImpl::GetCalendaring";
    // The frame logs this prefix followed by the return code, so a fault with code 12 gives "soap,
    // soap::get_calendaring fails:12, reason: ". EngineFaultBecomesTheLastResult depends on this
    // exact text.
    frame.faultLog = "soap, soap::get_calendaring fails:";
    return client->runRequest(frame, [&](vsc::SoapContext& engine) {
      _ns1__get_calendaring request;
      char* answer = nullptr;
      const int rc = engine.proxy()->get_calendaring(&request, answer);
      // The caller's string changes only on success with an answer present. A fault leaves it as
      // it was.
      if (rc == 0 && answer != nullptr) status = answer;
      return rc;
    });
  }

  // Declared before the client so that it is destroyed after it: the client never outlives the
  // server it is connected to.
  vsc::testkit::TestServer server;
  std::unique_ptr<VelSoapClientImpl> client;
};

TEST_F(EngineFrameTest, ReleasedExchangesKeepConnectionHeaderCookieAndServerValue) {
  // The Server header is what IsEdgeResponse is judged by here. The fault test sends the same body
  // without passing one and expects false.
  server.setHandler([](const vsc::testkit::Request&) { return soapResponse(kCalendaringAnswer, {{"Server", "gw NQ_C"}}); });
  client->SetHttpHeader("X-Extra", "one");
  client->SetCookies({"X-Auth=token; Path=/; Domain=127.0.0.1"});
  flushWorker();
  for (int i = 0; i < 5; ++i) {
    std::string status;
    ASSERT_EQ(getCalendaring(status), 0);
    EXPECT_EQ(status, "enabled");
    // Read after the exchange was released: the value outlives the engine memory.
    EXPECT_TRUE(client->IsEdgeResponse());
  }
  // Five exchanges over one connection and one handshake show that releasing an exchange keeps the
  // TLS connection open.
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_EQ(server.handshakeCount(), 1u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  // Every request is checked, as a header or cookie lost on release would be missing only from the
  // second one on.
  for (const auto& request : requests) {
    EXPECT_EQ(request.target, "/ORSASoap/service/v80");
    EXPECT_EQ(request.header("X-Extra").value_or(""), "one");
    EXPECT_NE(request.header("Cookie").value_or("").find("X-Auth=token"), std::string::npos);
    EXPECT_NE(request.body.find(kSessionKey), std::string::npos);
  }
}

TEST_F(EngineFrameTest, EngineHasTheMessageLimitsAndTheTimeouts) {
  vsc::RequestFrame frame;
  client->runRequest(frame, [](vsc::SoapContext& engine) {
    const OrsaSoapServiceBindingProxy& proxy = *engine.proxy();
    EXPECT_EQ(proxy.maxlevel, vsc::binding::messageLimits().maxLevel);
    EXPECT_EQ(proxy.recv_maxlength, vsc::binding::messageLimits().recvMaxLength);
    // The three timeouts differ, so a mix-up between connect, send and receive would show.
    EXPECT_EQ(proxy.connect_timeout, 10);
    EXPECT_EQ(proxy.send_timeout, 11);
    EXPECT_EQ(proxy.recv_timeout, 12);
    EXPECT_EQ(soap_exchange_timeout(const_cast<OrsaSoapServiceBindingProxy*>(&proxy)), 120);
    EXPECT_NE(proxy.omode & SOAP_IO_KEEPALIVE, 0);
    EXPECT_NE(proxy.imode & SOAP_C_UTFSTRING, 0);
    return 0;
  });
}

TEST_F(EngineFrameTest, EngineFaultBecomesTheLastResult) {
  server.setHandler(
      [](const vsc::testkit::Request&) { return vsc::testkit::soapFault("soap:Receiver", "calendar broken"); });
  KFXLogCapture log;
  // A marker value: finding it unchanged after the call proves that the fault path wrote nothing
  // to the status.
  std::string status = "before";
  const int rc = getCalendaring(status);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(status, "before");
  std::string reason, detail;
  client->GetLastResult(reason, detail);
  // The reason may carry more text around the fault string, while the detail must equal it
  // exactly.
  EXPECT_NE(reason.find("calendar broken"), std::string::npos) << reason;
  EXPECT_EQ(detail, "calendar broken");
  EXPECT_TRUE(log.contains("soap, soap::get_calendaring fails:" + std::to_string(rc) + ", reason: "));
  // The connection and the client stay usable.
  server.setHandler([](const vsc::testkit::Request&) { return soapResponse(kCalendaringAnswer); });
  EXPECT_EQ(getCalendaring(status), 0);
  EXPECT_EQ(status, "enabled");
  EXPECT_FALSE(client->IsEdgeResponse());
}

}  // namespace
