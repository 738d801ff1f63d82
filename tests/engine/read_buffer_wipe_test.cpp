// The TLS read-buffer wipe, shown by its effect: after an answer has been
// read, no copy of its plaintext is left in the memory the TLS library holds
// for the client's connection.
//
// The scan looks only at blocks the TLS library allocated on the test's own
// thread while an exchange ran and that are still live: the test server's
// copies (another thread) are not the client's, and the scan stays small.

#include "tests/engine/engine_client.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

using vsc::enginetest::EngineClient;
using namespace vsc::testkit;

const char kPath[] = "/ORSASoap/service/v100";

// Every block of the TLS library carries this header; the blocks made on a
// tracking thread are also linked into one list.
struct alignas(16) Header {
  Header* prev;
  Header* next;
  size_t size;
  bool tracked;
};

std::mutex& listLock() {
  static std::mutex* lock = new std::mutex;  // outlives every static the library frees at exit
  return *lock;
}
Header g_live{&g_live, &g_live, 0, false};
thread_local bool t_tracking = false;

void link(Header* h) {
  h->prev = &g_live;
  h->next = g_live.next;
  g_live.next->prev = h;
  g_live.next = h;
}

void unlink(Header* h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
}

void* trackingMalloc(size_t n, const char*, int) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
  if (!h)
    return nullptr;
  h->size = n;
  h->tracked = t_tracking;
  if (h->tracked) {
    std::lock_guard<std::mutex> guard(listLock());
    link(h);
  }
  return h + 1;
}

void trackingFree(void* p, const char*, int) {
  if (!p)
    return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->tracked) {
    std::lock_guard<std::mutex> guard(listLock());
    unlink(h);
  }
  std::free(h);
}

void* trackingRealloc(void* p, size_t n, const char* file, int line) {
  if (!p)
    return trackingMalloc(n, file, line);
  if (n == 0) {
    trackingFree(p, file, line);
    return nullptr;
  }
  Header* h = static_cast<Header*>(p) - 1;
  std::lock_guard<std::mutex> guard(listLock());
  const bool tracked = h->tracked;
  if (tracked)
    unlink(h);
  auto* moved = static_cast<Header*>(std::realloc(h, sizeof(Header) + n));
  if (!moved) {
    if (tracked)
      link(h);
    return nullptr;
  }
  moved->size = n;
  if (tracked)
    link(moved);
  return moved + 1;
}

// Before anything in the program (the test server's TLS library set-up
// included) makes its first allocation, which would fix the functions.
__attribute__((constructor(101))) void installTrackingAllocator() {
  (void)CRYPTO_set_mem_functions(trackingMalloc, trackingRealloc, trackingFree);
}

bool trackingInstalled() {
  CRYPTO_malloc_fn m = nullptr;
  CRYPTO_realloc_fn r = nullptr;
  CRYPTO_free_fn f = nullptr;
  CRYPTO_get_mem_functions(&m, &r, &f);
  return m == trackingMalloc && r == trackingRealloc && f == trackingFree;
}

// Copies of text in the live blocks made while tracking.
size_t copiesInTrackedBlocks(std::string_view text) {
  size_t copies = 0;
  std::lock_guard<std::mutex> guard(listLock());
  for (const Header* h = g_live.next; h != &g_live; h = h->next) {
    const std::string_view block(reinterpret_cast<const char*>(h + 1), h->size);
    for (size_t at = block.find(text); at != std::string_view::npos; at = block.find(text, at + 1))
      ++copies;
  }
  return copies;
}

class Tracking {
 public:
  Tracking() { t_tracking = true; }
  ~Tracking() { t_tracking = false; }
  Tracking(const Tracking&) = delete;
  Tracking& operator=(const Tracking&) = delete;
};

// The plugin's connect, then the wipe taken off the new connection: what the
// scan finds where the wipe is missing.
SOAP_SOCKET (*g_pluginConnect)(struct soap*, const char*, const char*, int) = nullptr;
SOAP_SOCKET connectWithoutWipe(struct soap* soap, const char* endpoint, const char* host, int port) {
  const SOAP_SOCKET sk = g_pluginConnect(soap, endpoint, host, port);
  if (soap->ssl)
    SSL_clear_options(soap->ssl, SSL_OP_CLEANSE_PLAINTEXT);
  return sk;
}

TEST(ReadBufferWipe, NoPlaintextOfTheAnswerStaysWithTheTlsLibrary) {
  ASSERT_TRUE(trackingInstalled()) << "the TLS library allocated memory before the test could watch it";
  const std::string marker = "read-buffer-wipe-marker-5f0c2a9e";
  std::string body;
  for (int i = 0; i < 10; ++i)
    body += "<item>" + marker + "</item>";

  for (TlsVersion version : {TlsVersion::Tls12, TlsVersion::Tls13}) {
    for (bool wiped : {true, false}) {
      SCOPED_TRACE(std::string(version == TlsVersion::Tls12 ? "TLS 1.2" : "TLS 1.3") +
                   (wiped ? ", as the plugin connects" : ", wipe taken off"));
      ServerOptions options;
      options.minVersion = options.maxVersion = version;
      TestServer server(options);
      server.setHandler([&body](const Request&) { return soapResponse(body); });
      EngineClient client;
      if (!wiped) {
        g_pluginConnect = client.soap()->fopen;
        client.soap()->fopen = connectWithoutWipe;
      }
      {
        Tracking tracking;
        ASSERT_EQ(client.post(server.url(kPath)), SOAP_OK) << client.faultString();
      }
      EXPECT_NE(client.body().find(body), std::string::npos);
      // The connection is kept alive, its buffers with it.
      ASSERT_NE(client.soap()->ssl, nullptr);
      const size_t copies = copiesInTrackedBlocks(marker);
      if (wiped) {
        EXPECT_EQ(copies, 0u);
      } else {
        EXPECT_GT(copies, 0u) << "the scan does not see the TLS library's read buffer";
      }
      if (!wiped)
        client.soap()->fopen = g_pluginConnect;
    }
  }
}

}  // namespace
