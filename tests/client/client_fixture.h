#pragma once
// A client on its own host thread, with a scripted engine context in place
// of the service proxy, and a listener that records what reaches it.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelSoapClient/client/VelSoapClientImpl.h"
#include "host/evpump/evpump.h"
#include "host/sys/net.h"
#include "tests/support/client_host.h"

// Answers no name at all, and remembers which names were asked for, so that
// no test resolves a name through the system.
class RecordingResolver : public vsc::sys::Resolver {
 public:
  int resolve(const std::string& host, const std::string&, const addrinfo&, vsc::sys::AddressList&) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hosts.push_back(host);
    return EAI_NONAME;
  }
  std::vector<std::string> hosts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hosts;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_hosts;
};

// Installs a RecordingResolver for as long as it lives.
class NoNameResolution {
 public:
  NoNameResolution() : m_previous(vsc::sys::installResolver(resolver)) {}
  ~NoNameResolution() { vsc::sys::installResolver(m_previous); }
  std::shared_ptr<RecordingResolver> resolver = std::make_shared<RecordingResolver>();

 private:
  std::shared_ptr<vsc::sys::Resolver> m_previous;
};

// What the scripted engine was asked to do; readable from any thread.
struct EngineScript {
  mutable std::mutex lock;
  std::vector<std::string> calls;  // "header:<key>", "noheader", "sni:<name>", "endpoint:<url>", ...
  int releases = 0;
  int destroys = 0;
  int ends = 0;
  int initTlsResult = 0;
  bool hasTlsContext = true;  // false: as if the TLS set-up never built one
  std::string report = "REPORT";
  std::string faultString = "FAULT";
  std::optional<std::string> serverHeader;
  std::function<void()> onDestroy;  // runs inside the worker's clean-up

  void record(std::string call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> seen() const {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

class ScriptedEngine : public vsc::SoapContext {
 public:
  explicit ScriptedEngine(std::shared_ptr<EngineScript> script) : m_script(std::move(script)) {}
  OrsaSoapServiceBindingProxy* proxy() override { return nullptr; }
  int initTls() override {
    m_script->record("initTls");
    return m_script->initTlsResult;
  }
  // A real context, so that a login can apply its settings to it.
  SSL_CTX* tlsContext() override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    return m_script->hasTlsContext ? m_ctx.get() : nullptr;
  }
  void setSessionKeyHeader(const std::string& key) override { m_script->record("header:" + key); }
  void removeHeader() override { m_script->record("noheader"); }
  void setSNIHost(const std::string& name) override { m_script->record("sni:" + name); }
  void setEndpoint(const char* endpoint) override { m_script->record(std::string("endpoint:") + endpoint); }
  void describeFault(std::string& report, std::string& faultString) override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    report = m_script->report;
    faultString = m_script->faultString;
  }
  bool lastServerHeader(std::string& value) override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    if (!m_script->serverHeader) return false;
    value = *m_script->serverHeader;
    return true;
  }
  void releaseExchange() override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    ++m_script->releases;
  }
  void destroyObjects() override {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> guard(m_script->lock);
      ++m_script->destroys;
      hook = m_script->onDestroy;
    }
    if (hook) hook();
  }
  void setHttpHeader(const std::string& name, const std::string& value) override {
    m_script->record("addheader:" + name + "=" + value);
  }
  void clearHttpHeaders() override { m_script->record("clrheaders"); }
  void setCookie(const std::string& name, const std::string& value, const std::string& domain,
                 const std::string& path) override {
    m_script->record("cookie:" + name + "|" + value + "|" + domain + "|" + path);
  }
  void freeCookies() override { m_script->record("freecookies"); }
  void end() override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    ++m_script->ends;
  }

 private:
  std::shared_ptr<EngineScript> m_script;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_ctx{SSL_CTX_new(TLS_client_method()), &SSL_CTX_free};
};

