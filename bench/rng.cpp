// Draw rate of the uniform source as the event chain uses it: one generator object, Uniform() in a
// tight loop. Targets on one core: default generator >= 500 M draws/s, RAN2 >= 80 M draws/s.

#include <benchmark/benchmark.h>

#include "core/rng.h"

namespace {

constexpr int kBlock = 4096;  // draws per benchmark iteration

void run(benchmark::State& state, bool ran2) {
    zarp::Rng g;
    g.UseRan2 = ran2;
    g.ResetToSeed(20261222);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += g.Uniform();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["Mdraws/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-6,
                                                    benchmark::Counter::kIsRate);
}

void BM_UniformDefault(benchmark::State& state) {
    run(state, false);
}
void BM_UniformRan2(benchmark::State& state) {
    run(state, true);
}

void BM_Gaussian(benchmark::State& state) {
    zarp::Rng g;
    g.ResetToSeed(20261222);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += g.Gaussian(1.0, 0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(BM_UniformDefault);
BENCHMARK(BM_UniformRan2);
BENCHMARK(BM_Gaussian);
