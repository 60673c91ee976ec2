// Draw rate of the uniform source as the event chain uses it: one generator object, Uniform() in a
// tight loop. Targets on one core: default generator >= 500 M draws/s, RAN2 >= 80 M draws/s; RAN2
// in blocks (BM_Ran2Fill) as the photon batches draw it.
// The Philox stream of reproducible parallel streams is measured through the same object and on its
// own (as the photon step draws from it), one word at a time and in bulk.

#include <benchmark/benchmark.h>

#include "core/rng.h"

namespace {

constexpr int kBlock = 4096;  // draws per benchmark iteration

enum class Source { kDefault, kRan2, kPhilox };

void run(benchmark::State& state, Source source) {
    zarp::Rng g;
    g.UseRan2 = source == Source::kRan2;
    g.ResetToSeed(20261222);
    if (source == Source::kPhilox) g.StartEventStream(20261222, 1, 0);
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
    run(state, Source::kDefault);
}
void BM_UniformRan2(benchmark::State& state) {
    run(state, Source::kRan2);
}
void BM_UniformPhilox(benchmark::State& state) {
    run(state, Source::kPhilox);
}

// The event's stream itself, as the photon batch draws from it.
void BM_UniformPhiloxStream(benchmark::State& state) {
    zarp::PhiloxStream p(20261222, 1, 0);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += p.Uniform();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// RAN2 in blocks, as the photon batches take it.
void BM_Ran2Fill(benchmark::State& state) {
    zarp::Rng g;
    g.UseRan2 = true;
    g.ResetToSeed(20261222);
    static double u[256];
    for (auto _ : state) {
        for (int i = 0; i < kBlock; i += 256) g.Ran2Fill(u, 256);
        benchmark::DoNotOptimize(u);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["Mdraws/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-6,
                                                    benchmark::Counter::kIsRate);
}

void BM_PhiloxWordsBulk(benchmark::State& state) {
    zarp::PhiloxStream p(20261222, 1, 0);
    static uint32_t words[kBlock];
    for (auto _ : state) {
        p.Words(words, kBlock);
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void gaussian(benchmark::State& state, bool philox) {
    zarp::Rng g;
    g.ResetToSeed(20261222);
    if (philox) g.StartEventStream(20261222, 1, 0);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sum += g.Gaussian(1.0, 0.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Gaussian(benchmark::State& state) {
    gaussian(state, false);
}
void BM_GaussianPhilox(benchmark::State& state) {
    gaussian(state, true);
}

}  // namespace

BENCHMARK(BM_UniformDefault);
BENCHMARK(BM_UniformRan2);
BENCHMARK(BM_UniformPhilox);
BENCHMARK(BM_Ran2Fill);
BENCHMARK(BM_UniformPhiloxStream);
BENCHMARK(BM_PhiloxWordsBulk);
BENCHMARK(BM_Gaussian);
BENCHMARK(BM_GaussianPhilox);
