// Cost of the photon step and of the expected photoelectrons. Targets on one core:
//   BM_TraceDefault (4 round PMs, eEffDP 0.05, no refraction): <= 3.5 ns per traced photon;
//   BM_TraceFull/64 (64 PMs, refraction, angular and area response, every photon reaches the PM
//   search): <= 40 ns per photon; BM_TraceFull/64 within 1.5x of BM_TraceFull/4;
//   BM_ExpectedPhotoelectrons64 (default 100 um step): < 50 ms;
//   BM_TraceWavelength (the library optics, refraction, wavelength per photon) <= 2x the time per
//   photon of BM_TraceRefraction (the same acceptance, one wavelength).
//   BM_TracePath/rings (64 PMs, "Active rings" read-out region) within 1.2x of BM_TraceDefault64;
//   the other BM_TracePath cases (angle-dependent grid, Fresnel and absorption, Phi-Theta filter)
//   are measured beside it.
//   BM_TraceRan2 (RAN2 selected) against BM_TraceDefault / BM_TraceDefault64.
//   BM_TraceSipm64 (64 SiPMs of 60 x 60 pixels): the photon step with its pixel maps.
//   BM_TraceSmallBatches: a few photons per call cost per photon no more than a large batch.
//   BM_TraceDefaultPhilox: BM_TraceDefault drawing from an event's Philox stream; BM_PhiloxWindowWords
//   the cost of its words alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../tests/support/test_host.h"  // a host that answers nothing: no window needed
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "optics/expected_photoelectrons.h"
#include "optics/photon_tracking.h"
#include "optics/pm_response.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"
#include "session/wavelength_commands.h"

namespace {

using namespace zarp;

constexpr int kBlock = 4096;  // photons per benchmark iteration

struct Setup {
    TestHost host;
    std::unique_ptr<RunState> s = std::make_unique<RunState>(host);
    PhotonTables t;
    PhotonEvent ev;
    double srcX[16], srcY[16];

