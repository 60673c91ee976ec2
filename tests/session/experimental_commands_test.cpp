/*
 * Checks how measured and simulated data enter the program and how they leave it. PM positions
 * come first and switch on experimental mode, an event file is then read against that array, and
 * ExitExpMode puts the settings back. A simulated log needs a single call, which takes positions,
 * set-up and events from neighbouring files. The tests compare the returned outcome, the run state
 * with its enabled controls, and the messages and run bracket recorded by the test host. Failed
 * loads are followed closely too, because some of the earlier state has to survive them.
 */
#include "session/experimental_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "geometry/pm_layout.h"
#include "session/detector_view_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/session.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

// A started program in a temporary program folder, with helpers that write data files there.
struct ExpFixture : ::testing::Test {
    TempDir dir;
    TestHost host;
    RunState s{host};

    // Messages and brackets left by start-up are cleared, so a test sees only what its own
    // commands cause.
    void SetUp() override {
        initialiseMainWindowState(s, dir.str());
        runStartupSequence(s);
        host.messages.clear();
        host.bracket.clear();
    }

    // Returns the full path, the form the loaders take and the form later compared with FileName.
    // The name may include a subfolder, as in run/log.dat.
    std::string file(const std::string& name, const std::string& content) {
        dir.write(name, content);
        return (dir.path() / name).string();
    }
    // An n x n square array at `pitch`, centred on (0, 0).
    std::string squarePositions(int n, double pitch) {
        // x changes fastest and both axes start at their lowest value. For n = 2 and a pitch of
        // 30000, PM 1 is at (-15000, -15000), PM 2 at (15000, -15000) and PM 4 at (15000, 15000).
        std::string t;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col)
                t += std::to_string((col - (n - 1) / 2.0) * pitch) + " " +
                     std::to_string((row - (n - 1) / 2.0) * pitch) + "\r\n";
        return file("positions.dat", t);
    }
    // `count` events of four PMs after two header lines.
    std::string events(const std::string& name, int count, double scale = 1.0) {
        std::string t = "Flood run\r\nPM1 PM2 PM3 PM4\r\n";
        // Four numbers a line match the four PMs of squarePositions(2, ...); a line with fewer
        // numbers than PMs is refused, so these events need a four-PM array loaded first.
        for (int k = 1; k <= count; ++k) t += std::to_string(scale * (k % 7)) + " 2.5 3e1 4\r\n";
        return file(name, t);
    }
    std::string logText() const { return s.expLog.plainText(); }
};

// Loading positions is enough to enter experimental mode; no events are needed. The test follows
// the effects through the PM table, the detector settings, the enabled controls and the log.
TEST_F(ExpFixture, PmPositionsEnterExperimentalMode) {
    s.settings.det.iPMTd = 60000;
    const ExpCommandOutcome o = LoadPmPositionsFrom(s, squarePositions(8, 60000));
    ASSERT_TRUE(o.done);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(ExperimentalModeOn(s));
    EXPECT_TRUE(s.eventSet.PmPositionsLoaded);
    EXPECT_EQ(s.pm.Count, 64);
    EXPECT_TRUE(s.pm.FromTable);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
    EXPECT_EQ(s.settings.det.lbActiveMode, 1);
    // The PMs are narrowed below the step found.
    EXPECT_EQ(s.settings.exp.eStep.text, "60000");
    EXPECT_EQ(s.settings.exp.cbLoadedArraySymmetry, 1);
    // A diameter equal to the step of 60000 is brought 1000 microns below it. The 50000 of the
    // next test is already below the step and is not touched.
    EXPECT_EQ(s.settings.det.iPMTd, 59000);
    EXPECT_TRUE(s.settings.exp.cbLoadExperimental);
    EXPECT_TRUE(s.expView.bLoadExpDataEnabled);
    EXPECT_FALSE(s.expView.bLoadFromMaskSimEnabled);
    EXPECT_FALSE(s.expView.coPMTarrangementEnabled);
    EXPECT_FALSE(controlEnabled(s, "coAlgorithmSelector"));
    EXPECT_FALSE(controlEnabled(s, "coPMTarrangement"));
    EXPECT_TRUE(s.settings.sim.cbKnowsGains);
    EXPECT_TRUE(o.hideResponseWindows);
    // PM numbers start at 1, so entry 0 is not looked at.
    for (int i = 1; i <= 64; ++i) EXPECT_TRUE(s.pm.Active[i]);
    const std::string log = logText();
    EXPECT_NE(log.find("Assuming square packing"), std::string::npos) << log;
    EXPECT_NE(log.find(">PMT position file: positions.dat"), std::string::npos) << log;
}