// Reaches into the client for what a test must arrange or observe.
struct VelSoapClientImplTestAccess {
  static void setLoggedIn(VelSoapClientImpl& c, bool value) { c.m_bLoggedIn = value; }
  static void setActiveAddress(VelSoapClientImpl& c, const std::string& address) {
    std::lock_guard<boost::recursive_mutex> soap(c.m_soapLock);
    c.m_strActiveAddressPort = address;
  }
  static void setSessionKey(VelSoapClientImpl& c, const kfx::SecureString& key) {
    std::lock_guard<std::mutex> state(c.m_stateLock);
    c.m_secSessionKey = key;
  }
  static void setVelVersion(VelSoapClientImpl& c, const std::string& version) {
    std::lock_guard<std::mutex> state(c.m_stateLock);
    c.m_strVelVersion = version;
  }
  static std::string cipherList(VelSoapClientImpl& c) {
    std::lock_guard<std::mutex> state(c.m_stateLock);
    return c.m_strCipherList;
  }
  static vsc::host::LoopId workerLoop(VelSoapClientImpl& c) { return c.m_workerLoopId; }
  // Waits until everything queued on the client's worker so far has run.
  static void flushWorker(VelSoapClientImpl& c) {
    std::promise<void> done;
    evpump::loop_id worker = c.m_workerLoopId;
    if (evpump::run_on_thread(&worker, [&] { done.set_value(); }, 0)) done.get_future().wait();
  }
  static vsc::host::LoopId creatorLoop(VelSoapClientImpl& c) { return c.m_creatorLoopId; }
  // Queues a certificate notice on the creator loop, as a login's TLS check does.
  static void queueCertificateNotice(VelSoapClientImpl& c) {
    vsc::host::post(c.m_creatorLoopId, [&c] { c.notifyCertificateCheck(true); });
  }
  static std::size_t pendingCount(VelSoapClientImpl& c) {
    std::lock_guard<std::mutex> state(c.m_stateLock);
    return c.m_setPendingRequests.size();
  }
};
using TestAccess = VelSoapClientImplTestAccess;

// One event as a listener saw it.
struct Event {
  explicit Event(std::string n = {}, RequestResult r = {}) : name(std::move(n)), result(std::move(r)) {}
  std::string name;
  RequestResult result;
  std::string text;                   // password, status
  std::vector<std::string> servers;   // redirect
  std::vector<ConfigItem> items;      // configuration
  bool flag = false;                  // certificate notice
  evpump::loop_id thread = 0;
};

class RecordingListener : public VelSoapEvent {
 public:
  void OnLoginFailed(const RequestResult& r) override { add(Event("LoginFailed", r)); }
  void OnLoginSucceeded(const RequestResult& r) override { add(Event("LoginSucceeded", r)); }
  void OnLoginRedirected(const std::vector<std::string>& servers, const RequestResult& r) override {
    Event e("LoginRedirected", r);
    e.servers = servers;
    add(std::move(e));
  }
  void OnOneTimePassword(const std::string& password, const RequestResult& r) override {
    Event e("OneTimePassword", r);
    e.text = password;
    add(std::move(e));
  }
  void OnAllConfig(const std::vector<ConfigItem>& items, const RequestResult& r) override {
    Event e("AllConfig", r);
    e.items = items;
    add(std::move(e));
  }
  void OnReservedEvent() override { add(Event("Reserved")); }
  void OnGetCalendaring(const std::string& status) override {
    Event e("GetCalendaring");
    e.text = status;
    add(std::move(e));
  }
  void OnSetCalendaring(const std::string& status) override {
    Event e("SetCalendaring");
    e.text = status;
    add(std::move(e));
  }
  void OnCertificateCheck(bool starting) override {
    Event e("CertificateCheck");
    e.flag = starting;
    add(std::move(e));
  }

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }
  // Waits until at least n events arrived (generous bound against hangs).
  bool waitForCount(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_arrived.wait_for(guard, limit, [&] { return m_events.size() >= n; });
  }

 private:
  void add(Event e) {
    e.thread = evpump::current_thread_id();
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(std::move(e));
    m_arrived.notify_all();
  }
  mutable std::mutex m_lock;
  mutable std::condition_variable m_arrived;
  std::vector<Event> m_events;
};

// Holds the script, so that it exists before the host thread makes the client.
struct ScriptHolder {
  std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
};

// A host thread that creates the client, with the scripted engine, and then
// runs its message loop.
class HostedClient : public ScriptHolder, public vsc::testkit::ClientHost {
 public:
  HostedClient() : ClientHost(scripted(script), &TestAccess::workerLoop) {}
  // A host that hooked its loop for its own messages before it made the client.
  explicit HostedClient(const evpump::msg_handler& hostHandler)
      : ClientHost(scripted(script), &TestAccess::workerLoop, &hostHandler) {}

 private:
  static MakeClient scripted(std::shared_ptr<EngineScript> script) {
    return [script] { return std::make_unique<VelSoapClientImpl>(std::make_unique<ScriptedEngine>(script)); };
  }
};
