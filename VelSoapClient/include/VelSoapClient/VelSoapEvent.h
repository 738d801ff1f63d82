#pragma once
// Listener interface the host implements. The client calls it on the thread
// that first called getSoapClient, from inside that thread's message loop.
// Arguments are valid only during the call.

#include <string>
#include <utility>
#include <vector>

#include "VelSoapClient/RequestResult.h"

class VelSoapEvent {
 public:
  virtual void OnLoginFailed(const RequestResult& result) = 0;
  virtual void OnLoginSucceeded(const RequestResult& result) = 0;
  virtual void OnLoginRedirected(const std::vector<std::string>& servers, const RequestResult& result) = 0;
  virtual void OnOneTimePassword(const std::string& password, const RequestResult& result) = 0;
  virtual void OnAllConfig(const std::vector<std::pair<std::string, std::string>>& items,
                           const RequestResult& result) = 0;
  virtual void OnReservedEvent() = 0;  // never called
  virtual void OnGetCalendaring(const std::string& status) = 0;
  virtual void OnSetCalendaring(const std::string& status) = 0;
  virtual void OnCertificateCheck(bool starting) = 0;

 protected:
  ~VelSoapEvent() = default;  // the client never deletes a listener
};
