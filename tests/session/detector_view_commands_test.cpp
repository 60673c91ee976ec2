#include "session/detector_view_commands.h"

#include <gtest/gtest.h>

#include <numeric>

#include "session/repeated_events.h"
#include "simulation/simulation_fixture.h"
#include "support/recording_plotter.h"

namespace zarp {
namespace {

double plotted(const RecordingPlotter& p) {
    return std::accumulate(p.y.begin(), p.y.end(), 0.0);
}

// The measuring box counts the events the runs registered: two repeated runs without clearing, then
// more records than one run's position buffers hold.
TEST(MeasuringBox, DistributionCountsEveryRegisteredEvent) {
    testing_sim::SimWorld w;
    RecordingPlotter plot;
    plot.graph = &w.s.graph;
    w.s.graph.plotter = &plot;
    w.s.detView.box = {true, {0, 0}, 60000, 60000};  // the whole 4-PMT array
    w.s.detView.iBins = 10;

    w.s.settings.sim.iNN = 20;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    ASSERT_EQ(w.s.events.records.size(), 40u);
    ASSERT_TRUE(showRegisteredDistribution(w.s, true));
    EXPECT_EQ(plotted(plot), 40.0);

    for (int i = 0; i < kMaxEventsPerLocation + 2000; ++i)
        w.s.events.records.emplace_back(i, 100.0, 100.0, 0, 0, 0);
    ASSERT_TRUE(showRegisteredDistribution(w.s, false));
    EXPECT_EQ(plotted(plot), 40.0 + kMaxEventsPerLocation + 2000);
}

}  // namespace
}  // namespace zarp