TEST_F(ExpFixture, PmDiameterBelowTheStepStays) {
    s.settings.det.iPMTd = 50000;
    LoadPmPositionsFrom(s, squarePositions(8, 60000));
    EXPECT_EQ(s.settings.det.iPMTd, 50000);
}

// Each fault has its own message, and none of them gets as far as switching the mode. In the last
// file the second line has an X but no Y.
TEST_F(ExpFixture, PmPositionsFileFaults) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing", nullptr, "Cannot open this file for reading!"},
        {"empty", "", "File is empty!"},
        {"broken", "0 0\r\n1000\r\n",
         "Wrong format! Should be: every PMT record is a line, first X then Y, in microns)"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the last message cannot come from the case before.
        host.messages.clear();
        const std::string p =
            c.content ? file(std::string(c.name) + ".dat", c.content) : (dir.path() / "none.dat").string();
        EXPECT_FALSE(LoadPmPositionsFrom(s, p).done) << c.name;
        EXPECT_EQ(host.lastMessage(), c.message) << c.name;
        EXPECT_FALSE(s.eventSet.PmPositionsLoaded) << c.name;
        EXPECT_FALSE(ExperimentalModeOn(s)) << c.name;
    }
}

TEST_F(ExpFixture, SinglePmFailsTheGeometry) {
    LoadPmPositionsFrom(s, file("one.dat", "100 200\n"));
    EXPECT_EQ(s.settings.exp.lAEresult, "Fail!");
    EXPECT_EQ(s.settings.exp.eStep.value, kUnknownStep);
    EXPECT_EQ(s.settings.exp.eStep.text, "??");
    EXPECT_NE(logText().find("Failed to understand the array geometry! Set data manually!"),
              std::string::npos);
}

// The end of the range becomes the smaller of the event count and the default of 20000: 25000
// events leave 20000, while 1234 events give 1234.
TEST_F(ExpFixture, EventCountSetsTheEndOfTheRangeOnlyBelowTheDefault) {
    struct Case {
        int events;
        const char* to;
    };
    for (const Case c : {Case{25000, "20000"}, Case{1234, "1234"}}) {
        LoadPmPositionsFrom(s, squarePositions(2, 30000));
        // The bracket check below is about the event load alone, so whatever loading the positions
        // recorded is dropped first.
        host.bracket.clear();
        const ExpCommandOutcome o = LoadExperimentalEventsFrom(s, events("ev.dat", c.events));
        ASSERT_TRUE(o.done) << c.events;
        EXPECT_EQ(s.eventSet.EventCount, c.events);
        EXPECT_EQ(s.eventSet.HeaderLines, 2);
        EXPECT_EQ(s.settings.exp.euseEventsTo.text, c.to);
        EXPECT_EQ(s.expView.eEventsLoaded, std::to_string(c.events));
        // The largest signal is the 3e1 column, since k % 7 goes no higher than 6.
        EXPECT_EQ(s.eventSet.MaxSignal, 30.0);
        EXPECT_EQ(s.eventSet.FileName, (dir.path() / "ev.dat").string());
        EXPECT_EQ(s.settings.exp.eLoadedExpData, s.eventSet.FileName);
        EXPECT_TRUE(s.expView.eventRangeEnabled);
        EXPECT_TRUE(s.expView.bPerformIterationsEnabled);
        EXPECT_FALSE(s.expView.eEventsLoadedCounting);
        // One run bracket, closed.
        EXPECT_EQ(host.bracket, (std::vector<bool>{true, false}));
        EXPECT_FALSE(s.flags.RunInProgress);
        EXPECT_TRUE(o.showLogWindow && o.showReconstructTab);
    }
}

