// ExpectedSignal as the searches call it, with a prepared lookup. Targets: 1D interpolated <= 2 ns,
// 2D by coordinates <= 3 ns per call.

#include <benchmark/benchmark.h>

#include "geometry/array_settings.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_store.h"

namespace {

constexpr int kPoints = 1024;

template <zarp::LookupKind kind>
void lookup(benchmark::State& state) {
    zarp::BenchHost host;
    zarp::RunState s{host};
    s.settings.det.coPMTarrangement = zarp::kArrangement64;
    zarp::ApplyArrangement(s);
    s.lrf.ResponseMaxIndex = 4000;
    for (int i = 0; i <= 4000; ++i) s.lrf.CommonResponse.set(i, 1000.0 / (1 + i));
    zarp::Ensure2DTable(s.lrf);
    for (int r = 0; r < 4001; r += 7) s.lrf.set2D(r, r, 1.0 + r);
    const zarp::LrfLookup k = zarp::PrepareLookup(s, {});
    // Event positions spread over the array; every PM is looked up for each, as a search node does.
    double xs[kPoints], ys[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        xs[i] = -20000.0 + 39.0 * i;
        ys[i] = 15000.0 - 29.0 * i;
    }
    const int count = s.pm.Count;
    double sum = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i)
            for (int pm = 1; pm <= count; ++pm) sum += zarp::ExpectedSignal(k, pm, xs[i], ys[i], 1.0, kind);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints * count);
    state.counters["ns/lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPoints * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ExpectedSignal1DInterpolated(benchmark::State& state) {
    lookup<zarp::LookupKind::Interpolated1D>(state);
}
void BM_ExpectedSignal2DCoordinates(benchmark::State& state) {
    lookup<zarp::LookupKind::Coords2D>(state);
}

// The searches look up every active PM of a node at once.
void BM_ExpectedSignals1DPerNode(benchmark::State& state) {
    zarp::BenchHost host;
    zarp::RunState s{host};
    s.settings.det.coPMTarrangement = zarp::kArrangement64;
    zarp::ApplyArrangement(s);
    s.lrf.ResponseMaxIndex = 4000;
    for (int i = 0; i <= 4000; ++i) s.lrf.CommonResponse.set(i, 1000.0 / (1 + i));
    const zarp::LrfLookup k = zarp::PrepareLookup(s, {});
    int pms[zarp::kMaxPms];
    const int count = s.pm.Count;
    for (int i = 0; i < count; ++i) pms[i] = i + 1;
    double out[zarp::kMaxPms];
    double sum = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            zarp::ExpectedSignals1D(k, pms, count, -20000.0 + 39.0 * i, 15000.0 - 29.0 * i, 1.0, out);
            sum += out[i % count];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints * count);
    state.counters["ns/lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPoints * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ExpectedSignal1DInterpolated);
BENCHMARK(BM_ExpectedSignals1DPerNode);
BENCHMARK(BM_ExpectedSignal2DCoordinates);

}  // namespace
