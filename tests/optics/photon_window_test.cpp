// The paths computed ahead for the positions of the stream, four at a time where the processor has
// the vectors, against the photon step itself: the same arrival point, angle, search cell and
// PMs containing the point, bit for bit, on the default stream and on an event's Philox stream; and
// whole batches through the windows against photon-by-photon tracking on both streams.

#include "optics/photon_window.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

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

// A camera of the given layout preset for the window tests.
void buildCamera(RunState& s, int arrangement, int shape) {
    const LayoutPreset* p = layoutPreset(arrangement);
    ASSERT_NE(p, nullptr);
    auto& d = s.settings.det;
    d.coPMTarrangement = arrangement;
    d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType, d.iPMTd = p->activeSize;
    d.iOFFPMT = p->pitch, d.cbPMTshape = shape;
    BuildArray(s.pm, s.settings.det);
    for (int k = 1; k <= s.pm.Count; ++k) s.pm.Active[k] = true;
}

// The window over an event's Philox words: draw k of the window is the stream's word at the start
// + k - 1, and every path is the photon step from the stream at that place. With the drift grid
// seen at an angle the paths take a third number and are traced one by one through the window's
// words (and beyond them at the last positions).
TEST_P(ArrivalWindowOnEveryLevel, PathsOverPhiloxWordsEqualThePhotonStep) {
    for (bool grid : {false, true})
        for (double effDP : {1.0, 0.3}) {
            TestHost host;
            RunState s{host};
            buildCamera(s, kArrangement19, 2);
            s.settings.sim.cbOutWin = true;
            s.settings.sim.eEffDP = {"p", effDP};
            PhotonTables t;
            PreparePhotonTables(s, t, false);
            t.gridAngular = grid;
            t.g = 0.05;
            const std::string what = std::string(grid ? "grid " : "") + "eEffDP " + std::to_string(effDP);
            const int64_t bound = LcgKeepBound(t.optics.effDP);
            const double x0 = s.pm.MainPmX + 1234.0, y0 = s.pm.MainPmY - 777.0;
            const PhiloxStream stream(4242, 1, 9);
            ArrivalWindow w;
            int kept = 0;
            for (uint64_t start : {0ull, 3ull, 1001ull})
                for (int size : {1, 9, 100, ArrivalWindow::kPositions}) {
                    FillArrivalWindow(t, t.optics, x0, y0, stream, start, bound, size, w);
                    int expectedKept = 0;
                    for (int k = 0; k < size; ++k) {
                        EXPECT_EQ(w.state[k + 1], stream.WordAt(start + k)) << what;
                        if (w.state[k + 1] * 0x1p-32 > t.optics.effDP) continue;
                        ASSERT_LT(expectedKept, w.count) << what;
                        const int j = expectedKept++;
                        ASSERT_EQ(positionOf(w, j), k) << what;
                        PhiloxStream g = stream;
                        g.Seek(start + k + 1);
                        double x = 0.0, y = 0.0, sinT = 0.0;
                        const bool arrived = photonArrival(t, g, x0, y0, t.optics, x, y, sinT);
                        ASSERT_EQ(!w.lost[j], arrived) << what;
                        EXPECT_EQ(w.draws[j], g.Position() - (start + k + 1)) << what;
                        if (!arrived) continue;  // stopped at the grid: no arrival point
                        EXPECT_EQ(std::bit_cast<uint64_t>(w.x[j]), std::bit_cast<uint64_t>(x)) << what;
                        EXPECT_EQ(std::bit_cast<uint64_t>(w.y[j]), std::bit_cast<uint64_t>(y)) << what;
                        EXPECT_EQ(std::bit_cast<uint64_t>(w.sinT[j]), std::bit_cast<uint64_t>(sinT)) << what;
                        EXPECT_EQ(w.cell[j], pmSearchCell(t.grid, x, y)) << what;
                        ++kept;
                    }
                    EXPECT_EQ(w.count, expectedKept) << what;
                }
            EXPECT_GT(kept, 0) << what;
        }
    // Beyond the filled words the window's generator reads on in the stream.
    const PhiloxStream stream(1, 2, 3);
    uint32_t words[4];
    stream.WordsAt(10, words, 4);
    CountingWords g{words, 2, 3, &stream, 10};
    EXPECT_EQ(g.Uniform(), words[3] * 0x1p-32);
    EXPECT_EQ(g.Uniform(), stream.WordAt(13) * 0x1p-32);
    EXPECT_EQ(g.draws, 2);
}

