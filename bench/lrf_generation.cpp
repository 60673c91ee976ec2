// LRF generation from the optical model. Targets: 1D LRF of the default "4 PMTs" set-up <= 0.15 s on
// one core; 2D LRF of "64 PMTs" (square PMs, 45-degree sector) <= 1 s on one core; >= 6x faster on
// 8 cores (compare the /threads:1 and /threads:8 rows). These rows time the generation on a program
// state that already holds its tables; BM_Lrf2D_64Pmts_First times the first 2D generation of a state,
// which also obtains the 128 MB 2D table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"

namespace {

void setUp(zarp::RunState& s, int arrangement, bool twoD) {
    s.settings.det.coPMTarrangement = arrangement;
    zarp::ApplyArrangement(s);
    s.settings.alg.cbForce2Dresponse = twoD;
}

void generate(benchmark::State& state, int arrangement, bool twoD) {
    zarp::BenchHost host;
    zarp::RunState s{host};
    setUp(s, arrangement, twoD);
    zarp::GenerationRequest req;
    req.threads = static_cast<int>(state.range(0));
    // Untimed: the first generation also obtains the tables.
    if (zarp::GenerateResponse(s, false, req) != zarp::GenerationOutcome::Done) std::abort();
    for (auto _ : state) {
        if (zarp::GenerateResponse(s, false, req) != zarp::GenerationOutcome::Done) std::abort();
        benchmark::DoNotOptimize(s.lrf.CommonResponse[1]);
    }
    state.counters["span_bins"] = s.lrf.ResponseMaxIndex;
}

void BM_Lrf1D_4Pmts(benchmark::State& state) {
    generate(state, zarp::kArrangement4, false);
}
void BM_Lrf2D_64Pmts(benchmark::State& state) {
    generate(state, zarp::kArrangement64, true);
}

void BM_Lrf2D_64Pmts_First(benchmark::State& state) {
    zarp::BenchHost host;
    zarp::GenerationRequest req;
    req.threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<zarp::RunState>(host);
        setUp(*s, zarp::kArrangement64, true);
        state.ResumeTiming();
        if (zarp::GenerateResponse(*s, false, req) != zarp::GenerationOutcome::Done) std::abort();
        benchmark::DoNotOptimize(s->lrf.Response2D.data());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Lrf1D_4Pmts)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lrf2D_64Pmts)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lrf2D_64Pmts_First)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
