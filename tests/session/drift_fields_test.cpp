// The capture and drift window's rules in the engine: the field commits and their messages, the
// wavelength kept inside the capture table, the neutron event file, the values shown, and a LIB
// folder without the capture table.

#include "session/drift_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "session/simulation_commands.h"
#include "simulation/simulation_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class DriftFields : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    // The capture table is looked for in LIB under the program directory, so the tests use the one
    // in the source tree.
    void SetUp() override { s.ProgramDir = ZARP_SOURCE_DIR; }
};

TEST_F(DriftFields, EachFieldRefusesOrResetsAsItsRuleSays) {
    struct Case {
        const char* control;
        const char* typed;
        const char* text;
        const char* message;
    };
    // Positions and tangents that cannot be read become 0, while drift speed, diffusion and
    // wavelength go back to 13, 0.00012 and 1.8. Speed and diffusion must also be above zero, with
    // a message of their own. A decimal comma is refused, and so is a fraction in a whole-number
    // field such as iDeltaX.
    const Case cases[] = {
        {"eTanX", "steep", "0", "Ivalid input in TangentX. Setting to 0"},
        {"eTanY", "1,2", "0", "Ivalid input in TangentY. Setting to 0"},
        {"eTanX", "-0.25", "-0.25", ""},
        {"eSourceDistance", "far", "10000", "Ivalid input in Distance from MSGC plate. Setting to 10000"},
        {"iDeltaX", "1.5", "0", "Invalid Source X-position. Setting to 0"},
        {"iDeltaY", "y", "0", "Invalid Source Y-position. Setting to 0"},
        {"iDeltaY", "-3000", "-3000", ""},
        {"iCurNIndex", "next", "1", "Invalid Index. Setting to 1"},
        {"eDriftSpeed", "fast", "13", "Ivalid input in Electron drift speed. Resetting!"},
        {"eDriftSpeed", "0", "13", "Electron drift speed should be positive. Resetting!"},
        {"eDriftSpeed", "-4", "13", "Electron drift speed should be positive. Resetting!"},
        {"eDriftSpeed", "9.5", "9.5", ""},
        {"eDtrans", "wide", "0.00012", "Ivalid input in Transverse diffusion coefficient. Resetting!"},
        {"eDtrans", "0", "0.00012", "Transverse diffusion coefficient should be positive. Resetting!"},
        {"eNeutrWave", "blue", "1.8", "Ivalid input in Neutron wavelength. Resetting!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        // A new state per case, so that the 9.5 accepted for the drift speed cannot become the
        // value that a later case falls back to.
        RunState fresh{host};
        fresh.ProgramDir = ZARP_SOURCE_DIR;
        const CommitOutcome o = commitDriftField(fresh, c.control, c.typed);
        EXPECT_TRUE(o.known);
        EXPECT_EQ(o.text, c.text);
        // The field read back on its own must give the same text as the outcome did.
        EXPECT_EQ(driftFieldText(fresh, c.control), c.text);
        EXPECT_EQ(o.message, c.message);
    }
}

TEST_F(DriftFields, AWavelengthOutsideTheCaptureTableIsMovedToItsEnd) {
    // Opening the window loads the capture table, and the limits for the wavelength come from it.
    ASSERT_EQ(OpenDriftWindow(s), "");
    struct Case {
        const char* typed;
        const char* text;
        const char* message;
    };
    // The table runs from 0.1 to 20: 25 comes down to 20, 0.01 goes up to 0.1, and 4 lies inside
    // and stays as typed.
    const Case cases[] = {
        {"25", "20", "Current wavelength is above the maximum value in the library file!"},
        {"0.01", "0.1",
         "Current wavelength is below the minimum value in the library file! Setting to minimum."},
        {"4", "4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const CommitOutcome o = commitDriftField(s, "eNeutrWave", c.typed);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(s.settings.drift.eNeutrWave.text, c.text);
    }
}

TEST_F(DriftFields, OpeningShowsTheCaptureValuesAndGasQuantities) {
    ASSERT_EQ(OpenDriftWindow(s), "");
    // A copy, so it still holds the values of the straight beam when the tangent changes below.
    const CaptureValues v = s.physics.captureValues;
    EXPECT_EQ(driftDisplayText(s, "eNeutronCrossSection"), formatFixed(v.sigma, 0));
    EXPECT_EQ(driftDisplayText(s, "eMeanFreePath"), formatFixed(v.meanFreePath, 0));
    EXPECT_NEAR(v.meanFreePath, 76800.0, 300.0);
    EXPECT_EQ(driftDisplayText(s, "eFractionCaptured"), formatGeneral(v.fraction, 4));
    // Total gas density of 2 bar at 24 C, and the reduced field of 2000 V/cm in it.
    const double n = 2.0 * 100000.0 * 7.246376811594203e22 / 297.15 * 1e-6;
    // n comes to about 4.877e19, and 2000 / n to about 4.10e-17. The expected texts go through the
    // formatter with the same number of digits, so rounding cannot make them differ.
    EXPECT_EQ(driftDisplayText(s, "eTotDens"), formatExponent(n, 3));
    EXPECT_EQ(driftDisplayText(s, "eEoverN"), formatExponent(2000.0 / n, 3));
    EXPECT_EQ(driftDisplayText(s, "eRMSdev"),
              formatFixed(DiffusionSigma(0.00012, s.settings.det.DriftGap(), 13.0), 1));
    // A slanted beam crosses more gas: the refreshed values follow the tangent.
    commitDriftField(s, "eTanX", "1");
    // The commit recalculates the capture values by itself. At tangent 1 the path through the gas
    // is longer by the square root of 2, about 1.41.
    EXPECT_GT(s.physics.captureValues.fraction, v.fraction);
    // A new baseline with the tangent already at 1, so that the next rise is due to the pressure
    // alone.
    const double before = s.physics.captureValues.fraction;
    s.settings.det.eHe3pressure = TextValue{"2", 2.0};
    // The pressure was written straight into the settings, past any commit, so the values have to
    // be refreshed explicitly.
    RefreshDriftValues(s);
    EXPECT_GT(s.physics.captureValues.fraction, before);
}

TEST_F(DriftFields, WithoutTheCaptureTableTheGeneratorTestRefusesAndTheProgramGoesOn) {
    // An empty directory has no LIB folder, so the table cannot be found.
    TempDir empty;
    s.ProgramDir = empty.str();
    // The missing table does not count as a failure to open: the return is empty and the notice
    // goes through the host.
    EXPECT_EQ(OpenDriftWindow(s), "");
    EXPECT_NE(std::find(host.messages.begin(), host.messages.end(),
                        "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory"),
              host.messages.end());
    // The mean free path stays blank without the table, but the cross section still has a value to
    // show.
    EXPECT_EQ(driftDisplayText(s, "eMeanFreePath"), "");
    EXPECT_EQ(driftDisplayText(s, "eNeutronCrossSection"), "5700");
    // The generator test tries the table again and says once why it cannot run.
    host.messages.clear();
    // The empty return again carries no reason; the single message to the host does.
    EXPECT_EQ(TestNeutronGeneratorCommand(s), "");
    EXPECT_EQ(std::count(host.messages.begin(), host.messages.end(),
                         "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory"),
              1);
    // The wavelength is taken as typed.
    EXPECT_EQ(commitDriftField(s, "eNeutrWave", "30").text, "30");
}

class EventFile : public DriftFields {
protected:
    TempDir dir;
    void SetUp() override {
        // This override replaces the one of DriftFields, so it has to call it or the program
        // directory would stay unset.
        DriftFields::SetUp();
        // Three records of five numbers; the fifth is the wavelength that a run takes over.
        dir.write("n.dat", "100 200 0.1 0 1.8\n-300 400 0 0.2 2.5\n500 -600 0 0 4\n");
        // Three numbers instead of five, which makes the file unreadable as a set of events.
        dir.write("bad.dat", "100 200 0.1\n");
    }
};

TEST_F(EventFile, CheckingTheBoxOpensTheFileAndShowsItsFirstRecord) {
    // The name has to be queued first, since ticking the box opens the dialog at once.
    host.dialogAnswers.push_back(dir.str() + "/n.dat");
    const CommitOutcome o = setDriftChoice(s, "cbFromEventFile", 1);
    EXPECT_TRUE(o.accepted);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Load neutron event file");
    EXPECT_EQ(host.dialogs[0].filter, "Data files|*.dat|Text files|*.txt|All files|*.*");
    EXPECT_EQ(host.dialogs[0].initialDir, s.ProgramDir);
    EXPECT_EQ(driftChoice(s, "cbFromEventFile"), 1);
    // The event file and monochromatic neutrons exclude each other, so ticking one box clears the
    // other.
    EXPECT_EQ(driftChoice(s, "cbMonochromNeutrons"), 0);
    EXPECT_EQ(driftDisplayText(s, "eTotEvents"), "3");
    EXPECT_EQ(driftDisplayText(s, "eCurNData"), "100 200 0.1 0 1.8");
    EXPECT_TRUE(driftControlEnabled(s, "iCurNIndex"));
    // The commands for several neutrons and for an area are off while records come from the file.
    for (const char* c : {"seNum", "bSimNneutr", "sbAreaSim"}) EXPECT_FALSE(driftControlEnabled(s, c)) << c;

    // Record 5 of 3 is the last one; the record shown follows the index.
    EXPECT_EQ(commitDriftField(s, "iCurNIndex", "5").text, "3");
    EXPECT_EQ(driftDisplayText(s, "eCurNData"), "500 -600 0 0 4");
    // The index is held at the ends instead of going round: -2 gives record 1, as 5 gave record 3.
    EXPECT_EQ(commitDriftField(s, "iCurNIndex", "-2").text, "1");
    EXPECT_EQ(commitDriftField(s, "iCurNIndex", "2").text, "2");
    EXPECT_EQ(driftDisplayText(s, "eCurNData"), "-300 400 0 0.2 2.5");

    // Unchecking closes it: monochromatic neutrons again, the fields cleared.
    setDriftChoice(s, "cbFromEventFile", 0);
    EXPECT_EQ(driftChoice(s, "cbMonochromNeutrons"), 1);
    EXPECT_EQ(driftDisplayText(s, "eTotEvents"), "");
    EXPECT_EQ(driftDisplayText(s, "eCurNData"), "");
    EXPECT_FALSE(driftControlEnabled(s, "iCurNIndex"));
    EXPECT_TRUE(driftControlEnabled(s, "bSimNneutr"));
}

TEST(EventFileRun, ARecordOutsideTheCaptureTableStopsTheRunAndLeavesTheSetUp) {
    testing_sim::SimWorld w;
    // The simulation world has its own directory, so the capture table is copied there for the run
    // to find.
    std::filesystem::copy(std::filesystem::path(ZARP_SOURCE_DIR) / "LIB", w.dir.path() / "LIB",
                          std::filesystem::copy_options::recursive);
    // The second record's wavelength of 40 lies above the table's end at 20, between two records
    // that are within it.
    w.dir.write("n.dat", "100 200 0 0 2.5\n0 0 0 0 40\n300 0 0 0 3\n");
    w.host.dialogAnswers.push_back(w.dir.str() + "/n.dat");
    ASSERT_TRUE(setDriftChoice(w.s, "cbFromEventFile", 1).accepted);
    w.s.settings.sim.cbDrift = true;
    ASSERT_TRUE(SimulateOneEventCommand(w.s));
    // The first run takes its wavelength from record 1 and moves the index to record 2, the one
    // the next run will use.
    EXPECT_EQ(w.s.settings.drift.eNeutrWave.text, "2.5");
    EXPECT_EQ(w.s.settings.drift.iCurNIndex, 2);
    EXPECT_FALSE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(w.host.lastMessage(),
              "Neutron wavelength from the event file is above the maximum value in the library file!");
    // The wavelength in force and the record to use next are those before the refused record.
    EXPECT_EQ(w.s.settings.drift.eNeutrWave.text, "2.5");
    EXPECT_EQ(w.s.settings.drift.iCurNIndex, 2);
    // The display shows the record the index points to, so the user can see which one was refused.
    EXPECT_EQ(driftDisplayText(w.s, "eCurNData"), "0 0 0 0 40");
    // A refused run must clear this flag as a finished one does, or the state would still claim
    // that a run is going on.
    EXPECT_FALSE(w.s.flags.RunInProgress);
    // Past it, the run goes on.
    EXPECT_EQ(commitDriftField(w.s, "iCurNIndex", "3").text, "3");
    EXPECT_TRUE(SimulateOneEventCommand(w.s));
    EXPECT_EQ(w.s.settings.drift.eNeutrWave.text, "3");
}

TEST_F(EventFile, ACancelledOrUnreadableFileLeavesMonochromaticNeutrons) {
    // An empty answer stands for a cancelled dialog. It unticks the box without a message, while
    // an unreadable file unticks it with one.
    host.dialogAnswers.push_back(std::nullopt);
    EXPECT_EQ(setDriftChoice(s, "cbFromEventFile", 1).message, "");
    EXPECT_EQ(driftChoice(s, "cbFromEventFile"), 0);
    host.dialogAnswers.push_back(dir.str() + "/bad.dat");
    EXPECT_EQ(setDriftChoice(s, "cbFromEventFile", 1).message, "Error loading event file!");
    EXPECT_EQ(driftChoice(s, "cbFromEventFile"), 0);
    EXPECT_EQ(driftChoice(s, "cbMonochromNeutrons"), 1);
}

TEST_F(DriftFields, CloseIsRefusedWhileAFieldNeededACorrection) {
    std::vector<std::string> texts;
    // The texts go in the order of driftFields(), and the commits come back in that order too.
    for (const std::string& n : driftFields()) texts.push_back(driftFieldText(s, n));
    // The texts are those already shown, so nothing needs correcting and the window may close.
    EXPECT_TRUE(commitDriftFieldsForClose(s, texts).mayClose);
    EXPECT_EQ(driftFields().front(), "eTanX");
    EXPECT_EQ(driftFields().back(), "eNeutrWave");
    // Index 6 holds as long as the five source fields and iCurNIndex come before the drift speed.
    texts[6] = "-1";  // eDriftSpeed
    const DriftCloseOutcome o = commitDriftFieldsForClose(s, texts);
    // The speed has been reset to a valid value, yet the window stays open, so the correction can
    // be seen before it closes.
    EXPECT_FALSE(o.mayClose);
    EXPECT_EQ(o.commits[6].message, "Electron drift speed should be positive. Resetting!");
}

}  // namespace
}  // namespace zarp