    Setup(int arrangement, bool fullOptions) {
        const LayoutPreset* p = layoutPreset(arrangement);
        auto& d = s->settings.det;
        d.coPMTarrangement = arrangement;
        d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType;
        d.iPMTd = p->activeSize, d.iOFFPMT = p->pitch, d.cbPMTshape = p->shape;
        BuildArray(s->pm, s->settings.det);
        for (int k = 1; k <= s->pm.Count; ++k) s->pm.Active[k] = true;
        if (fullOptions) {
            auto& sim = s->settings.sim;
            sim.eEffDP = {"1", 1.0};
            sim.cbOutWin = true;
            sim.cbApplyAngular = true;
            s->flags.AngularLoaded = true;
            for (int i = 1; i <= kAngularPoints; ++i)
                s->optics.AngularTable[i] = 1.0 - 0.3 * (i - 1) / 1000.0;
            sim.cbApplyArea = true;
            for (int k = 1; k <= s->pm.Count; ++k) {
                s->pm.AreaMaps[k].cell.fill(0.9);
                s->pm.AreaFile[k] = 1;
            }
        }
        // Sources spread over the middle of the array, visited in turn.
        double cx = 0, cy = 0;
        for (int k = 1; k <= s->pm.Count; ++k) cx += s->pm.X[k], cy += s->pm.Y[k];
        cx /= s->pm.Count, cy /= s->pm.Count;
        for (int i = 0; i < 16; ++i) {
            srcX[i] = cx + (i % 4 - 1.5) * 7000.0;
            srcY[i] = cy + (i / 4 - 1.5) * 7000.0;
        }
        PreparePhotonTables(*s, t, false);
        ev = MakePhotonEvent(*s);
        ResetPhotonEvent(t, ev);
        s->rng.ResetToSeed(20261222);
    }
};

// The window is simulated with refraction, the photons wavelength by wavelength (the library's CF4
// spectrum, S20 behind BK7, fixed window and grid) or all with the detection probability averaged
// over that spectrum, so that both kinds reach the PM search alike.
enum class Optics { Default, Refraction, Wavelength };
void useRefractionOptics(Setup& b, Optics optics) {
    RunState& s = *b.s;
    s.settings.sim.cbOutWin = true;
    s.ProgramDir = ZARP_SOURCE_DIR;
    SetWavelengthResolved(s, true);
    if (optics == Optics::Refraction) {
        s.settings.sim.eEffDP = {"avg", s.optics.wave.AvgEffDP};
        SetWavelengthResolved(s, false);
    }
    PreparePhotonTables(s, b.t, false);
}

// philox: the photons draw from an event's Philox stream (reproducible parallel streams).
void trace(benchmark::State& state, int arrangement, bool full, bool philox = false,
           Optics optics = Optics::Default) {
    Setup b(arrangement, full);
    if (optics != Optics::Default) useRefractionOptics(b, optics);
    if (philox) b.s->rng.StartEventStream(20261222, 1, 0);
    int detected = 0;
    int src = 0;
    for (auto _ : state) {
        const double x0 = b.srcX[src], y0 = b.srcY[src];
        src = (src + 1) & 15;
        detected += TracePhotons(b.t, b.ev, b.s->rng, x0, y0, kBlock);
        benchmark::DoNotOptimize(detected);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Inverted rate of photons in units of 1e9: nanoseconds per photon.
    state.counters["ns/photon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["detected"] =
        static_cast<double>(detected) / (static_cast<double>(state.iterations()) * kBlock);
    // The share of the photons that reach the PM search (kept by the acceptance draw and not lost
    // on the way), from an untimed sample of paths, and the time per such photon.
    LcgStream g{12345u};
    int searched = 0;
    constexpr int kSample = 1 << 18;
    for (int i = 0; i < kSample; ++i) {
        double x, y, sinT;
        if (g.Uniform() <= b.t.optics.effDP &&
            photonArrival(b.t, g, b.srcX[0], b.srcY[0], b.t.optics, x, y, sinT))
            ++searched;
    }
    const double share = static_cast<double>(searched) / kSample;
    state.counters["searched"] = share;
    if (share > 0.0)
        state.counters["ns/searched"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * share * 1e-9,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TraceDefault(benchmark::State& state) {
    trace(state, kArrangement4, false);
}
void BM_TraceDefaultPhilox(benchmark::State& state) {
    trace(state, kArrangement4, false, true);
}
// The words of a window (264 from an unaligned position) from an event's Philox stream: the block
// kernel of the SIMD level in force (ZARP_SIMD=scalar for the plain one), in ns per word.
void BM_PhiloxWindowWords(benchmark::State& state) {
    const PhiloxStream p(20261222, 1, 0);
    uint32_t words[264];
    uint64_t pos = 1;
    for (auto _ : state) {
        p.WordsAt(pos, words, 264);
        pos += 263;
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * 264);
    state.counters["ns/word"] = benchmark::Counter(static_cast<double>(state.iterations()) * 264 * 1e-9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_TraceDefault64(benchmark::State& state) {
    trace(state, kArrangement64, false);
}
// RAN2 selected: the same photons drawn from the long-period generator.
void BM_TraceRan2(benchmark::State& state) {
    Setup b(state.range(0) == 64 ? kArrangement64 : kArrangement4, false);
    b.s->rng.UseRan2 = true;
    b.s->rng.ResetToSeed(20261222);
    int detected = 0;
    int src = 0;
    for (auto _ : state) {
        detected += TracePhotons(b.t, b.ev, b.s->rng, b.srcX[src], b.srcY[src], kBlock);
        src = (src + 1) & 15;
        benchmark::DoNotOptimize(detected);
    }
    state.counters["ns/photon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The optional steps of the path on the 64-PM camera: 0 the "Active rings" read-out region (one
// ring around the main PM, whose rings are the active PMs), 1 the angle-dependent drift grid,
// 2 Fresnel losses and absorption in the window, 3 the Phi-Theta filter.
void BM_TracePath(benchmark::State& state) {
    Setup b(kArrangement64, false);
    RunState& s = *b.s;
    const int step = static_cast<int>(state.range(0));
    const char* names[] = {"rings", "angular grid", "fresnel", "phi-theta"};
    state.SetLabel(names[step]);
    if (step == 0) {
        s.settings.det.lbActiveMode = 0;
        s.settings.det.iNumRings = 1;
        SelectActive(s.pm, s.settings.det, b.srcX[5], b.srcY[5]);
    } else if (step == 1) {
        s.settings.optics.cbAngleIndependent = false;
        s.settings.optics.eGridNormTransm = {"0.8", 0.8};
    } else if (step == 2) {
        s.optics.FresnelAbsorption = true;
        s.optics.WindowMu = 0.01;
    } else {
        for (auto& row : s.optics.PhiThetaFilter) row.fill(0.9);
        s.optics.PhiThetaLoaded = s.optics.PhiThetaActive = true;
    }
    PreparePhotonTables(s, b.t, step == 0);
    int detected = 0;
    int src = 0;
    for (auto _ : state) {
        // The rings follow the main PM; the sources stay near it.
        const int i = step == 0 ? 5 + (src & 1) : src;
        detected += TracePhotons(b.t, b.ev, s.rng, b.srcX[i], b.srcY[i], kBlock);
        src = (src + 1) & 15;
        benchmark::DoNotOptimize(detected);
    }
    state.counters["ns/photon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 64 SiPMs: every detected photon fires (or meets a fired) pixel; the pixel maps are cleared per
// "event" of 4 x 4096 photons as the event chain clears them.
void BM_TraceSipm64(benchmark::State& state) {
    Setup b(kArrangement64, false);
    RunState& s = *b.s;
    s.settings.det.cbxPMsi = 1;
    s.settings.det.iPixelsSide = 60;
    PreparePhotonTables(s, b.t, false);
    b.ev = MakePhotonEvent(s);
    int detected = 0;
    int src = 0;
    for (auto _ : state) {
        if ((src & 3) == 0) ResetPhotonEvent(b.t, b.ev);
        detected += TracePhotons(b.t, b.ev, s.rng, b.srcX[src], b.srcY[src], kBlock);
        src = (src + 1) & 15;
        benchmark::DoNotOptimize(detected);
    }
    state.counters["ns/photon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Small batches, as the electron-by-electron light of the diffusion and the track segments trace
// them: range(0) photons per call, 4096 photons per iteration.
void BM_TraceSmallBatches(benchmark::State& state) {
    Setup b(kArrangement4, false);
    const int n = static_cast<int>(state.range(0));
    int detected = 0;
    int src = 0;
    for (auto _ : state) {
        for (int done = 0; done < kBlock; done += n) {
            detected += TracePhotons(b.t, b.ev, b.s->rng, b.srcX[src], b.srcY[src], n);
            src = (src + 1) & 15;
        }
        benchmark::DoNotOptimize(detected);
    }
    state.counters["ns/photon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The amplitude spectrum (one draw per detected photon in the PM search) with gains on the 64-PM
// camera, every photon kept.
void BM_TracePhsGains64(benchmark::State& state) {
    Setup b(kArrangement64, false);
    RunState& s = *b.s;
    s.settings.sim.eEffDP = {"1", 1.0};
    std::string err;
    BuildPhsTable({{0.5, 1}, {1.0, 2}, {1.5, 1}}, s.optics, err);
    s.flags.PhsLoaded = true;
    s.settings.sim.cbUsePHS = true;
    s.settings.sim.cbuseGains = true;
    PreparePhotonTables(s, b.t, false);
    int detected = 0;
    int src = 0;
    for (auto _ : state) {
        detected += TracePhotons(b.t, b.ev, s.rng, b.srcX[src], b.srcY[src], kBlock);
        src = (src + 1) & 15;
        benchmark::DoNotOptimize(detected);
    }
    state.counters["ns/photon"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TraceFull(benchmark::State& state) {
    trace(state, state.range(0) == 64 ? kArrangement64 : kArrangement4, true);
}

void BM_TraceRefraction(benchmark::State& state) {
    trace(state, kArrangement4, false, false, Optics::Refraction);
}
void BM_TraceWavelength(benchmark::State& state) {
    trace(state, kArrangement4, false, false, Optics::Wavelength);
}

void BM_ExpectedPhotoelectrons64(benchmark::State& state) {
    Setup b(kArrangement64, false);
    for (auto _ : state) {
        ExpectedPhotoelectronsAt(*b.s, b.srcX[5], b.srcY[5]);
        benchmark::DoNotOptimize(b.s->optics.ExpectedTotal);
    }
    state.SetLabel("100 um step, " + std::to_string(b.s->pm.Count) + " PMs");
}

void BM_ExpectedPhotoelectrons64Refraction(benchmark::State& state) {
    Setup b(kArrangement64, false);
    b.s->settings.sim.cbOutWin = true;
    for (auto _ : state) {
        ExpectedPhotoelectronsAt(*b.s, b.srcX[5], b.srcY[5]);
        benchmark::DoNotOptimize(b.s->optics.ExpectedTotal);
    }
}

}  // namespace

BENCHMARK(BM_TraceDefault);
BENCHMARK(BM_TraceDefaultPhilox);
BENCHMARK(BM_PhiloxWindowWords);
BENCHMARK(BM_TraceDefault64);
BENCHMARK(BM_TraceFull)->Arg(4)->Arg(64);
BENCHMARK(BM_TraceRan2)->Arg(4)->Arg(64);
BENCHMARK(BM_TracePath)->DenseRange(0, 3);
BENCHMARK(BM_TraceSipm64);
BENCHMARK(BM_TracePhsGains64);
BENCHMARK(BM_TraceSmallBatches)->Arg(1)->Arg(4)->Arg(11)->Arg(32)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_TraceRefraction);
BENCHMARK(BM_TraceWavelength);
BENCHMARK(BM_ExpectedPhotoelectrons64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpectedPhotoelectrons64Refraction)->Unit(benchmark::kMillisecond);
