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

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/process_commands.h"

namespace {

using namespace zarp;

struct Flood {
    BenchHost host;
    RunState s{host};
    std::string path;

    explicit Flood(int events) {
        s.settings.det.coPMTarrangement = kArrangement64;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        for (int i = 1; i <= s.pm.Count; ++i) s.pm.Active[i] = true;
        GenerationRequest req;
        req.threads = 8;
        GenerateResponse(s, false, req);
        s.settings.sim.cbReconstructEnenrgy = true;
        const LrfLookup k = PrepareLookup(s, PmFactorOptions{});
        std::mt19937_64 gen(2026);
        std::uniform_real_distribution<double> u(-20000.0, 20000.0);
        path =
            (std::filesystem::temp_directory_path() / ("zarp_bench_flood_" + std::to_string(events) + ".dat"))
                .string();
        std::ofstream f(path, std::ios::binary);
        f << "bench flood\r\n";
        for (int e = 0; e < events; ++e) {
            const double x = u(gen), y = u(gen);
            for (int i = 1; i <= s.pm.Count; ++i) {
                const double a = ExpectedSignal(k, i, x, y, 1.0, LookupKind::Interpolated1D);
                f << (a > 0 ? std::poisson_distribution<int>(a)(gen) : 0) << (i < s.pm.Count ? " " : "\r\n");
            }
        }
        f.close();
        s.flags.SimulationMode = false;
        s.eventSet.PmPositionsLoaded = true;
        s.eventSet.FileName = path;
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = events;
        s.eventSet.MaxSignal = 1000;
        s.expView.lRespready = "Yes";
    }
    ~Flood() { std::remove(path.c_str()); }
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
