#include "core/cpu_features.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zarp {

namespace detail {
std::atomic<int> gSimdLevel{kSimdUnset};
}  // namespace detail

namespace {

CpuFeatures detect() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    // This may run during static initialisation, before libgcc has filled in its own model.
    __builtin_cpu_init();
    f.sse2 = __builtin_cpu_supports("sse2");
    f.avx2 = __builtin_cpu_supports("avx2");
    f.fma = __builtin_cpu_supports("fma");
    f.popcnt = __builtin_cpu_supports("popcnt");
#endif
#if !defined(__SSE2__)
    f.sse2 = false;  // the SSE2 forms are compiled only where the build's baseline has SSE2
#endif
#if !defined(__x86_64__)
    f.avx2 = f.fma = f.popcnt = false;  // the AVX2 and POPCNT forms exist only in x86-64 builds
#endif
    return f;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures f = detect();
    return f;
}

SimdLevel processorSimdLevel() {
    const CpuFeatures& f = cpuFeatures();
    if (f.avx2) return SimdLevel::Avx2;
    if (f.sse2) return SimdLevel::Sse2;
    return SimdLevel::Scalar;
}

std::optional<SimdLevel> parseSimdLevel(std::string_view text) {
    for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2})
        if (text == simdLevelName(l)) return l;
    return std::nullopt;
}

const char* simdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar:
            return "scalar";
        case SimdLevel::Sse2:
            return "sse2";
        case SimdLevel::Avx2:
            return "avx2";
    }
    return "?";
}

SimdChoice chooseSimdLevel(SimdLevel processor, const char* env) {
    SimdChoice c;
    c.level = processor;
    if (env == nullptr || *env == '\0') return c;
    if (const std::optional<SimdLevel> forced = parseSimdLevel(env))
        c.level = std::min(*forced, processor);
    else
        c.warning = std::string("ZARP_SIMD=") + env + " is not scalar, sse2 or avx2: ignored";
    return c;
}

namespace detail {
int initSimdLevel() {
    // Once per process, whichever thread asks first.
    static const int chosen = [] {
        const SimdChoice c = chooseSimdLevel(processorSimdLevel(), std::getenv("ZARP_SIMD"));
        if (!c.warning.empty()) std::fprintf(stderr, "%s\n", c.warning.c_str());
        return static_cast<int>(c.level);
    }();
    int expected = kSimdUnset;
    // A level a test has set in the meantime stays.
    gSimdLevel.compare_exchange_strong(expected, chosen, std::memory_order_relaxed);
    return gSimdLevel.load(std::memory_order_relaxed);
}
}  // namespace detail

std::vector<SimdLevel> availableSimdLevels() {
    std::vector<SimdLevel> levels;
    for (int l = 0; l <= static_cast<int>(processorSimdLevel()); ++l)
        levels.push_back(static_cast<SimdLevel>(l));
    return levels;
}

ScopedSimdLevel::ScopedSimdLevel(SimdLevel level) : previous_(simdLevel()) {
    detail::gSimdLevel.store(static_cast<int>(std::min(level, processorSimdLevel())),
                             std::memory_order_relaxed);
}

ScopedSimdLevel::~ScopedSimdLevel() {
    detail::gSimdLevel.store(static_cast<int>(previous_), std::memory_order_relaxed);
}

}  // namespace zarp
