// 2,000 sequential get_contact_info calls (20 records per answer) over one
// keep-alive TLS connection, through the proxy and through a raw OpenSSL
// client that sends the proxy's recorded request bytes, interleaved call by
// call in the same run. Reported: median time per call of each and their
// ratio (goal: proxy / raw at most 1.3), and what each server saw.
#include <benchmark/benchmark.h>

#include "bench/large_answers.h"
#include "binding/proxy/OrsaSoapServiceBindingProxy.h"
#include "raw_tls_client.h"
#include "tests/support/test_server.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 2000;
constexpr int kRecords = 20;

std::string contactInfoAnswer() { return vsc::bench::contactInfoAnswer(kRecords); }

double medianMicros(std::vector<double>& samples) {
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

void BM_GetContactInfoProxyVsRaw(benchmark::State& state) {
    const vsc::testkit::Response answer = vsc::testkit::soapResponse(contactInfoAnswer());
    vsc::testkit::TestServer proxyServer;
    vsc::testkit::TestServer rawServer;
    for (auto* server : {&proxyServer, &rawServer})
        server->setHandler([&answer](const vsc::testkit::Request&) { return answer; });

    OrsaSoapServiceBindingProxy proxy(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING);
    proxy.connect_timeout = 10;
    proxy.send_timeout = 11;
    proxy.recv_timeout = 12;
    if (soap_ssl_client_context(&proxy, SOAP_SSL_NO_AUTHENTICATION, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        state.SkipWithError("TLS context");
        return;
    }
    const std::string endpoint = proxyServer.url("/ORSASoap/service/v100");
    proxy.soap_endpoint = endpoint.c_str();

    _ns1__PersonaListType_persona_id ids[kRecords];
    std::vector<std::string> idTexts;
    for (int i = 0; i < kRecords; ++i)
        idTexts.push_back("persona" + std::to_string(i) + "@example.com");
    for (int i = 0; i < kRecords; ++i)
        ids[i].__item = const_cast<char*>(idTexts[i].c_str());
    ns1__PersonaListType personas;
    personas.__sizepersona_id = kRecords;
    personas.persona_id = ids;

    auto proxyCall = [&] {
        ns1__ContactInfoListType info;
        const int rc = proxy.get_contact_info(&personas, &info);
        const bool ok = rc == SOAP_OK && info.__sizecontact_info == kRecords;
        proxy.destroy();  // as the client does after every exchange
        return ok;
    };

    // The raw client replays the proxy's first request byte for byte.
    if (!proxyCall() || !proxyServer.waitForRequests(1)) {
        state.SkipWithError("first proxy call failed");
        return;
    }
    const std::string recorded = proxyServer.requests()[0].raw;
    vsc::proxybench::RawTlsClient raw(rawServer.host(), rawServer.port());
    std::string reply;
    if (!raw.connected() || !raw.exchange(recorded, reply)) {
        state.SkipWithError("raw client failed");
        return;
    }

    std::vector<double> proxyUs, rawUs;
    proxyUs.reserve(kCalls);
    rawUs.reserve(kCalls);
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            auto t0 = Clock::now();
            const bool proxyOk = proxyCall();
            auto t1 = Clock::now();
            const bool rawOk = raw.exchange(recorded, reply);
            auto t2 = Clock::now();
            if (!proxyOk || !rawOk) {
                state.SkipWithError(proxyOk ? "raw exchange failed" : "proxy call failed");
                return;
            }
            proxyUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            rawUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
    }
    // Counts include the warm-up exchange made before the timed calls.
    const double proxyMedian = medianMicros(proxyUs);
    const double rawMedian = medianMicros(rawUs);
    state.counters["proxy_median_us"] = proxyMedian;
    state.counters["raw_median_us"] = rawMedian;
    state.counters["ratio"] = proxyMedian / rawMedian;
    state.counters["proxy_requests"] = static_cast<double>(proxyServer.requestCount());
    state.counters["proxy_tcp_connections"] = static_cast<double>(proxyServer.connectionCount());
    state.counters["proxy_handshakes"] = static_cast<double>(proxyServer.handshakeCount());
    state.counters["raw_tcp_connections"] = static_cast<double>(rawServer.connectionCount());
    state.counters["raw_handshakes"] = static_cast<double>(rawServer.handshakeCount());
    state.counters["answer_bytes"] = static_cast<double>(reply.size());
}

BENCHMARK(BM_GetContactInfoProxyVsRaw)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's reading of the same answer from memory, no network: how much
// of the proxy's time per call is the XML reading into the response object.
void BM_ReadContactInfoAnswerFromMemory(benchmark::State& state) {
    OrsaSoapServiceBindingProxy proxy(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING);
    const std::string envelope = vsc::testkit::soapEnvelope(contactInfoAnswer());
    for (auto _ : state) {
        std::istringstream in(envelope);
        proxy.is = &in;
        ns1__ContactInfoListType info;
        soap_begin(&proxy);
        info.soap_default(&proxy);
        struct soap* s = &proxy;
        if (soap_begin_recv(s) || soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s) ||
            !info.soap_get(s, "ns1:get-contact-info-resp", "ns1:ContactInfoListType") || soap_body_end_in(s) ||
            soap_envelope_end_in(s) || soap_end_recv(s) || info.__sizecontact_info != kRecords) {
            state.SkipWithError("reading failed");
            break;
        }
        proxy.destroy();
    }
    proxy.is = nullptr;
}

BENCHMARK(BM_ReadContactInfoAnswerFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
