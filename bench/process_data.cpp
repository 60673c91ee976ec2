// Data processing of a loaded flood file on the "64 PMTs" camera with its generated LRF: every event
// read from the file, conditioned, reconstructed by CoG, ML or LS, its energy and chi-square computed
// and kept in the event list. The load: 64 active PMs, Poisson signals of events spread over the
// central 40 x 40 mm, nothing filtered out. The events rate is "items_per_second". Targets: CoG
// >= 300 000 ev/s on one core; ML >= 1 500 ev/s on one core and >= 6x that on 8 threads; LS >= 15 000
// ev/s on one core.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_flood.h"
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/process_commands.h"

namespace {

using namespace zarp;

// The flood of the runs below.
struct Flood : bench::Flood {
    explicit Flood(int events) : bench::Flood(events, 2026, "zarp_bench_flood_") {}
};

void processData(benchmark::State& state, int method, int events) {
    static Flood* floods[3] = {};
    const int slot = method == kCenterOfGravity ? 0 : method == kMaximumLikelihood ? 1 : 2;
    if (!floods[slot]) floods[slot] = new Flood(events);
    Flood& f = *floods[slot];
    chooseProcessMethod(f.s, method);
    const ProcessSetup setup = processSetupOf(f.s, static_cast<int>(state.range(0)));
    size_t accepted = 0;
    for (auto _ : state) {
        const ProcessResult r = ProcessEvents(setup, {});
        accepted = r.events.size();
        benchmark::DoNotOptimize(r.chi2Sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events));
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["threads"] = static_cast<double>(state.range(0));
}

void BM_ProcessCoG(benchmark::State& state) {
    processData(state, kCenterOfGravity, 200000);
}
void BM_ProcessMl(benchmark::State& state) {
    processData(state, kMaximumLikelihood, 4000);
}
void BM_ProcessLs(benchmark::State& state) {
    processData(state, kLeastSquares, 40000);
}

BENCHMARK(BM_ProcessCoG)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessMl)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessLs)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
