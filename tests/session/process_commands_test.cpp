#include "session/process_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/simulation_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// A host whose "Stop" is pressed by the window at a given call of processEvents.
struct StoppingHost : TestHost {
    ProcessState* process = nullptr;
    int stopAtCall = -1;
    void processEvents() override {
        TestHost::processEvents();
        if (process && processEventsCalls == stopAtCall) process->spStopProcess = true;
    }
};

// The "4 PMTs" camera with its generated LRF, and a flood file of events simulated photon by photon
// through the whole chain, written in the experimental format (one header line, four signals per
// line) and loaded as the experimental data set.
struct FloodWorld {
    TempDir dir;
    StoppingHost host;
    RunState s{host};
    std::string path;

    explicit FloodWorld(int events, int32_t photons = 20000) {
        s.ProgramDir = dir.str();
        s.settings.det.coPMTarrangement = kArrangement4;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        s.settings.sim.iNE = photons;
        s.settings.sim.cbReconstructEnenrgy = true;
        EXPECT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);
        ComputeSigmas(s);
        ComputeSlopes(s);

        s.rng.ResetToSeed(2024);
        EventSetup setup;
        PrepareEventSetup(s, setup, false);
        EventContext ctx = MakeEventContext(s, setup);
        std::string text = "Flood of the 4 PMTs camera\r\n";
        double maxSignal = 0.0;
        for (int e = 0; e < events; ++e) {
            // Sources spread over the camera, some far out so that filters and the LRF's span matter.
            ctx.sourceX = (e * 7919 % 36000) - 18000.0;
            ctx.sourceY = (e * 104729 % 36000) - 18000.0;
            EXPECT_TRUE(SimulateEvent(s, ctx));
            for (int k = 1; k <= s.pm.Count; ++k) {
                const double v = s.signals.Hits[k];
                maxSignal = std::max(maxSignal, v);
                text += std::to_string(s.signals.Hits[k]) + (k < s.pm.Count ? " " : "\r\n");
            }
        }
        dir.write("flood.dat", text);
        path = (dir.path() / "flood.dat").string();

        s.flags.SimulationMode = false;
        s.eventSet.PmPositionsLoaded = true;
        s.eventSet.FileName = path;
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = events;
        s.eventSet.MaxSignal = maxSignal;
        s.expView.lRespready = "Yes";
        host.process = &s.process;
    }

    void run(int method, int threads) {
        chooseProcessMethod(s, method);
        s.settings.sim.iNumThreads = threads;
        ASSERT_TRUE(ProcessData(s, true).ran);
    }
};

// Bit for bit: the doubles compared by their bytes.
bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSameList(const std::vector<TOneEvent>& a, const std::vector<TOneEvent>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Number, b[i].Number) << i;
        EXPECT_TRUE(same(a[i].X, b[i].X) && same(a[i].Y, b[i].Y)) << "event " << a[i].Number;
        EXPECT_TRUE(same(a[i].Energy, b[i].Energy) && same(a[i].Chi2, b[i].Chi2)) << "event " << a[i].Number;
        EXPECT_TRUE(same(a[i].Extra, b[i].Extra)) << "event " << a[i].Number;
    }
}

struct Snapshot {
    std::vector<TOneEvent> list;
    double energy, loaded;
    std::vector<std::string> memo;
};
Snapshot snapshot(const RunState& s) {
    return {s.events.records, s.process.AverageEnergy, s.process.AverageLoadedEnergy, s.process.Memo1};
}

// One world for the thread tests: the flood is simulated once.
class ProcessDataThreads : public ::testing::TestWithParam<int> {
protected:
    static FloodWorld& world() {
        static FloodWorld w(420);
        return w;
    }
};