// A failed load leaves the count and file name of the earlier set in place, while the label of
// loaded events goes to 0. The run bracket is closed on this path just as after a good load.
TEST_F(ExpFixture, BrokenEventFileKeepsTheSetLoadedBefore) {
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    const std::string good = events("good.dat", 1234);
    ASSERT_TRUE(LoadExperimentalEventsFrom(s, good).done);
    // Line 5 of the file (event 3) has three signals of four.
    const std::string bad = file("bad.dat", "h1\r\nh2\r\n1 2 3 4\r\n1 2 3 4\r\n1 2 3\r\n1 2 3 4\r\n");
    host.bracket.clear();
    EXPECT_FALSE(LoadExperimentalEventsFrom(s, bad).done);
    EXPECT_EQ(host.lastMessage(), "Event file has wrong format! Aborting");
    EXPECT_EQ(s.eventSet.EventCount, 1234);
    EXPECT_EQ(s.eventSet.FileName, good);
    EXPECT_EQ(s.expView.eEventsLoaded, "0");
    EXPECT_EQ(host.bracket, (std::vector<bool>{true, false}));
    EXPECT_NE(logText().find("line 5: the end of the line after 3 of 4 numbers"), std::string::npos)
        << logText();
}

// A file that cannot be opened is refused before the run bracket starts, so nothing is recorded. A
// file of words is only found out inside the bracket, which then has to be closed again.
TEST_F(ExpFixture, EventFilesRefusedBeforeCounting) {
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    EXPECT_FALSE(LoadExperimentalEventsFrom(s, (dir.path() / "none.dat").string()).done);
    EXPECT_EQ(host.lastMessage(), "Could not open the event file! Aborting");
    EXPECT_TRUE(host.bracket.empty());
    EXPECT_FALSE(LoadExperimentalEventsFrom(s, file("words.dat", "a\nb\n")).done);
    EXPECT_EQ(host.lastMessage(), "Wrong format!");
    EXPECT_EQ(host.bracket, (std::vector<bool>{true, false}));
}

// Loading events turns a 2D choice back to 1D, both in the setting and in the LRF state, and says
// so in a message.
TEST_F(ExpFixture, TwoDimensionalLrfsSwitchToOneD) {
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    s.settings.alg.cbForce2Dresponse = true;
    s.settings.alg.cbForce1Dresponse = false;
    s.lrf.Mode2D = true;
    LoadExperimentalEventsFrom(s, events("ev.dat", 10));
    EXPECT_EQ(host.lastMessage(), "2D response is not supported! Switching to 1D");
    EXPECT_TRUE(s.settings.alg.cbForce1Dresponse);
    EXPECT_FALSE(s.lrf.Mode2D);
}

// Leaving the mode gives each PM a gain of 1, a cut-off of 1e10 and an enabled state, whatever was
// set before. Of the event range only the end is reset, from 1234 to 20000; the typed start of 7
// stays.
TEST_F(ExpFixture, ExitRestoresGainsCutOffsAndTheRange) {
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    LoadExperimentalEventsFrom(s, events("ev.dat", 1234));
    // The values differ from PM to PM and from the defaults, for example gain 1.5 and cut-off 100
    // for PM 1, so a PM left out of the reset would show.
    for (int i = 1; i <= 4; ++i) {
        s.pm.EstimatedGain[i] = 0.5 + i;
        s.pm.CutOff[i] = 100.0 * i;
    }
    s.pm.Disabled[2] = true;
    s.settings.exp.cbEnableCutOffs = true;
    s.settings.exp.eUseEventsFrom = TextValue{"7", 7};
    s.settings.filters.cbEnergyFilter = true;
    s.settings.filters.first.Activate = true;
    ExitExpMode(s);
    EXPECT_FALSE(s.settings.filters.cbEnergyFilter);
    EXPECT_FALSE(s.settings.filters.first.Activate);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(s.pm.EstimatedGain[i], 1.0);
        EXPECT_EQ(s.pm.CutOff[i], 1e10);
        EXPECT_FALSE(s.pm.Disabled[i]);
    }
    EXPECT_FALSE(s.settings.exp.cbEnableCutOffs);
    EXPECT_EQ(s.settings.exp.euseEventsTo.text, "20000");
    EXPECT_EQ(s.settings.exp.eUseEventsFrom.text, "7");
    EXPECT_EQ(s.expView.eEventsLoaded, "0");
    EXPECT_FALSE(ExperimentalModeOn(s));
    EXPECT_EQ(s.eventSet.EventCount, 0);
    EXPECT_TRUE(s.eventSet.FileName.empty());
    EXPECT_TRUE(s.settings.exp.eLoadedExpData.empty());
    // The table that came with the loaded positions is given up as well, and the arrangement
    // selector is usable again.
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementNbyM);
    EXPECT_FALSE(s.pm.FromTable);
    EXPECT_TRUE(controlEnabled(s, "coAlgorithmSelector"));
    EXPECT_TRUE(controlEnabled(s, "coPMTarrangement"));
    EXPECT_FALSE(s.expView.eventRangeEnabled);
    EXPECT_FALSE(s.expView.bLoadExpDataEnabled);
    EXPECT_TRUE(s.expView.bloadPMTplacementEnabled && s.expView.bLoadFromMaskSimEnabled);
    EXPECT_FALSE(s.settings.exp.cbLoadExperimental);
    EXPECT_TRUE(s.settings.exp.cbAutomaticArrayData);
    EXPECT_EQ(s.settings.exp.eStep.text, "??");
}

