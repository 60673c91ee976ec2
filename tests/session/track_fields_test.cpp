// The track window's rules in the engine: the field commits and their messages, the switches and
// what they enable, the He-3 tables that refuse to be summed, and the close rule.

#include "session/track_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "session/simulation_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The host is declared before the run state because members are built in that order and the state
// is constructed with the host. ProgramDir points at the source tree, whose LIB folder holds the
// stopping tables. Google Test makes a new fixture for each test, so nothing carries over between
// them.
class TrackFields : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    void SetUp() override { s.ProgramDir = ZARP_SOURCE_DIR; }
};

TEST_F(TrackFields, EachFieldRefusesOrCorrectsAsItsRuleSays) {
    struct Case {
        const char* control;
        const char* typed;
        const char* text;  // shown afterwards
        const char* message;
        // True in the cases where a whole-number field gets unreadable text. The straggling widths
        // return to their old number with a message but leave this false.
        bool reset;
    };
    // Three outcomes are covered. Unreadable text restores the default with a message, and "1,5"
    // belongs here because a comma is no decimal separator. Negative straggling is refused, while
    // 0 is accepted. Whole numbers out of range are moved to the nearest limit without a message:
    // iEvNum stays in 1..100000, so 250000 becomes 100000, and iContrast in 0..90, so 95 becomes
    // 90.
    const Case cases[] = {
        {"eLongP", "abc", "199.2", "Ivalid input in Photon longitudinal straggling. Resetting!", false},
        {"eLongT", "x", "186.9", "Ivalid input in Triton longitudinal straggling. Resetting!", false},
        {"eLatP", "1,5", "260.5", "Ivalid input in Photon lateral straggling. Resetting!", false},
        {"eLatT", "?", "243.5", "Ivalid input in Triton lateral straggling. Resetting!", false},
        {"eLongP", "-0.5", "199.2", "Straggling should be positive. Resetting.", false},
        {"eLatT", "-1", "243.5", "Straggling should be positive. Resetting.", false},
        {"eLongP", "0", "0", "", false},
        {"eLatP", "310.25", "310.25", "", false},
        {"iEvNum", "many", "10000", "Invalid number of events. Setting to 10000", true},
        {"iEvNum", "0", "1", "", false},
        {"iEvNum", "-7", "1", "", false},
        {"iEvNum", "250000", "100000", "", false},
        {"iContrast", "dark", "30", "Invalid Contrast. Setting to 30", true},
        {"iContrast", "95", "90", "", false},
        {"iContrast", "-3", "0", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        // A new state for each case keeps the expected values at the start-up defaults, whatever
        // an earlier case has committed.
        RunState fresh{host};
        const CommitOutcome o = commitTrackField(fresh, c.control, c.typed);
        EXPECT_TRUE(o.known);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(trackFieldText(fresh, c.control), c.text);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.reset, c.reset);
    }
}

TEST_F(TrackFields, StragglingMakesResultsStaleOnlyWhenTracksAreSimulated) {
    s.flags.SingleResultShown = true;
    // The setting changes, but without simulated tracks no result depends on it, so the shown
    // result stays valid.
    CommitOutcome o = commitTrackField(s, "eLongP", "150");
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.changes.has(Change::Results));
    EXPECT_TRUE(s.flags.SingleResultShown);
    s.settings.sim.cbProtTrit = true;
    // The number differs from the 150 committed before, so this is a change again, and now it must
    // drop the shown result.
    o = commitTrackField(s, "eLongP", "160");
    EXPECT_TRUE(o.changes.has(Change::Results));
    EXPECT_FALSE(s.flags.SingleResultShown);
    // The displays' own settings reach no simulation.
    s.flags.SingleResultShown = true;
    o = commitTrackField(s, "iEvNum", "500");
    EXPECT_FALSE(o.changes.has(Change::Results));
    EXPECT_TRUE(s.flags.SingleResultShown);
}

TEST_F(TrackFields, StoppingInCf4FollowsTheTracksSwitchAndEnablesTheOptions) {
    for (const char* c : {"cbIncludeHe3stopping", "cbLongitudinalStruggling", "coStragglingUnits", "eLongP"})
        EXPECT_FALSE(trackControlEnabled(s, c)) << c;
    // The tracks switch of the main window also turns on CF4 stopping, which in turn opens the
    // track window's options.
    setChoice(s, "cbProtTrit", 1);
    EXPECT_TRUE(s.settings.tracks.cbCF4stopping);
    for (const char* c :
         {"cbIncludeHe3stopping", "cbLongitudinalStruggling", "cbLateralStruggling", "coStragglingUnits"})
        EXPECT_TRUE(trackControlEnabled(s, c)) << c;
    // The widths wait for their own switch.
    EXPECT_FALSE(trackControlEnabled(s, "eLongP"));
    // Each width pair follows its own switch: the longitudinal one enables eLongP and eLongT and
    // leaves eLatP disabled.
    EXPECT_TRUE(setTrackChoice(s, "cbLongitudinalStruggling", 1).accepted);
    EXPECT_TRUE(trackControlEnabled(s, "eLongP"));
    EXPECT_TRUE(trackControlEnabled(s, "eLongT"));
    EXPECT_FALSE(trackControlEnabled(s, "eLatP"));
    // Switching the tracks off disables the width again without a separate command for the
    // longitudinal switch.
    setChoice(s, "cbProtTrit", 0);
    EXPECT_FALSE(s.settings.tracks.cbCF4stopping);
    EXPECT_FALSE(trackControlEnabled(s, "eLongP"));
}

