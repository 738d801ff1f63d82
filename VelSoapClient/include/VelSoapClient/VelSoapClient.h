#pragma once
// The client interface a host drives. Take the one client object from
// getSoapClient(); it lives until the process ends and is never deleted.
//
// Contract with the host:
// - Events arrive on the thread that first called getSoapClient(), which must
//   run its message loop. Make that first call on the UI thread, before any
//   other thread calls it.
// - Synchronous: Login, Logout, GetOneTimePwd, GetAllConfig and the contact
//   calls run on the calling thread until the request ends; called from a
//   listener they hold up the host's loop that long.
// - Asynchronous: LoginAsync, GetOneTimePwdAsync, GetAllConfigAsync,
//   GetCalendaringAsync and SetCalendaringAsync return at once; their result
//   comes later as a VelSoapEvent call.
// - Worker-queued: SetHttpHeader, ClearHttpHeaders, SetCookies,
//   SetEdgeServiceLocation and LogoutAsync take effect on the client's worker,
//   in order with the asynchronous requests; nothing is reported back.
// - Listeners: see VelSoapEvent.h. Remove a listener before destroying it.
// - InitVelSoap twice is harmless. UninitVelSoap is final: it waits for the
//   request the worker is running, drops every result not yet delivered (no
//   listener is called once it has begun), writes "evpump, main:" and the
//   calling thread's id to stdout, and nothing brings the client back.
// - std::string and std::vector cross this interface: build the host with the
//   default libstdc++ settings (new string ABI, no debug containers).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VelSoapClient/ContactRecords.h"
#include "VelSoapClient/RequestResult.h"
#include "VelSoapClient/VelSoapEvent.h"
#include "host/strguard/strguard.h"

// After the includes, so that libstdc++'s own configuration is seen too.
#if defined(_GLIBCXX_DEBUG)
#error "VelSoapClient: the host must not build with _GLIBCXX_DEBUG (std containers cross the interface)"
#endif
#if defined(_GLIBCXX_USE_CXX11_ABI) && _GLIBCXX_USE_CXX11_ABI == 0
#error "VelSoapClient: the host must build with _GLIBCXX_USE_CXX11_ABI=1 (std::string crosses the interface)"
#endif

#define VELSOAPCLIENT_API __attribute__((visibility("default")))

// Return codes of the requests (besides the engine's own error numbers).
enum VelSoapReturnCode : int {
  VSC_OK = 0,
  VSC_REFUSED = -1,          // wrong state, bad arguments, redirected login
  VSC_NO_SERVER = 28,        // no server, unreachable, no edge gateway URL
  VSC_EDGE_CREDENTIALS = 49  // edge utilities refused the user's credentials
};

class VelSoapClient {
 public:
  // Worker-side setters: called off the worker they queue themselves there.
  virtual void SetHttpHeader(const std::string& name, const std::string& value) = 0;
  virtual void ClearHttpHeaders() = 0;
  virtual void SetCookies(const std::vector<std::string>& cookies) = 0;
  virtual void SetEdgeServiceLocation(const std::string& location, std::uint32_t first,
                                      std::uint32_t second) = 0;

  // Asynchronous requests return the request id of their later event.
  virtual int LoginAsync(const std::string& server, const std::string& userName,
                         const kfx::SecureString& password, const std::string& clientType,
                         const std::string& clientVersion, int authType,
                         std::uint32_t callerContext) = 0;
  virtual int GetOneTimePwdAsync(std::uint32_t callerContext) = 0;
  virtual int GetAllConfigAsync(std::uint32_t callerContext) = 0;
  virtual void CancelPendingRequests() = 0;

  virtual bool IsLoggedIn() = 0;
  virtual void ResetLoggedIn() = 0;

  virtual int Login(const std::string& server, const std::string& userName,
                    const kfx::SecureString& password, const std::string& clientType,
                    const std::string& clientVersion) = 0;
  virtual int Logout() = 0;
  virtual bool LogoutAsync() = 0;
  virtual int GetOneTimePwd(std::string& password) = 0;
  virtual void GetCalendaringAsync() = 0;
  virtual void SetCalendaringAsync(bool enable) = 0;

  virtual int GetNonPresenceAwareContacts(std::vector<ContactGroup>& groups) = 0;
  virtual int AddContact(const std::vector<ContactGroup>& groups,
                         std::vector<ContactStatusRecord>& statuses) = 0;
  virtual int DeleteContact(const std::vector<ContactGroup>& groups,
                            std::vector<ContactStatusRecord>& statuses) = 0;
  virtual int GetContactInfo(const std::vector<PersonaReference>& personas,
                             std::vector<ContactRecord>& records) = 0;
  virtual int DeleteContactInfo(const std::vector<PersonaReference>& personas,
                                std::vector<ContactStatusRecord>& statuses) = 0;
  virtual int ModifyContactInfo(const std::vector<ContactRecord>& records,
                                std::vector<ContactStatusRecord>& statuses) = 0;
  virtual int SetContactNickname(const std::vector<ContactGroup>& groups,
                                 std::vector<ContactStatusRecord>& statuses) = 0;
  virtual int GetAllConfig(std::vector<ConfigItem>& items) = 0;

  // The references stay valid until the same thread calls the getter again.
  virtual const std::string& GetServer() = 0;
  virtual const std::string& GetUserName() = 0;
  virtual const std::string& GetServerVersionShort() = 0;
  virtual const std::string& GetServerVersion() = 0;
  virtual void SetServer(const std::string& server) = 0;
  virtual void SetUserName(const std::string& userName) = 0;

  virtual bool addListener(VelSoapEvent* listener) = 0;
  virtual bool removeListener(VelSoapEvent* listener) = 0;

  virtual void GetLastResult(std::string& reason, std::string& detail) = 0;
  virtual void GetLastResultEx(std::string& reason, std::string& detail,
                               std::string& redirectPrimary, std::string& redirectBackup) = 0;

  virtual void SetVerifyCertificate(bool verify) = 0;
  virtual bool InitVelSoap() = 0;
  virtual bool UninitVelSoap() = 0;
  virtual void SetCipherList(const std::string& cipherList) = 0;
  virtual void SetAddressFamilyMode(int mode) = 0;
  virtual void SetPassword(const kfx::SecureString& password) = 0;

 protected:
  ~VelSoapClient() = default;  // the host never deletes the client
};

extern "C" VELSOAPCLIENT_API VelSoapClient* getSoapClient();
