// The library's one exported function.
#include "VelSoapClient/client/VelSoapClientImpl.h"

extern "C" VELSOAPCLIENT_API VelSoapClient* getSoapClient() {
  // Built once, under the runtime's thread-safe initialisation of statics; the
  // calling thread becomes the creator thread. Never deleted.
  static VelSoapClientImpl* const client = new VelSoapClientImpl();
  return client;
}

