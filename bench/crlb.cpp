// The Cramer-Rao bound map of the "64 PMTs" camera on the LRF generated from the detector model: a
// 200 x 200 map on one core <= 0.2 s (BM_CrlbMap64Pmts/1); the same on 4 threads for comparison.

#include <benchmark/benchmark.h>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/crlb.h"
#include "session/array_settings.h"
#include "session/crlb_commands.h"
#include "session/engine_inputs.h"

namespace {

using namespace zarp;

void BM_CrlbMap64Pmts(benchmark::State& state) {
    BenchHost host;
    RunState s{host};
    s.settings.det.coPMTarrangement = kArrangement64;
    ApplyArrangement(s);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    if (GenerateResponse(s, false) != GenerationOutcome::Done) state.SkipWithError("no LRF");
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    const CrlbGrid g = crlbGridOverPms(s.pm, s.settings.det, kCrlbMapNodes);
    const int threads = static_cast<int>(state.range(0));
    size_t valid = 0;
    for (auto _ : state) {
        const CrlbMap m = ComputeCrlbMap(k, crlbPmsOf(s), crlbOptionsOf(s), g, threads);
        valid = 0;
        for (double v : m.sigmaX) valid += v == v;
        benchmark::DoNotOptimize(m.sigmaX.data());
    }
    state.counters["nodes"] = static_cast<double>(g.nodes());
    state.counters["valid"] = static_cast<double>(valid);
    state.counters["active"] = s.pm.Count;
}

}  // namespace

BENCHMARK(BM_CrlbMap64Pmts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
