// Parse and serialize speed of the generated readers and writers on the
// largest answers a presence server gives, against libxml2's xmlReadMemory
// on the same bytes. Prints MB/s and bytes allocated per message, then the
// throughput ratio (goal >= 1.0) and the growth from 1/10 size to full size
// (goal: at most 11 times the time for 10 times the input).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/large_answers.h"
#include "tests/xml/xml_io.h"
#include "tests/xml/operations.h"

// Every allocation of the process is counted: the engine, the generated code
// and libxml2 all allocate through malloc (operator new included). Under a
// sanitizer, which owns malloc, nothing is counted.
namespace {
std::atomic<std::size_t> gAllocBytes{0}, gAllocCount{0};
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);
extern "C" void __libc_free(void *);

extern "C" {
void *malloc(std::size_t n) {
  gAllocBytes.fetch_add(n, std::memory_order_relaxed);
  gAllocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t m) {
  gAllocBytes.fetch_add(n * m, std::memory_order_relaxed);
  gAllocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
void *realloc(void *p, std::size_t n) {
  gAllocBytes.fetch_add(n, std::memory_order_relaxed);
  gAllocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void *p) { __libc_free(p); }
}
#endif

namespace {

using vsc::binding::xml::Context;
using namespace vsc::xmltest;

struct Input {
  std::string body;  // the SOAP envelope
  std::string http;  // the same behind its HTTP head
};

const Input &input(const std::string &name, int scale) {
  static std::map<std::string, Input> cache;
  std::string key = name + std::to_string(scale);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Input in;
  in.body = envelope(name == "contacts" ? vsc::bench::contactsAnswer(1000 * scale, 5)
                                          : vsc::bench::allConfigAnswer(500 * scale));
  in.http = httpResponse(in.body);
  return cache.emplace(key, std::move(in)).first->second;
}

const char *readerOf(const std::string &name) {
  return name == "contacts" ? "get_non_presence_aware_contacts" : "get_all_config";
}

void report(benchmark::State &state, std::size_t bytes, std::size_t allocBytes, std::size_t allocs) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["alloc_bytes"] = benchmark::Counter(static_cast<double>(allocBytes) / state.iterations());
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.counters["msg_bytes"] = static_cast<double>(bytes);
}

// The response reader of the operation, as the proxy runs it, over the bytes
// served from memory; one engine context for all iterations, as the client has.
// `tree`: the engine's tree mode on input (ids and references not kept),
// which the client does not use; shown for what the reference bookkeeping
// costs.
void parse(benchmark::State &state, const std::string &name, bool tree) {
  const Input &in = input(name, static_cast<int>(state.range(0)));
  const Operation &op = operation(readerOf(name));
  Context ctx;
  if (tree) ctx->imode |= SOAP_XML_TREE;
  if (readResponse(ctx.get(), op, in.http) != 0) {
    state.SkipWithError("the response does not read");
    return;
  }
  std::size_t bytes0 = gAllocBytes, count0 = gAllocCount;
  for (auto _ : state) benchmark::DoNotOptimize(readResponse(ctx.get(), op, in.http));
  report(state, in.http.size(), gAllocBytes - bytes0, gAllocCount - count0);
}

void BM_Parse(benchmark::State &state, std::string name) { parse(state, name, false); }
void BM_ParseTreeMode(benchmark::State &state, std::string name) { parse(state, name, true); }

void BM_Libxml2(benchmark::State &state, std::string name) {
  const Input &in = input(name, static_cast<int>(state.range(0)));
  std::size_t bytes0 = gAllocBytes, count0 = gAllocCount;
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(in.body.data(), static_cast<int>(in.body.size()), "response.xml", nullptr,
                                  XML_PARSE_NONET);
    if (!doc) {
      state.SkipWithError("libxml2 refused the response");
      return;
    }
    xmlFreeDoc(doc);
  }
  report(state, in.body.size(), gAllocBytes - bytes0, gAllocCount - count0);
}

int countSent(struct soap *soap, const char *, std::size_t n) {
  *static_cast<std::size_t *>(soap->user) += n;
  return SOAP_OK;
}

