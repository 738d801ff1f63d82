// The shared library as a host loads it: dlopen, then getSoapClient by name.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

#include "VelSoapClient/VelSoapClient.h"

namespace {

using GetSoapClient = VelSoapClient* (*)();

TEST(SharedLibrary, LoadsAndHandsOutOneClient) {
  void* library = dlopen(VSC_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto get = reinterpret_cast<GetSoapClient>(dlsym(library, "getSoapClient"));
  ASSERT_NE(get, nullptr) << dlerror();
  // Only the factory is exported.
  EXPECT_EQ(dlsym(library, "_ZN17VelSoapClientImpl11InitVelSoapEv"), nullptr);

  VelSoapClient* first = nullptr;
  VelSoapClient* second = nullptr;
  std::thread a([&] { first = get(); });
  std::thread b([&] { second = get(); });
  a.join();
  b.join();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(get(), first);

  VelSoapClient& client = *first;
  EXPECT_FALSE(client.IsLoggedIn());
  EXPECT_TRUE(client.InitVelSoap());
  std::string reason = "x", detail = "y";
  client.GetLastResult(reason, detail);
  EXPECT_EQ(reason + detail, "");
  EXPECT_TRUE(client.UninitVelSoap());
  EXPECT_FALSE(client.UninitVelSoap());
  // The client lives until the process ends, so the library stays loaded.
}

}  // namespace
