// Stands in for the engine context while the service proxy is not part of
// the build: every exchange fails as an engine without a connection would.
#include "VelSoapClient/engine/SoapContext.h"

namespace vsc {
namespace {

class NoEngine : public SoapContext {
 public:
  OrsaSoapServiceBindingProxy* proxy() override { return nullptr; }
  int initTls() override { return 0; }
  SSL_CTX* tlsContext() override { return nullptr; }
  void setSessionKeyHeader(const std::string&) override {}
  void removeHeader() override {}
  void setSNIHost(const std::string&) override {}
  void setEndpoint(const char*) override {}
  void describeFault(std::string& report, std::string& faultString) override {
    report.clear();
    faultString.clear();
  }
  bool lastServerHeader(std::string&) override { return false; }
  void releaseExchange() override {}
  void destroyObjects() override {}
  void setHttpHeader(const std::string&, const std::string&) override {}
  void clearHttpHeaders() override {}
  void setCookie(const std::string&, const std::string&, const std::string&, const std::string&) override {}
  void freeCookies() override {}
  void end() override {}
};

}  // namespace

std::unique_ptr<SoapContext> makeEngineContext() { return std::make_unique<NoEngine>(); }

}  // namespace vsc
