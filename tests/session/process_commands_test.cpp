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

}  // namespace
}  // namespace zarp
