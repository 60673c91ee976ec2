/*
 * Runs the commands behind the experimental-data page: the signal and sum distributions, the
 * estimate of the signal per photoelectron, and the saving, loading, copying and listing of
 * cut-offs and gains. Signals reach a command through a SignalEvents, either built over the
 * in-memory list by loaded() or read from a file by loadedSignalEvents. The tests then check what
 * the command left in the RunState, what the plotter recorded and what the host was told. Answers
 * to file dialogs are queued in the host before the command that asks for them. PM arrays count
 * from 1, while the signals of one event count from 0.
 */
#include "session/conditioning_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class ConditioningCommands : public ::testing::Test {
protected:
    TestHost host;
    // Bound to host, so host has to be declared above it: members are built in the order of
    // declaration and destroyed in reverse.
    RunState s{host};
    RecordingPlotter plotter;
    TempDir dir;
    // One inner vector per event, with the signal of PM 1 at index 0.
    std::vector<std::vector<double>> events;

    ConditioningCommands() {
        s.pm.Count = 4;
        const double xy[4][2] = {{-10000, 0}, {10000, 0}, {0, -10000}, {0, 10000}};
        for (int i = 1; i <= 4; ++i) {
            // The PM arrays start at 1 and the table at 0, hence i - 1: PM 1 sits at (-10000, 0)
            // and PM 4 at (0, 10000).
            s.pm.X[i] = xy[i - 1][0];
            s.pm.Y[i] = xy[i - 1][1];
            s.pm.Active[i] = true;
        }
        s.graph.plotter = &plotter;
        plotter.graph = &s.graph;
        // The cut-off dialogs are expected to start in this directory.
        s.ProgramDir = dir.str();
    }
    // The count is fixed when this is called, but the pass reads the list when it runs, so a test
    // fills events first. The lambda holds this and must not outlive the fixture.
    SignalEvents loaded() {
        SignalEvents e;
        e.count = static_cast<int32_t>(events.size());
        e.pass = [this](const SignalVisitor& visit) {
            for (const auto& ev : events)
                if (!visit(ev)) break;
            // True even when the visitor stopped early: the result tells whether the events could
            // be read, not whether all were visited.
            return true;
        };
        return e;
    }
    std::string file(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(ConditioningCommands, SignalDistributionOfOnePm) {
    for (int v = 0; v < 400; ++v) events.push_back({1, double(v), 1, 1});
    // PM 2 reads index 1 of each event, the one signal that varies, from 0 to 399.
    s.settings.exp.iPMTNum = 2;
    ASSERT_TRUE(ShowSignalDistribution(s, loaded()));
    EXPECT_EQ(plotter.kind, "Cut-off");
    EXPECT_EQ(s.graph.CutOffPm, 2);
    // 399 / 1.995 = 200 steps, so 201 points with both ends counted.
    EXPECT_EQ(plotter.n, 201);
    EXPECT_EQ(plotter.xmin, 0);
    EXPECT_EQ(plotter.xmax, 399);
    EXPECT_EQ(plotter.xCaption, "PMT hits");
    EXPECT_EQ(plotter.yCaption, "ln(Counts)");
    EXPECT_DOUBLE_EQ(plotter.ymax, std::log(2.0));  // bins of 1.995 hold one or two signals
    EXPECT_EQ(plotter.shows, 1);
}

// With the graph hidden the command returns false, draws nothing and leaves its reason in the
// cut-off field. With the graph visible it returns true and draws a single point on axes ending at
// 1, captioned with plain counts instead of their logarithm.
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
    // The sums are 1 + 2 + 3 + 4 = 10 and 1000.123456; the larger one becomes the upper limit.
    events = {{1, 2, 3, 4}, {100, 200, 300, 400.123456}};
    ASSERT_TRUE(ShowSumDistribution(s, loaded()));
    EXPECT_EQ(plotter.kind, "SumCutOff");
    EXPECT_EQ(s.settings.exp.eMaxSum.text, "1000.12");
    // The stored value is that of the rounded text, so field and setting agree, while the plot
    // axis below keeps the full sum.
    EXPECT_EQ(s.settings.exp.eMaxSum.value, 1000.12);
    EXPECT_DOUBLE_EQ(plotter.xmax, 1000.123456);
    // A limit already entered stays, although the highest sum is far below 5000.
    s.settings.exp.eMaxSum = {"5000", 5000};
    ASSERT_TRUE(ShowSumDistribution(s, loaded()));
    EXPECT_EQ(s.settings.exp.eMaxSum.text, "5000");
}

