/*
 * Runs the PM table commands against a four-PM layout held in a temporary program folder and
 * checks the state they leave behind. Position files and dialog answers go in, and the tests then
 * read the returned message and change set together with the PM count, centres and arrangement in
 * the shared run state. Loads and edits that alter centres turn the arrangement into the table
 * one, while refused ones report a message or an empty change set. Steps within a test build on
 * each other, so their order matters.
 */
#include "session/pm_table_commands.h"

#include <gtest/gtest.h>

#include "geometry/pm_layout.h"
#include "session/array_settings.h"
#include "session/main_fields.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

const char* kFormat = "Wrong format! Should be: every PMT record is a line, first X then Y, in microns)";

class PmTableCommands : public ::testing::Test {
protected:
    // Must stay declared before the run state, which is constructed from it; members are
    // initialised in declaration order.
    TestHost host;
    RunState s{host};
    TempDir dir;
    // The arrangement has to be chosen before ApplyArrangement, which fills in the four PMs that
    // the tests count on. The program folder is the temporary one, so the dialogs start there.
    void SetUp() override {
        s.ProgramDir = dir.str();
        s.settings.det.coPMTarrangement = kArrangement4;
        ApplyArrangement(s);
    }
    std::string file(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return (dir.path() / name).string();
    }
    // Line i, counted from 0, holds 1000*i and -500*i, so every centre differs and a shifted or
    // swapped value shows up.
    static std::string lines(int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += std::to_string(1000 * i) + " " + std::to_string(-500 * i) + "\n";
        return t;
    }
};

TEST_F(PmTableCommands, LoadingNineteenLinesGivesNineteenTablePms) {
    // Both flags are raised first so that finding them lowered below proves the load cleared them.
    s.flags.LrfReady = true;
    s.flags.SingleResultShown = true;
    const PmTableOutcome o = LoadPmPositions(s, file("p.dat", lines(19)));
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(s.pm.Count, 19);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
    EXPECT_TRUE(s.pm.FromTable);
    // PM arrays count from 1: PM 19 comes from line i = 18, giving 18 * 1000 and 18 * -500.
    EXPECT_EQ(s.pm.X[19], 18000);
    EXPECT_EQ(s.pm.Y[19], -9000);
    EXPECT_FALSE(s.flags.LrfReady);
    EXPECT_FALSE(s.flags.SingleResultShown);
    EXPECT_TRUE(o.changes.has(Change::DetectorView));
    for (const char* c : {"iNhor", "iNvert", "iOFFPMT", "lbCellType", "lbActiveMode", "iNumRings"})
        EXPECT_FALSE(arrayControlEnabled(s, c)) << c;
}

TEST_F(PmTableCommands, BadThirdLineKeepsTheCountButNotTheFirstCentres) {
    const PmTableOutcome o = LoadPmPositions(s, file("p.dat", "1 2\n3 4\nfive 6\n7 8\n"));
    EXPECT_EQ(o.message, kFormat);
    EXPECT_EQ(s.pm.Count, 4);
    EXPECT_EQ(s.pm.X[1], 1);
    EXPECT_EQ(s.pm.Y[2], 4);
    EXPECT_EQ(s.pm.X[3], -19500);  // as the 4-PM layout had it
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
}

TEST_F(PmTableCommands, FilesThatCannotBeLoadedChangeNothing) {
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {(dir.path() / "none.dat").string(), "Cannot open this file for reading!"},
        {file("empty.dat", ""), "File is empty!"},
        {file("blank.dat", "\r\n  \r\n"), "File is empty!"},
        {file("long.dat", lines(141)), "Maximum number of PMTs is 140"},
    };
    // The cases share one run state, so each also relies on the previous refusal having left the
    // four PMs alone.
    for (const Case& c : cases) {
        const PmTableOutcome o = LoadPmPositions(s, c.path);
        EXPECT_EQ(o.message, c.message) << c.path;
        EXPECT_FALSE(o.changes.any());
        EXPECT_EQ(s.pm.Count, 4);
        EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangement4);
        EXPECT_FALSE(s.pm.FromTable);
    }
    // The accepted side of the limit: 140 lines load where 141 were refused. It runs last because
    // it replaces the layout.
    EXPECT_EQ(LoadPmPositions(s, file("full.dat", lines(140))).message, "");
    EXPECT_EQ(s.pm.Count, 140);
}

