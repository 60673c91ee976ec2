// ExpectedSignal as the searches call it, with a prepared lookup. Targets: 1D interpolated <= 2 ns,
// 2D by coordinates <= 3 ns per call.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "geometry/array_settings.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_store.h"

namespace {

// The nodes of the ML searches of a few events: for each event the coarse grid (21 x 21 nodes,
// 1000 um apart) and the fine grid (31 x 31 nodes, 50 um apart) around it, rows first.
struct SearchNodes {
    std::vector<double> x, y;
    SearchNodes() {
        for (int e = 0; e < 8; ++e) {
            const double ex = -21000.0 + 6000.0 * e + 137.0, ey = 17000.0 - 5000.0 * e - 411.0;
            for (const auto& [n, step] : {std::pair{10, 1000.0}, std::pair{15, 50.0}})
                for (int iy = -n; iy <= n; ++iy)
                    for (int ix = -n; ix <= n; ++ix) {
                        x.push_back(ex + ix * step);
                        y.push_back(ey + iy * step);
                    }
        }
    }
};

template <zarp::LookupKind kind>
void lookup(benchmark::State& state) {
    zarp::BenchHost host;
    zarp::RunState s{host};
    s.settings.det.coPMTarrangement = zarp::kArrangement64;
    zarp::ApplyArrangement(s);
    s.lrf.ResponseMaxIndex = 4000;
    for (int i = 0; i <= 4000; ++i) s.lrf.CommonResponse.set(i, 1000.0 / (1 + i));
    zarp::Ensure2DTable(s.lrf);
    for (int r = 0; r < 4001; ++r)
        for (int c = r; c < 4001; ++c) s.lrf.set2D(r, c, 1e6 / (1.0 + r + c));
    const zarp::LrfLookup k = zarp::PrepareLookup(s, {});
    const SearchNodes nodes;
    const int kPoints = static_cast<int>(nodes.x.size());
    const double* xs = nodes.x.data();
    const double* ys = nodes.y.data();
    const int count = s.pm.Count;
    // The values of a node go into an array, as the searches keep them (no chain of additions).
    double A[zarp::kMaxPms + 1];
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            for (int pm = 1; pm <= count; ++pm) A[pm] = zarp::ExpectedSignal(k, pm, xs[i], ys[i], 1.0, kind);
            benchmark::DoNotOptimize(A);
        }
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
    const SearchNodes nodes;
    const int kPoints = static_cast<int>(nodes.x.size());
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            zarp::ExpectedSignals1D(k, pms, count, nodes.x[i], nodes.y[i], 1.0, out);
            benchmark::DoNotOptimize(out);
        }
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