// The conditioning and the filters go back with the mode: gains unused and unshown, no conversion, a
// scaler of 1, the filters that act switched off (their shapes stay).
TEST_F(ExpFixture, ExitResetsTheConditioningAndTheFilters) {
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    LoadExperimentalEventsFrom(s, events("ev.dat", 10));
    auto& exp = s.settings.exp;
    exp.cbUseEstimatedGains = exp.cbCorrSUMCutOffByGain = exp.cbShowGains = exp.cbShowSimGains = true;
    exp.cbDoNorm = true;
    exp.eScaler = TextValue{"12.5", 12.5};
    // The gain editor is set to PM 2 and shows its 3.25. After the exit the text has to follow
    // that PM's gain back to 1, or the editor would show a gain that is no longer stored.
    exp.iPMTNgain = 2;
    s.pm.EstimatedGain[2] = 3.25;
    exp.eGain = TextValue{"3.25", 3.25};
    auto& f = s.settings.filters;
    f.second.Activate = true;
    f.cbActivateErrorFilter = true;
    ExitExpMode(s);
    EXPECT_FALSE(exp.cbUseEstimatedGains);
    EXPECT_FALSE(exp.cbCorrSUMCutOffByGain);
    EXPECT_FALSE(exp.cbShowGains);
    EXPECT_FALSE(exp.cbShowSimGains);
    EXPECT_FALSE(exp.cbDoNorm);
    EXPECT_EQ(exp.eScaler.text, "1");
    EXPECT_EQ(exp.eScaler.value, 1.0);
    EXPECT_EQ(exp.eGain.text, "1");  // the editor shows the gain reset
    EXPECT_FALSE(f.second.Activate);
    EXPECT_TRUE(f.cbActivateErrorFilter);  // the chi-square filter keeps its state
}

// InvalidateResults empties the records only if experimental mode is on and no parameters are
// being loaded. The three calls cover mode off, mode on while loading, and mode on after loading.
TEST_F(ExpFixture, StaleResultsEmptyTheProcessedEventsOnlyInExperimentalMode) {
    s.events.records.emplace_back(1, 0.0, 0.0, 1.0, 1.0, 0.0);
    InvalidateResults(s);
    EXPECT_EQ(s.events.records.size(), 1u);  // registered by a simulation run: kept
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    // The list is set to exactly one record again, so the checks do not depend on what loading the
    // positions did to it.
    s.events.records.assign(1, TOneEvent(1, 0.0, 0.0, 1.0, 1.0, 0.0));
    s.flags.LoadingParameters = true;
    InvalidateResults(s);
    EXPECT_EQ(s.events.records.size(), 1u);
    s.flags.LoadingParameters = false;
    InvalidateResults(s);
    EXPECT_TRUE(s.events.records.empty());
}

// The point clicked is the centre of PM 1. In experimental mode a click flips Active and leaves
// Disabled alone, and a second click brings the PM back.
TEST_F(ExpFixture, DetectorViewClickSelectsPmsForProcessing) {
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    ASSERT_TRUE(toggleDisabledAt(s, -15000, -15000));
    EXPECT_FALSE(s.pm.Active[1]);
    EXPECT_FALSE(s.pm.Disabled[1]);
    ASSERT_TRUE(toggleDisabledAt(s, -15000, -15000));
    EXPECT_TRUE(s.pm.Active[1]);
}