TEST_F(PmTableCommands, DialogsAndFileRoundTrip) {
    const std::string path = (dir.path() / "saved.dat").string();
    s.pm.X[2] = 19500.25;  // fractions travel through the file
    host.dialogAnswers.push_back(path);
    EXPECT_EQ(SavePmPositionsDialog(s).message, "");
    EXPECT_EQ(host.dialogs.back().title, "Save PMT positions");
    EXPECT_EQ(host.dialogs.back().filter, "Data file|*.dat|All files|*.*");
    const std::vector<PmCentre> saved = pmCentres(s.pm);

    // Switching to another layout replaces the centres, so the later match with the saved ones can
    // only come from the file.
    s.settings.det.coPMTarrangement = kArrangement9;
    ApplyArrangement(s);
    host.dialogAnswers.push_back(path);
    EXPECT_EQ(LoadPmPositionsDialog(s).message, "");
    EXPECT_EQ(host.dialogs.back().title,
              "Load PMT positions (every PMT - one line, first X then Y, in microns)");
    EXPECT_EQ(host.dialogs.back().initialDir, dir.str());  // no "Data" folder yet
    EXPECT_EQ(pmCentres(s.pm), saved);

    // Writing any file there creates the "Data" folder, which the load dialog then prefers over
    // the program folder.
    dir.write("Data/x", "");
    EXPECT_EQ(pmPositionsLoadDialog(s).initialDir, (dir.path() / "Data").string());
    // Cancelled: nothing.
    EXPECT_FALSE(LoadPmPositionsDialog(s).changes.any());
    host.dialogAnswers.push_back((dir.path() / "no" / "such" / "folder.dat").string());
    EXPECT_EQ(SavePmPositionsDialog(s).message, "No access to this file!");
}

TEST_F(PmTableCommands, EditsSwitchToTheTable) {
    auto centres = pmCentres(s.pm);
    EXPECT_FALSE(ApplyPmGrid(s, centres).changes.any());  // nothing changed: the layout stays
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangement4);
    // The centre list counts from 0 and the PM arrays from 1, so entry 0 is PM 1.
    centres[0].x = -20000;
    EXPECT_TRUE(ApplyPmGrid(s, centres).changes.has(Change::DetectorView));
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
    EXPECT_TRUE(s.pm.FromTable);
    EXPECT_EQ(s.pm.X[1], -20000);
}

TEST_F(PmTableCommands, AddRemoveAndTheirLimits) {
    s.settings.sim.cbApplyArea = true;
    EXPECT_EQ(AddPmCommand(s).message, "");
    EXPECT_EQ(s.pm.Count, 5);
    EXPECT_FALSE(s.settings.sim.cbApplyArea);
    EXPECT_TRUE(currentOverlaps(s).any);  // (0, 0) sits between the four
    // Rows count from 1; 0 stands for no selection.
    EXPECT_EQ(RemovePmCommand(s, 0).message, "Select a row first!");
    EXPECT_EQ(RemovePmCommand(s, 5).message, "");
    EXPECT_FALSE(currentOverlaps(s).any);
    // Four PMs remain here, so two removals reach the minimum of two and the third is refused with
    // the count unchanged.
    RemovePmCommand(s, 1);
    RemovePmCommand(s, 1);
    EXPECT_EQ(RemovePmCommand(s, 1).message, "Minimum number of PMTs is two!");
    EXPECT_EQ(s.pm.Count, 2);
    // Sets the count directly to reach the upper limit without adding PMs one by one.
    s.pm.Count = kMaxPms;
    EXPECT_EQ(AddPmCommand(s).message, "Maximum number of PMTs is 140");
}

// Comparing whole centre lists checks the order of the PMs as well as their coordinates.
TEST_F(PmTableCommands, MirrorsAndMovesKeepTheirInverse) {
    const auto start = pmCentres(s.pm);
    InvertYCommand(s);
    EXPECT_EQ(s.settings.det.coPMTarrangement, kArrangementFromTable);
    InvertYCommand(s);
    EXPECT_EQ(pmCentres(s.pm), start);
    SwapXYCommand(s);
    SwapXYCommand(s);
    EXPECT_EQ(pmCentres(s.pm), start);
    MovePmCommand(s, 1, 4);
    MovePmCommand(s, 4, 1);
    EXPECT_EQ(pmCentres(s.pm), start);
}

// A PM size that lets table PMs overlap is kept: the table's overlap check reports it.
TEST_F(PmTableCommands, TablePmsKeepTheirSizeAndReportTheOverlap) {
    LoadPmPositions(s, file("p.dat", "0 0\n30000 0\n"));
    EXPECT_TRUE(currentOverlaps(s).any);  // 36000 wide, 30000 apart
    commitMainWindowField(s, "iPMTd", "25000");
    EXPECT_FALSE(currentOverlaps(s).any);
    // 31000 exceeds the 30000 spacing by 1000, yet the field keeps the entered size instead of
    // reducing it to fit.
    commitMainWindowField(s, "iPMTd", "31000");
    EXPECT_TRUE(currentOverlaps(s).any);
    EXPECT_EQ(s.settings.det.iPMTd, 31000);
}

}  // namespace
}  // namespace zarp
