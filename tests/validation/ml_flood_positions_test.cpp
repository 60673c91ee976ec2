// Physics validation: a flood set simulated photon by photon on the "19 PMTs" camera, written as a
// PM-hits log by the batch program and processed with maximum likelihood on the LRF of the same
// detector, gives back the true event positions: the mean distance between the reconstructed and the
// true point over the central area is below a tenth of the PM pitch, and the positions carry no
// bias beyond their statistical error.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "geometry/pm_layout.h"
#include "session/array_settings.h"
#include "session/experimental_commands.h"
#include "session/lrf_file_commands.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/process_commands.h"

namespace zarp {
namespace {

using namespace testing_batch;

// The "X Y" rows of the truth file (its three header lines skipped).
std::vector<std::pair<double, double>> truthPoints(const fs::path& p) {
    std::istringstream in(readFile(p));
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(in, line);
    std::vector<std::pair<double, double>> pts;
    double x = 0, y = 0;
    while (in >> x >> y) pts.emplace_back(x, y);
    return pts;
}

TEST(MlFloodPositions, NineteenPmtsRecoverTheTruePositions) {
    BatchWorld b;
    std::string setup;
    double pitch = 0.0;
    {
        GuiWorld g;
        g.s.settings.det.coPMTarrangement = kArrangement19;
        ApplyArrangement(g.s);
        updateArrayForRedraw(g.s);
        g.s.settings.sim.seSeed = 20261224;
        // The PM pitch: the shortest distance between two PM centres.
        pitch = 1e30;
        for (int i = 1; i <= g.s.pm.Count; ++i)
            for (int j = i + 1; j <= g.s.pm.Count; ++j)
                pitch = std::min(pitch, std::hypot(g.s.pm.X[i] - g.s.pm.X[j], g.s.pm.Y[i] - g.s.pm.Y[j]));
        setup = b.path("setup.ini");
        ASSERT_TRUE(saveParameterFile(g.s, setup));
    }
    ASSERT_GT(pitch, 1000.0);
    // Events over the central hexagon's circumcircle and a little beyond.
    const int r = static_cast<int>(1.2 * pitch);
    const std::string area = "--area=" + std::to_string(-r) + "," + std::to_string(-r) + "," +
                             std::to_string(r) + "," + std::to_string(r);
    const std::string log = b.path("flood/flood.dat");
    ASSERT_EQ(
        b.run({"flood", setup, "--events", "2000", "--format", "logger", area, "--out", log, "--quiet"}),
        kExitOk)
        << b.err.str();
    ASSERT_EQ(b.run({"generate-lrf", setup, "--out", b.path("lrf"), "--quiet"}), kExitOk) << b.err.str();

    GuiWorld w;
    ASSERT_TRUE(loadParametersFromPath(w.s, setup));
    ASSERT_TRUE(LoadSimulatedEventsFrom(w.s, log).done) << w.host.lastMessage();
    ASSERT_TRUE(LoadShapingLrfFrom(w.s, b.path("lrf/LRF.dat")).done) << w.host.lastMessage();
    chooseProcessMethod(w.s, kMaximumLikelihood);
    w.s.settings.sim.iNumThreads = 4;
    ASSERT_TRUE(ProcessData(w.s).ran) << w.host.lastMessage();

    const auto truth = truthPoints(b.dir.path() / "flood" / "flood_truth.dat");
    ASSERT_EQ(truth.size(), 2000u);
    // The central area: within one pitch of the centre, where the neighbours surround every event.
    double sumDist = 0, sumDx = 0, sumDy = 0, sumDx2 = 0, sumDy2 = 0;
    int n = 0;
    for (const TOneEvent& e : w.s.events.records) {
        ASSERT_GE(e.Number, 1);
        ASSERT_LE(e.Number, 2000);
        const auto [tx, ty] = truth[e.Number - 1];
        if (std::hypot(tx, ty) > pitch) continue;
        const double dx = e.X - tx, dy = e.Y - ty;
        sumDist += std::hypot(dx, dy);
        sumDx += dx;
        sumDy += dy;
        sumDx2 += dx * dx;
        sumDy2 += dy * dy;
        ++n;
    }
    ASSERT_GT(n, 800) << "events in the central area";
    const double meanDist = sumDist / n;
    const double bx = sumDx / n, by = sumDy / n;
    const double sx = std::sqrt(sumDx2 / n - bx * bx), sy = std::sqrt(sumDy2 / n - by * by);
    RecordProperty("MeanDistanceUm", std::to_string(meanDist));
    RecordProperty("PitchUm", std::to_string(pitch));
    std::printf(
        "ML flood, 19 PMTs: %d central events, mean distance %.0f um (pitch %.0f um), bias %.0f/%.0f um, "
        "spread %.0f/%.0f um\n",
        n, meanDist, pitch, bx, by, sx, sy);
    EXPECT_LT(meanDist, pitch / 10.0);
    // No bias beyond four standard errors of the mean.
    EXPECT_LT(std::abs(bx), 4.0 * sx / std::sqrt(n) + 10.0);
    EXPECT_LT(std::abs(by), 4.0 * sy / std::sqrt(n) + 10.0);
}

}  // namespace
}  // namespace zarp
