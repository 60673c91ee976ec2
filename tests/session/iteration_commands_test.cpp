/*
 * Runs the iterative refinement of the LRF and of the PM gains on a small simulated flood of
 * events. FloodWorld generates a starting LRF, simulates events with it, writes their signals to a
 * file and presents that file as experimental data. The tests then call PerformIterations and
 * compare the LRF, its sigmas and the gains with those from before the run or from another run.
 * They cover independence of the thread count, stopping, undoing, and the conditions under which a
 * run or its gain step is refused.
 */
#include "session/iteration_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/process_commands.h"
#include "session/simulation_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// A host whose "Stop" of the iterations is pressed by the window at a given call of processEvents.
struct StoppingHost : TestHost {
    // With no view, or with the default of -1, the host does not press "Stop"; a test sets the
    // call number after the world is built.
    IterationView* view = nullptr;
    int stopAtCall = -1;
    void processEvents() override {
        // The base goes first, so the count compared below already includes this call.
        TestHost::processEvents();
        if (view && processEventsCalls == stopAtCall) view->sbStopIterations = true;
    }
};

// The "4 PMTs" camera with its generated LRF and a flood of events simulated through the whole chain
// over the central area, loaded as an experimental data set.
struct FloodWorld {
    // The directory is declared first and therefore destroyed last, after the state that works
    // with files in it.
    TempDir dir;
    StoppingHost host;
    RunState s{host};

    // The order matters: the arrangement gives the PMs, their selection comes next, and the LRF
    // with its sigmas and slopes is generated for them before an event is simulated.
    explicit FloodWorld(int events) {
        s.ProgramDir = dir.str();
        s.settings.det.coPMTarrangement = kArrangement4;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        s.settings.sim.iNE = 20000;
        s.settings.sim.cbReconstructEnenrgy = true;
        EXPECT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);
        ComputeSigmas(s);
        ComputeSlopes(s);

        // The fixed seed gives the same flood for the same number of events, so separately built
        // worlds can be compared with each other.
        s.rng.ResetToSeed(77);
        EventSetup setup;
        PrepareEventSetup(s, setup, false);
        EventContext ctx = MakeEventContext(s, setup);
        std::string text = "Flood of the 4 PMTs camera\r\n";
        double maxSignal = 0.0;
        for (int e = 0; e < events; ++e) {
            // Multiplying by a large number and taking the remainder scatters the sources over
            // -15000 to 14999 without using the random generator. For e = 1 the source is at x =
            // 7919 - 15000 = -7081 and y = 14729 - 15000 = -271.
            ctx.sourceX = (e * 7919 % 30000) - 15000.0;
            ctx.sourceY = (e * 104729 % 30000) - 15000.0;
            EXPECT_TRUE(SimulateEvent(s, ctx));
            for (int k = 1; k <= s.pm.Count; ++k) {
                maxSignal = std::max(maxSignal, static_cast<double>(s.signals.Hits[k]));
                // One event makes one line: the signals separated by spaces, with the line end
                // after the last PM.
                text += std::to_string(s.signals.Hits[k]) + (k < s.pm.Count ? " " : "\r\n");
            }
        }
        dir.write("flood.dat", text);
        // The state turns to experimental data after the simulation is done; the fields below then
        // describe the written file.
        s.flags.SimulationMode = false;
        s.eventSet.PmPositionsLoaded = true;
        s.eventSet.FileName = (dir.path() / "flood.dat").string();
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = events;
        s.eventSet.MaxSignal = maxSignal;
        // Without this "Yes" a run is refused, as the last test shows.
        s.expView.lRespready = "Yes";
        s.lrf.ShapingLrf = s.lrf.CommonResponse;  // as loading the shaping LRF does
        // Connects the host to this world's iteration view; until then a stop request would have
        // nowhere to go.
        host.view = &s.iteration;
        // Fixed limits keep the small flood above the replacement weight.
        s.settings.iter.cbDynamic = false;
        s.settings.iter.cbIgnoreDirectInput = true;
        s.settings.iter.iWeightReplacementLeft = 2;
        s.settings.iter.iWeightReplacementRight = 2;
        s.settings.iter.eGOmin = TextValue{"0", 0.0};
        s.settings.iter.eGOmax = TextValue{"30000", 30000.0};
    }

    std::string logText() const { return s.expLog.plainText(); }
};

// Compares bytes and not values within a tolerance, so a difference in the last bit of one point
// already counts.
bool same(const TResponse& a, const TResponse& b) {
    return std::memcmp(a.data(), b.data(), sizeof(double) * kResponsePoints) == 0;
}

// What a run may change and an interrupted run or an undo has to give back.
struct State {
    TResponse lrf, sigma;
    std::array<double, kMaxPms + 1> gains;
};
State stateOf(const RunState& s) {
    return {s.lrf.CommonResponse, s.lrf.ResponseSigma, s.pm.EstimatedGain};
}

void expectSame(const State& a, const State& b) {
    EXPECT_TRUE(same(a.lrf, b.lrf));
    EXPECT_TRUE(same(a.sigma, b.sigma));
    EXPECT_EQ(std::memcmp(a.gains.data(), b.gains.data(), sizeof a.gains), 0);
}

