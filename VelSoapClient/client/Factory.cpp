// The library's one exported function.
#include <new>

#include "VelSoapClient/client/VelSoapClientImpl.h"

extern "C" VELSOAPCLIENT_API VelSoapClient* getSoapClient() {
  // Built once, under the runtime's thread-safe initialisation of statics; the
  // calling thread becomes the creator thread. Never deleted.
  static VelSoapClientImpl* const client = new VelSoapClientImpl();
  return client;
}

// The linked-in engine's std::nothrow, bound here at link time (CMakeLists.txt):
// an empty tag, so any object of its type serves.
extern "C" __attribute__((visibility("hidden"), used)) const std::nothrow_t vsc_engine_nothrow{};
