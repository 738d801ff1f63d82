// The simulator's answers read back by the client's own service proxy over
// TLS on loopback: every operation decodes, and the answers the client uses
// carry what the host is shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "binding/proxy/operations.h"
#include "tests/support/secret_sweep.h"
#include "tests/support/test_secrets.h"
#include "tests/support/test_server.h"
#include "tools/simulator/service.h"

namespace {

using vsc::sim::Options;
using vsc::sim::PresenceService;
using vsc::sim::State;

// Optional strings the proxy decodes can be null, and building a std::string from null is
// undefined. The "(null)" text lets a comparison fail with a readable message instead.
std::string str(const char* s) { return s ? s : "(null)"; }

// Runs the service behind a loopback TLS server and points the generated proxy at it. A test calls
// login() once and then sendKey() before each later operation.
class SimulatorOverProxy : public ::testing::Test {
 protected:
  // The constructor leaves the proxy on v80, the path that login() uses before it moves to v105.
  // With SOAP_SSL_NO_AUTHENTICATION the proxy does not verify the server's certificate.
  SimulatorOverProxy()
      : service(State::demo({{"alice", vsc::test::kPassword}, {"bob", vsc::test::kOtherPassword}}), Options{}, &log) {
    server.setHandler([this](const vsc::testkit::Request& r) { return service.handle(r); });
    proxy.connect_timeout = 10;
    proxy.send_timeout = 11;
    proxy.recv_timeout = 12;
    EXPECT_EQ(SOAP_OK, soap_ssl_client_context(&proxy, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    use("v80");
  }

  // The proxy keeps only the raw pointer, so the URL has to live in a member. The pointer is taken
  // again after each assignment because the string may have moved its buffer.
  void use(const std::string& version) {
    endpoint = server.url("/ORSASoap/service/" + version);
    proxy.soap_endpoint = endpoint.c_str();
  }

  // Logs in as alice and keeps the session key in the header for later calls.
  void login() {
    // The function returns void because the ASSERT macros leave it with a plain return.
    _ns1__login request;
    ns1__LoginStatusType response;
    char user[] = "alice";
    std::string password = vsc::test::kPassword;
    request.username = user;
    // The tag tells the serializer which union member to write, so it must agree with the field
    // set on the next line. The password comes from a local copy because the field is a mutable
    // char pointer, and that copy outlives the call.
    request.__union_login = SOAP_UNION__ns1__union_login_password;
    request.union_login.password = password.data();
    ASSERT_EQ(SOAP_OK, proxy.login(&request, &response)) << str(proxy.soap_fault_string());
    ASSERT_EQ(SOAP_UNION__ns1__union_LoginStatusType_success, response.__union_LoginStatusType);
    EXPECT_EQ("VEL/11.5.1.20001", str(response.vel_version));
    const auto* success = response.union_LoginStatusType.success;
    key = str(success->session_key);
    vsc::test::registerSecret(key);
    ASSERT_NE(success->service_versions, nullptr);
    // The three versions are the defaults of Options, in their order, so index 2 is v105, the
    // version used from here on.
    ASSERT_EQ(3, success->service_versions->__sizeversion);
    EXPECT_EQ("v105", str(success->service_versions->version[2]));
    use("v105");
  }
  // Needed before each call, since the proxy uses the same header slot for what it sends and what
  // it receives. The header borrows the buffer of key, which therefore must not change while a
  // request is being written.
  void sendKey() {
    sessionKey.__item = const_cast<char*>(key.c_str());
    proxy.soap_header(&sessionKey);
  }

  // Declaration order matters here: the service holds a pointer to the log, and the server's
  // handler calls the service. Members are destroyed in reverse, so the server goes before the
  // service and the service before the log.
  vsc::test::SweptLog log{"simulator log"};  // one line per request, never a secret
  PresenceService service;
  vsc::testkit::TestServer server;
  std::string endpoint;
  OrsaSoapServiceBindingProxy proxy{SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING};
  std::string key;
  _ns1__session_key sessionKey;
};

// Pairs an operation's name with a call that hides its request and response types, so that
// operations of different types fit in one vector.
struct Operation {
  std::string name;
  std::function<int(OrsaSoapServiceBindingProxy&)> call;
};

// Expands to one entry of the operations list. The request and response are default-constructed,
// so only the decoding of the answer is tested, not its content. The comma that ends each
// expansion is what separates the entries.
#define SIM_OP(name, element, Request, Response, typeName) \
  {#name, [](OrsaSoapServiceBindingProxy& p) {             \
     Request request;                                      \
     Response response;                                    \
     return p.name(&request, &response);                   \
   }},
// The calendaring requests by their parameter type: a request object, or the state to set.
_ns1__get_calendaring* calendaringRequest(_ns1__get_calendaring**) {
  // Static, because the caller gets a pointer that must stay valid after the return.
  static _ns1__get_calendaring request;
  return &request;
}
ns1__GenericTrueFalseType calendaringRequest(ns1__GenericTrueFalseType*) { return ns1__GenericTrueFalseType__true; }

// The null pointer is never read; its type alone picks the calendaringRequest overload. A Request
// of _ns1__get_calendaring* picks the one returning an object, and the enum type picks the one
// returning true.
#define SIM_CAL(name, element, Request)                                        \
  {#name, [](OrsaSoapServiceBindingProxy& p) {                                 \
     char* status = nullptr;                                                   \
     return p.name(calendaringRequest(static_cast<Request*>(nullptr)), status); \
   }},

TEST_F(SimulatorOverProxy, EveryOperationsAnswerDecodes) {
  login();
  const std::vector<Operation> operations = {ORSA_SOAP_OPERATIONS(SIM_OP, SIM_CAL)};
  // Stops the test when the proxy's list and the service's list differ in length, so an operation
  // added to only one of them is noticed.
  ASSERT_EQ(operations.size(), vsc::sim::operationNames().size());
  for (const Operation& op : operations) {
    // login() has already run, and a logout here would end the session that the remaining
    // operations need, so it is sent after the loop.
    if (op.name == "login" || op.name == "logout") continue;
    sendKey();
    EXPECT_EQ(SOAP_OK, op.call(proxy)) << op.name << ": " << str(proxy.soap_fault_string()) << " "
                                       << str(proxy.soap_fault_detail());
  }
  sendKey();
  _ns1__logout request;
  ns1__LogoutStatusType response;
  EXPECT_EQ(SOAP_OK, proxy.logout(&request, &response));
  sendKey();
  // The old key is sent once more, and the service has to answer with a client fault now that the
  // session is gone.
  EXPECT_EQ(SOAP_CLI_FAULT, operations[2].call(proxy)) << "the session ended with the logout";
  // Login, the change of version path, all the operations and the final fault share one
  // connection, so no answer may force the client to reconnect.
  EXPECT_EQ(1u, server.connectionCount()) << "one kept-alive connection";
}

TEST_F(SimulatorOverProxy, AnswersCarryWhatTheClientShows) {
  login();

  sendKey();
  // Each part is requested by pointing its field at an empty object. All three are set here, so
  // all three parts must come back.
  _ns1__get_all_config all;
  _ns1__get_all_config_system_config systemPart;
  _ns1__get_all_config_user_config userPart;
  _ns1__get_all_config_im_domains domainsPart;
  all.system_config = &systemPart;
  all.user_config = &userPart;
  all.im_domains = &domainsPart;
  _ns1__get_all_config_resp config;
  ASSERT_EQ(SOAP_OK, proxy.get_all_config(&all, &config));
  ASSERT_NE(config.get_system_config_resp, nullptr);
  ASSERT_GE(config.get_system_config_resp->__sizeproperty, 1);
  EXPECT_EQ("Server.Name", str(config.get_system_config_resp->property[0].name));
  EXPECT_EQ("presence simulator", str(config.get_system_config_resp->property[0].__mixed));
  ASSERT_NE(config.get_user_config_resp, nullptr);
  ASSERT_GE(config.get_user_config_resp->__sizeproperty, 1);
  EXPECT_EQ("10", str(config.get_user_config_resp->property[0].__item));
  ASSERT_NE(config.get_im_domains_resp, nullptr);
  ASSERT_EQ(2, config.get_im_domains_resp->__sizedomain);
  EXPECT_EQ("chat.example.com", str(config.get_im_domains_resp->domain[1]->name));

  sendKey();
  // The generated fields are mutable char pointers, so the texts are arrays. They and the nested
  // structs stay on the stack until the call returns.
  char group[] = "Colleagues", dave[] = "dave", domain[] = "example.com";
  _ns1__ContactIndexListType_group_persona_id persona;
  persona.__item = dave;
  persona.domain = domain;
  _ns1__ContactIndexListType_group addGroup;
  addGroup.name = group;
  addGroup.__sizepersona_id = 1;
  addGroup.persona_id = &persona;
  ns1__ContactIndexListType add;
  add.__sizegroup = 1;
  add.group = &addGroup;
  ns1__ContactListStatusType statuses;
  ASSERT_EQ(SOAP_OK, proxy.add_contact(&add, &statuses));
  ASSERT_EQ(1, statuses.__sizestatus);
  EXPECT_EQ("0", str(statuses.status[0].ret_code));
  EXPECT_EQ("dave", str(statuses.status[0].persona_id));
  EXPECT_EQ("Colleagues", str(statuses.status[0].group));

  sendKey();
  char bob[] = "bob";
  _ns1__PersonaListType_persona_id who;
  who.__item = bob;
  who.domain = domain;
  ns1__PersonaListType personas;
  personas.__sizepersona_id = 1;
  personas.persona_id = &who;
  ns1__ContactInfoListType info;
  ASSERT_EQ(SOAP_OK, proxy.get_contact_info(&personas, &info));
  ASSERT_EQ(1, info.__sizecontact_info);
  EXPECT_EQ("bob", str(info.contact_info[0]->persona_id));
  // Finding the text at position 0 means that the card starts with it; whatever follows is left
  // open.
  EXPECT_EQ(0u, str(info.contact_info[0]->__item).find("BEGIN:VCARD\nVERSION:3.0\nFN:bob\n"));

  sendKey();
  _ns1__get_onetime_password otpRequest;
  ns1__GetOneTimePasswordStatusType otp;
  ASSERT_EQ(SOAP_OK, proxy.get_onetime_password(&otpRequest, &otp));
  ASSERT_EQ(SOAP_UNION__ns1__union_GetOneTimePasswordStatusType_success, otp.__union_GetOneTimePasswordStatusType);
  EXPECT_EQ(8u, str(otp.union_GetOneTimePasswordStatusType.success->password).size());

  // True comes first and false second, so the second round shows that a set flag can be cleared
  // again. Each value is read back with a separate call, as the answer to the set only says
  // "success".
  for (auto [value, expected] : {std::pair{ns1__GenericTrueFalseType__true, "true"},
                                 std::pair{ns1__GenericTrueFalseType__false, "false"}}) {
    sendKey();
    char* status = nullptr;
    ASSERT_EQ(SOAP_OK, proxy.set_calendaring(value, status));
    EXPECT_EQ("success", str(status));
    sendKey();
    _ns1__get_calendaring get;
    ASSERT_EQ(SOAP_OK, proxy.get_calendaring(&get, status));
    EXPECT_EQ(expected, str(status));
  }
}

}  // namespace