class WindowedTracingOnEveryLevel : public EverySimdLevel {};
ZARP_TEST_EVERY_SIMD_LEVEL(WindowedTracingOnEveryLevel);

// Whole batches through the windows against photon-by-photon tracking, on the default stream and on
// an event's Philox stream, with the steps that draw numbers on the path (drift grid, window losses)
// and in the PM search (angular response, amplitude spectrum) and the read-out region: the same
// photons detected, hits and amplitudes, and the stream at the same place after the batch.
TEST_P(WindowedTracingOnEveryLevel, BatchesEqualPhotonByPhotonTracingOnBothStreams) {
    struct Case {
        const char* name;
        bool grid = false, fresnel = false, angular = false, phs = false, rings = false;
        double effDP = 0.3;
    };
    const Case cases[] = {
        {"plain"},
        {"every photon kept", false, false, false, false, false, 1.0},
        {"drift grid", true},
        {"window losses", false, true},
        {"angular response", false, false, true},
        {"amplitude spectrum", false, false, false, true},
        {"active rings", false, false, false, false, true},
        {"all", true, true, true, true, true, 1.0},
    };
    std::vector<double> spectrum(101);
    for (size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = 0.5 + 0.013 * static_cast<double>(i);
    for (const Case& c : cases)
        for (bool philox : {false, true})
            for (int32_t n : {64, 777, 20000}) {
                TestHost host;
                RunState s{host};
                buildCamera(s, kArrangement19, 2);
                s.settings.sim.cbOutWin = true;
                s.settings.sim.eEffDP = {"p", c.effDP};
                s.settings.det.lbActiveMode = c.rings ? 0 : 1;
                s.settings.det.iNumRings = 1;
                PhotonTables t;
                PreparePhotonTables(s, t, c.rings);
                t.gridAngular = c.grid;
                t.g = 0.05;
                t.fresnel = c.fresnel;
                t.angular = c.angular;
                for (int i = 1; i <= kAngularPoints; ++i) t.angularProb[i] = 0.2 + 0.6 * i / kAngularPoints;
                t.phs = c.phs;
                t.phsTable = spectrum.data();
                t.phsLast = static_cast<int>(spectrum.size()) - 1;
                const std::string what =
                    std::string(c.name) + (philox ? " philox " : " default ") + std::to_string(n);
                const double x0 = s.pm.MainPmX + 2100.0, y0 = s.pm.MainPmY - 900.0;
                PmSignals windowed, single;
                PhotonEvent a = MakePhotonEvent(s.settings.det, s.pm, windowed);
                PhotonEvent b = MakePhotonEvent(s.settings.det, s.pm, single);
                int32_t got = 0, expected = 0;
                if (philox) {
                    PhiloxStream p(4242, 1, 9), q(4242, 1, 9);
                    p.Seek(3), q.Seek(3);
                    got = TracePhotonsWindowed(t, a, p, x0, y0, n, t.optics);
                    expected = TracePhotonsWith(t, b, q, x0, y0, n, t.optics);
                    EXPECT_EQ(p.Position(), q.Position()) << what;
                    EXPECT_EQ(p.Word(), q.Word()) << what;
                } else {
                    LcgStream p{20261222u}, q{20261222u};
                    got = TracePhotonsWindowed(t, a, p, x0, y0, n, t.optics);
                    expected = TracePhotonsWith(t, b, q, x0, y0, n, t.optics);
                    EXPECT_EQ(p.seed, q.seed) << what;
                }
                EXPECT_EQ(got, expected) << what;
                EXPECT_GT(got, 0) << what;
                for (int k = 1; k <= s.pm.Count; ++k) {
                    EXPECT_EQ(windowed.Hits[k], single.Hits[k]) << what << " PM " << k;
                    EXPECT_EQ(std::bit_cast<uint64_t>(windowed.Amplitude[k]),
                              std::bit_cast<uint64_t>(single.Amplitude[k]))
                        << what << " PM " << k;
                }
            }
}

}  // namespace
}  // namespace zarp
