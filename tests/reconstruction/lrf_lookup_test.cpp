// The per-node LRF lookups of the searches against the single lookup, bit for bit, on every
// instruction-set path: 1D interpolated (common and individual tables) and 2D by folded coordinates
// (45- and 30-degree sectors), with PM factors and energy factors, at ordinary positions and at the
// edges (PM centre, bin edges and rounding ties, the span and far beyond it, infinities, NaNs,
// the diagonal and the 30-degree boundary).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "core/cpu_features.h"
#include "reconstruction/lrf_store.h"
#include "reconstruction/lrf_store_kernels.h"
#include "session/engine_inputs.h"
#include "support/test_host.h"

namespace zarp {
namespace {

using NodeFn = void (*)(const NodePms&, double, double, double, double*);

// A form called directly, or the dispatching one with the SIMD level set to `level`; `level` is also
// what the processor must have.
struct PathCase {
    const char* name;
    NodeFn oneD, twoD;
    SimdLevel level;
    bool dispatched;
};
void PrintTo(const PathCase& p, std::ostream* os) {
    *os << p.name;
}

const PathCase kPaths[] = {
    {"Scalar", ExpectedSignals1DScalar, ExpectedSignals2DScalar, SimdLevel::Scalar, false},
#if defined(__SSE2__)
    {"Sse2", ExpectedSignals1DSse2, ExpectedSignals2DSse2, SimdLevel::Sse2, false},
#endif
#if defined(__x86_64__)
    {"Avx2", ExpectedSignals1DAvx2, ExpectedSignals2DAvx2, SimdLevel::Avx2, false},
#endif
    {"DispatchedScalar", ExpectedSignals1D, ExpectedSignals2D, SimdLevel::Scalar, true},
    {"DispatchedSse2", ExpectedSignals1D, ExpectedSignals2D, SimdLevel::Sse2, true},
    {"DispatchedAvx2", ExpectedSignals1D, ExpectedSignals2D, SimdLevel::Avx2, true},
};

// 140 PMs on a jittered 3000 um grid; a 1D LRF over a span of 300 bins (most PMs lie beyond it for
// most positions) with other values past the span, individual tables that differ per PM, and a 2D
// table whose every cell holds its own value, so that a wrong cell shows.
struct Scene {
    TestHost host;
    RunState s{host};
    Scene() {
        std::mt19937_64 gen(20261222);
        std::uniform_real_distribution<double> jitter(-700.0, 700.0);
        s.pm.Count = kMaxPms;
        for (int k = 1; k <= kMaxPms; ++k) {
            s.pm.X[k] = -21000.0 + 3000.0 * ((k - 1) % 15) + jitter(gen);
            s.pm.Y[k] = -13500.0 + 3000.0 * ((k - 1) / 15) + jitter(gen);
            s.pm.Active[k] = true;
            s.pm.Gain[k] = k == 7 ? 0.0 : 0.5 + 0.013 * k;  // a zero gain stands for 1e-10
            s.optics.AreaMean[k] = 0.8 + 0.0031 * k;
        }
        s.lrf.ResponseMaxIndex = 300;
        for (int i = 0; i <= kResponseLastBin; ++i)
            s.lrf.CommonResponse.set(i, i <= 300 ? 1000.0 * std::exp(-i / 90.0) + 0.37 : 5e5 + i);
        s.lrf.IndividualResponses.resize(kMaxPms + 1);
        for (int k = 1; k <= kMaxPms; ++k)
            for (int i = 0; i <= kResponseLastBin; ++i)
                s.lrf.IndividualResponses[k].set(i, (1.0 + 0.01 * k) * s.lrf.CommonResponse[i] + 1e-3 * k);
        EXPECT_TRUE(Ensure2DTable(s.lrf));
        for (size_t c = 0; c < s.lrf.Response2D.size(); ++c) s.lrf.Response2D[c] = 1.0 + 0.25 * c;
    }
};
Scene& scene() {
    static Scene sc;
    return sc;
}

struct Config {
    const char* name;
    bool mode2D;
    bool hexagonal;  // 30-degree sector
    bool individual;
    bool factors;  // area and gain known
};
const Config kConfigs[] = {
    {"1D common", false, false, false, false},
    {"1D individual with factors", false, false, true, true},
    {"2D 45 degrees", true, false, false, true},
    {"2D 30 degrees", true, true, false, true},
    {"2D 30 degrees without factors", true, true, false, false},
};

// Node positions: random ones over the array and beyond, and the edges relative to the first PM of
// the list (its centre at (X0, Y0)).
std::vector<std::pair<double, double>> positions(double X0, double Y0) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<std::pair<double, double>> p = {
        // d = 0; bin edges; cells at rounding ties (columns 2.5 and 3.5)
        {X0, Y0},
        {X0 - 300.0, Y0},
        {X0, Y0 + 300.0},
        {X0 - 250.0, Y0 + 50.0},
        {X0 + 350.0, Y0},
        // the diagonal |dx| = |dy|; the 30-degree boundary |dx| = 1.73205 |dy|
        {X0 - 3000.0, Y0 + 3000.0},
        {X0 - 17320.5, Y0 - 10000.0},
        {X0 + 1732.05, Y0 + 1000.0},
        // the span (300 bins), just inside and just beyond it
        {X0 - 30000.0, Y0},
        {X0 - 29900.0, Y0},
        {X0 + 29999.999, Y0},
        {X0, Y0 - 30000.001},
        // far beyond, infinite, undefined, signed zeros, subnormal offsets
        {1e9, 0.0},
        {-1e300, 5.0},
        {5.0, 1e300},
        {inf, 0.0},
        {0.0, -inf},
        {inf, inf},
        {-inf, inf},
        {nan, 0.0},
        {0.0, nan},
        {nan, nan},
        {nan, inf},
        {-0.0, -0.0},
        {X0 + tiny, Y0 - tiny},
    };
    // Every direction at distances from the subnormal to the largest, for the folds.
    for (double r : {tiny, 1e-300, 0.5, 99.99, 12345.6, 4e5, 1e200, 1.7e308})
        for (int deg = 0; deg < 360; deg += 7) {
            const double a = deg * kPi / 180.0;
            p.push_back({X0 + r * std::cos(a), Y0 + r * std::sin(a)});
        }
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> over(-48000.0, 48000.0);
    for (int i = 0; i < 300; ++i) {
        const double x = over(gen);
        p.push_back({x, over(gen)});
    }
    return p;
}

class NodeLookup : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        if (GetParam().level > processorSimdLevel())
            GTEST_SKIP() << "the processor has no " << simdLevelName(GetParam().level);
    }
};

TEST_P(NodeLookup, EveryValueIsTheSingleLookupBitForBit) {
    Scene& sc = scene();
    RunState& s = sc.s;
    const PathCase& path = GetParam();
    std::optional<ScopedSimdLevel> level;
    if (path.dispatched) level.emplace(path.level);
    std::mt19937_64 gen(42);
    constexpr uint64_t kUntouched = 0x7ff4deadbeef0001ull;  // a NaN no lookup produces
    int compared = 0, wrong = 0;
    std::ostringstream firstWrong;
    for (const Config& cfg : kConfigs) {
        s.lrf.Mode2D = cfg.mode2D;
        s.lrf.UseIndividual = cfg.individual;
        s.settings.det.cbPMTshape = cfg.hexagonal ? 2 : 0;
        PmFactorOptions f;
        f.area = f.gain = cfg.factors;
        const LrfLookup k = PrepareLookup(s, f);
        ASSERT_EQ(k.sector, cfg.hexagonal ? SectorKind::Deg30 : SectorKind::Deg45);
        const LookupKind kind = cfg.mode2D ? LookupKind::Coords2D : LookupKind::Interpolated1D;
        const NodeFn fn = cfg.mode2D ? path.twoD : path.oneD;
        for (int n : {1, 3, 5, 64, kMaxPms}) {
            // A list of PM numbers in no particular order.
            std::vector<int> pms(kMaxPms);
            std::iota(pms.begin(), pms.end(), 1);
            std::shuffle(pms.begin(), pms.end(), gen);
            pms.resize(n);
            const NodePms node = PrepareNodePms(k, pms.data(), n);
            for (const auto& [x, y] : positions(k.X[pms[0]], k.Y[pms[0]]))
                for (double ef : {1.0, 0.7311}) {
                    double out[kMaxPms + 4];
                    std::fill(std::begin(out), std::end(out), std::bit_cast<double>(kUntouched));
                    fn(node, x, y, ef, out);
                    for (int i = 0; i < n + 4; ++i) {
                        const uint64_t want =
                            i < n ? std::bit_cast<uint64_t>(ExpectedSignal(k, pms[i], x, y, ef, kind))
                                  : kUntouched;
                        ++compared;
                        if (std::bit_cast<uint64_t>(out[i]) == want) continue;
                        if (wrong++ == 0)
                            firstWrong << cfg.name << ", " << n << " PMs, entry " << i << " (PM "
                                       << (i < n ? pms[i] : 0) << ") at (" << x << ", " << y
                                       << "), energy factor " << ef << ": " << out[i] << " instead of "
                                       << std::bit_cast<double>(want);
                    }
                }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << compared << "; first: " << firstWrong.str();
    EXPECT_GT(compared, 1000000);
    // No offset, however far, infinite or undefined, puts a folded row above its column.
    EXPECT_TRUE(sc.host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, NodeLookup, ::testing::ValuesIn(kPaths),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace zarp
