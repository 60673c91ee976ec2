#include "session/repeated_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "session/result_files.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::crlfLines;
using testing_sim::SimWorld;
namespace fs = std::filesystem;

TEST(RepeatEvents, OneEventHasNoSpread) {
    SimWorld w;
    w.s.settings.sim.iNN = 1;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(w.s.repeat.sigmaX, 0.0);
    EXPECT_EQ(w.s.repeat.sigmaY, 0.0);
    EXPECT_EQ(w.s.repeat.fwhmX, 0);
    EXPECT_EQ(w.s.repeat.fwhmY, 0);
    EXPECT_EQ(w.s.repeat.meanX, w.s.RunX[0]);
    EXPECT_TRUE(w.s.flags.RepeatResultShown);
    EXPECT_TRUE(w.s.saveReconstructionEnabled());
}

TEST(RepeatEvents, StatisticsSumsAndRegistration) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.iNN = 50;
    sim.iSH = 5000;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    const RepeatRunStats& r = w.s.repeat;
    EXPECT_EQ(r.events, 50);
    ASSERT_EQ(w.s.events.records.size(), 50u);
    EXPECT_EQ(w.s.events.records[0].Number, 1);
    EXPECT_EQ(w.s.events.records[49].Number, 50);
    EXPECT_EQ(w.s.events.records[7].X, w.s.RunX[7]);
    // The reconstruction sees the source on the right of the centre; 50 events of about 6000
    // photoelectrons give a CoG spread of tens of micrometres, far below the 5 mm offset.
    EXPECT_GT(r.meanX, 0.0);
    EXPECT_GT(r.sigmaX, 0.0);
    EXPECT_LT(r.sigmaX, 2000.0);
    EXPECT_EQ(r.fwhmX, static_cast<int32_t>(roundToInt(2.3548 * r.sigmaX)));
    // Displayed hits are the run's averages.
    int64_t sum = 0;
    for (int k = 1; k <= w.s.pm.Count; ++k) {
        EXPECT_EQ(w.s.signals.Hits[k], roundToInt(r.SumHits[k] / 50.0));
        sum += r.SumHits[k];
    }
    EXPECT_GT(sum, 0);
    EXPECT_EQ(w.s.detView.reconstructed.x, static_cast<double>(roundToInt(r.meanX)));
    // Every event was counted in the screen bins (all inside the view).
    int64_t binned = 0;
    for (int32_t c : w.s.ScreenBins.counts) binned += c;
    EXPECT_EQ(binned, 50);
    EXPECT_EQ(w.s.view.progressPercent, 100);
    EXPECT_EQ(w.host.processEventsCalls, 50);
    // Report at the top of the log.
    EXPECT_EQ(w.s.log.paragraphs()[0].runs[0].text, "---Simulation # 1  Run # 1" + std::string(60, '-'));
    EXPECT_EQ(w.s.RunNumber, 2);
}

TEST(RepeatEvents, TwoRunsWithoutClearingSaveAllRecords) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.iNN = 100;
    sim.cbResetEvents = false;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    ASSERT_EQ(w.s.events.records.size(), 200u);
    const std::string target = w.dir.str() + "/all.dat";
    w.host.dialogAnswers.push_back(target);
    ASSERT_TRUE(SaveReconstructionData(w.s));
    const auto lines = crlfLines(target);
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(lines[0], "> X[um] Y[um] Energy");
    EXPECT_EQ(w.host.dialogs.back().title, "Save reconstruction data");
    EXPECT_TRUE(w.s.flags.AdvanceSimNumber);
    EXPECT_TRUE(fs::exists(w.dir.path() / "1.ini"));

    // "Clear events" starts the list again, and the file is then the run summary.
    sim.cbResetEvents = true;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(w.s.events.records.size(), 100u);
    w.host.dialogAnswers.push_back(target);
    ASSERT_TRUE(SaveReconstructionData(w.s));
    const auto summary = crlfLines(target);
    ASSERT_EQ(summary.size(), 115u);
    EXPECT_EQ(summary[0], "Simulation # 2");
    EXPECT_EQ(summary[14], "> Reconstructed positions for 100 neutrons X, Y in um:");
}

