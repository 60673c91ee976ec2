#include "session/conditioning_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class ConditioningCommands : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingPlotter plotter;
    TempDir dir;
    std::vector<std::vector<double>> events;

    ConditioningCommands() {
        s.pm.Count = 4;
        const double xy[4][2] = {{-10000, 0}, {10000, 0}, {0, -10000}, {0, 10000}};
        for (int i = 1; i <= 4; ++i) {
            s.pm.X[i] = xy[i - 1][0];
            s.pm.Y[i] = xy[i - 1][1];
            s.pm.Active[i] = true;
        }
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
        s.ProgramDir = dir.str();
    }
    SignalEvents loaded() {
        SignalEvents e;
        e.count = static_cast<int32_t>(events.size());
        e.pass = [this](const SignalVisitor& visit) {
            for (const auto& ev : events)
                if (!visit(ev)) break;
            return true;
        };
        return e;
    }
    std::string file(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(ConditioningCommands, SignalDistributionOfOnePm) {
    for (int v = 0; v < 400; ++v) events.push_back({1, double(v), 1, 1});
    s.settings.exp.iPMTNum = 2;
    ASSERT_TRUE(ShowSignalDistribution(s, loaded()));
    EXPECT_EQ(plotter.kind, "Cut-off");
    EXPECT_EQ(s.graph.CutOffPm, 2);
    EXPECT_EQ(plotter.n, 201);
    EXPECT_EQ(plotter.xmin, 0);
    EXPECT_EQ(plotter.xmax, 399);
    EXPECT_EQ(plotter.xCaption, "PMT hits");
    EXPECT_EQ(plotter.yCaption, "ln(Counts)");
    EXPECT_DOUBLE_EQ(plotter.ymax, std::log(2.0));  // bins of 1.995 hold one or two signals
    EXPECT_EQ(plotter.shows, 1);
}

TEST_F(ConditioningCommands, InactivePmShowsAnEmptyPlotOnlyOnAVisibleGraph) {
    events = {{1, 1, 1, 1}};
    s.settings.exp.iPMTNum = 3;
    s.pm.Active[3] = false;
    EXPECT_FALSE(ShowSignalDistribution(s, loaded()));
    EXPECT_EQ(s.settings.exp.eCutOff.text, "disabled PMT");
    EXPECT_EQ(plotter.draws, 0);
    plotter.visible = true;
    ASSERT_TRUE(ShowSignalDistribution(s, loaded()));
    EXPECT_EQ(plotter.n, 1);
    EXPECT_EQ(plotter.xmax, 1);
    EXPECT_EQ(plotter.ymax, 1);
    EXPECT_EQ(plotter.yCaption, "Counts");
}

TEST_F(ConditioningCommands, SumDistributionClosesAnOpenMaxSum) {
    events = {{1, 2, 3, 4}, {100, 200, 300, 400.123456}};
    ASSERT_TRUE(ShowSumDistribution(s, loaded()));
    EXPECT_EQ(plotter.kind, "SumCutOff");
    EXPECT_EQ(s.settings.exp.eMaxSum.text, "1000.12");
    EXPECT_EQ(s.settings.exp.eMaxSum.value, 1000.12);
    EXPECT_DOUBLE_EQ(plotter.xmax, 1000.123456);
    s.settings.exp.eMaxSum = {"5000", 5000};
    ASSERT_TRUE(ShowSumDistribution(s, loaded()));
    EXPECT_EQ(s.settings.exp.eMaxSum.text, "5000");
}

TEST_F(ConditioningCommands, ScalerEstimateWritesTheField) {
    events = {{30, 30, 30, 30}, {31, 31, 31, 31}};
    s.settings.exp.iNumPMTforEnergy = 1;
    s.lrf.CommonResponse.set(100, 2);
    EXPECT_FALSE(EstimateScalerCommand(s, loaded()).any());
    EXPECT_EQ(host.lastMessage(), "Zero-iteration response is not supplied");
    s.flags.LrfReady = true;
    EXPECT_TRUE(EstimateScalerCommand(s, loaded()).has(Change::Results));
    EXPECT_EQ(s.settings.exp.eScaler.text, "1.525E+1");
    EXPECT_EQ(s.settings.exp.eScaler.value, 15.25);
}

TEST_F(ConditioningCommands, CutOffsThroughTheDialogsRoundTrip) {
    auto& exp = s.settings.exp;
    s.pm.CutOff[2] = 4321;
    exp.eMinSum = {"10", 10};
    exp.eMaxSum = {"900", 900};
    exp.cbSumCutOffs = true;
    host.dialogAnswers.push_back(file("cut.dat"));
    SaveCutOffs(s);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Save PMT cut-offs");
    EXPECT_EQ(host.dialogs[0].filter, "Data file|*.dat|All files|*.*");
    EXPECT_EQ(host.dialogs[0].defaultExt, "dat");
    EXPECT_EQ(host.dialogs[0].initialDir, dir.str());

    s.pm.CutOff[2] = 1e10;
    exp.eMinSum = {"0", 0};
    exp.cbSumCutOffs = false;
    exp.iPMTNum = 2;
    host.dialogAnswers.push_back(file("cut.dat"));
    const Changes c = LoadCutOffs(s);
    EXPECT_EQ(host.dialogs[1].title, "Load PMT signal Cut-offs");
    EXPECT_TRUE(c.has(Change::Results));
    EXPECT_EQ(s.pm.CutOff[2], 4321);
    EXPECT_EQ(exp.eMinSum.text, "10");
    EXPECT_TRUE(exp.cbSumCutOffs);
    EXPECT_TRUE(exp.cbEnableCutOffs);
    EXPECT_EQ(exp.eCutOff.text, "4321");  // the editor shows the loaded value
    EXPECT_TRUE(host.messages.empty());

    host.dialogAnswers.push_back(file("none.dat"));
    LoadCutOffs(s);
    EXPECT_EQ(host.lastMessage(), "File not found");
}

TEST_F(ConditioningCommands, GainsLoadedOrCopiedAreUsedAndShown) {
    auto& exp = s.settings.exp;
    for (int i = 1; i <= 4; ++i) s.pm.EstimatedGain[i] = 0.5 * i;
    host.dialogAnswers.push_back(file("g.dat"));
    SaveGains(s);
    EXPECT_EQ(host.dialogs[0].title, "Save PMT gains");
    for (int i = 1; i <= 4; ++i) s.pm.EstimatedGain[i] = 1;
    host.dialogAnswers.push_back(file("g.dat"));
    EXPECT_TRUE(LoadGains(s).has(Change::Results));
    EXPECT_EQ(host.dialogs[1].title, "Load PMT gains");
    EXPECT_EQ(s.pm.EstimatedGain[3], 1.5);
    EXPECT_TRUE(exp.cbUseEstimatedGains);
    EXPECT_TRUE(exp.cbShowGains);
    EXPECT_EQ(exp.eGain.text, "0.5");

    exp.cbUseEstimatedGains = exp.cbShowGains = false;
    s.pm.Gain[2] = 1.25;
    SetGainsFromSimulation(s);
    EXPECT_EQ(s.pm.EstimatedGain[2], 1.25);
    EXPECT_EQ(s.pm.EstimatedGain[3], 1.0);
    EXPECT_TRUE(exp.cbUseEstimatedGains);
    EXPECT_TRUE(exp.cbShowGains);
}

TEST_F(ConditioningCommands, ListOfGains) {
    s.pm.EstimatedGain[3] = 2.3456;
    s.pm.Active[3] = false;
    EXPECT_EQ(TypeGains(s), ">Estimated gain factors: 1 1 (2.35) 1 ");
}

}  // namespace
}  // namespace zarp
