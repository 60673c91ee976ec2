// The light of many emission points traced as one batch against photon-by-photon tracking point
// after point: the same stream consumed, the same hits, amplitudes and fired SiPM pixels, whatever
// the counts per point (none, a few, more than a window) and whatever makes the numbers a photon
// takes depend on where it starts.

#include "optics/emission_batch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/pm_layout.h"
#include "optics/photon_tracking.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"
#include "support/simd_levels.h"
#include "support/test_host.h"

namespace zarp {
namespace {

struct Point {
    double x, y;
    int32_t n;
};

// Emission lists of the shapes the event chain gives: the segments of two opposite tracks with
// their Bragg peaks, many points of a few photons, one large point, repeated points and empty ones.
std::vector<std::vector<Point>> emissionLists(double cx, double cy) {
    std::vector<std::vector<Point>> lists;
    std::vector<Point> tracks;
    for (int i = 0; i < 450; ++i) tracks.push_back({cx + 7.0 * i, cy + 3.0 * i, 60 + (i * i) % 300});
    for (int i = 0; i < 180; ++i) tracks.push_back({cx - 7.0 * i, cy - 3.0 * i, 100 + (7 * i) % 400});
    lists.push_back(tracks);
    std::vector<Point> electrons;
    for (int i = 0; i < 400; ++i)
        electrons.push_back({cx + 311.0 * std::sin(i), cy + 207.0 * std::cos(3.0 * i), (i * 7) % 10});
    lists.push_back(electrons);
    lists.push_back({{cx, cy, 30011}});
    lists.push_back({{cx, cy, 0},
                     {cx + 7300.0, cy - 2100.0, 257},
                     {cx + 7300.0, cy - 2100.0, 1},
                     {cx - 15000.0, cy + 9000.0, 0},
                     {cx - 15000.0, cy + 9000.0, 64},
                     {0.0, 0.0, 500},
                     {-0.0, 0.0, 500},
                     {cx + 40000.0, cy, 1000},
                     {cx, cy, 3}});
    return lists;
}

struct EmissionFixture : EverySimdLevel {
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
        int32_t idum = 0, iy = 0;
        int32_t detected = 0;
    };

    Outcome snapshot(const PhotonTables& t, int32_t detected) {
        Outcome o;
        o.signals = s.signals;
        if (t.sipm)
            for (int k = 1; k <= s.pm.Count; ++k) o.pixels.push_back(s.pm.PixelMap[k]);
        o.state = s.rng.LcgSeed;
        o.idum = s.rng.Idum, o.iy = s.rng.Iy;
        o.detected = detected;
        return o;
    }

    void compare(const std::string& what, bool regionLimit) {
        PhotonTables t;
        PreparePhotonTables(s, t, regionLimit);
        PhotonEvent ev = MakePhotonEvent(s);
        const auto lists = emissionLists(s.pm.MainPmX, s.pm.MainPmY);
        for (size_t l = 0; l < lists.size(); ++l) {
            for (int32_t seed : {1, 20261224, 4242}) {
                ResetPhotonEvent(t, ev);
                s.rng.ResetToSeed(seed);
                int32_t batched = 0;
                {
                    EmissionBatch b(t, ev, s.rng);
                    for (const Point& p : lists[l]) b.add(p.x, p.y, p.n);
                    batched = b.finish();
                }
                const Outcome a = snapshot(t, batched);

                ResetPhotonEvent(t, ev);
                s.rng.ResetToSeed(seed);
                int32_t single = 0;
                for (const Point& p : lists[l])
                    for (int32_t i = 0; i < p.n; ++i) single += TracePhoton(t, ev, s.rng, p.x, p.y) != 0;
                const Outcome b = snapshot(t, single);

                const std::string where =
                    what + " list " + std::to_string(l) + " seed " + std::to_string(seed);
                ASSERT_EQ(a.state, b.state) << where;
                ASSERT_EQ(a.idum, b.idum) << where;
                ASSERT_EQ(a.iy, b.iy) << where;
                ASSERT_EQ(a.detected, b.detected) << where;
                ASSERT_EQ(a.signals.Hits, b.signals.Hits) << where;
                ASSERT_EQ(a.signals.Amplitude, b.signals.Amplitude) << where;
                ASSERT_EQ(a.pixels, b.pixels) << where;
                if (l == 0 && t.optics.effDP >= 0.01) {
                    EXPECT_GT(a.detected, 0) << where;  // the comparison saw detected photons
                }
            }
        }
    }
};

ZARP_TEST_EVERY_SIMD_LEVEL(EmissionFixture);

TEST_P(EmissionFixture, BatchOfPointsEqualsPhotonByPhotonTracing) {
    for (double p : {0.05, 0.0, 0.3, 1.0}) {
        layout(kArrangement4, 0);
        s.settings.sim.eEffDP = {"p", p};
        compare("eEffDP " + std::to_string(p), false);
    }
    s.settings.sim.eEffDP = {"0.05", 0.05};
    layout(kArrangement19, 2);
    s.settings.sim.cbOutWin = true;
    compare("hexagonal 19 with refraction", false);
    s.settings.sim.cbOutWin = false;
}

// Where the point decides whether a path is lost (the read-out region) or how many numbers it takes
// (the region ends a path before the Phi-Theta filter draws), and the draws at the photocathode.
TEST_P(EmissionFixture, PathsThatDependOnTheirStartingPoint) {
    layout(kArrangement64, 0);
    s.settings.sim.eEffDP = {"0.2", 0.2};
    s.settings.det.lbActiveMode = 0;
    s.settings.det.iNumRings = 1;
    compare("active rings", true);
    for (auto& row : s.optics.PhiThetaFilter) row.fill(0.7);
    s.optics.PhiThetaLoaded = s.optics.PhiThetaActive = true;
    compare("active rings and Phi-Theta filter", true);
    s.optics.PhiThetaActive = false;
    s.settings.det.lbActiveMode = 1;
    s.settings.optics.cbAngleIndependent = false;
    s.settings.optics.eGridNormTransm = {"0.8", 0.8};
    compare("angular grid", false);
    s.settings.optics.cbAngleIndependent = true;

    for (int i = 1; i <= kAngularPoints; ++i) s.optics.AngularTable[i] = 1.0 - 0.4 * (i - 1) / 1000.0;
    s.flags.AngularLoaded = true;
    s.settings.sim.cbApplyAngular = true;
    s.settings.sim.cbApplyArea = true;
    for (int k = 1; k <= s.pm.Count; ++k) s.pm.AreaMaps[k].cell.fill(0.6);
    compare("angular and area response", false);
}

// The generators that the batch passes point by point to TracePhotons, and SiPM pixels that fire in
// photon order.
TEST_P(EmissionFixture, OtherGeneratorsAndSipmPixels) {
    layout(kArrangement4, 1);
    s.rng.UseRan2 = true;
    compare("ran2", false);
    s.rng.UseRan2 = false;
    s.settings.det.cbxPMsi = 1;
    s.settings.det.iPixelsSide = 3;
    compare("sipm", false);
}

}  // namespace
}  // namespace zarp