TEST(RepeatEvents, AutosaveFoldersFollowTheSimulationNumber) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    w.s.settings.menu.Autosafe2 = true;
    sim.iNN = 3;
    sim.SimNumber = 3;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    const fs::path day(w.dayDir());
    EXPECT_TRUE(fs::exists(day / "#3--22-Dec-2026" / "SingleLocation.dat"));
    EXPECT_TRUE(fs::exists(day / "#3--22-Dec-2026" / "3.ini"));
    EXPECT_TRUE(w.s.flags.AdvanceSimNumber);
    const auto lines = crlfLines((day / "#3--22-Dec-2026" / "SingleLocation.dat").string());
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Simulation # 3");

    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(sim.SimNumber, 4);
    EXPECT_TRUE(fs::exists(day / "#4--22-Dec-2026" / "SingleLocation.dat"));

    // A second folder for the same number and day.
    w.s.flags.AdvanceSimNumber = false;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(sim.SimNumber, 4);
    EXPECT_TRUE(fs::exists(day / "#4_1--22-Dec-2026" / "SingleLocation.dat"));
    EXPECT_TRUE(fs::exists(day / "#4_1--22-Dec-2026" / "4.ini"));
}

TEST(RepeatEvents, ZeroDistortionFactorAborts) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    // No light: every event reconstructs at the main PM, on both sides of the step.
    sim.eEffDP = {"0", 0.0};
    sim.cbApplyDistortionCorrection = true;
    sim.iNN = 10;
    w.s.settings.dc.seCrossEvents = 5;
    sim.iSH = 700;
    EXPECT_FALSE(SimulateNEventsCommand(w.s));
    EXPECT_EQ(w.host.lastMessage(), "Zero distortion factor in X direction! Aborting");
    EXPECT_FALSE(w.s.flags.RepeatResultShown);
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_EQ(sim.iSH, 700);  // source restored
    EXPECT_TRUE(w.s.events.records.empty());
}

TEST(RepeatEvents, DistortionFactorsOnAnodesAndReport) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    auto& det = w.s.settings.det;
    sim.cbApplyDistortionCorrection = true;
    sim.iNN = 20;
    sim.iSH = 1400;
    det.cbAnodes = true;
    det.iAnodePitch = 1000;
    w.s.settings.dc.seCrossEvents = 20;
    w.s.settings.dc.seAreaCross = 2000;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    const RepeatRunStats& r = w.s.repeat;
    // The mean moves with the source about one to one near the centre of the 4-PM camera; with
    // 20 events of about 6000 photoelectrons the means are good to far better than 10 %.
    EXPECT_GT(r.kx, 0.5);
    EXPECT_LT(r.kx, 1.5);
    EXPECT_GT(r.ky, 0.5);
    EXPECT_LT(r.ky, 1.5);
    EXPECT_EQ(r.fwhmX, static_cast<int32_t>(roundToInt(2.3548 * r.sigmaX / r.kx)));
    EXPECT_TRUE(det.cbAnodes);  // switched back on after the factor runs
    EXPECT_EQ(sim.iSH, 1400);
    EXPECT_EQ(w.s.events.records.size(), 20u);  // factor runs are not registered
    // The report has the second table with the factors.
    EXPECT_NE(w.s.log.plainText().find(" \t\t \t \tDistortion"), std::string::npos);
}

// A host whose window events press "Stop" after a number of events.
class StoppingHost : public TestHost {
public:
    RunState* s = nullptr;
    int stopAfter = 0;
    void processEvents() override {
        TestHost::processEvents();
        if (processEventsCalls == stopAfter) s->flags.StopRequested = true;
    }
};

TEST(RepeatEvents, StopEndsWithoutStatistics) {
    StoppingHost host;
    RunState s(host);
    TempDir dir;
    s.ProgramDir = dir.str();
    s.settings.menu.Autosafe2 = true;
    ApplyArrangement(s);
    host.s = &s;
    host.stopAfter = 7;
    s.settings.sim.iNN = 100;
    EXPECT_FALSE(SimulateNEventsCommand(s));
    EXPECT_EQ(s.events.records.size(), 7u);
    EXPECT_FALSE(s.flags.RepeatResultShown);
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_FALSE(s.flags.StopRequested);
    // No statistics in the log: only how far the run got.
    EXPECT_EQ(s.log.plainText().find("Actual, um"), std::string::npos);
    EXPECT_NE(s.log.plainText().find("Stopped after 7 of 100 events"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "Data"));  // nothing autosaved
    // The counter beside the gauge stays where the run stopped.
    EXPECT_EQ(s.repeat.eventsDone, 7);
    EXPECT_EQ(s.repeat.eventsTotal, 100);
}