TEST_F(ConditioningCommands, ScalerEstimateWritesTheField) {
    // The mean signal is (30 + 31) / 2 = 30.5; over the response of 2 set below it gives 15.25,
    // shown as 1.525E+1.
    events = {{30, 30, 30, 30}, {31, 31, 31, 31}};
    s.settings.exp.iNumPMTforEnergy = 1;
    s.lrf.CommonResponse.set(100, 2);
    // Refused before anything is written: no change is reported and the host gets the reason.
    // Setting the readiness label to Yes is all that the second, accepted call adds.
    EXPECT_FALSE(EstimateScalerCommand(s, loaded()).any());
    EXPECT_EQ(host.lastMessage(), "Zero-iteration response is not supplied");
    s.expView.lRespready = "Yes";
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
    // Queued before the call, because SaveCutOffs asks for its file name while it runs.
    host.dialogAnswers.push_back(file("cut.dat"));
    SaveCutOffs(s);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Save PMT cut-offs");
    EXPECT_EQ(host.dialogs[0].filter, "Data file|*.dat|All files|*.*");
    EXPECT_EQ(host.dialogs[0].defaultExt, "dat");
    EXPECT_EQ(host.dialogs[0].initialDir, dir.str());

    // Saved values are overwritten first, so the checks after the load can pass only if the file
    // really brought them back.
    s.pm.CutOff[2] = 1e10;
    exp.eMinSum = {"0", 0};
    exp.cbSumCutOffs = false;
    // Puts the editor on the PM whose cut-off changes, so the load also has to refresh the text
    // shown.
    exp.iPMTNum = 2;
    host.dialogAnswers.push_back(file("cut.dat"));
    const Changes c = LoadCutOffs(s);
    EXPECT_EQ(host.dialogs[1].title, "Load PMT signal Cut-offs");
    EXPECT_TRUE(c.has(Change::Results));
    EXPECT_EQ(s.pm.CutOff[2], 4321);
    EXPECT_EQ(exp.eMinSum.text, "10");
    EXPECT_TRUE(exp.cbSumCutOffs);
    // The test does not set this box itself: the load switches the cut-offs on.
    EXPECT_TRUE(exp.cbEnableCutOffs);
    EXPECT_EQ(exp.eCutOff.text, "4321");  // the editor shows the loaded value
    EXPECT_TRUE(host.messages.empty());

    // A name that was not written: the load reports it through the host.
    host.dialogAnswers.push_back(file("none.dat"));
    LoadCutOffs(s);
    EXPECT_EQ(host.lastMessage(), "File not found");
}

TEST_F(ConditioningCommands, GainsLoadedOrCopiedAreUsedAndShown) {
    auto& exp = s.settings.exp;
    // Gains 0.5, 1, 1.5 and 2, all different, so a value loaded into the wrong PM would show.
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
    // The gain editor was not moved from PM 1, whose loaded gain is 0.5.
    EXPECT_EQ(exp.eGain.text, "0.5");

    // Cleared again, so that the copy from the simulation has to set both boxes by itself.
    exp.cbUseEstimatedGains = exp.cbShowGains = false;
    s.pm.Gain[2] = 1.25;
    SetGainsFromSimulation(s);
    EXPECT_EQ(s.pm.EstimatedGain[2], 1.25);
    // The copy covers every PM: the 1.5 loaded for PM 3 gives way to its simulation gain of 1.
    EXPECT_EQ(s.pm.EstimatedGain[3], 1.0);
    EXPECT_TRUE(exp.cbUseEstimatedGains);
    EXPECT_TRUE(exp.cbShowGains);
}

