#pragma once
// A gSOAP client context with the engine additions, as the client sets it up
// (keep-alive, UTF-8 strings, time-outs 10/11/12 s, TLS context without
// authentication flags), and a raw POST through the engine's own send and
// receive path: length pass, connect, header block, body, response parse.
// Host names of endpoints resolve through the resolver seam (host/sys/net.h).

#include "binding/engine/engine.h"

#include <string>

namespace vsc::enginetest {

extern const char kRequestBody[];

class EngineClient {
 public:
  // setupTls: run soap_ssl_client_context now (the policy is read there).
  explicit EngineClient(bool setupTls = true);
  ~EngineClient();
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;

  struct soap* soap() const { return soap_; }
  int setupTls();

  // One exchange; the engine's error (0 on success). The response body lands in body().
  int post(const std::string& url, const std::string& requestBody = kRequestBody);
  const std::string& body() const { return body_; }

  std::string faultString() const;
  std::string faultDetail() const;

 private:
  struct soap* soap_;
  std::string body_;
};

}  // namespace vsc::enginetest
