#pragma once
// Listener interface the host implements. The client calls it on the thread
// that first called getSoapClient, from inside that thread's message loop.
// Arguments are valid only during the call.
//
// - Remove a listener (VelSoapClient::removeListener) before destroying it.
// - removeListener called on another thread blocks until a call already
//   running on that listener returns: a listener must never wait for the
//   thread that is removing it.
// - A listener may add and remove listeners, itself included, during a call.
// - A listener must not throw: exceptions are not caught and would unwind
//   through the host's loop. The library throws none of its own.
// - A synchronous request made from a listener blocks the host's loop until
//   the request ends.
// - No listener is called once UninitVelSoap has begun, not even for results
//   that were already queued.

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