// The two sources exclude each other, and choosing one locks load commands that belong to the
// other. The values 1 and 0 stand for checked and unchecked.
TEST_F(ExpFixture, SourceBoxes) {
    auto& v = s.expView;
    setInputDataChoice(s, "cbLoadSimulated", 1);
    EXPECT_FALSE(v.bloadPMTplacementEnabled);
    EXPECT_FALSE(v.bLoadExpDataEnabled);
    EXPECT_TRUE(v.cbShowSimGainsEnabled);
    EXPECT_TRUE(v.bSetGainFactAsMCEnabled);
    // Checking the other source unchecks this one, which gives its commands back.
    setInputDataChoice(s, "cbLoadExperimental", 1);
    EXPECT_FALSE(s.settings.exp.cbLoadSimulated);
    EXPECT_TRUE(v.bloadPMTplacementEnabled);
    EXPECT_FALSE(v.bLoadFromMaskSimEnabled);
    EXPECT_FALSE(v.cbShowSimGainsEnabled);
    // With neither source chosen, the command this box had locked is free again.
    setInputDataChoice(s, "cbLoadExperimental", 0);
    EXPECT_TRUE(v.bLoadFromMaskSimEnabled);
    // Toggling the simulated source resets experimental mode, whichever way.
    LoadPmPositionsFrom(s, squarePositions(2, 30000));
    ASSERT_TRUE(ExperimentalModeOn(s));
    // The loaded positions go together with the mode, so they must be loaded again after such a
    // change of source.
    setInputDataChoice(s, "cbLoadSimulated", 1);
    EXPECT_FALSE(ExperimentalModeOn(s));
    EXPECT_FALSE(s.eventSet.PmPositionsLoaded);
}

TEST_F(ExpFixture, EnergyColumnAndArrayBoxes) {
    setInputDataChoice(s, "cbExpDataHaveEnergy", 1);
    EXPECT_TRUE(s.expView.bShowLoadedEnSpectrumVisible);
    EXPECT_TRUE(s.expView.energyComparisonEnabled);
    setInputDataChoice(s, "cbExpDataHaveEnergy", 0);
    EXPECT_FALSE(s.expView.bShowLoadedEnSpectrumVisible);
    EXPECT_FALSE(inputDataControlEnabled(s, "eStep"));
    setInputDataChoice(s, "cbAutomaticArrayData", 0);
    EXPECT_TRUE(inputDataControlEnabled(s, "eStep"));
    EXPECT_TRUE(inputDataControlEnabled(s, "cbLoadedArraySymmetry"));
    commitInputDataField(s, "eStep", "31000");
    setInputDataChoice(s, "cbLoadedArraySymmetry", 2);
    setInputDataChoice(s, "cbAutomaticArrayData", 1);
    EXPECT_EQ(s.settings.exp.eStep.text, "??");
    EXPECT_EQ(s.settings.exp.cbLoadedArraySymmetry, 0);
}

// A PM-hits log of a mask run: the events, PMTmap.dat and the run's parameter file side by side.
struct SimulatedLog {
    std::string events;
    // Builds the run folder and leaves out the map or the parameter file on request. The broken
    // line, if given, comes after 50 good events, so its fault is met only at the end of the log.
    explicit SimulatedLog(ExpFixture& f, bool withIni = true, bool withMap = true,
                          const char* broken = nullptr) {
        fs::create_directories(f.dir.path() / "run");
        std::string t = "> header 1\r\n> header 2\r\n> header 3\r\n";
        // The capture point comes first in a line, and the last four numbers are the hits of PMs 1
        // to 4.
        for (int k = 0; k < 50; ++k) t += "-100 200 -98.5 201.25 10 20 30 40\r\n";
        if (broken) t += broken;
        events = f.file("run/log.dat", t);
        if (withMap)
            f.file("run/PMTmap.dat",
                   "PM X Y\r\n1 -15000 -15000\r\n2 15000 -15000\r\n3 -15000 15000\r\n4 15000 15000\r\n");
        if (withIni) {
            // A second program state writes the parameter file, so the file has the format the
            // program itself saves and the state under test is not touched.
            TestHost h;
            RunState other{h};
            initialiseMainWindowState(other, f.dir.str());
            runStartupSequence(other);
            EXPECT_TRUE(saveParameterFile(other, (f.dir.path() / "run" / "log.ini").string()));
        }
    }
};

