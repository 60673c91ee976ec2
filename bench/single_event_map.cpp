// The probability and chi-square maps of the single-event analysis over a 500 x 500-pixel detector view
// for one event of the "64 PMTs" array simulated photon by photon, reconstructed by ML on its generated
// LRF before the clock starts; on 1 and 8 threads, at the default zoom (250 x 250 mm, most pixels beyond
// the LRF's span) and closer (zoom 40: 62.5 x 62.5 mm, nearly every pixel evaluated in full). Target: at
// most 0.5 s for a map on 8 threads.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "processing/single_event_analysis.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/process_commands.h"
#include "session/run_state.h"
#include "session/simulation_commands.h"

namespace zarp {
namespace {

struct Camera64 {
    BenchHost host;
    RunState s{host};
    EventRecord event;

    Camera64() {
        s.ProgramDir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
        s.settings.det.coPMTarrangement = kArrangement64;
        ApplyArrangement(s);
        s.settings.sim.iSH = 3000;
        s.settings.sim.iSV = -7000;
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        s.settings.sim.iNE = 20000;
        s.settings.sim.cbReconstructEnenrgy = true;
        GenerateResponse(s, false);
        ComputeSigmas(s);
        ComputeSlopes(s);
        s.rng.ResetToSeed(5);
        EventSetup setup;
        PrepareEventSetup(s, setup, false);
        EventContext ctx = MakeEventContext(s, setup);
        ctx.sourceX = 3000;
        ctx.sourceY = -7000;
        SimulateEvent(s, ctx);
        event.Number = 1;
        for (int k = 1; k <= s.pm.Count; ++k) event.Signal[static_cast<size_t>(k)] = s.signals.Hits[k];
        s.flags.SimulationMode = false;
        s.expView.lRespready = "Yes";
    }
};

Camera64& camera() {
    static Camera64 c;
    return c;
}

void BM_SingleEventMap64(benchmark::State& state) {
    Camera64& c = camera();
    const ProcessSetup setup = processSetupOf(c.s, 1);
    const SingleEventResult r = AnalyzeSingleEvent(setup, c.event);
    if (!r.methods[kSingleMl].succeeded()) {
        state.SkipWithError("ML failed on the event");
        return;
    }
    ViewTransform t;
    t.width = t.height = 500;
    t.magni = static_cast<int>(state.range(2));
    const SingleMapKind kind = state.range(1) == 0 ? SingleMapKind::Probability : SingleMapKind::ChiSquare;
    const int threads = static_cast<int>(state.range(0));
    double painted = 0;
    for (auto _ : state) {
        auto map = singleEventMap(setup, r, kSingleMl, kind, t, threads);
        benchmark::DoNotOptimize(map->value.data());
        painted = 0;
        for (const double v : map->value) painted += v == v ? 1 : 0;
    }
    // Pixels beyond the LRF's span stay unpainted and cost little: the share painted says how much
    // of the picture was evaluated in full.
    state.counters["painted"] = painted / (500.0 * 500.0);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 500 * 500, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SingleEventMap64)
    ->ArgsProduct({{1, 8}, {0, 1}, {10, 25, 40}})
    ->ArgNames({"threads", "chi2", "zoom"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zarp