// A stop during the factor runs of the distortion correction: none of the run's own events were
// done, whatever the factor runs had reached.
TEST(RepeatEvents, StopDuringTheDistortionFactorsCountsNoEvents) {
    StoppingHost host;
    RunState s(host);
    TempDir dir;
    s.ProgramDir = dir.str();
    s.settings.menu.Autosafe2 = false;
    ApplyArrangement(s);
    host.s = &s;
    host.stopAfter = 3;
    s.settings.sim.iNN = 50;
    s.settings.dc.seCrossEvents = 50;
    s.settings.sim.cbApplyDistortionCorrection = true;
    EXPECT_FALSE(SimulateNEventsCommand(s));
    EXPECT_NE(s.log.plainText().find("Stopped after 0 of 50 events"), std::string::npos);
}

// The report ends with what was run: method, array, events, photons per neutron and the time the
// command took by the host's clock.
TEST(RepeatEvents, ReportNamesTheRunAndItsDuration) {
    class TickingHost : public TestHost {
    public:
        uint64_t tickMs() override { return tick += 250; }
    };
    TickingHost host;
    RunState s(host);
    TempDir dir;
    s.ProgramDir = dir.str();
    s.settings.menu.Autosafe2 = false;
    ApplyArrangement(s);
    s.settings.sim.iNN = 30;
    s.settings.sim.iNE = 100000;
    ASSERT_TRUE(SimulateNEventsCommand(s));
    const std::string log = s.log.plainText();
    EXPECT_NE(log.find("Center of Gravity, 4 PMTs, 30 events, 100000 photons/n, 0.25 s\n-----"),
              std::string::npos)
        << log;
}

TEST(RepeatEvents, RegistrationNeedsTheScreenBins) {
    SimWorld w;
    w.s.repeat.registering = true;
    EXPECT_THROW(RepeatEvents(w.s, 1, {}), CommandAbandoned);
    EXPECT_EQ(w.host.lastMessage(), "Critical failure: Memory stream is not assigned! Report the bug please");
}

TEST(RepeatEvents, ProgressOfTheDistortionStages) {
    SimWorld w;
    w.s.repeat.progressStage = 3;
    ASSERT_TRUE(RepeatEvents(w.s, 4, {}));
    EXPECT_EQ(w.s.view.progressPercent, 60);  // 4 / 4 x 20 + 40
}

// The same seed and settings give the same run, bit for bit, with either generator; a different
// seed does not.
TEST(RepeatEvents, SeedReproducesTheRun) {
    for (bool ran2 : {false, true}) {
        std::vector<double> first;
        for (int32_t seed : {4242, 4242, 4243}) {
            SimWorld w;
            w.s.rng.UseRan2 = ran2;
            w.s.settings.sim.cbUseRan2 = ran2;
            w.s.settings.sim.cbRndDefault = !ran2;
            w.s.settings.sim.cbApplySmearingMain = true;
            w.s.settings.menu.Resetrandomseedeverysimulation1 = true;
            w.s.settings.sim.seSeed = seed;
            w.s.settings.sim.iNN = 20;
            w.s.settings.sim.iSH = 3000;
            ASSERT_TRUE(SimulateNEventsCommand(w.s));
            std::vector<double> xy;
            for (int i = 0; i < 20; ++i) {
                xy.push_back(w.s.RunX[i]);
                xy.push_back(w.s.RunY[i]);
            }
            if (first.empty()) {
                first = xy;
            } else if (seed == 4242) {
                EXPECT_EQ(0, std::memcmp(first.data(), xy.data(), xy.size() * sizeof(double))) << ran2;
            } else {
                EXPECT_NE(first, xy) << ran2;
            }
        }
    }
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// Maximum likelihood on the default detector: the LRF is generated on demand, the events come back
// near the source, and the registered energy is the ML energy factor of each event.
TEST(RepeatEventsMl, ReconstructsNearTheSourceWithTheEnergyFactor) {
    testing_sim::SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.coAlgorithmSelector = kMaximumLikelihood;
    sim.cbReconstructEnenrgy = true;
    sim.iNN = 20;
    sim.iSH = 5000;
    sim.iSV = -3000;
    ASSERT_TRUE(SimulateNEventsCommand(w.s));
    EXPECT_TRUE(w.s.flags.LrfReady);
    const RepeatRunStats& r = w.s.repeat;
    // About 6000 photoelectrons per event give an ML spread of a few hundred micrometres: the mean
    // of 20 events lies well within 1 mm of the source.
    EXPECT_NEAR(r.meanX, 5000.0, 1000.0);
    EXPECT_NEAR(r.meanY, -3000.0, 1000.0);
    ASSERT_EQ(w.s.events.records.size(), 20u);
    // Poisson statistics of 6000 photoelectrons: the light factor is 1 within a few percent.
    for (const TOneEvent& e : w.s.events.records) EXPECT_NEAR(e.Energy, 1.0, 0.1);
}

}  // namespace
}  // namespace zarp
