// The filters of one event as data processing calls them: the spatial test after CoG and after the
// fit, then the chi-square and energy windows, on prepared filters. The polygon of 50 nodes (a
// concave star) is the most a filter can hold; the round and square filters are the cheap cases. The
// "events" counter is events per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "expdata/filters.h"

namespace {

// A star of 25 points: 50 nodes, every other one on the inner circle.
zarp::FilterPolygon star() {
    zarp::FilterPolygon p;
    for (int i = 0; i < zarp::kMaxPolygonNodes; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / zarp::kMaxPolygonNodes;
        const double r = i % 2 == 0 ? 200000.0 : 120000.0;
        p.Nodes[static_cast<size_t>(i)] = {static_cast<int32_t>(r * std::cos(a)),
                                           static_cast<int32_t>(r * std::sin(a))};
    }
    p.Count = zarp::kMaxPolygonNodes;
    return p;
}

// Event positions spread over the detector, fixed from run to run.
std::vector<double> positions(size_t n) {
    std::vector<double> xy(2 * n);
    uint64_t k = 12345;
    for (double& v : xy) {
        k = k * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<double>(k >> 11) / 9007199254740992.0 * 500000.0 - 250000.0;
    }
    return xy;
}

void filterEvents(benchmark::State& state) {
    zarp::FilterSettings f;
    const auto shape = static_cast<zarp::FilterShape>(state.range(0));
    for (bool first : {true, false}) {
        zarp::SpatialFilterSettings& s = f.filter(first);
        s.Activate = true;
        s.Round = shape == zarp::FilterShape::Round;
        s.Square = shape == zarp::FilterShape::Square;
        s.Polygon = shape == zarp::FilterShape::Polygon;
        s.Size = {"150000", 150000.0};
        s.Nodes = star();
    }
    f.cbEnergyFilter = f.cbActivateErrorFilter = true;
    const zarp::EventFilters e = zarp::prepareEventFilters(f);
    const std::vector<double> xy = positions(4096);
    size_t accepted = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < xy.size(); i += 2) {
            const double x = xy[i], y = xy[i + 1];
            if (!e.passesFirst(x, y) || !e.passesSecond(x + 37.0, y - 21.0)) continue;
            if (!e.passesChiSquare(1.0) || !e.passesEnergy(1.0)) continue;
            ++accepted;
        }
    }
    benchmark::DoNotOptimize(accepted);
    state.counters["events"] = benchmark::Counter(static_cast<double>(state.iterations()) * (xy.size() / 2),
                                                  benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(filterEvents)->ArgName("shape")->Arg(1)->Arg(2)->Arg(3);