// The work is shared among 1, 2 or 7 threads, and the sums must not depend on how the events are
// split. Both reconstruction methods are tried.
TEST(IterationCommandsTest, CyclesGiveTheSameTablesForAnyNumberOfThreads) {
    for (int method : {kCenterOfGravity, kMaximumLikelihood}) {
        std::vector<State> results;
        for (int threads : {1, 2, 7}) {
            FloodWorld w(260);
            chooseProcessMethod(w.s, method);
            w.s.settings.sim.iNumThreads = threads;
            w.s.settings.iter.iNumIter = 2;
            w.s.settings.iter.cbDoGainFactorOptimization = true;
            w.s.settings.iter.cbCalculateSigmas = true;
            const State before = stateOf(w.s);
            const IterationOutcome out = PerformIterations(w.s);
            ASSERT_TRUE(out.finished) << w.host.lastMessage();
            EXPECT_EQ(out.cycles, 2);
            // Guards the comparison below: tables that no cycle had touched would be equal for a
            // trivial reason.
            EXPECT_FALSE(same(before.lrf, w.s.lrf.CommonResponse));
            results.push_back(stateOf(w.s));
        }
        for (size_t k = 1; k < results.size(); ++k) expectSame(results[0], results[k]);
    }
}

TEST(IterationCommandsTest, StopInTheSecondOfThreeCyclesRestoresLrfAndGains) {
    FloodWorld w(260);
    w.s.settings.iter.iNumIter = 3;
    w.s.settings.iter.cbDoGainFactorOptimization = true;
    // One thread keeps the number of polls as counted below.
    w.s.settings.sim.iNumThreads = 1;
    w.s.pm.EstimatedGain[2] = 0.9123456789012345;  // not held exactly by the snapshot's text
    const State before = stateOf(w.s);
    // One cycle over 260 events polls before events 25, 50, ... 250 (10 calls) and once at its end.
    w.host.stopAtCall = w.host.processEventsCalls + 11 + 3;
    const IterationOutcome out = PerformIterations(w.s);
    EXPECT_TRUE(out.stopped);
    // One cycle was completed, yet the state returns to that before the run and not to the end of
    // this cycle.
    EXPECT_EQ(out.cycles, 1);
    expectSame(before, stateOf(w.s));
    EXPECT_NE(w.logText().find(">Iteration has been interrupted!"), std::string::npos);
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_FALSE(w.s.iteration.sbStopIterationsEnabled);
}

// A finished run keeps its result and leaves a snapshot of the start in the tmp directory, from
// which the undo restores the LRF, sigmas and gains exactly.
TEST(IterationCommandsTest, UndoAfterAFinishedRunRestoresTheSnapshot) {
    FloodWorld w(260);
    w.s.settings.iter.cbDoGainFactorOptimization = true;
    const State before = stateOf(w.s);
    ASSERT_TRUE(PerformIterations(w.s).finished) << w.host.lastMessage();
    EXPECT_TRUE(w.s.expView.bUndoIterationEnabled);
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "tmp" / "LRF.dat"));
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "tmp" / "W.dat"));
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "tmp" / "4.txt"));
    UndoIterations(w.s);
    expectSame(before, stateOf(w.s));
    EXPECT_NE(w.logText().find(">UNDO command has been successfully performed"), std::string::npos);
}

TEST(IterationCommandsTest, GainOptimisationNeedsFiveEventsPerPm) {
    // Four events cannot give the five that a PM needs, whatever their signals are.
    FloodWorld w(4);
    w.s.settings.iter.cbDoGainFactorOptimization = true;
    // Lowered from 2, as so few events spread thinly over the LRF points.
    w.s.settings.iter.iWeightReplacementLeft = 1;
    w.s.settings.iter.iWeightReplacementRight = 1;
    const auto gains = w.s.pm.EstimatedGain;
    PerformIterations(w.s);
    EXPECT_NE(w.logText().find("Less than 5 proper events for PMT # 1 was found in gain factor optimization. "
                               "Optimization disabled for this iteration"),
              std::string::npos)
        << w.logText();
    // The gain step is dropped with a log entry, and the gains stay bit for bit as they were.
    EXPECT_EQ(w.s.pm.EstimatedGain, gains);
}

TEST(IterationCommandsTest, GainOptimisationIsRefusedWithIndividualLrfs) {
    FloodWorld w(60);
    w.s.lrf.UseIndividual = true;
    // One more entry than there are PMs, because the PMs are numbered from 1.
    w.s.lrf.IndividualResponses.assign(static_cast<size_t>(w.s.pm.Count + 1), w.s.lrf.CommonResponse);
    w.s.lrf.IndividualSigmas.assign(static_cast<size_t>(w.s.pm.Count + 1), w.s.lrf.ResponseSigma);
    w.s.settings.iter.cbDoGainFactorOptimization = true;
    const IterationOutcome out = PerformIterations(w.s);
    // The refusal comes as a message, and the run must not stay marked as in progress.
    EXPECT_FALSE(out.finished);
    EXPECT_EQ(w.host.lastMessage(), kGainsInIndividualMode);
    EXPECT_FALSE(w.s.flags.RunInProgress);
}

TEST(IterationCommandsTest, ChecksBeforeTheRun) {
    FloodWorld w(30);
    w.s.expView.lRespready = "No";
    EXPECT_FALSE(PerformIterations(w.s).ran);
    EXPECT_EQ(w.host.lastMessage(), kNoZeroIterationLrf);
    // The check comes before the snapshot is made, so a refused run leaves no undo data behind.
    EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "tmp" / "UNDO"));
}

}  // namespace
}  // namespace zarp