// The shaping LRF counts as ready when the LRF tab says so, whatever the algorithms' LRF is.
TEST_F(ConditioningCommands, ScalerEstimateNeedsTheShapingLrfOfTheLrfTab) {
    events = {{30, 30, 30, 30}};
    s.lrf.CommonResponse.set(100, 2);
    s.flags.LrfReady = true;
    s.expView.lRespready = "No";
    EXPECT_FALSE(EstimateScalerCommand(s, loaded()).any());
    EXPECT_EQ(host.lastMessage(), "Zero-iteration response is not supplied");
}

// An estimate in experimental-data mode processes the events again: the list goes, the results of the
// simulation runs stay.
TEST_F(ConditioningCommands, ScalerEstimateResetsTheProcessedData) {
    events = {{30, 30, 30, 30}};
    s.lrf.CommonResponse.set(100, 2);
    s.expView.lRespready = "Yes";
    // Experimental-data mode, in which the event list holds processed events and not simulated
    // ones.
    s.flags.SimulationMode = false;
    s.events.records.assign(2, TOneEvent(1, 0.0, 0.0, 1.0, 1.0, 0.0));
    // Stands for the results of the simulation runs, which have to outlive the reset.
    s.flags.SingleResultShown = true;
    const Changes c = EstimateScalerCommand(s, loaded());
    EXPECT_TRUE(c.has(Change::ProcessedData));
    EXPECT_TRUE(c.has(Change::DetectorView));
    EXPECT_TRUE(s.events.records.empty());
    EXPECT_TRUE(s.flags.SingleResultShown);
}

// The passes move the gauge of the experimental-data page, not the one of the simulation runs.
TEST_F(ConditioningCommands, PassesMoveTheGaugeOfThePage) {
    for (int v = 0; v < 2000; ++v) events.push_back({1, double(v), 1, 1});
    int highest = 0;
    SignalEvents e = loaded();
    // Replaces the pass of loaded() with one that samples the gauge before each visit. The command
    // clears the gauge at its end, so its course can be seen only from inside a pass.
    e.pass = [this, &highest](const SignalVisitor& visit) {
        for (const auto& ev : events) {
            highest = std::max(highest, s.expView.eventsProgressPercent);
            if (!visit(ev)) break;
        }
        return true;
    };
    s.settings.exp.iPMTNum = 2;
    ASSERT_TRUE(ShowSignalDistribution(s, e));
    EXPECT_GE(highest, 50);  // the second of the two passes
    EXPECT_EQ(s.view.progressPercent, 0);
    EXPECT_EQ(s.expView.eventsProgressPercent, 0);  // cleared at the end
}

// The loaded set read from its file: header lines and the events before the range skipped, PM 1 first,
// the leading numbers of simulated lines and anything after the N signals set aside.
class LoadedEvents : public ConditioningCommands {
protected:
    // Collects what one pass delivers. A span does not own its numbers, so each event is copied.
    // With stopAfter 0 there is no limit; with 2 the visitor returns false once the second event
    // is stored, so two events come back.
    std::vector<std::vector<double>> read(const SignalEvents& e, bool* ok = nullptr, size_t stopAfter = 0) {
        std::vector<std::vector<double>> out;
        const bool r = e.pass([&](std::span<const double> signals) {
            out.emplace_back(signals.begin(), signals.end());
            return stopAfter == 0 || out.size() < stopAfter;
        });
        if (ok) *ok = r;
        return out;
    }
    // The count is taken from the caller, not from the text, so a test can claim more events than
    // the file holds.
    void loadSet(const std::string& text, int header, int count, bool simulated = false) {
        dir.write("ev.dat", text);
        s.eventSet.FileName = file("ev.dat");
        s.eventSet.HeaderLines = header;
        s.eventSet.EventCount = count;
        s.eventSet.Simulated = simulated;
    }
};

