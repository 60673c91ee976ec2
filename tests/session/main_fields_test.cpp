#include "session/main_fields.h"

#include <gtest/gtest.h>

#include "geometry/detector_couplings.h"
#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"
#include "session/array_settings.h"
#include "session/field_commit.h"
#include "support/test_host.h"

namespace zarp {
namespace {

struct CommitCase {
    const char* field;
    const char* typed;
    const char* shown;    // text of the field afterwards
    const char* message;  // "" for none
};

class FieldRules : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
};

TEST_F(FieldRules, CommitTable) {
    const CommitCase cases[] = {
        {"iNN", "20000", "10000", "10 000 is the maximum number of neutrons."},
        {"iNN", "0", "1", "Should be at least one neutron :)"},
        {"iNN", "12x", "100", "Invalid input in number of neutrons. Resetting!"},
        {"iNN", "250", "250", ""},
        {"iNE", "abc", "250000", "Invalid input in number of photons per neutron. Resetting!"},
        {"iNE", "0", "1", ""},
        {"iNE", "2000000000", "1000000000", ""},
        {"SimNumber", "x", "1", "Invalid input in number of neutrons. Resetting!"},
        {"SimNumber", "0", "1", ""},
        {"eEffDP", "1e-2", "1e-2", ""},
        {"eEffDP", "0", "0.05",
         "Effective detection probability should be greater than 0 and less or equal to 1. Resetting"},
        {"eEffDP", "1.5", "0.05",
         "Effective detection probability should be greater than 0 and less or equal to 1. Resetting"},
        {"eEffDP", "1", "1", ""},
        {"eEffDP", "1,5", "0.05", "Ivalid input in photon detection probability. Resetting"},
        {"iPMTd", "", "36000", "Invalid input in PMT active diamter. Resetting!"},
        {"iOFFPMT", "q", "39000", "Invalid PMT center-to-center input. Resetting!"},
        {"iNhor", "25", "10", ""},
        {"iNhor", "1", "2", ""},
        {"iNvert", "-", "5", "PMT in Y: invalid input. Resetting!"},
        {"iNumRings", "0", "1", ""},
        {"iNumRings", "x", "1", "Invalid input in # or rings. Resetting!"},
        {"iPixelsSide", "x", "60", "Invalid input of number of pixels. Resetting"},
        {"iPixelsSide", "300", "255", ""},
        {"edarkCountProbability", "2", "0",
         "Dark count probability should have value between 0 and 1! Resetting."},
        {"edarkCountProbability", "z", "0", "Invalid input in Dark count probability! Resetting"},
        {"eDriftField", "0", "2000", "Drift field cannot be zero!"},
        {"eDriftField", "-500", "-500", ""},
        {"iCF4P", "0.5", "1", "CF4 pressure should be 1 bar or more!"},
        {"iCF4P", "x", "1", "CF4 pressure: invalid input!"},
        {"iCF4P", "2.5", "2.5", ""},
        {"eHe3pressure", "0", "1", "He-3 pressure cannot be zero!"},
        {"eGasTemperature", "t", "24", "Gas temperature: invalid input!"},
        {"eGasTemperature", "-20", "-20", ""},
        {"iAnodePitch", "50", "100", "Too small MSGC pitch. Setting to minimum value of 100 um!"},
        {"iAnodePitch", "x", "1000", "MSGC pitch: invalid input!"},
        {"iAnodeOffset", "y", "0", "MSGC offset: invalid input!"},
        {"iNumThreads", "x", "1", "Invalid input in Number of threads. Setting to 1"},
        {"iNumThreads", "21", "1", "Invalid input in Number of threads. Setting to 1"},
        {"iNumThreads", "4", "4", ""},
        {"iXfrom", "a", "-19500", "Invalid input in Xfrom. Resetting!"},
        {"iYto", "a", "19500", "Invalid input in Yto. Resetting!"},
        {"iAreaStep", "a", "3000", "Invalid input in Area Step. Resetting!"},
        {"iAreaStep", "10", "100", ""},
        {"seNum", "a", "100",
         "Invalid input of maximum number of neutrons through the mask. Resetting to 100"},
        {"iPMTtoMS", "k", "16000", "MSGC-to-PMT distance: invalid input!"},
        {"iWindowThickness", "k", "5000", "Window thickness: invalid input!"},
        {"iMStoWind", "k", "10000", "MSGC-to-Window distance: invalid input!"},
        {"iMSGCtoGrid", "k", "10000", "MSGC-to-Grid distance: invalid input!"},
    };
    for (const auto& c : cases) {
        TestHost h;
        RunState st{h};
        CommitOutcome o = commitField(st, c.field, c.typed);
        EXPECT_TRUE(o.known) << c.field;
        EXPECT_EQ(o.text, c.shown) << c.field << " <- " << c.typed;
        EXPECT_EQ(o.message, c.message) << c.field << " <- " << c.typed;
        EXPECT_EQ(fieldText(st, c.field), c.shown) << c.field;
    }
}

// A point or an exponent in an integer field reaches the commit, which refuses the text with the
// field's message; never digits the user did not mean.
TEST_F(FieldRules, IntegerFieldsRefuseRealText) {
    const CommitCase cases[] = {
        {"iNN", "1e3", "100", "Invalid input in number of neutrons. Resetting!"},
        {"iNE", "2.5E5", "250000", "Invalid input in number of photons per neutron. Resetting!"},
        {"iPMTtoMS", "16000.5", "16000", "MSGC-to-PMT distance: invalid input!"},
        {"iPMTd", "36000.0", "36000", "Invalid input in PMT active diamter. Resetting!"},
    };
    for (const auto& c : cases) {
        TestHost h;
        RunState st{h};
        CommitOutcome o = commitField(st, c.field, c.typed);
        EXPECT_EQ(o.text, c.shown) << c.field << " <- " << c.typed;
        EXPECT_EQ(o.message, c.message) << c.field << " <- " << c.typed;
        EXPECT_EQ(fieldText(st, c.field), c.shown) << c.field;
    }
}

// Lengths that would leave a PM without a photocathode, collapse the array, or reach beyond the LRF
// are refused with a message naming the field; the old value stays.
TEST_F(FieldRules, LengthsStayWithinThePhysicalRanges) {
    const char* size = "PMT active size should be from 100 to 400000 um! Resetting.";
    const char* pitch = "PMT center-to-center distance should be from 100 to 400000 um! Resetting.";
    const char* plane = "MSGC-to-PMT distance should be from 2000 to 10000000 um! Resetting.";
    const CommitCase cases[] = {
        {"iPMTd", "-5000", "36000", size},
        {"iPMTd", "0", "36000", size},
        {"iPMTd", "99", "36000", size},
        {"iPMTd", "100", "100", ""},
        {"iPMTd", "400000", "400000", ""},
        {"iPMTd", "400001", "36000", size},
        {"iOFFPMT", "-39000", "39000", pitch},
        {"iOFFPMT", "0", "39000", pitch},
        {"iOFFPMT", "100", "100", ""},
        {"iPMTtoMS", "10000001", "16000", plane},
        {"iPMTtoMS", "-5000", "15000", ""},  // typed: raised to the window's outer face
        {"iSH", "195000", "195000", ""},
        {"iSH", "-400001", "0", "Source position X should be from -400000 to 400000 um! Resetting."},
        {"iSV", "400001", "0", "Source position Y should be from -400000 to 400000 um! Resetting."},
        {"iXfrom", "-400001", "-19500", "Xfrom should be from -400000 to 400000 um! Resetting."},
        {"iYto", "1000000", "19500", "Yto should be from -400000 to 400000 um! Resetting."},
    };
    for (const auto& c : cases) {
        TestHost h;
        RunState st{h};
        CommitOutcome o = commitField(st, c.field, c.typed);
        EXPECT_EQ(o.text, c.shown) << c.field << " <- " << c.typed;
        EXPECT_EQ(o.message, c.message) << c.field << " <- " << c.typed;
        EXPECT_EQ(fieldText(st, c.field), c.shown) << c.field;
    }
}

TEST_F(FieldRules, CommittedValuesReachTheSettings) {
    commitField(s, "eEffDP", "1e-2");
    EXPECT_DOUBLE_EQ(s.settings.sim.eEffDP.value, 0.01);
    commitField(s, "iNN", "20000");
    EXPECT_EQ(s.settings.sim.iNN, 10000);
    EXPECT_EQ(s.settings.dc.seCrossEvents, 10000);  // the distortion window follows
    commitField(s, "iCF4P", "0.5");
    EXPECT_DOUBLE_EQ(s.settings.det.iCF4P.value, 1.0);
    commitField(s, "iPixelsSide", "7");
    EXPECT_EQ(s.settings.det.ePixels, "49");
    EXPECT_EQ(s.settings.det.ePixelSize, "5142.9");
}

TEST_F(FieldRules, WindowThicknessIsLimitedByTheGapAndDecidesCbGap) {
    auto& d = s.settings.det;
    ASSERT_EQ(d.iPMTtoMS, 16000);
    ASSERT_EQ(d.iMStoWind, 10000);
    EXPECT_FALSE(gapEditable(d));

    auto o = commitField(s, "iWindowThickness", "8000");
    EXPECT_EQ(o.text, "6000");
    EXPECT_EQ(o.message, "");
    EXPECT_TRUE(s.flags.GeometryCorrected);
    EXPECT_TRUE(controlEnabled(s, "cbGap"));
    setChoice(s, "cbGap", 0);
    EXPECT_FALSE(d.cbGap);  // optical contact is allowed now

    s.flags.GeometryCorrected = false;
    commitField(s, "iWindowThickness", "5000");
    EXPECT_FALSE(s.flags.GeometryCorrected);
    EXPECT_FALSE(controlEnabled(s, "cbGap"));
    EXPECT_TRUE(d.cbGap);  // forced back to a gas gap
}

TEST_F(FieldRules, PlaneRules) {
    auto& d = s.settings.det;
    commitField(s, "iPMTtoMS", "9000");  // closer than window + gap: raised silently
    EXPECT_EQ(d.iPMTtoMS, 15000);
    commitField(s, "iMStoWind", "50000");  // lowered to what the PM plane leaves
    EXPECT_EQ(d.iMStoWind, 10000);
    commitField(s, "iPMTtoMS", "40000");
    commitField(s, "iMSGCtoGrid", "20000");  // never beyond the window
    EXPECT_EQ(d.iMSGCtoGrid, 10000);
    commitField(s, "iMStoWind", "3000");  // the grid follows the window inwards
    EXPECT_EQ(d.iMSGCtoGrid, 3000);
    EXPECT_EQ(d.DriftGap(), 3000);
    d.cbDriftGrid = true;
    EXPECT_EQ(d.DriftGap(), 3000);
    commitField(s, "iMSGCtoGrid", "500");
    EXPECT_EQ(d.iMSGCtoGrid, 1000);
    EXPECT_EQ(d.DriftGap(), 1000);
    // The PM plane stays behind the window whatever is typed.
    commitField(s, "iPMTtoMS", "7000");
    commitField(s, "iWindowThickness", "100000");
    EXPECT_GE(d.iPMTtoMS, d.iWindowThickness + d.iMStoWind);
}

TEST_F(FieldRules, StartupSkipsCrossChecksAndStaleness) {
    s.flags.SingleResultShown = true;
    s.flags.StartingUp = true;
    commitField(s, "iPMTtoMS", "9000");
    EXPECT_EQ(s.settings.det.iPMTtoMS, 9000);
    EXPECT_TRUE(s.flags.SingleResultShown);
    s.flags.StartingUp = false;
    commitField(s, "iNN", "300");
    EXPECT_FALSE(s.flags.SingleResultShown);
}

TEST_F(FieldRules, OnlyRealChangesMakeResultsStale) {
    s.flags.SingleResultShown = s.flags.RepeatResultShown = true;
    commitField(s, "iNN", "100");  // unchanged
    EXPECT_TRUE(s.saveHitsEnabled());
    commitField(s, "SimNumber", "5");  // the run number is not a simulation setting
    EXPECT_TRUE(s.saveHitsEnabled());
    commitField(s, "eEffDP", "0.1");
    EXPECT_FALSE(s.saveHitsEnabled());
    EXPECT_FALSE(s.saveReconstructionEnabled());
}

TEST_F(FieldRules, CommitClearsEditPending) {
    s.flags.EditPending = true;
    EXPECT_FALSE(s.canStartRun());
    commitField(s, "iNN", "50");
    EXPECT_FALSE(s.flags.EditPending);
    EXPECT_TRUE(s.canStartRun());
}

TEST_F(FieldRules, KeyFilter) {
    for (char k : std::string("0123456789+-\b")) EXPECT_TRUE(acceptsKey("eEffDP", k)) << k;
    for (char k : std::string(".eE")) {
        EXPECT_TRUE(acceptsKey("eEffDP", k));
        EXPECT_TRUE(acceptsKey("iNN", k));  // the commit refuses "1e3" and "1.5", the filter does not
    }
    for (char k : std::string(",a x")) EXPECT_FALSE(acceptsKey("eEffDP", k)) << k;
}

TEST_F(FieldRules, CheckBoxCouplings) {
    auto& sim = s.settings.sim;
    setChoice(s, "cbApplySmearingMain", 1);
    EXPECT_TRUE(sim.cbReconstructEnenrgy);

    setChoice(s, "cbFsimEleDrift", 1);
    EXPECT_TRUE(sim.cbDrift);
    setChoice(s, "cbDrift", 0);
    EXPECT_FALSE(sim.cbFsimEleDrift);

    sim.cbReconstructEnenrgy = false;
    setChoice(s, "cbProtTrit", 1);
    EXPECT_FALSE(sim.cbReconstructEnenrgy);  // tracks alone do not change the energy
    setChoice(s, "cbDrift", 1);
    EXPECT_TRUE(sim.cbReconstructEnenrgy);

    // Mirrored controls are one setting.
    setChoice(s, "cbActivateGain", 1);
    EXPECT_EQ(choiceValue(s, "cbuseGains"), 1);
    EXPECT_TRUE(controlEnabled(s, "cbKnowsGains"));

    setChoice(s, "cbxPMsi", 1);
    EXPECT_EQ(s.settings.det.cbPMTshape, 1);
    EXPECT_FALSE(controlEnabled(s, "cbLoadArea"));
    EXPECT_TRUE(controlEnabled(s, "cbShowSiPMpixels"));
}

TEST_F(FieldRules, AreaResponseSwitchNeedsEveryEnabledPm) {
    EXPECT_FALSE(controlEnabled(s, "cbApplyArea"));
    for (int i = 1; i <= 3; ++i) s.pm.AreaFile[i] = 0;
    EXPECT_FALSE(controlEnabled(s, "cbApplyArea"));
    s.pm.Disabled[4] = true;
    s.pm.DisabledCount = 1;
    EXPECT_TRUE(controlEnabled(s, "cbApplyArea"));
}

TEST_F(FieldRules, UnknownControl) {
    EXPECT_FALSE(commitField(s, "nope", "1").known);
    EXPECT_FALSE(setChoice(s, "nope", 1));
}

// A window's own table goes through the same walk: a stated value for refused entries, a limit with
// its message, a condition on staleness and a hook after the value is stored.
bool smearingOn(const RunState& s) {
    return s.settings.sim.cbApplySmearingMain;
}
void countCommit(RunState& s, std::string_view) {
    ++s.settings.sim.iNN;
}

const std::vector<FieldRule<RunState>>& windowRules() {
    static const std::vector<FieldRule<RunState>> rules = {
        {.name = "iW",
         .tref = ZARP_FIELD_TEXT(RunState, settings.calc.iW),
         .bad = "unreadable",
         .badText = "33.4",
         .outside = "out of range",
         .above = 0.0,
         .atMost = 100.0,
         .invalidateIf = smearingOn,
         .after = countCommit},
        {.name = "iGain",
         .tref = ZARP_FIELD_TEXT(RunState, settings.calc.iGain),
         .outside = "not positive",
         .above = 0.0},
        {.name = "iStepForSave",
         .iref = ZARP_FIELD_INT(RunState, settings.alg.iStepForSave),
         .lo = 100,
         .hi = 1000,
         .keepsResults = true},
    };
    return rules;
}

// A window's commit: the table's rule, then the results made stale as the outcome says.
CommitOutcome commitWindowField(RunState& s, std::string_view control, std::string_view typed) {
    CommitOutcome o = commitWithRules(s, windowRules(), control, typed);
    settleResults(s, o);
    return o;
}

TEST_F(FieldRules, WindowTable) {
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
        const char* message;
        bool reset;
    };
    const Case cases[] = {
        {"iW", "20", "20", "", false},
        {"iW", "100", "100", "", false},
        {"iW", "100.5", "33.4", "out of range", true},
        {"iW", "0", "33.4", "out of range", true},
        {"iW", "x", "33.4", "unreadable", true},
        {"iGain", "-1", "70", "not positive", false},  // no stated value: the old one comes back
        {"iGain", "x", "70", "", false},               // no message for unreadable text
        {"iGain", "1e3", "1e3", "", false},
        {"iStepForSave", "5", "100", "", false},
        {"iStepForSave", "y", "100", "", false},
        {"iStepForSave", "5000", "1000", "", false},
    };
    for (const Case& c : cases) {
        TestHost h;
        RunState st{h};
        const CommitOutcome o = commitWindowField(st, c.field, c.typed);
        EXPECT_TRUE(o.known) << c.field;
        EXPECT_EQ(o.text, c.shown) << c.field << " <- " << c.typed;
        EXPECT_EQ(o.message, c.message) << c.field << " <- " << c.typed;
        EXPECT_EQ(o.reset, c.reset) << c.field << " <- " << c.typed;
        EXPECT_EQ(ruleFieldText(st, *findRule(windowRules(), c.field)), c.shown) << c.field;
    }
    EXPECT_FALSE(commitWindowField(s, "iNN", "1").known);  // not in this table
    EXPECT_EQ(findRule(windowRules(), "iNN"), nullptr);
}

