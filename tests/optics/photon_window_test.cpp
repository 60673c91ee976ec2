// The paths computed ahead for the positions of the stream, four at a time where the processor has
// the vectors, against the photon step itself: the same arrival point, angle, search cell and
// PMs containing the point, bit for bit.

#include "optics/photon_window.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "geometry/pm_layout.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"
#include "support/simd_levels.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class ArrivalWindowOnEveryLevel : public EverySimdLevel {};
ZARP_TEST_EVERY_SIMD_LEVEL(ArrivalWindowOnEveryLevel);

TEST_P(ArrivalWindowOnEveryLevel, PathsEqualThePhotonStep) {
    struct Case {
        int arrangement, shape;
        bool refraction;
        double effDP;
        bool rings = false;  // the read-out region of "Active rings" (square or hexagonal packing)
    };
    for (Case c : {Case{kArrangement64, 0, true, 1.0}, Case{kArrangement64, 1, false, 1.0},
                   Case{kArrangement19, 2, true, 0.3}, Case{kArrangement4, 0, false, 0.05},
                   Case{kArrangement64, 0, false, 1.0, true}, Case{kArrangement19, 2, true, 0.3, true}})
        for (bool vectors : {true, false}) {
            TestHost host;
            RunState s{host};
            const LayoutPreset* p = layoutPreset(c.arrangement);
            ASSERT_NE(p, nullptr);
            auto& d = s.settings.det;
            d.coPMTarrangement = c.arrangement;
            d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType, d.iPMTd = p->activeSize;
            d.iOFFPMT = p->pitch, d.cbPMTshape = c.shape;
            BuildArray(s.pm, s.settings.det);
            for (int k = 1; k <= s.pm.Count; ++k) s.pm.Active[k] = k % 4 != 2;
            s.settings.sim.cbOutWin = c.refraction;
            s.settings.sim.eEffDP = {"p", c.effDP};
            s.settings.det.lbActiveMode = c.rings ? 0 : 1;
            s.settings.det.iNumRings = 1;
            PhotonTables t;
            PreparePhotonTables(s, t, c.rings);
            ASSERT_EQ(t.regionLimit, c.rings);
            const std::string what = std::string(c.rings ? "rings " : "") + "arrangement " +
                                     std::to_string(c.arrangement) + " shape " + std::to_string(c.shape) +
                                     " eEffDP " + std::to_string(c.effDP) +
                                     (vectors ? " vectors" : " one by one");
            const int64_t bound = LcgKeepBound(t.optics.effDP);
            ArrivalWindow w;
            int kept = 0, onPm = 0, lost = 0;
            for (uint32_t start : {1u, 20261222u, 4294967295u, 2863311530u}) {
                for (int size : {1, 7, 8, 9, 100, ArrivalWindow::kPositions}) {
                    FillArrivalWindow(t, t.optics, s.pm.MainPmX + 1234.0, s.pm.MainPmY - 777.0, start, bound,
                                      size, w, vectors);
                    CountingLcg all{{start}};
                    int expectedKept = 0;
                    for (int k = 0; k < size; ++k) {
                        const bool keep = all.Uniform() <= t.optics.effDP;
                        EXPECT_EQ(w.state[k + 1], all.seed) << what;
                        if (!keep) continue;
                        ASSERT_LT(expectedKept, w.count) << what;
                        const int j = expectedKept++;
                        ASSERT_EQ(positionOf(w, j), k) << what;
                        EXPECT_EQ(firstKeptFrom(w, k), j) << what;
                        CountingLcg g{{all.seed}};
                        double x = 0.0, y = 0.0, sinT = 0.0;
                        const bool arrived = photonArrival(t, g, s.pm.MainPmX + 1234.0, s.pm.MainPmY - 777.0,
                                                           t.optics, x, y, sinT);
                        ASSERT_EQ(!w.lost[j], arrived) << what;
                        lost += !arrived;
                        EXPECT_EQ(w.draws[j], g.draws) << what;
                        EXPECT_EQ(std::bit_cast<uint64_t>(w.x[j]), std::bit_cast<uint64_t>(x)) << what;
                        EXPECT_EQ(std::bit_cast<uint64_t>(w.y[j]), std::bit_cast<uint64_t>(y)) << what;
                        EXPECT_EQ(std::bit_cast<uint64_t>(w.sinT[j]), std::bit_cast<uint64_t>(sinT)) << what;
                        EXPECT_EQ(w.cell[j], pmSearchCell(t.grid, x, y)) << what;
                        if (w.onPm[j] != ArrivalWindow::kSearch) {
                            // The lowest place found is the PM the search names.
                            const int first =
                                w.onPm[j] == 0
                                    ? 0
                                    : static_cast<int>((t.grid.packed[w.cell[j]] >>
                                                        (8 * std::countr_zero(unsigned{w.onPm[j]}))) &
                                                       0xFFu);
                            EXPECT_EQ(first, FindPm(t, x, y)) << what;
                            onPm += first != 0;
                        }
                        ++kept;
                    }
                    EXPECT_EQ(w.count, expectedKept) << what;
                    EXPECT_EQ(firstKeptFrom(w, size), w.count) << what;
                }
            }
            EXPECT_GT(kept, 0) << what;
            if (c.rings) {
                EXPECT_GT(lost, 0) << what;  // the region dropped photons
            }
            if (vectors && ArrivalsVectorised(t)) {
                EXPECT_GT(onPm, 0) << what;
            }
        }
}

}  // namespace
}  // namespace zarp
