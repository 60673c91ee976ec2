// Reconstruction of one simulated event on the LRF generated from the detector model. Targets on one
// core: full maximum likelihood (coarse 8000 um zone + fine search) of a "4 PMTs" event <= 40 us, of a
// "64 PMTs" event <= 0.8 ms; one least squares fit of a "64 PMTs" event <= 50 us. BM_MlFull64Pmts2D
// shows the same search on the 2D LRF (no target of its own). BM_MlContracting64Pmts: the contracting
// grid on the same event, >= 10x fewer likelihood evaluations (counter "evaluations", the full search's
// in BM_MlFull64Pmts) and >= 5x faster than BM_MlFull64Pmts.

#include <benchmark/benchmark.h>

#include <random>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/cog.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/ml_search.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/reconstruction_runs.h"

namespace {

using namespace zarp;

// A set-up with its generated LRF and one Poisson event at (sx, sy); the CoG as the start point.
struct Scene {
    BenchHost host;
    RunState s{host};
    CogPoint cog;

    Scene(int arrangement, double sx, double sy, bool twoD = false) {
        s.settings.det.coPMTarrangement = arrangement;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        s.settings.alg.cbForce2Dresponse = twoD;
        GenerationRequest req;
        req.threads = twoD ? 8 : 1;  // the table is the same for any number of threads
        GenerateResponse(s, false, req);
        const LookupKind kind = s.lrf.Mode2D ? LookupKind::Coords2D : LookupKind::Interpolated1D;
        PrepareLeastSquaresTables(s);
        const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
        std::mt19937_64 gen(2026);
        for (int i = 1; i <= s.pm.Count; ++i) {
            const double a = s.pm.Active[i] ? ExpectedSignal(k, i, sx, sy, 1.0, kind) : 0.0;
            s.signals.Hits[i] = a > 0 ? std::poisson_distribution<int>(a)(gen) : 0;
        }
        cog = CenterOfGravity(s);
    }
};

// The nodes the full search of the simulated-event driver evaluates for the scene's event: the coarse
// grids until one holds the maximum inside, then (15, 50) and, when that fails, (20, 50).
int fullSearchNodes(Scene& sc) {
    double signal[kMaxPms + 1];
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = sc.s.signals.Hits[i];
    const MlEvent ev = PrepareMlEvent(PrepareLookup(sc.s, reconstructionFactors(sc.s)), sc.s.pm, signal);
    const int32_t iNE = sc.s.settings.sim.iNE;
    MlPoint p;
    p.x = sc.cog.x, p.y = sc.cog.y;
    int nodes = 0;
    double zone = sc.s.settings.alg.seSearchZone;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int n = MlZoneNodes(zone);
        nodes += (2 * n + 1) * (2 * n + 1);
        const int code = MlGridSearch(ev, n, 1000.0, true, iNE, p);
        if (code == kMlFound) break;
        if (code == kMlLrfTooShort) return -1;
        zone = roundToInt(1.25 * zone);
    }
    nodes += 31 * 31;
    if (MlGridSearch(ev, 15, 50.0, true, iNE, p) != kMlFound) nodes += 41 * 41;
    return nodes;
}

void mlEvent(benchmark::State& state, int arrangement, double sx, double sy, bool twoD = false,
             bool contracting = false) {
    Scene sc(arrangement, sx, sy, twoD);
    if (sc.s.lrf.Mode2D != twoD) state.SkipWithError("the LRF is not of the kind asked for");
    sc.s.settings.sim.cbReconstructEnenrgy = true;
    sc.s.settings.alg.cbContractingGrid = contracting;
    if (contracting) {
        double signal[kMaxPms + 1];
        for (int i = 0; i <= kMaxPms; ++i) signal[i] = sc.s.signals.Hits[i];
        MlEvent ev = PrepareMlEvent(PrepareLookup(sc.s, reconstructionFactors(sc.s)), sc.s.pm, signal);
        MlPoint p;
        p.x = sc.cog.x, p.y = sc.cog.y;
        int evaluations = 0;
        MlContractingSearch(ev, sc.s.settings.alg.seSearchZone, true, sc.s.settings.sim.iNE, p, &evaluations);
        state.counters["evaluations"] = evaluations;
    } else {
        state.counters["evaluations"] = fullSearchNodes(sc);
    }
    const int32_t zone = sc.s.settings.alg.seSearchZone;
    int status = 0;
    for (auto _ : state) {
        const MlSimulatedOutcome o = ReconstructMlSimulated(sc.s, {sc.cog.x, sc.cog.y, sx, sy});
        status |= o.result.status;
        benchmark::DoNotOptimize(o.result.x);
    }
    state.counters["zone_um"] = sc.s.settings.alg.seSearchZone;
    state.counters["active"] = sc.s.pm.Count;
    if (status || sc.s.settings.alg.seSearchZone != zone)
        state.SkipWithError("the event left the 8000 um zone");
}

void BM_MlFull4Pmts(benchmark::State& state) {
    mlEvent(state, kArrangement4, 3000, -2000);
}
void BM_MlFull64Pmts(benchmark::State& state) {
    mlEvent(state, kArrangement64, 1500, -1000);
}

void BM_MlContracting64Pmts(benchmark::State& state) {
    mlEvent(state, kArrangement64, 1500, -1000, false, true);
}

void BM_MlFull64Pmts2D(benchmark::State& state) {
    mlEvent(state, kArrangement64, 1500, -1000, true);
}

void BM_LsFit64Pmts(benchmark::State& state) {
    const double sx = 1500, sy = -1000;
    Scene sc(kArrangement64, sx, sy);
    sc.s.settings.sim.cbReconstructEnenrgy = true;
    int status = 0, iterations = 0;
    for (auto _ : state) {
        const LsSimulatedOutcome o = ReconstructLsSimulated(sc.s, sc.cog.x, sc.cog.y);
        status |= o.result.status;
        iterations = o.result.iterations;
        benchmark::DoNotOptimize(o.result.x);
    }
    state.counters["best_iteration"] = iterations;
    if (status) state.SkipWithError("the fit failed");
}

// The grid kernel alone: nodes per second over the active PMs.
void BM_MlGridNodes64Pmts(benchmark::State& state) {
    Scene sc(kArrangement64, 1500, -1000);
    double signal[kMaxPms + 1];
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = sc.s.signals.Hits[i];
    const MlEvent ev = PrepareMlEvent(PrepareLookup(sc.s, reconstructionFactors(sc.s)), sc.s.pm, signal);
    for (auto _ : state) {
        MlPoint p;
        p.x = sc.cog.x, p.y = sc.cog.y;
        benchmark::DoNotOptimize(MlGridSearch(ev, 15, 50.0, true, 250000, p));
    }
    state.counters["per_PM_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 961 * ev.count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_MlFull4Pmts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MlFull64Pmts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MlContracting64Pmts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MlFull64Pmts2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LsFit64Pmts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MlGridNodes64Pmts)->Unit(benchmark::kMicrosecond);