TEST_F(FieldRules, WindowTableStalenessAndHook) {
    const int32_t nn = s.settings.sim.iNN;
    s.flags.SingleResultShown = true;
    commitWindowField(s, "iW", "20");  // changed, but smearing is off
    EXPECT_TRUE(s.flags.SingleResultShown);
    EXPECT_EQ(s.settings.sim.iNN, nn + 1);  // the hook ran
    s.settings.sim.cbApplySmearingMain = true;
    commitWindowField(s, "iW", "20");  // unchanged
    EXPECT_TRUE(s.flags.SingleResultShown);
    commitWindowField(s, "iW", "21");
    EXPECT_FALSE(s.flags.SingleResultShown);
    EXPECT_DOUBLE_EQ(s.settings.calc.iW.value, 21.0);

    s.flags.SingleResultShown = true;
    commitWindowField(s, "iStepForSave", "700");  // a change that keeps the results
    EXPECT_EQ(s.settings.alg.iStepForSave, 700);
    EXPECT_TRUE(s.flags.SingleResultShown);
    commitWindowField(s, "iGain", "5");  // no condition: a change makes them stale
    EXPECT_FALSE(s.flags.SingleResultShown);

    // A window's table leaves the pending edit to the window.
    s.flags.EditPending = true;
    commitWindowField(s, "iGain", "6");
    EXPECT_TRUE(s.flags.EditPending);
}