TEST_F(LoadedEvents, ExperimentalFileWithinTheRange) {
    std::string t = "Flood run\r\nPM1 PM2 PM3 PM4\r\n";
    // The fifth number, 777, lies beyond the four PM signals and must not appear in the events
    // read.
    for (int k = 1; k <= 5; ++k) t += std::to_string(k) + " 2 3.5 4e1 777\r\n";
    loadSet(t, 2, 5);
    const SignalEvents all = loadedSignalEvents(s);
    EXPECT_EQ(all.count, 5);
    bool ok = false;
    const auto every = read(all, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(every.size(), 5u);
    EXPECT_EQ(every[0], (std::vector<double>{1, 2, 3.5, 40}));
    EXPECT_EQ(every[4][0], 5);
    EXPECT_EQ(read(all).size(), 5u);  // a second pass reads the file from the top again
    EXPECT_EQ(read(all, &ok, 2).size(), 2u);
    EXPECT_TRUE(ok);  // a visitor that ends the pass is no fault

    auto& exp = s.settings.exp;
    exp.cbuseFirstEvents = true;
    exp.eUseEventsFrom = {"2", 2};
    exp.euseEventsTo = {"4", 4};
    const SignalEvents range = loadedSignalEvents(s);
    // Both ends of the range belong to it: events 2, 3 and 4, so 4 - 2 + 1 = 3.
    EXPECT_EQ(range.count, 3);
    const auto some = read(range);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some.front()[0], 2);
    EXPECT_EQ(some.back()[0], 4);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(LoadedEvents, SimulatedLogSetsTheLeadingNumbersAside) {
    // Three header lines, to agree with kSimulatedHeaderLines, then four leading numbers and four
    // signals on each line.
    loadSet("a\r\nb\r\nc\r\n10 20 1.5 2.5 7 8 9 10\r\n-3 4 0 0 1 0 0 2\r\n", kSimulatedHeaderLines, 2, true);
    const auto ev = read(loadedSignalEvents(s));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0], (std::vector<double>{7, 8, 9, 10}));
    EXPECT_EQ(ev[1], (std::vector<double>{1, 0, 0, 2}));
}

TEST_F(LoadedEvents, UnreadableFilesEndThePassWithTheirMessage) {
    loadSet("h\r\n1 2 3 4\r\n1 2 x 4\r\n1 2 3 4\r\n", 1, 3);
    bool ok = true;
    // The event before the unreadable line is still delivered; the visitor has seen it when the
    // pass fails.
    EXPECT_EQ(read(loadedSignalEvents(s), &ok).size(), 1u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(host.lastMessage(), "Event file has wrong format! Aborting");
    EXPECT_NE(s.expLog.plainText().find("Event file: line 3"), std::string::npos) << s.expLog.plainText();

    // The file shortened since it was counted.
    s.eventSet.EventCount = 10;
    s.settings.exp.cbuseFirstEvents = true;
    // The file holds three event lines, so there is no event 8 to start from and the visitor is
    // not called.
    s.settings.exp.eUseEventsFrom = {"8", 8};
    // The same message is expected again; without clearing, the earlier one would satisfy the
    // check.
    host.messages.clear();
    EXPECT_TRUE(read(loadedSignalEvents(s), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(host.lastMessage(), "Event file has wrong format! Aborting");

    s.eventSet.FileName = file("gone.dat");
    EXPECT_TRUE(read(loadedSignalEvents(s), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(host.lastMessage(), "Could not open the event file! Aborting");
}

TEST_F(ConditioningCommands, ListOfGains) {
    s.pm.EstimatedGain[3] = 2.3456;
    s.pm.Active[3] = false;
    // The inactive PM is listed in brackets rather than left out, its 2.3456 rounded to 2.35, and
    // a space follows the last gain.
    EXPECT_EQ(TypeGains(s), ">Estimated gain factors: 1 1 (2.35) 1 ");
}

}  // namespace
}  // namespace zarp
