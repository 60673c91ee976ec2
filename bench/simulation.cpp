// Single-point runs of the default detector without a window: 2000 events at the centre with CoG and
// with maximum likelihood (LRF generated before the clock starts), in events per second, and the
// resident memory over a 10000-event run. The light of the tracks (about 640 segments of 10 um in
// 1 bar CF4) and the diffusion of the electrons (22874 electrons) against a point event; RAN2 against
// the default generator; 64 SiPMs with dark counts; the stretch evaluation of stretched CoG, the
// distortion factors and "SIMULATE one event".
// Reproducible parallel streams: the CoG run on 1 thread against the classic stream (target: within
// 1.1x of BM_SinglePointCoG's events/s) and on 8 threads against 1 (target: at least 6.4x), and an
// ML run of the "64 PMTs" array on 1 and 8 threads.
// A mask run of 2000 registered events through a mask that passes half of its 20 x 20 mm box, with
// and without the PM-hits logger (target: within 1.1x of BM_SinglePointCoG per registered event).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/cog.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/mask_run_commands.h"
#include "session/repeated_events.h"
#include "session/run_state.h"
#include "session/simulation_commands.h"

namespace zarp {
namespace {

constexpr int kEvents = 2000;

struct World {
    BenchHost host;
    RunState s{host};
    explicit World(int method, int arrangement = -1) {
        // The LIB tables of the source tree.
        s.ProgramDir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
        if (arrangement >= 0) s.settings.det.coPMTarrangement = arrangement;
        ApplyArrangement(s);
        updateArrayForRedraw(s);
        s.rng.ResetToSeed(20261222);
        s.settings.sim.coAlgorithmSelector = method;
        if (method == kMaximumLikelihood || method == kLeastSquares) GenerateResponse(s, false);
    }
};

long residentKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * 4;
}

void runEvents(benchmark::State& state, int method, bool tracks = false, bool diffusion = false) {
    World w(method);
    w.s.settings.sim.cbProtTrit = tracks;
    w.s.settings.sim.cbDrift = w.s.settings.sim.cbFsimEleDrift = diffusion;
    for (auto _ : state) {
        if (!RepeatEvents(w.s, kEvents, {})) state.SkipWithError("run stopped");
        benchmark::DoNotOptimize(w.s.repeat.meanX);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

void BM_MaskRunCoG(benchmark::State& state) {
    World w(kCenterOfGravity);
    w.s.settings.menu.Autosafe2 = false;
    // Stripes one pixel wide: every other column passes.
    MaskImage& m = w.s.mask.image;
    m.width = m.height = 200;
    m.white.assign(200 * 200, 0);
    for (int r = 0; r < 200; ++r)
        for (int c = 1; c < 200; c += 2) m.white[static_cast<size_t>(r) * 200 + c] = 1;
    w.s.settings.mask.iMicronsPerPix = 100;
    PlaceMaskCommand(w.s);
    w.s.settings.sim.seNum = kEvents;
    const std::string log = (std::filesystem::temp_directory_path() / "zarp_bench_mask_hits.dat").string();
    if (state.range(0) && !StartMaskLoggerAt(w.s, log)) state.SkipWithError("no logger file");
    for (auto _ : state) {
        ClearMaskEvents(w.s);
        if (!GenerateNeutronsCommand(w.s)) state.SkipWithError("run stopped");
        benchmark::DoNotOptimize(w.s.events.records.data());
    }
    StopMaskLogger(w.s);
    std::filesystem::remove(log);
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

void BM_SinglePointCoG(benchmark::State& state) {
    runEvents(state, kCenterOfGravity);
}
void BM_SinglePointML(benchmark::State& state) {
    runEvents(state, kMaximumLikelihood);
}
// 125000 photons from the segments of a proton and a triton track instead of one point.
void BM_SinglePointTracks(benchmark::State& state) {
    runEvents(state, kCenterOfGravity, true);
}
// Capture depth, then every primary electron spread by diffusion and emitting its share.
void BM_SinglePointDiffusion(benchmark::State& state) {
    runEvents(state, kCenterOfGravity, false, true);
}

// The events of a run in their own streams on state.range(0) threads, merged in event order.
void runParallel(benchmark::State& state, int method, int arrangement, int events) {
    World w(method, arrangement);
    w.s.settings.sim.cbParallelStreams = true;
    w.s.settings.sim.iNumThreads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        if (!RepeatEvents(w.s, events, {})) state.SkipWithError("run stopped");
        benchmark::DoNotOptimize(w.s.repeat.meanX);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * events, benchmark::Counter::kIsRate);
}

void BM_ParallelStreamsCoG(benchmark::State& state) {
    runParallel(state, kCenterOfGravity, -1, kEvents);
}
void BM_ParallelStreamsML_64Pmts(benchmark::State& state) {
    runParallel(state, kMaximumLikelihood, kArrangement64, 400);
}

// The same run with RAN2 selected instead of the default generator.
void BM_SinglePointCoGRan2(benchmark::State& state) {
    World w(kCenterOfGravity);
    w.s.rng.UseRan2 = true;
    w.s.rng.ResetToSeed(20261222);
    for (auto _ : state) {
        if (!RepeatEvents(w.s, kEvents, {})) state.SkipWithError("run stopped");
        benchmark::DoNotOptimize(w.s.repeat.meanX);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

// 64 SiPMs of 60 x 60 pixels with dark counts (one draw per unfired pixel per PM per event), CoG.
void BM_SinglePointSipm64(benchmark::State& state) {
    World w(kCenterOfGravity, kArrangement64);
    w.s.settings.det.cbxPMsi = 1;
    w.s.settings.det.iPixelsSide = 60;
    w.s.settings.det.edarkCountProbability = {"0.001", 0.001};
    constexpr int kSipmEvents = 200;
    for (auto _ : state) {
        if (!RepeatEvents(w.s, kSipmEvents, {})) state.SkipWithError("run stopped");
        benchmark::DoNotOptimize(w.s.repeat.meanX);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSipmEvents,
                                                    benchmark::Counter::kIsRate);
}

// The automatic stretch evaluation of stretched CoG on the default camera: iNN (100) silent events at
// the reference position, each of the whole event chain; range(0) 1: light from the tracks.
void BM_StretchEvaluation(benchmark::State& state) {
    World w(kStretchedCoG);
    w.s.settings.sim.cbProtTrit = state.range(0) == 1;
    w.s.settings.sim.iNN = 100;
    w.s.settings.alg.cbAutomaticStrech = true;
    for (auto _ : state) {
        w.s.flags.StretchReady = false;
        if (!PrepareReconstruction(w.s, {}, false)) state.SkipWithError("evaluation stopped");
        benchmark::DoNotOptimize(w.s.settings.alg.eStrechX.value);
    }
}

// The distortion factors at the source: four runs of seCrossEvents events around it.
void BM_DistortionFactors(benchmark::State& state) {
    World w(kCenterOfGravity);
    double kx = 0.0, ky = 0.0;
    for (auto _ : state) {
        if (!MeasureDistortionFactors(w.s, {}, kx, ky)) state.SkipWithError("factors not measured");
        benchmark::DoNotOptimize(kx);
    }
    state.SetLabel(std::to_string(w.s.settings.dc.seCrossEvents) + " events per run");
}

// "SIMULATE one event" as the button runs it, with its log lines and the log's autosave.
void BM_SimulateOneEvent(benchmark::State& state) {
    World w(kCenterOfGravity);
    for (auto _ : state) {
        if (!SimulateOneEventCommand(w.s)) state.SkipWithError("event not simulated");
        benchmark::DoNotOptimize(w.s.signals.Hits[1]);
    }
}

// Resident memory over 10000 events with ML: every table the events use is prepared before the run,
// so nothing grows per event (a "SIMULATE N events" run adds only its one record per event to the
// event list, which is not part of this measurement).
void BM_MemoryOver10000Events(benchmark::State& state) {
    World w(kMaximumLikelihood);
    for (auto _ : state) {
        // Warm-up run so that first-touch pages are not counted.
        w.s.repeat.registering = false;
        RepeatEvents(w.s, 1000, {});
        const long before = residentKb();
        RepeatEvents(w.s, 10000, {});
        const long after = residentKb();
        state.counters["rss_growth_kB"] = static_cast<double>(after - before);
    }
}

BENCHMARK(BM_SinglePointCoG)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MaskRunCoG)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SinglePointML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SinglePointTracks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SinglePointDiffusion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParallelStreamsCoG)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ParallelStreamsML_64Pmts)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_SinglePointCoGRan2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SinglePointSipm64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StretchEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DistortionFactors)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimulateOneEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOver10000Events)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zarp