// The add-contact request with 100 contacts per group, written as the proxy
// writes it (marking walk, envelope, body) into a sink that only counts.
void BM_SerializeAddContact(benchmark::State &state) {
  const int contacts = static_cast<int>(state.range(0)), perGroup = 100;
  Context ctx;
  std::vector<std::string> texts;
  texts.reserve(contacts + contacts / perGroup);
  std::vector<_ns1__ContactIndexListType_group_persona_id> items(contacts);
  std::vector<_ns1__ContactIndexListType_group> groups(contacts / perGroup);
  static char domain[] = "example.org";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].soap_default(ctx);
    texts.push_back("Group " + std::to_string(g));
    groups[g].name = texts.back().data();
    groups[g].persona_id = &items[g * perGroup];
    groups[g].__sizepersona_id = perGroup;
  }
  for (int c = 0; c < contacts; ++c) {
    items[c].soap_default(ctx);
    texts.push_back("user" + std::to_string(c) + "@example.org");
    items[c].__item = texts.back().data();
    items[c].domain = domain;
  }
  ns1__ContactIndexListType req;
  req.soap_default(ctx);
  req.group = groups.data();
  req.__sizegroup = static_cast<int>(groups.size());

  std::size_t sent = 0;
  ctx->user = &sent;
  ctx->fsend = countSent;
  auto write = [&] {
    soap_begin(ctx);
    soap_set_version(ctx, 2);
    req.soap_serialize(ctx);
    if (soap_begin_send(ctx) || soap_envelope_begin_out(ctx) || soap_body_begin_out(ctx) ||
        req.soap_out(ctx, "ns1:add-contact", -1, "") || soap_body_end_out(ctx) ||
        soap_envelope_end_out(ctx) || soap_end_send(ctx))
      return ctx->error;
    soap_end(ctx);
    return 0;
  };
  if (write() != 0) {
    state.SkipWithError("the request does not write");
    return;
  }
  const std::size_t bytes = sent;
  std::size_t bytes0 = gAllocBytes, count0 = gAllocCount;
  for (auto _ : state) benchmark::DoNotOptimize(write());
  report(state, bytes, gAllocBytes - bytes0, gAllocCount - count0);
}

BENCHMARK_CAPTURE(BM_Parse, contacts, std::string("contacts"))->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libxml2, contacts, std::string("contacts"))->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parse, all_config, std::string("all_config"))->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Libxml2, all_config, std::string("all_config"))->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseTreeMode, contacts, std::string("contacts"))->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseTreeMode, all_config, std::string("all_config"))->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeAddContact)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Whether a run ended without a result. Google Benchmark 1.8 replaced the
// run's flag error_occurred with skipped; the overload taking int is chosen
// where skipped exists.
template <class Run>
auto withoutResult(const Run &r, int) -> decltype(static_cast<bool>(r.skipped)) {
  return static_cast<bool>(r.skipped);
}
template <class Run>
bool withoutResult(const Run &r, long) {
  return r.error_occurred;
}

// Keeps each run's CPU time per iteration and throughput (over CPU time,
// as Google Benchmark computes rates) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (withoutResult(r, 0) || r.run_type != Run::RT_Iteration) continue;
      auto bps = r.counters.find("bytes_per_second");
      results_[r.benchmark_name()] = {r.GetAdjustedCPUTime(),
                                      bps == r.counters.end() ? 0.0 : static_cast<double>(bps->second)};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    std::printf("\nSummary (full size: 10,000 groups / 50,000 contacts; 5,000 properties; 10,000 contacts)\n");
    for (const char *mode : {"BM_Parse/", "BM_ParseTreeMode/"})
      for (const char *what : {"contacts", "all_config"}) {
        auto ours = get(std::string(mode) + what + "/10"), small = get(std::string(mode) + what + "/1");
        auto ref = get(std::string("BM_Libxml2/") + what + "/10");
        auto refSmall = get(std::string("BM_Libxml2/") + what + "/1");
        if (!ours || !ref || !small || !refSmall) continue;
        std::printf("  parse %-10s%s %7.1f MB/s, libxml2 %7.1f MB/s, ratio %.2f (goal >= 1.0); "
                    "10x input in %.2fx time (goal <= 11; libxml2 %.2fx)\n",
                    what, mode[8] == 'T' ? " (tree mode)" : "            ", ours->second / 1e6,
                    ref->second / 1e6, ours->second / ref->second, ours->first / small->first,
                    ref->first / refSmall->first);
      }
    auto big = get("BM_SerializeAddContact/10000"), small = get("BM_SerializeAddContact/1000");
    if (big && small)
      std::printf("  serialize add-contact %8.1f MB/s; 10x input in %.2fx time (goal <= 11)\n", big->second / 1e6,
                  big->first / small->first);
  }

 private:
  const std::pair<double, double> *get(const std::string &name) const {
    auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }
  std::map<std::string, std::pair<double, double>> results_;
};

}  // namespace

int main(int argc, char **argv) {
  xmlInitParser();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
