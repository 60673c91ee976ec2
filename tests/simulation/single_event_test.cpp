#include "session/simulation_commands.h"

#include <gtest/gtest.h>

#include "reconstruction/cog.h"
#include "reconstruction/lrf_generation.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

// The number of uniform draws between two generator states of the default generator.
int64_t drawsBetween(uint32_t from, uint32_t to) {
    Rng g;
    g.LcgSeed = from;
    for (int64_t n = 0; n < 10000000; ++n) {
        if (g.LcgSeed == to) return n;
        g.Lcg();
    }
    return -1;
}

TEST(SimulateEvent, PointSourceTracesHalfOfTheLightWithoutSmearing) {
    SimWorld w;
    w.s.settings.sim.iNE = 250000;
    w.s.settings.sim.cbApplySmearingMain = false;
    // With a detection probability of 0 every traced photon costs exactly one draw (its
    // acceptance test), so the draws count the photons.
    w.s.settings.sim.eEffDP = {"0", 0.0};
    EventSetup setup;
    PrepareEventSetup(w.s, setup, false);
    EventContext ctx = MakeEventContext(w.s, setup);
    const uint32_t before = w.s.rng.LcgSeed;
    ASSERT_TRUE(SimulateEvent(w.s, ctx));
    EXPECT_EQ(drawsBetween(before, w.s.rng.LcgSeed), 125000);
    EXPECT_EQ(w.s.signals.Photons, 250000);
}

TEST(SimulateEvent, NoHitsGiveTheMainPmCentre) {
    SimWorld w;
    w.s.settings.sim.eEffDP = {"0", 0.0};
    w.s.settings.sim.iSH = 3000;
    w.s.settings.sim.iSV = -2000;
    updateArrayForRedraw(w.s);
    EventSetup setup;
    PrepareEventSetup(w.s, setup, false);
    EventContext ctx = MakeEventContext(w.s, setup);
    ASSERT_TRUE(SimulateEvent(w.s, ctx));
    const int main = w.s.pm.MainPm;
    EXPECT_EQ(ctx.result.x, w.s.pm.X[main]);
    EXPECT_EQ(ctx.result.y, w.s.pm.Y[main]);
    EXPECT_EQ(w.s.signals.SumWeight, 1.0);
    EXPECT_NE(ctx.result.x, 0.0);  // the main PM, not the detector centre
}

TEST(SimulateEvent, AnodeSnapping) {
    struct Case {
        double v, pitch, offset, want;
    } cases[] = {
        {1400, 1000, 0, 1000},   {1500, 1000, 0, 2000},   {2500, 1000, 0, 2000},  // halves to even
        {-1400, 1000, 0, -1000}, {1400, 1000, 300, 1300}, {160, 100, 0, 200},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapToAnode(c.v, c.pitch, c.offset), c.want) << c.v;

    SimWorld w;
    auto& det = w.s.settings.det;
    det.cbAnodes = true;
    det.lbAnodesOrientation = 0;  // vertical strips
    det.iAnodePitch = 1000;
    det.iAnodeOffset = 0;
    w.s.settings.sim.iSH = 1400;
    w.s.settings.sim.iSV = 1400;
    EventSetup setup;
    PrepareEventSetup(w.s, setup, false);
    EventContext ctx = MakeEventContext(w.s, setup);
    std::vector<ViewPoint> origins;
    ctx.origins = &origins;
    ASSERT_TRUE(SimulateEvent(w.s, ctx));
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_EQ(origins[0].x, 1000.0);
    EXPECT_EQ(origins[0].y, 1400.0);  // vertical strips leave Y alone
}

TEST(SimulateEvent, CogOfTheSignalsAndStretch) {
    SimWorld w;
    w.s.settings.sim.iSH = 9000;
    w.s.settings.sim.iSV = 5000;
    updateArrayForRedraw(w.s);
    EventSetup setup;
    PrepareEventSetup(w.s, setup, false);
    EventContext ctx = MakeEventContext(w.s, setup);
    ASSERT_TRUE(SimulateEvent(w.s, ctx));
    // The chain's CoG is the CoG of the signals it formed.
    const CogPoint c = CenterOfGravity(w.s);
    EXPECT_NEAR(ctx.result.x, c.x, 1e-6);
    EXPECT_NEAR(ctx.result.y, c.y, 1e-6);
    EXPECT_GT(ctx.result.x, 0.0);
    EXPECT_GT(ctx.result.y, 0.0);
    EXPECT_TRUE(ctx.mark);

    // Stretched CoG doubles the offset; the silent form gives the plain CoG.
    w.s.settings.sim.coAlgorithmSelector = kStretchedCoG;
    w.s.settings.alg.eStrechX = {"2", 2.0};
    w.s.settings.alg.eStrechY = {"2", 2.0};
    w.s.rng.ResetToSeed(77);
    PrepareEventSetup(w.s, setup, false);
    ctx = MakeEventContext(w.s, setup);
    ASSERT_TRUE(SimulateEvent(w.s, ctx));
    const double stretchedX = ctx.result.x;
    w.s.rng.ResetToSeed(77);
    PrepareEventSetup(w.s, setup, true);
    ctx = MakeEventContext(w.s, setup);
    ASSERT_TRUE(SimulateEvent(w.s, ctx));
    EXPECT_NEAR(stretchedX, 2.0 * ctx.result.x, 1e-6);  // "All PMs": origin (0, 0)
    EXPECT_FALSE(ctx.mark);
}