// A choice made in the main window brings the rules of the window's choices with it.
TEST_F(FieldRules, MainWindowChoices) {
    s.lrf.Mode2D = true;
    CommitOutcome o = setMainWindowChoice(s, "coAlgorithmSelector", kLeastSquares);
    EXPECT_EQ(o.message, "This algorithm cannot be used with 2D response mode! Switching to 1D mode");
    EXPECT_TRUE(o.changes.has(Change::Lrf));  // the algorithms window shows the switch
    o = setMainWindowChoice(s, "coAlgorithmSelector", kCenterOfGravity);
    EXPECT_EQ(o.message, "");
    EXPECT_FALSE(o.changes.has(Change::Lrf));
    EXPECT_TRUE(o.changed);

    // SiPMs come in user-defined arrays only: the array rule of the window follows the choice.
    s.settings.det.coPMTarrangement = 1;
    setChoice(s, "cbxPMsi", 1);
    EXPECT_EQ(s.settings.det.coPMTarrangement, 1);
    setChoice(s, "cbxPMsi", 0);
    o = setMainWindowChoice(s, "cbxPMsi", 1);
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementNbyM);
}

// Checking "Show expected photo-electrons" computes them for the source at once, from solid angles
// for PMTs, from the LRF (generated for it) for SiPMs; no simulation has to run first.
TEST(ExpectedPhotoelectronsShown, CheckingTheBoxComputesThem) {
    for (const bool sipm : {false, true}) {
        TestHost host;
        RunState s{host};
        ApplyArrangement(s);  // "4 PMTs", source at the centre
        updateArrayForRedraw(s);
        if (sipm) setMainWindowChoice(s, "cbxPMsi", 1);
        ASSERT_FALSE(s.flags.LrfReady);
        const CommitOutcome o = setMainWindowChoice(s, "cbCompareAnalytic", 1);
        EXPECT_TRUE(o.changes.has(Change::DetectorView)) << sipm;
        int64_t total = 0;
        for (int k = 1; k <= 4; ++k) {
            EXPECT_GT(s.pm.ExpectedPe[k], 0) << sipm << " PM " << k;
            total += s.pm.ExpectedPe[k];
        }
        // The four PMs are placed symmetrically about the source.
        EXPECT_EQ(s.pm.ExpectedPe[1], s.pm.ExpectedPe[4]) << sipm;
        EXPECT_EQ(s.optics.ExpectedTotal, total) << sipm;
        EXPECT_EQ(s.flags.LrfReady, sipm);
    }
}

}  // namespace
}  // namespace zarp
