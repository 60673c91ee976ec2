// ExpectedSignal as the searches call it, with a prepared lookup, over the nodes of real search grids.
//
// Targets (one core, per lookup): the 1D interpolated lookup <= 2 ns, shown by
// BM_ExpectedSignals1DPerNode; the 2D lookup by folded coordinates <= 3 ns, shown by
// BM_ExpectedSignals2DPerNode (45- and 30-degree sectors). These are the per-node forms, which the ML
// searches use: all active PMs of a node at once, four PMs per vector where the processor has AVX2.
// The single lookups (BM_ExpectedSignal1DInterpolated, BM_ExpectedSignal2DCoordinates) are the
// reference that the per-node values equal bit for bit. The single 1D lookup cannot reach 2 ns: it
// needs one exactly rounded square root per call, and the throughput of a scalar root alone is about
// 2.8 ns on the machine the targets are set for, while a four-wide root costs the same per instruction,
// 0.7 ns per PM.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_store.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"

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

// The "64 PMTs" array with a 1D LRF and a 2D table of the whole span, made once for all benchmarks.
struct Tables {
    zarp::BenchHost host;
    zarp::RunState s{host};
    SearchNodes nodes;
    Tables() {
        s.settings.det.coPMTarrangement = zarp::kArrangement64;
        zarp::ApplyArrangement(s);
        s.lrf.ResponseMaxIndex = 4000;
        for (int i = 0; i <= 4000; ++i) s.lrf.CommonResponse.set(i, 1000.0 / (1 + i));
        zarp::Ensure2DTable(s.lrf);
        for (int r = 0; r < 4001; ++r)
            for (int c = r; c < 4001; ++c) s.lrf.set2D(r, c, 1e6 / (1.0 + r + c));
    }
    // The lookup with the sector of the benchmark's argument (45 or 30 degrees).
    zarp::LrfLookup lookup(int sectorDeg) const {
        zarp::LrfLookup k = zarp::PrepareLookup(s, {});
        k.sector = sectorDeg == 30 ? zarp::SectorKind::Deg30 : zarp::SectorKind::Deg45;
        return k;
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

void perLookup(benchmark::State& state, int points, int count) {
    state.SetItemsProcessed(state.iterations() * points * count);
    state.counters["ns/lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * points * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <zarp::LookupKind kind>
void single(benchmark::State& state, int sectorDeg) {
    const Tables& t = tables();
    const zarp::LrfLookup k = t.lookup(sectorDeg);
    const int kPoints = static_cast<int>(t.nodes.x.size());
    const double* xs = t.nodes.x.data();
    const double* ys = t.nodes.y.data();
    const int count = t.s.pm.Count;
    // The values of a node go into an array, as the searches keep them (no chain of additions).
    double A[zarp::kMaxPms + 1];
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            for (int pm = 1; pm <= count; ++pm) A[pm] = zarp::ExpectedSignal(k, pm, xs[i], ys[i], 1.0, kind);
            benchmark::DoNotOptimize(A);
        }
    }
    perLookup(state, kPoints, count);
}

// The searches look up every active PM of a node at once, from the PM list prepared for the search.
template <void (*Signals)(const zarp::NodePms&, double, double, double, double*)>
void perNode(benchmark::State& state, int sectorDeg) {
    const Tables& t = tables();
    const zarp::LrfLookup k = t.lookup(sectorDeg);
    int pms[zarp::kMaxPms];
    const int count = t.s.pm.Count;
    for (int i = 0; i < count; ++i) pms[i] = i + 1;
    const zarp::NodePms node = zarp::PrepareNodePms(k, pms, count);
    const int kPoints = static_cast<int>(t.nodes.x.size());
    const double* xs = t.nodes.x.data();
    const double* ys = t.nodes.y.data();
    double out[zarp::kMaxPms];
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            Signals(node, xs[i], ys[i], 1.0, out);
            benchmark::DoNotOptimize(out);
        }
    }
    perLookup(state, kPoints, count);
}

void BM_ExpectedSignal1DInterpolated(benchmark::State& state) {
    single<zarp::LookupKind::Interpolated1D>(state, 45);
}
void BM_ExpectedSignals1DPerNode(benchmark::State& state) {
    perNode<zarp::ExpectedSignals1D>(state, 45);
}
void BM_ExpectedSignal2DCoordinates(benchmark::State& state) {
    single<zarp::LookupKind::Coords2D>(state, static_cast<int>(state.range(0)));
}
void BM_ExpectedSignals2DPerNode(benchmark::State& state) {
    perNode<zarp::ExpectedSignals2D>(state, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_ExpectedSignal1DInterpolated);
BENCHMARK(BM_ExpectedSignals1DPerNode);
BENCHMARK(BM_ExpectedSignal2DCoordinates)->ArgName("sector")->Arg(45)->Arg(30);
BENCHMARK(BM_ExpectedSignals2DPerNode)->ArgName("sector")->Arg(45)->Arg(30);

}  // namespace