TEST(SimulateOneEvent, RefusedWhileRunningOrEditing) {
    SimWorld w;
    w.s.flags.EditPending = true;
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    w.s.flags.EditPending = false;
    w.s.flags.RunInProgress = true;
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    EXPECT_TRUE(w.host.bracket.empty());
    EXPECT_TRUE(w.s.log.paragraphs().empty());
}

TEST(SimulateOneEvent, ReportResultAndCounters) {
    SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.SimNumber = 6;
    w.s.flags.AdvanceSimNumber = true;  // a result was saved under 6
    w.s.RunNumber = 4;
    w.s.AutoLog = w.dir.str() + "/autolog1.rtf";
    int redraws = 0;
    SimulationHooks hooks;
    hooks.redraw = [&] { ++redraws; };
    ASSERT_TRUE(SimulateOneEventCommand(w.s, hooks));
    EXPECT_EQ(sim.SimNumber, 7);
    EXPECT_EQ(w.s.RunNumber, 2);  // 1 for this run, then counted
    ASSERT_FALSE(w.s.log.paragraphs().empty());
    EXPECT_EQ(w.s.log.paragraphs()[0].runs[0].text, "---Simulation # 7  Run # 1" + std::string(62, '-'));
    EXPECT_TRUE(w.s.flags.SingleResultShown);
    EXPECT_TRUE(w.s.saveHitsEnabled());
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_EQ(w.host.bracket, (std::vector<bool>{true, false}));
    EXPECT_TRUE(w.s.detView.hasReconstructed);
    EXPECT_GE(redraws, 2);
    EXPECT_TRUE(std::filesystem::exists(w.s.AutoLog));
    EXPECT_EQ(sim.iSH, 0);
}

TEST(SimulateOneEvent, ExperimentalModeNeedsAResponse) {
    SimWorld w;
    w.s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    w.s.flags.LrfReady = false;
    w.s.flags.SimulationMode = false;
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(w.host.lastMessage(), "Response is not ready!");
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_FALSE(w.s.flags.SingleResultShown);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// Least squares on the default detector: the LRF and its tables are prepared by the command and
// the report tells the iterations.
TEST(SimulateOneEventLs, ReportsTheIterations) {
    testing_sim::SimWorld w;
    w.s.settings.sim.coAlgorithmSelector = kLeastSquares;
    w.s.settings.sim.iSH = 4000;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    EXPECT_TRUE(w.s.flags.LrfReady);
    const std::string text = w.s.log.plainText();
    EXPECT_NE(text.find("LS method: Minimum reached after "), std::string::npos);
    // A single event of about 6000 photoelectrons: within 2 mm of the source.
    EXPECT_NEAR(w.s.detView.reconstructed.x, 4000.0, 2000.0);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// Stretched CoG with automatic evaluation: the factors come from silent events at the reference
// position of the 4-PM array before the event, and the source is back where it was.
TEST(SimulateOneEventStretch, AutomaticFactorsFromSilentEvents) {
    testing_sim::SimWorld w;
    auto& sim = w.s.settings.sim;
    sim.coAlgorithmSelector = kStretchedCoG;
    w.s.settings.alg.cbAutomaticStrech = true;
    sim.iNN = 20;
    sim.iSH = 2500;
    sim.iSV = 1500;
    const int before = w.host.processEventsCalls;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    EXPECT_TRUE(w.s.flags.StretchReady);
    EXPECT_EQ(w.s.view.stretchCaption, "Strech data is ready");
    EXPECT_EQ(w.host.processEventsCalls - before, 20);  // one per silent event
    // The CoG of a 4-PM camera is pulled towards the centre: the stretch is above 1.
    EXPECT_GT(w.s.settings.alg.eStrechX.value, 1.0);
    EXPECT_GT(w.s.settings.alg.eStrechY.value, 1.0);
    EXPECT_EQ(sim.iSH, 2500);
    EXPECT_EQ(sim.iSV, 1500);
}

// The silent event stops the evaluation when "Stop" was pressed.
TEST(SimulateSilentCogEvent, SeesTheStop) {
    testing_sim::SimWorld w;
    double x = 0, y = 0;
    EXPECT_TRUE(SimulateSilentCogEvent(w.s, w.s.settings.sim.iSH, w.s.settings.sim.iSV, x, y));
    w.s.flags.StopRequested = true;
    EXPECT_FALSE(SimulateSilentCogEvent(w.s, w.s.settings.sim.iSH, w.s.settings.sim.iSV, x, y));
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// An LRF generation is a run of its own kind; afterwards the program still simulates, so an ML event
// needs no "ready" response from experimental data.
TEST(SimulateOneEvent, StillSimulatesAfterAnLrfGeneration) {
    testing_sim::SimWorld w;
    ASSERT_EQ(GenerateLrfCommand(w.s), GenerationOutcome::Done);
    EXPECT_TRUE(w.s.flags.SimulationMode);
    w.s.settings.sim.coAlgorithmSelector = kMaximumLikelihood;
    w.s.flags.LrfReady = false;  // e.g. a setting changed since
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    EXPECT_TRUE(w.host.messages.empty()) << w.host.lastMessage();
    EXPECT_TRUE(w.s.flags.SingleResultShown);
}

}  // namespace
}  // namespace zarp
