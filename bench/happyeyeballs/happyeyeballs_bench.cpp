// Time from the start of a reachability check to its result, over loopback:
//   FirstStageAnswers:  the preferred family (IPv6) connects at once;
//   SecondStageAnswers: the preferred family never answers, IPv4 connects at
//                       once (goal: within 250 ms, the 200 ms head start plus the connect);
//   SingleAddress:      one address, stored without a connection.
// Each runs 50 times; the report gives median, spread (stddev, min, max).
#include "VelSoapClient/session/happyeyeballs.h"

#include "endpoints.h"
#include "host/kfxlogger/kfxlogger.h"
#include "host/kfxnetutils/tomcatport.h"
#include "host/sys/fixed_resolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void runChecks(benchmark::State& state, const std::vector<hetest::Spec>& endpoints,
               const std::vector<std::string>& addresses)
{
    KFXLogSink previous = KFXLogger_setSink([](const KFXLogRecord&) {});
    hetest::EndpointGroup group(endpoints);
    kfx::netutils::TomcatPortModifier::setTomcatPort(group.port());
    vsc::sys::installResolver(std::make_shared<vsc::sys::FixedResolver>(addresses));

    boost::recursive_mutex soapLock;
    const std::string server = "presence.test";
    const int mode = 3;
    const std::string edgeLocation;
    std::string active;
    for (auto _ : state) {
        active.clear();
        int rc = happyeyeballs::CheckServerReachable({soapLock, server, mode, edgeLocation, active}, nullptr);
        if (rc != 0 || active.empty())
            state.SkipWithError("check failed");
        benchmark::DoNotOptimize(active);
    }

    vsc::sys::installResolver(nullptr);
    kfx::netutils::TomcatPortModifier::setTomcatPort(0);
    KFXLogger_setSink(previous);
}

void FirstStageAnswers(benchmark::State& state)
{
    runChecks(state, {{"::1", hetest::Kind::Listening}, {"127.0.0.2", hetest::Kind::Listening}},
              {"::1", "127.0.0.2"});
}

void SecondStageAnswers(benchmark::State& state)
{
    runChecks(state, {{"::1", hetest::Kind::Hanging}, {"127.0.0.2", hetest::Kind::Listening}},
              {"::1", "127.0.0.2"});
}

void SingleAddress(benchmark::State& state)
{
    runChecks(state, {{"::1", hetest::Kind::Listening}}, {"::1"});
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double maximum(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

void fiftyRuns(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)
        ->Repetitions(50)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", minimum)
        ->ComputeStatistics("max", maximum)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(FirstStageAnswers)->Apply(fiftyRuns);
BENCHMARK(SecondStageAnswers)->Apply(fiftyRuns);
BENCHMARK(SingleAddress)->Apply(fiftyRuns);

BENCHMARK_MAIN();