TEST_P(ProcessDataThreads, OneTwoAndSevenThreadsGiveTheSameListAveragesAndChiSquares) {
    FloodWorld& w = world();
    const int method = GetParam();
    w.s.process.Memo1.clear();
    w.run(method, 1);
    const Snapshot one = snapshot(w.s);
    // Most events of the flood are reconstructed; the far ones fall out of the LRF or the fits.
    EXPECT_GT(one.list.size(), 200u) << w.s.expLog.plainText();
    EXPECT_TRUE(w.s.process.RecDataAvailable || method == kCenterOfGravity);
    for (int threads : {2, 7}) {
        SCOPED_TRACE(threads);
        w.s.process.Memo1.clear();
        w.run(method, threads);
        const Snapshot many = snapshot(w.s);
        expectSameList(one.list, many.list);
        EXPECT_TRUE(same(one.energy, many.energy));
        EXPECT_TRUE(same(one.loaded, many.loaded));
        EXPECT_EQ(one.memo, many.memo);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ProcessDataThreads,
                         ::testing::Values(int{kCenterOfGravity}, int{kMaximumLikelihood},
                                           int{kLeastSquares}),
                         [](const auto& p) {
                             return p.param == kCenterOfGravity     ? std::string("CoG")
                                    : p.param == kMaximumLikelihood ? std::string("ML")
                                                                    : std::string("LS");
                         });

// Stop pressed while event 120 is processed: the run ends at the check before event 150 with the
// list of the events 1 to 149, " interrupted!" and no ML positions kept.
TEST(ProcessDataStop, EndsAtTheNextFiftyEventBoundary) {
    FloodWorld w(320);
    w.run(kMaximumLikelihood, 1);
    const std::vector<TOneEvent> full = w.s.events.records;
    // One thread lets the window run at the checks only: before events 50, 100 and 150. The third
    // call is the one after the events 100 to 149, among them event 120.
    w.host.processEventsCalls = 0;
    w.host.stopAtCall = 3;
    w.run(kMaximumLikelihood, 1);
    std::vector<TOneEvent> expected;
    for (const TOneEvent& e : full)
        if (e.Number < 150) expected.push_back(e);
    expectSameList(w.s.events.records, expected);
    EXPECT_FALSE(w.s.process.RecDataAvailable);
    EXPECT_FALSE(w.s.process.spStopProcess);  // released
    EXPECT_NE(w.s.expLog.plainText().find(" interrupted!"), std::string::npos);
}

// Workers run ahead of the merge; a stop seen at a boundary still gives exactly the list of one
// thread stopped there.
TEST(ProcessDataStop, ThreadsStoppedAtABoundaryKeepTheListOfOneThread) {
    FloodWorld w(320);
    chooseProcessMethod(w.s, kMaximumLikelihood);
    std::vector<TOneEvent> reference;
    for (int threads : {1, 3, 7}) {
        SCOPED_TRACE(threads);
        const ProcessSetup setup = processSetupOf(w.s, threads);
        std::vector<int32_t> checks;
        const ProcessResult r = ProcessEvents(setup, [&](int32_t first, int) {
            checks.push_back(first);
            return first == 150;
        });
        EXPECT_TRUE(r.interrupted);
        EXPECT_EQ(checks, (std::vector<int32_t>{50, 100, 150}));
        ASSERT_FALSE(r.events.empty());
        EXPECT_LT(r.events.back().Number, 150);
        if (threads == 1) reference = r.events;
        expectSameList(r.events, reference);
    }
}

// Four PMs at (+-19500, +-19500) um and events written by hand, with a flat LRF of value 10 and
// sigma 1 over `span` bins when it is given.
struct HandWorld {
    TempDir dir;
    TestHost host;
    RunState s{host};

    HandWorld() {
        s.ProgramDir = dir.str();
        s.pm.Count = 4;
        const double c[4][2] = {{-19500, -19500}, {19500, -19500}, {-19500, 19500}, {19500, 19500}};
        for (int i = 1; i <= 4; ++i) {
            s.pm.X[i] = c[i - 1][0];
            s.pm.Y[i] = c[i - 1][1];
            s.pm.Active[i] = true;
        }
        s.flags.SimulationMode = false;
        s.eventSet.PmPositionsLoaded = true;
        s.eventSet.HeaderLines = 1;
        s.eventSet.MaxSignal = 1000;
    }
    void flatLrf(int span) {
        for (int b = 0; b <= kResponseLastBin; ++b) {
            s.lrf.CommonResponse.set(b, b <= span ? 10.0 : 0.0);
            s.lrf.ResponseSigma.set(b, b <= span ? 1.0 : 0.0);
        }
        s.lrf.ResponseMaxIndex = span;
        s.expView.lRespready = "Yes";
    }
    void events(const std::vector<std::string>& lines) {
        std::string t = "PM1 PM2 PM3 PM4\r\n";
        for (const auto& l : lines) t += l + "\r\n";
        dir.write("ev.dat", t);
        s.eventSet.FileName = (dir.path() / "ev.dat").string();
        s.eventSet.EventCount = static_cast<int32_t>(lines.size());
    }
};

TEST(ProcessDataEdges, CogWithoutLrfKeepsEveryConditionedEventWithoutEnergyAndChiSquare) {
    HandWorld w;
    w.events({"100 0 0 0", "0 0 0 0", "10 10 10 10", "1 2 3 4"});
    ASSERT_TRUE(ProcessData(w.s).ran);
    const auto& list = w.s.events.records;
    ASSERT_EQ(list.size(), 3u);  // the event without signal has no CoG
    EXPECT_EQ(list[0].Number, 1);
    EXPECT_EQ(list[1].Number, 3);
    EXPECT_EQ(list[2].Number, 4);
    EXPECT_DOUBLE_EQ(list[0].X, -19500);
    EXPECT_DOUBLE_EQ(list[1].X, 0);
    EXPECT_DOUBLE_EQ(list[2].Extra, 10);  // the summed signal
    for (const auto& e : list) EXPECT_TRUE(e.Energy == 0 && e.Chi2 == 0);
    EXPECT_EQ(w.s.process.Memo1, std::vector<std::string>{kNoChiSquare});
    EXPECT_EQ(w.s.process.EventMapMode, 1);
    EXPECT_TRUE(w.s.process.cbPlotReconstruction);
    EXPECT_FALSE(w.s.process.RecDataAvailable);
    EXPECT_EQ(w.s.expLog.plainText().find(" done!  Events considered: 3"), 0u);
    EXPECT_EQ(w.host.bracket, (std::vector<bool>{true, false}));
}

TEST(ProcessDataEdges, FitsNeedAnLrf) {
    for (int method : {int{kMaximumLikelihood}, int{kLeastSquares}}) {
        HandWorld w;
        w.events({"100 0 0 0"});
        chooseProcessMethod(w.s, method);
        const ProcessOutcome o = ProcessData(w.s);
        EXPECT_FALSE(o.ran);
        EXPECT_TRUE(o.showLrfTab);
        EXPECT_EQ(w.host.lastMessage(), kNoLrfProvided);
        EXPECT_TRUE(w.host.bracket.empty());
    }
}

TEST(ProcessDataEdges, EnergyFilterWithoutLrfAcceptsNothingAndTheAveragesAreOne) {
    HandWorld w;
    w.s.settings.exp.cbExpDataHaveEnergy = true;
    w.events({"100 0 0 0 0.5", "10 10 10 10 0.7"});
    w.s.settings.filters.cbEnergyFilter = true;
    ASSERT_TRUE(ProcessData(w.s).ran);
    EXPECT_TRUE(w.s.events.records.empty());
    EXPECT_EQ(w.s.process.AverageEnergy, 1.0);
    EXPECT_EQ(w.s.process.AverageLoadedEnergy, 1.0);
    // Without the filter the loaded energies are averaged.
    w.s.settings.filters.cbEnergyFilter = false;
    ProcessData(w.s);
    EXPECT_DOUBLE_EQ(w.s.process.AverageLoadedEnergy, 0.6);
    EXPECT_EQ(w.s.process.AverageEnergy, 0.0);
}

// An event on PM 1 lies 55154 um (bin 552) from PM 4: an LRF up to bin 551 drops it, one up to bin
// 552 gives its energy and chi-square. Four active PMs divide the chi-square by 1.
TEST(ProcessDataEdges, EventsBeyondTheLrfAreDroppedAndFourPmsDivideByOne) {
    struct Case {
        int span;
        bool kept;
    };
    for (const Case c : {Case{551, false}, Case{552, true}}) {
        HandWorld w;
        w.flatLrf(c.span);
        w.events({"100 0 0 0"});
        ASSERT_TRUE(ProcessData(w.s).ran);
        ASSERT_EQ(w.s.events.records.size(), c.kept ? 1u : 0u) << c.span;
        if (!c.kept) continue;
        const TOneEvent& e = w.s.events.records[0];
        // E = 100 / (4 x 10); chi2 = ((25 - 100)^2 + 3 x 25^2) / 2.5.
        EXPECT_DOUBLE_EQ(e.Energy, 2.5);
        EXPECT_DOUBLE_EQ(e.Chi2, 3000.0);
        EXPECT_EQ(w.s.process.Memo1[0], "3000   *1*");
        EXPECT_EQ(w.s.expLog.plainText().find("Average chi-square of reconstruction: 3000"), 0u);
        EXPECT_TRUE(w.s.process.cbUseEnergyEstimationEnabled);
    }
}

TEST(ProcessDataEdges, UnconvertedSmallSignalsAskFirst) {
    HandWorld w;
    w.events({"1 2 3 4"});
    w.s.eventSet.MaxSignal = 4;
    w.host.answers = {true};  // Abort
    const ProcessOutcome o = ProcessData(w.s);
    EXPECT_FALSE(o.ran);
    EXPECT_TRUE(o.showEnergyTab);
    EXPECT_EQ(w.host.questions, std::vector<std::string>{kUnconvertedSignals});
    // Silent after a load: no question.
    w.host.questions.clear();
    EXPECT_TRUE(ProcessData(w.s, true).ran);
    EXPECT_TRUE(w.host.questions.empty());
}

TEST(ProcessDataEdges, NothingOutsideExperimentalMode) {
    HandWorld w;
    w.events({"1 2 3 4"});
    w.s.flags.SimulationMode = true;
    EXPECT_FALSE(ProcessData(w.s).ran);
    EXPECT_TRUE(w.host.bracket.empty());
}

TEST(ProcessDataEdges, ResetForgetsTheProcessedEvents) {
    HandWorld w;
    w.events({"100 0 0 0"});
    ProcessData(w.s);
    chooseProcessMethod(w.s, kMaximumLikelihood);
    EXPECT_TRUE(w.s.events.records.empty());
    EXPECT_EQ(w.s.process.EventMapMode, 0);
    EXPECT_FALSE(w.s.process.cbPlotReconstruction);
    EXPECT_EQ(w.s.settings.sim.coAlgorithmSelector, kMaximumLikelihood);
}

TEST(SaveExpReconstructionData, WritesOneLinePerEventInListOrder) {
    HandWorld w;
    EXPECT_FALSE(SaveExpReconstructionData(w.s));
    EXPECT_EQ(w.host.lastMessage(), kEventsNotReady);
    w.s.events.records = {TOneEvent(3, -19500, 250.5, 1.25, 0.5, 7), TOneEvent(9, 0, -1e-3, 0, 12, 1)};
    const std::string path = (w.dir.path() / "rec.dat").string();
    w.host.dialogAnswers = {path};
    ASSERT_TRUE(SaveExpReconstructionData(w.s));
    EXPECT_EQ(w.host.dialogs.at(0).title, "Save reconstruction data");
    EXPECT_EQ(w.host.dialogs.at(0).filter, "Data file|*.dat|All files|*.*");
    EXPECT_EQ(w.host.dialogs.at(0).defaultExt, "dat");
    EXPECT_EQ(w.host.dialogs.at(0).initialDir, w.s.ProgramDir);
    EXPECT_EQ(
        w.dir.read("rec.dat"),
        "> Reconstruction events: X[um] Y[um] Energy Error\r\n"
        "-1.95000000000000E+0004  2.50500000000000E+0002  1.25000000000000E+0000  5.00000000000000E-0001\r\n"
        " 0.00000000000000E+0000 -1.00000000000000E-0003  0.00000000000000E+0000  "
        "1.20000000000000E+0001\r\n");
}

}  // namespace
}  // namespace zarp