// One call does the work of the two loads for measured data: the positions come from PMTmap.dat,
// and the mode is on with all 50 events counted when it returns.
TEST_F(ExpFixture, SimulatedLogLoadsPositionsSetUpAndEvents) {
    SimulatedLog log(*this);
    const ExpCommandOutcome o = LoadSimulatedEventsFrom(s, log.events);
    ASSERT_TRUE(o.done) << host.lastMessage();
    EXPECT_TRUE(ExperimentalModeOn(s));
    EXPECT_TRUE(s.eventSet.Simulated);
    EXPECT_TRUE(s.eventSet.PmPositionsLoaded);
    EXPECT_EQ(s.eventSet.HeaderLines, 3);
    EXPECT_EQ(s.eventSet.EventCount, 50);
    // A measured set of 50 events would have brought this down to 50.
    EXPECT_EQ(s.settings.exp.euseEventsTo.text, "20000");  // not changed for simulated sets
    EXPECT_EQ(s.pm.Count, 4);
    EXPECT_EQ(s.pm.X[2], 15000.0);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
    EXPECT_EQ(s.settings.exp.cbLoadedArraySymmetry, 1);
    EXPECT_TRUE(s.settings.exp.cbLoadSimulated);
    EXPECT_TRUE(s.expView.bOverlayActualEnabled);
    EXPECT_TRUE(o.showExpPage && o.hideAlgorithmsWindow);
    // A pass reads the logged events with their capture points.
    EventPass pass(s.eventSet, s.pm.Count, eventRange(s.settings.exp, s.eventSet.EventCount), false);
    // The pass has to be opened and moved on with next() before event() holds the first event.
    ASSERT_TRUE(pass.open());
    ASSERT_TRUE(pass.next());
    EXPECT_EQ(pass.event().TrueX, -100);
    // Signals are counted from 1 like the PMs, so Signal[4] is the last number of the line.
    EXPECT_EQ(pass.event().Signal[4], 40.0);
}

// Each case spoils one thing and keeps the others good. In the last one the fault is the hit count
// 20.5; fractions in the third and fourth column are normal, as the good lines have them too. Even
// there, with a good map at hand, the positions must not count as loaded afterwards.
TEST_F(ExpFixture, SimulatedLogFaults) {
    struct Case {
        const char* name;
        bool ini, map;
        const char* broken;
        const char* message;
    };
    const Case cases[] = {
        {"no map", true, false, nullptr, "Cannot open \"PMTmap.dat\" file with positions of PMT centers!"},
        {"no ini", false, true, nullptr, "The corresponding ini file was not found! Aborting"},
        {"fractional hits", true, true, "1 2 3.5 4.5 10 20.5 30 40\r\n",
         "Event file has wrong format! Aborting"},
    };
    for (const Case& c : cases) {
        TempDir fresh;
        host.messages.clear();
        // The files of the case before are removed; otherwise its map or parameter file would
        // stand in for the one this case leaves out.
        fs::remove_all(dir.path() / "run");
        SimulatedLog log(*this, c.ini, c.map, c.broken);
        EXPECT_FALSE(LoadSimulatedEventsFrom(s, log.events).done) << c.name;
        EXPECT_EQ(host.lastMessage(), c.message) << c.name;
        EXPECT_FALSE(s.eventSet.PmPositionsLoaded) << c.name;
    }
}

TEST_F(ExpFixture, DialogsStartInTheDataFolder) {
    // An answer of nullopt means the dialog was cancelled, so the test looks only at how the
    // dialog was asked for.
    host.dialogAnswers.push_back(std::nullopt);
    LoadPmPositions(s);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Load PMT positions (every PMT - one line, first X then Y, in microns)");
    EXPECT_EQ(host.dialogs[0].filter, "Data file|*.dat|All files|*.*");
    // Start-up created ProgramDir/Data.
    EXPECT_EQ(host.dialogs[0].initialDir, (dir.path() / "Data").string());
}

}  // namespace
}  // namespace zarp
