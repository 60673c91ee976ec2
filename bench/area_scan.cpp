// "Evaluate reconstruction" of a 41 x 41 grid (1 mm step over 40 x 40 mm) on the "64 PMTs" array with
// maximum likelihood selected (the LRF generated before the clock starts): the reconstructed node
// positions from the noise-free expected signals on 1 and 8 threads. Targets: at most 1 s on one
// thread, at least 6x faster on 8.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/cog.h"
#include "session/area_scan_commands.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"
#include "simulation/area_evaluation.h"

namespace zarp {
namespace {

void BM_EvaluateReconstruction64(benchmark::State& state) {
    BenchHost host;
    RunState s{host};
    s.ProgramDir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
    s.settings.det.coPMTarrangement = kArrangement64;
    ApplyArrangement(s);
    updateArrayForRedraw(s);
    auto& sim = s.settings.sim;
    sim.coAlgorithmSelector = kMaximumLikelihood;
    sim.iXfrom = sim.iYfrom = -20000;
    sim.iXto = sim.iYto = 20000;
    sim.iAreaStep = 1000;
    sim.iNumThreads = static_cast<int32_t>(state.range(0));
    GenerateResponse(s, false);
    // The first evaluation lengthens the LRF to the farthest PM of the corner nodes.
    if (!EvaluateReconstructionCommand(s)) state.SkipWithError("evaluation failed");
    for (auto _ : state) {
        if (!EvaluateReconstructionCommand(s)) state.SkipWithError("evaluation failed");
        benchmark::DoNotOptimize(s.scan.maps.recX.data());
    }
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 41 * 41, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateReconstruction64)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The node loop alone (the same grid, LRF and lookup), without the command's preparations: what the
// threads share out.
void BM_EvaluateNodes64(benchmark::State& state) {
    BenchHost host;
    RunState s{host};
    s.ProgramDir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
    s.settings.det.coPMTarrangement = kArrangement64;
    ApplyArrangement(s);
    updateArrayForRedraw(s);
    auto& sim = s.settings.sim;
    sim.coAlgorithmSelector = kMaximumLikelihood;
    sim.iXfrom = sim.iYfrom = -20000;
    sim.iXto = sim.iYto = 20000;
    sim.iAreaStep = 1000;
    GenerateResponse(s, false);
    if (!EvaluateReconstructionCommand(s)) state.SkipWithError("evaluation failed");
    const LrfLookup lookup = PrepareLookup(s, PmFactorOptions{});
    EvaluationInputs in{s.pm, s.settings.det, lookup};
    in.threads = static_cast<int>(state.range(0));
    AreaMaps m = s.scan.maps;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluateNodes(in, m));
        benchmark::DoNotOptimize(m.recX.data());
    }
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 41 * 41, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateNodes64)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarp
