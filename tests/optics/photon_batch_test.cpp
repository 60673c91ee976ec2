// The batch tracking of the default generator (integer acceptance test, jump-ahead states, the paths
// of every start position computed ahead) against plain photon-by-photon tracking: the same stream
// consumed, the same hits, amplitudes and fired SiPM pixels.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "geometry/pm_layout.h"
#include "optics/photon_tracking.h"
#include "optics/pm_response.h"
#include "session/engine_inputs.h"
#include "session/pm_response_commands.h"
#include "session/run_state.h"
#include "support/simd_levels.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The integer test "state > bound" must be the double test "state / 2^32 > p" for every state,
// in particular at the bound itself and for p exactly on, or one ulp beside, a multiple of 2^-32.
TEST(LcgKeepBound, IntegerTestEqualsTheDoubleTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ps = {0.0,
                              -0.0,
                              -1e-300,
                              -1.0,
                              5e-324,
                              1e-12,
                              0.05,
                              0.1999,
                              0.5,
                              1.0,
                              2.0,
                              nan,
                              std::numeric_limits<double>::infinity()};
    for (uint32_t m : {1u, 7u, 214748365u, 858993459u, 4294967294u, 4294967295u}) {
        const double p = m * 0x1p-32;
        ps.push_back(p);
        ps.push_back(std::nextafter(p, 0.0));
        ps.push_back(std::nextafter(p, 1.0));
        ps.push_back(p + 0.5 * 0x1p-32);
    }
    for (double p : ps) {
        const int64_t bound = LcgKeepBound(p);
        std::vector<uint32_t> states = {0u, 1u, 2u, 4294967295u, 4294967294u, 2147483648u};
        for (int64_t d = -2; d <= 2; ++d) {
            const int64_t v = bound + d;
            if (v >= 0 && v <= 4294967295ll) states.push_back(static_cast<uint32_t>(v));
        }
        for (uint32_t st : states) {
            const bool lostByDouble = static_cast<double>(st) * 0x1p-32 > p;
            EXPECT_EQ(static_cast<int64_t>(st) > bound, lostByDouble) << "p " << p << " state " << st;
        }
    }
}

// The jump constants advance the stream by exactly k steps.
TEST(LcgKeepBound, JumpConstantsAreRepeatedSteps) {
    for (uint32_t s0 : {0u, 1u, 12345u, 4294967295u}) {
        uint32_t s = s0;
        for (int k = 1; k <= kLcgJumpSpan; ++k) {
            s = s * Rng::kLcgMultiplier + 1u;
            EXPECT_EQ(s0 * kLcgJumps[k].a + kLcgJumps[k].c, s) << k;
        }
    }
}

// On every SIMD level: the batches take the four-wide paths where the level has them.
struct BatchFixture : EverySimdLevel {
    TestHost host;
    RunState s{host};

    void layout(int arrangement, int shape) {
        const LayoutPreset* p = layoutPreset(arrangement);
        ASSERT_NE(p, nullptr);
        auto& d = s.settings.det;
        d.coPMTarrangement = arrangement;
        d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType, d.iPMTd = p->activeSize;
        d.iOFFPMT = p->pitch, d.cbPMTshape = shape;
        BuildArray(s.pm, s.settings.det);
        for (int k = 1; k <= s.pm.Count; ++k) s.pm.Active[k] = (k % 7) != 3;
    }

    struct Outcome {
        PmSignals signals;
        std::vector<std::vector<uint8_t>> pixels;
        uint32_t state = 0;
        int32_t idum = 0, idum2 = 0, iy = 0;  // RAN2
        std::array<int32_t, Rng::NTAB> iv{};
        int32_t detected = 0;
    };

    Outcome snapshot(const PhotonTables& t, int32_t detected) {
        Outcome o;
        o.signals = s.signals;
        if (t.sipm)
            for (int k = 1; k <= s.pm.Count; ++k) o.pixels.push_back(s.pm.PixelMap[k]);
        o.state = s.rng.LcgSeed;
        o.idum = s.rng.Idum, o.idum2 = s.rng.Idum2, o.iy = s.rng.Iy, o.iv = s.rng.Iv;
        o.detected = detected;
        return o;
    }

    // Photons from a few points in turn, first as batches, then photon by photon from the same seed.
    void compare(const std::string& what, bool regionLimit) {
        PhotonTables t;
        PreparePhotonTables(s, t, regionLimit);
        PhotonEvent ev = MakePhotonEvent(s);
        const double cx = s.pm.MainPmX, cy = s.pm.MainPmY;
        const double pts[3][2] = {{cx, cy}, {cx + 7300.0, cy - 2100.0}, {cx - 15000.0, cy + 9000.0}};
        for (int32_t n : {0, 1, 7, 8, 9, 63, 64, 65, 1000, 30011}) {
            for (int32_t seed : {1, 20261222, 99999, 4242, 77777777}) {
                ResetPhotonEvent(t, ev);
                s.rng.ResetToSeed(seed);
                int32_t batch = 0;
                for (const auto& p : pts) batch += TracePhotons(t, ev, s.rng, p[0], p[1], n);
                const Outcome a = snapshot(t, batch);

                ResetPhotonEvent(t, ev);
                s.rng.ResetToSeed(seed);
                int32_t single = 0;
                for (const auto& p : pts)
                    for (int32_t i = 0; i < n; ++i) single += TracePhoton(t, ev, s.rng, p[0], p[1]) != 0;
                const Outcome b = snapshot(t, single);

                const std::string where = what + " n " + std::to_string(n) + " seed " + std::to_string(seed);
                ASSERT_EQ(a.state, b.state) << where;
                ASSERT_EQ(a.idum, b.idum) << where;
                ASSERT_EQ(a.idum2, b.idum2) << where;
                ASSERT_EQ(a.iy, b.iy) << where;
                ASSERT_EQ(a.iv, b.iv) << where;
                ASSERT_EQ(a.detected, b.detected) << where;
                ASSERT_EQ(a.signals.Hits, b.signals.Hits) << where;
                ASSERT_EQ(a.signals.Amplitude, b.signals.Amplitude) << where;
                ASSERT_EQ(a.pixels, b.pixels) << where;
                if (n >= 30011 && t.optics.effDP >= 0.001) {
                    EXPECT_GT(a.detected, 0) << where;  // the comparison saw detected photons
                }
            }
        }
    }
};

ZARP_TEST_EVERY_SIMD_LEVEL(BatchFixture);

// Acceptance probabilities from none to all kept, and the options that change which draws a photon
// takes, on the default camera and larger arrays.
TEST_P(BatchFixture, BatchTracingEqualsPhotonByPhotonTracing) {
    for (double p : {0.05, 0.0, 1e-9, 0.001, 0.1999, 0.2, 0.7, 1.0}) {
        layout(kArrangement4, 0);
        s.settings.sim.eEffDP = {"p", p};
        compare("default eEffDP " + std::to_string(p), false);
    }
    s.settings.sim.eEffDP = {"0.05", 0.05};
    layout(kArrangement19, 2);
    compare("hexagonal 19", false);
    layout(kArrangement37, 1);
    s.settings.sim.cbOutWin = true;
    compare("square 37 with refraction", false);
    s.settings.sim.cbOutWin = false;

    // Read-out region of "Active rings", and the angle-dependent grid (draws before the PM search).
    layout(kArrangement64, 0);
    s.settings.det.lbActiveMode = 0;
    s.settings.det.iNumRings = 1;
    compare("active rings", true);
    s.settings.det.lbActiveMode = 1;
    s.settings.optics.cbAngleIndependent = false;
    s.settings.optics.eGridNormTransm = {"0.8", 0.8};
    compare("angular grid", false);
    s.settings.optics.cbAngleIndependent = true;

    // Draws at the photocathode: angular and area response, amplitude spectrum.
    layout(kArrangement4, 0);
    for (int i = 1; i <= kAngularPoints; ++i) s.optics.AngularTable[i] = 1.0 - 0.4 * (i - 1) / 1000.0;
    s.flags.AngularLoaded = true;
    s.settings.sim.cbApplyAngular = true;
    compare("angular response", false);
    s.settings.sim.cbApplyAngular = false;
    s.settings.sim.cbApplyArea = true;
    for (int k = 1; k <= s.pm.Count; ++k) s.pm.AreaMaps[k].cell.fill(0.6);
    compare("area response", false);
    s.settings.sim.cbApplyArea = false;
    std::string err;
    ASSERT_TRUE(BuildPhsTable({{0.5, 1}, {1.0, 2}, {1.5, 1}}, s.optics, err));
    s.flags.PhsLoaded = true;
    s.settings.sim.cbUsePHS = true;
    compare("amplitude spectrum", false);
    s.settings.sim.cbUsePHS = false;
}

// RAN2 selected: the batch draws its numbers in blocks, and ends with the generator where photon by
// photon tracking leaves it (no number drawn ahead and not taken), on paths that take a fixed and
// a varying count of numbers.
TEST_P(BatchFixture, Ran2BlocksEqualPhotonByPhotonTracing) {
    s.rng.UseRan2 = true;
    for (double p : {0.05, 0.0, 1.0}) {
        layout(kArrangement4, 0);
        s.settings.sim.eEffDP = {"p", p};
        compare("ran2 eEffDP " + std::to_string(p), false);
    }
    s.settings.sim.eEffDP = {"0.3", 0.3};
    layout(kArrangement64, 0);
    s.settings.det.lbActiveMode = 0;
    s.settings.det.iNumRings = 1;
    compare("ran2 active rings", true);
    s.settings.det.lbActiveMode = 1;
    for (int i = 1; i <= kAngularPoints; ++i) s.optics.AngularTable[i] = 1.0 - 0.4 * (i - 1) / 1000.0;
    s.flags.AngularLoaded = true;
    s.settings.sim.cbApplyAngular = true;
    s.settings.optics.cbAngleIndependent = false;
    s.settings.optics.eGridNormTransm = {"0.8", 0.8};
    compare("ran2 angular grid and response", false);
}

// The camera of the speed benchmark: every option that changes the path or takes numbers at the
// photocathode, with every photon kept and with the usual efficiency.
TEST_P(BatchFixture, FullOptionsOnLargeArrays) {
    for (int i = 1; i <= kAngularPoints; ++i) s.optics.AngularTable[i] = 1.0 - 0.3 * (i - 1) / 1000.0;
    s.flags.AngularLoaded = true;
    s.settings.sim.cbApplyAngular = true;
    s.settings.sim.cbApplyArea = true;
    s.settings.sim.cbOutWin = true;
    for (int shape : {0, 1, 2}) {
        layout(kArrangement64, shape);
        for (int k = 1; k <= s.pm.Count; ++k) s.pm.AreaMaps[k].cell.fill(0.85);
        for (double p : {1.0, 0.05}) {
            s.settings.sim.eEffDP = {"p", p};
            compare("full options shape " + std::to_string(shape) + " eEffDP " + std::to_string(p), false);
        }
    }
}

// Overlapping photocathodes (a hand-made table): after a rejection the search goes on to the next
// PM in numbering order that contains the point, and a crowded cell (more than four PMs) is
// searched through its list.
TEST_P(BatchFixture, OverlappingAndCrowdedPhotocathodes) {
    layout(kArrangement7, 0);
    const double h = s.settings.det.PmHalfSize();
    for (int k = 2; k <= s.pm.Count; ++k) {  // a tight cluster around PM 1
        s.pm.X[k] = s.pm.X[1] + 0.3 * h * std::cos(k);
        s.pm.Y[k] = s.pm.Y[1] + 0.3 * h * std::sin(k);
    }
    for (int i = 1; i <= kAngularPoints; ++i) s.optics.AngularTable[i] = 0.5;
    s.flags.AngularLoaded = true;
    s.settings.sim.cbApplyAngular = true;
    for (double p : {1.0, 0.05}) {
        s.settings.sim.eEffDP = {"p", p};
        compare("crowded eEffDP " + std::to_string(p), false);
    }
    PhotonTables t;
    PreparePhotonTables(s, t, false);
    const int cell = pmSearchCell(t.grid, s.pm.X[1], s.pm.Y[1]);
    EXPECT_EQ(t.grid.packed[cell], PmSearchGrid::kCrowded);
}

// SiPM pixels fire in photon order: a second photon on a fired pixel is lost, so the photons must be
// searched in the order they were emitted.
TEST_P(BatchFixture, SipmPixelsFireAsInPhotonByPhotonTracking) {
    layout(kArrangement4, 1);
    s.settings.det.cbxPMsi = 1;
    s.settings.det.iPixelsSide = 3;  // few, large pixels: many photons meet a fired one
    s.settings.sim.eEffDP = {"0.05", 0.05};
    compare("sipm", false);
}

}  // namespace
}  // namespace zarp
