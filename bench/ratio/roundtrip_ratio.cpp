// Keep-alive exchanges through the proxy, set up as the client sets it up
// (time-outs, exchange time limit, message limits), against a raw OpenSSL
// client that sends the proxy's recorded request bytes over a connection of
// the same shape, interleaved call by call. Each variant has its own
// loopback TLS server; the CPU time of the calling thread is taken per call.
// Prints the times, the system calls' share, the engine's work for the same
// exchange without a connection (and the floor it sets), the resident memory
// over 10,000 exchanges, then
//   ratio roundtrip_contactinfo_vs_raw X   (ours / raw: lower is better)
//   ratio roundtrip_empty_vs_raw X
// Usage: vsc_roundtrip_ratio [rounds-factor]   or   vsc_roundtrip_ratio profile CASE N
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/large_answers.h"
#include "bench/proxy/raw_tls_client.h"
#include "bench/ratio/ratio.h"
#include "binding/engine/engine.h"
#include "binding/limits.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "tests/support/test_server.h"
#include "tests/xml/operations.h"
#include "tests/xml/xml_io.h"

namespace {

using namespace vsc::ratiobench;

long residentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double kernelMicros() {
  rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_stime.tv_sec * 1e6 + ru.ru_stime.tv_usec;
}

constexpr int kRecords = 20;

// The proxy as the client configures it (ProxyContext).
std::unique_ptr<OrsaSoapServiceBindingProxy> clientProxy() {
  auto p = std::make_unique<OrsaSoapServiceBindingProxy>(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING);
  p->connect_timeout = 10;
  p->send_timeout = 11;
  p->recv_timeout = 12;
  soap_set_exchange_timeout(p.get(), 120);
  vsc::binding::applyLimits(p.get());
  if (soap_ssl_client_context(p.get(), SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr, nullptr))
    return nullptr;
  p->soap_endpoint = nullptr;
  return p;
}

struct Exchange {
  std::string name;
  vsc::testkit::Response answer;
  std::function<bool(OrsaSoapServiceBindingProxy &)> call;  // one call; the proxy released after it
  const char *reader;                                        // the answer's reader (tests/xml operations)
  vsc::binding::xml::Step request;                           // writes the request element as the proxy does
};

struct Personas {
  std::vector<std::string> texts;
  std::vector<_ns1__PersonaListType_persona_id> ids;
  ns1__PersonaListType list;
  Personas() : ids(kRecords) {
    for (int i = 0; i < kRecords; ++i) texts.push_back("persona" + std::to_string(i) + "@example.com");
    for (int i = 0; i < kRecords; ++i) ids[i].__item = const_cast<char *>(texts[i].c_str());
    list.__sizepersona_id = kRecords;
    list.persona_id = ids.data();
  }
};

Exchange contactInfo(Personas &personas) {
  return {"contactinfo", vsc::testkit::soapResponse(vsc::bench::contactInfoAnswer(kRecords)),
          [&personas](OrsaSoapServiceBindingProxy &p) {
            ns1__ContactInfoListType info;
            const bool ok = p.get_contact_info(&personas.list, &info) == SOAP_OK && info.__sizecontact_info == kRecords;
            p.destroy();  // as the client does after every exchange
            return ok;
          },
          "get_contact_info", [&personas](struct soap *soap) {
            __ns1__get_contact_info w;
            w.ns1__get_contact_info = &personas.list;
            soap_serialize___ns1__get_contact_info(soap, &w);
            return soap_put___ns1__get_contact_info(soap, &w, "-ns1:get-contact-info", "");
          }};
}

Exchange empty() {
  return {"empty", vsc::testkit::soapResponse("<ns1:get-im-domains-resp/>"), [](OrsaSoapServiceBindingProxy &p) {
            _ns1__get_im_domains request;
            ns1__IMDomainListType domains;
            const bool ok = p.get_im_domains(&request, &domains) == SOAP_OK && domains.__sizedomain == 0;
            p.destroy();
            return ok;
          },
          "get_im_domains", [](struct soap *soap) {
            _ns1__get_im_domains request;
            __ns1__get_im_domains w;
            w.ns1__get_im_domains = &request;
            soap_serialize___ns1__get_im_domains(soap, &w);
            return soap_put___ns1__get_im_domains(soap, &w, "-ns1:get-im-domains", "");
          }};
}

// Runs `rounds` interleaved rounds of proxy and raw client; returns the
// median of the per-round ratios of their CPU times (0 on failure). Two more
// variants measure the engine's own work without a connection: the request
// envelope written to memory and the raw client's answer read from memory
// through the proxy's reader. Added to the raw client's exchange, they give
// a floor that no proxy on this engine goes below.
double measure(const Exchange &ex, int rounds) {
  vsc::testkit::TestServer proxyServer, rawServer;
  for (auto *server : {&proxyServer, &rawServer})
    server->setHandler([&ex](const vsc::testkit::Request &) { return ex.answer; });
  const std::string endpoint = proxyServer.url("/ORSASoap/service/v100");
  auto proxy = clientProxy();
  if (!proxy) return 0;
  proxy->soap_endpoint = endpoint.c_str();
  if (!ex.call(*proxy) || !proxyServer.waitForRequests(1)) return 0;
  const std::string recorded = proxyServer.requests()[0].raw;
  vsc::proxybench::RawTlsClient raw(rawServer.host(), rawServer.port());
  std::string reply;
  if (!raw.connected() || !raw.exchange(recorded, reply)) return 0;

  double proxyKernel = 0, rawKernel = 0;
  vsc::binding::xml::Context writeCtx, readCtx;
  const vsc::xmltest::Operation &op = vsc::xmltest::operation(ex.reader);
  std::string written;
  std::vector<Variant> vs = {
      {"ours", [&] {
         const double k0 = kernelMicros();
         const bool ok = ex.call(*proxy);
         proxyKernel += kernelMicros() - k0;
         return ok;
       }, {}},
      {"raw OpenSSL", [&] {
         const double k0 = kernelMicros();
         const bool ok = raw.exchange(recorded, reply);
         rawKernel += kernelMicros() - k0;
         return ok;
       }, {}},
      {"request written", [&] {
         written.clear();
         const bool ok = vsc::binding::xml::captureEnvelope(writeCtx.get(), ex.request, written) == SOAP_OK;
         soap_destroy(writeCtx.get());
         soap_end(writeCtx.get());
         return ok;
       }, {}},
      {"answer read", [&] { return vsc::xmltest::readResponse(readCtx.get(), op, reply) == SOAP_OK; }, {}},
  };
  long rssBefore = 0;
  std::size_t connections[] = {0, 0};  // accepted over the whole run
  for (int r = 0; r < rounds; r += 100) {
    std::vector<Variant> part = vs;
    for (Variant &v : part) v.micros.clear();
    if (!interleave(part, std::min(100, rounds - r), r == 0 ? 2 : 0)) return 0;
    for (std::size_t i = 0; i < vs.size(); ++i)
      vs[i].micros.insert(vs[i].micros.end(), part[i].micros.begin(), part[i].micros.end());
    // The test servers record every request; forget them so only the client counts.
    connections[0] += proxyServer.connectionCount();
    connections[1] += rawServer.connectionCount();
    proxyServer.clearRecords();
    rawServer.clearRecords();
    if (r == 0) rssBefore = residentKb();
  }
  const long rssAfter = residentKb();
  std::printf("%s: request %zu bytes, answer %zu bytes, %zu rounds (client thread CPU time per call, median)\n",
              ex.name.c_str(), recorded.size(), reply.size(), vs[0].micros.size());
  std::printf("  %-12s %8.1f us (kernel %.1f us)\n", vs[0].name.c_str(), median(vs[0].micros),
              proxyKernel / static_cast<double>(vs[0].micros.size() + 2));
  std::printf("  %-12s %8.1f us (kernel %.1f us)\n", vs[1].name.c_str(), median(vs[1].micros),
              rawKernel / static_cast<double>(vs[1].micros.size() + 2));
  std::vector<double> floor;
  for (std::size_t i = 0; i < vs[1].micros.size(); ++i)
    floor.push_back((vs[1].micros[i] + vs[2].micros[i] + vs[3].micros[i]) / vs[1].micros[i]);
  std::printf("  engine work without a connection: request written %.1f us, answer read %.1f us;"
              " floor (raw + both) / raw %.2f\n",
              median(vs[2].micros), median(vs[3].micros), median(floor));
  std::printf("  resident memory after 100 rounds %ld KB, after %d: %ld KB (growth %ld KB); connections: proxy %zu, raw %zu\n",
              rssBefore, rounds, rssAfter, rssAfter - rssBefore, connections[0], connections[1]);
  return roundRatio(vs[0], vs[1]);
}

int profile(const std::string &name, int n) {
  Personas personas;
  const Exchange ex = name == "empty" ? empty() : contactInfo(personas);
  vsc::testkit::TestServer server;
  server.setHandler([&ex](const vsc::testkit::Request &) { return ex.answer; });
  const std::string endpoint = server.url("/ORSASoap/service/v100");
  auto proxy = clientProxy();
  if (!proxy) return 1;
  proxy->soap_endpoint = endpoint.c_str();
  for (int i = 0; i < n; ++i) {
    if (!ex.call(*proxy)) return 1;
    if (i % 100 == 0) server.clearRecords();
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "profile") == 0) return profile(argv[2], std::atoi(argv[3]));
  const int factor = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  soap_ssl_init();
  Personas personas;
  const double info = measure(contactInfo(personas), 3000 * factor);
  const double none = measure(empty(), 10000 * factor);
  if (info == 0 || none == 0) {
    std::fprintf(stderr, "an exchange failed\n");
    return 1;
  }
  std::printf("ratio roundtrip_contactinfo_vs_raw %.2f\n", info);
  std::printf("ratio roundtrip_empty_vs_raw %.2f\n", none);
  return 0;
}