TEST_F(TrackFields, TheUnitChoiceNamesTheLabels) {
    // The bytes C2 B5 are the micro sign in UTF-8. The start-up choice multiplies the length by
    // pressure, and choice 1 is the plain length.
    EXPECT_STREQ(stragglingUnitLabel(s), "\xC2\xB5m bar");
    EXPECT_TRUE(setTrackChoice(s, "coStragglingUnits", 1).changed);
    EXPECT_STREQ(stragglingUnitLabel(s), "\xC2\xB5m");
}

// A LIB folder whose He-3 proton table has another energy grid than the CF4 one.
void writeMismatchedLib(const TempDir& dir) {
    const std::filesystem::path lib = std::filesystem::path(ZARP_SOURCE_DIR) / "LIB";
    for (const char* f : {"CF4-P-1bar.dat", "CF4-T-1bar.dat", "3He-T-1bar.dat", "He3neutronCapture.dat"}) {
        std::ifstream in(lib / f, std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        dir.write(std::string("LIB/") + f, b.str());
    }
    // Three points 2.0 apart replace the proton table. The He-3 triton table is copied unchanged,
    // so the message has to name the proton pair.
    dir.write("LIB/3He-P-1bar.dat", "0.0 0.0\n2.0 0.001\n4.0 0.002\n");
}

TEST_F(TrackFields, He3TablesOnAnotherGridAreRefusedAndTheSetUpStays) {
    TempDir dir;
    writeMismatchedLib(dir);
    s.ProgramDir = dir.str();
    // The refusal comes back in the outcome, and the box stays clear, so later calculations go on
    // with the CF4 tables.
    const CommitOutcome o = setTrackChoice(s, "cbIncludeHe3stopping", 1);
    EXPECT_EQ(o.message, "Files LIB\\CF4-P-1bar.dat and LIB\\3He-P-1bar.dat have different energy step!");
    EXPECT_FALSE(o.changed);
    EXPECT_FALSE(s.settings.tracks.cbIncludeHe3stopping);
    // The CF4 tables alone still give the tracks, and the message does not come back.
    EXPECT_EQ(ShowEnergyDeposition(s), "");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(TrackFields, He3StoppingShortensTheTracks) {
    EnsureCaptureTables(s);
    // Taken before the switch, because CurrentDepositionTables follows the settings in force at
    // the time of the call.
    const DepositionTables cf4 = CurrentDepositionTables(s);
    ASSERT_TRUE(setTrackChoice(s, "cbIncludeHe3stopping", 1).message.empty());
    EXPECT_TRUE(s.settings.tracks.cbIncludeHe3stopping);
    const DepositionTables both = CurrentDepositionTables(s);
    ASSERT_TRUE(cf4.ready() && both.ready());
    // The He-3 stopping adds to that of CF4, so both particles lose their energy over a shorter
    // path and their tables end earlier.
    EXPECT_LT(both.ProtonLast, cf4.ProtonLast);
    EXPECT_LT(both.TritonLast, cf4.TritonLast);
}

TEST_F(TrackFields, TheFootprintIsKeptForTheInformationWindow) {
    commitTrackField(s, "iEvNum", "50");
    std::string message;
    EXPECT_TRUE(ShowFootprintCommand(s, message));
    EXPECT_EQ(message, "");
    const Footprint& f = s.physics.footprint;
    // The picture is stored as one flat array of 470 x 370 = 173900 grey values.
    ASSERT_EQ(f.grey.size(), size_t(470 * 370));
    const auto texts = footprintTexts(f);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Average proton track length: ", 0), 0u);
    EXPECT_EQ(texts[1].rfind("Average triton track length: ", 0), 0u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 3), " um");
    // Without straggling every proton track has the mean length, longer than the triton's.
    EXPECT_GT(f.protonLength, f.tritonLength);
}

TEST_F(TrackFields, CloseIsRefusedWhileAFieldNeededResetting) {
    std::vector<std::string> texts;
    // The texts are matched to the fields by position, so they must follow the order of
    // trackFields(). The returned commits use the same order, which is why index 4 is iEvNum in
    // both.
    for (const std::string& n : trackFields()) texts.push_back(trackFieldText(s, n));
    EXPECT_TRUE(commitTrackFieldsForClose(s, texts).mayClose);
    texts[4] = "lots";  // iEvNum
    const TrackCloseOutcome o = commitTrackFieldsForClose(s, texts);
    // The field has already been set back to a valid 10000, yet the close is still refused, so the
    // message can be seen before the window goes.
    EXPECT_FALSE(o.mayClose);
    EXPECT_EQ(o.commits[4].message, "Invalid number of events. Setting to 10000");
    EXPECT_EQ(s.settings.tracks.iEvNum, 10000);
}

}  // namespace
}  // namespace zarp
