// The adaptive LRF iterations. The fixed work of one cycle: 64 LRFs of 4001 bins (individual LRF
// mode on the "64 PMTs" camera) shaped with every step, from the bin statistics to the 2nd averaging
// and the final limits, at the default settings. Target: <= 20 ms per cycle.
// One whole cycle with ML over a flood of 20 000 events on the "64 PMTs" camera with its generated
// LRF (Poisson signals of events spread over the central 40 x 40 mm), on 1 and 8 threads. Targets:
// <= 14 s on one core, <= 2.5 s on 8.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_flood.h"
#include "expdata/lrf_shaping.h"
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/iteration_commands.h"
#include "session/process_commands.h"

namespace {

using namespace zarp;

void BM_ShapingOf64Lrfs(benchmark::State& state) {
    ShapingSettings s;
    s.last = 2500;
    std::vector<double> shaping(kShapingBins, 0.0);
    for (int b = 0; b < kShapingBins; ++b) shaping[static_cast<size_t>(b)] = 1000.0 * std::exp(-b / 300.0);
    // Flood samples thin out with distance and run out before the last bin, so the head, the tail and
    // the gaps all have work to do.
    std::vector<LrfAccumulator> acc(64);
    for (int i = 0; i < 64; ++i)
        for (int b = 3; b < 2300; ++b) {
            const int samples = b % 97 == 0 ? 0 : 1 + (2300 - b) / 100;
            for (int k = 0; k < samples; ++k)
                acc[static_cast<size_t>(i)].add(
                    b, shaping[static_cast<size_t>(b)] * (1.0 + 0.01 * ((k + i) % 5)));
        }
    for (auto _ : state) {
        for (const LrfAccumulator& a : acc) {
            ShapedLrf r = ShapeLrf(a, shaping, s, nullptr);
            finalLimits(r.lrf, r.sigma, r.head, r.tail, s.last, s.calculateSigmas);
            benchmark::DoNotOptimize(r.lrf.data());
        }
    }
}
BENCHMARK(BM_ShapingOf64Lrfs)->Unit(benchmark::kMillisecond);

// The flood of one cycle, its shaping LRF the generated one, reconstructed with ML.
struct Flood : bench::Flood {
    explicit Flood(int events) : bench::Flood(events, 2027, "zarp_bench_iter_") {
        s.lrf.ShapingLrf = s.lrf.CommonResponse;
        chooseProcessMethod(s, kMaximumLikelihood);
    }
};

void BM_CycleMl20000(benchmark::State& state) {
    static Flood* flood = new Flood(20000);
    RunState& s = flood->s;
    const IterationSetup setup = iterationSetupOf(s, static_cast<int>(state.range(0)));
    const TResponse lrf = s.lrf.CommonResponse, sigma = s.lrf.ResponseSigma;
    int64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.lrf.CommonResponse = lrf;
        s.lrf.ResponseSigma = sigma;
        auto gains = s.pm.EstimatedGain;
        state.ResumeTiming();
        const CycleResult r = RunIterationCycle(setup, s.lrf, gains, nullptr, {});
        events = r.events;
        benchmark::DoNotOptimize(s.lrf.CommonResponse.data());
    }
    state.counters["accepted"] = static_cast<double>(events);
    state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CycleMl20000)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
