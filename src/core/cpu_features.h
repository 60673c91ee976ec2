#pragma once
// What the processor offers the hot kernels, found once per process, and the vector path they take.
// The variants of a kernel give the same results as its plain reference (bit for bit, or where the
// kernel says otherwise within its stated rounding); the level only chooses the fastest one. The
// environment variable ZARP_SIMD=scalar|sse2|avx2 lowers the level for a whole run (never above what
// the processor has), so that the reference paths can be run and compared on any machine.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp {

// Ordered: a level includes the ones below it.
enum class SimdLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2 };

struct CpuFeatures {
    bool sse2 = false;
    bool avx2 = false;  // with the operating system saving the wide registers
    bool fma = false;
    bool popcnt = false;  // the population-count instruction
};
// Detected on first use.
const CpuFeatures& cpuFeatures();

// The highest level the processor (and the build) supports.
SimdLevel processorSimdLevel();

// "scalar", "sse2", "avx2"; nothing for any other text.
std::optional<SimdLevel> parseSimdLevel(std::string_view text);
const char* simdLevelName(SimdLevel level);

// The level of a run from the processor's level and the text of ZARP_SIMD (null or empty: not set).
// A known name lowers the level (a name above the processor's gives the processor's); an unknown one
// leaves it and comes back as the one-line warning the program writes to stderr.
struct SimdChoice {
    SimdLevel level = SimdLevel::Scalar;
    std::string warning;
};
SimdChoice chooseSimdLevel(SimdLevel processor, const char* env);

namespace detail {
inline constexpr int kSimdUnset = -1;
extern std::atomic<int> gSimdLevel;
int initSimdLevel();
}  // namespace detail

// The level the dispatching code asks for: found once (processor and ZARP_SIMD), then one load.
inline SimdLevel simdLevel() {
    int v = detail::gSimdLevel.load(std::memory_order_relaxed);
    if (v == detail::kSimdUnset) [[unlikely]]
        v = detail::initSimdLevel();
    return static_cast<SimdLevel>(v);
}

// Whether bit counts in the hot loops use the processor's instruction: it is there and the level is
// above Scalar (ZARP_SIMD=scalar runs the library's plain count).
inline bool hardwarePopcount() {
    return simdLevel() > SimdLevel::Scalar && cpuFeatures().popcnt;
}

// Every level from Scalar up to the processor's, whatever ZARP_SIMD says: what tests run each
// variant on.
std::vector<SimdLevel> availableSimdLevels();

// Test hook: the level for the lifetime of the object (held at the processor's), then the one
// before. Process-wide: for tests that run one at a time.
class ScopedSimdLevel {
public:
    explicit ScopedSimdLevel(SimdLevel level);
    ~ScopedSimdLevel();
    ScopedSimdLevel(const ScopedSimdLevel&) = delete;
    ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

private:
    SimdLevel previous_;
};

}  // namespace zarp
