// The conditioning of loaded events, which every pass of data processing and of the adaptive
// iterations runs once per event and cycle: 64 and 140 PMs with every rule switched on (cut-offs,
// sum window, gains in the CoG weights and the sum, the scaler). The events rate is the
// "items_per_second" column; the step allocates nothing, so it stays flat however many events pass.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "expdata/conditioning.h"

namespace {

struct Flood {
    zarp::ExpDataSettings exp;
    zarp::PmArray pm;
    std::vector<std::vector<double>> events;
};

// A square array of `n` PMs at 60 mm pitch and 1024 events of smooth signals with a little spread,
// all of them accepted, so every PM of every event goes through the whole step.
Flood floodOf(int n) {
    Flood f;
    f.pm.Count = n;
    const int side = n <= 64 ? 8 : 12;
    for (int i = 1; i <= n; ++i) {
        f.pm.X[i] = ((i - 1) % side - side / 2) * 60000.0;
        f.pm.Y[i] = ((i - 1) / side - side / 2) * 60000.0;
        f.pm.Active[i] = i % 17 != 0;  // a few passive PMs in the sum
        f.pm.EstimatedGain[i] = 0.8 + 0.01 * (i % 40);
        f.pm.CutOff[i] = 1e6;
    }
    f.exp.cbEnableCutOffs = true;
    f.exp.cbSumCutOffs = true;
    f.exp.eMinSum = {"0", 0};
    f.exp.eMaxSum = {"1e9", 1e9};
    f.exp.cbUseEstimatedGains = true;
    f.exp.cbCorrSUMCutOffByGain = true;
    f.exp.cbIncludePassive = true;
    f.exp.cbDoNorm = true;
    f.exp.eScaler = {"3.7", 3.7};
    uint32_t x = 12345;
    for (int e = 0; e < 1024; ++e) {
        std::vector<double> s(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            s[static_cast<size_t>(i)] = 50.0 + 1000.0 / (1 + (i + e) % 23) + (x >> 24) * 0.1;
        }
        f.events.push_back(std::move(s));
    }
    return f;
}

void BM_ConditionEvent(benchmark::State& state) {
    const Flood f = floodOf(static_cast<int>(state.range(0)));
    const zarp::ConditioningSetup c = zarp::prepareConditioning(f.exp, f.pm);
    std::array<int32_t, zarp::kMaxPms + 1> hits{};
    size_t k = 0;
    for (auto _ : state) {
        const zarp::ConditionedEvent e = zarp::ConditionEvent(c, f.events[k], hits);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(hits.data());
        k = (k + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionEvent)->Arg(64)->Arg(140);

}  // namespace
