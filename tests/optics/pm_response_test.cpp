// PM response data: angular file checks and table, AngularNorm, area files and maps, gains, the
// single-photoelectron spectrum, the Phi-Theta filter and dark counts.

#include "optics/pm_response.h"
#include "session/pm_response_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "geometry/pm_layout.h"
#include "session/dark_count_fields.h"
#include "session/engine_inputs.h"
#include "session/main_fields.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Shared state for the tests below. GoogleTest builds a new fixture for each test, so files,
// messages and loaded tables do not carry over from one to the next. The host is declared before
// the run state because members are built in declaration order and s is constructed from it.
struct ResponseFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    TempDir dir;
    // Writes the text into the test's temporary directory and returns the full path, so a call can
    // stand directly where a loader takes a file name.
    std::string file(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return (dir.path() / name).string();
    }
    void SetUp() override {
        // The "4 PMTs" layout: round PMs of 36 mm at a pitch of 39 mm.
        const LayoutPreset* p = layoutPreset(kArrangement4);
        auto& d = s.settings.det;
        d.coPMTarrangement = kArrangement4;
        d.iNhor = p->columns, d.iNvert = p->rows, d.lbCellType = p->cellType;
        d.iPMTd = p->activeSize, d.iOFFPMT = p->pitch, d.cbPMTshape = p->shape;
        BuildArray(s.pm, s.settings.det);
        // The tests below address PMs 1 to 4 by number. A fatal failure in SetUp keeps the test
        // body from running on a camera of another size.
        ASSERT_EQ(s.pm.Count, 4);
    }
};

TEST_F(ResponseFixture, AngularFileChecksNameTheLastFailingReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The last two rows fix the order of the checks. "5 0, 3 1, 80 1" breaks all four rules and
    // reports the zero sensitivity, so that check comes last. "5 1, 3 1, 80 1" breaks the other
    // three and reports the missing 90 degrees, so that one follows the checks on order and on the
    // start.
    const Case cases[] = {
        {"0 1\n50 0.5\n40 0.6\n90 0\n", "Reducing angles were found."},
        {"5 1\n90 0\n", "Data do not starts with 0 degrees."},
        {"0 1\n80 0\n", "Data do not end with 90 degrees."},
        {"0 0\n90 1\n", "0 sensitivity at 0 degrees."},
        // several failures: the last check in the order gives the reason
        {"5 0\n3 1\n80 1\n", "0 sensitivity at 0 degrees."},
        {"5 1\n3 1\n80 1\n", "Data do not end with 90 degrees."},
    };
    for (const Case& c : cases) {
        // Cleared so that the message compared below can come only from this load.
        host.messages.clear();
        EXPECT_FALSE(LoadAngular(s, file("a.dat", c.text))) << c.text;
        EXPECT_EQ(host.lastMessage(), std::string("Angle input data are invalid! ") + c.reason);
        EXPECT_FALSE(s.flags.AngularLoaded);
    }
}

// The table is indexed by the sine of the angle: entry i stands for sin = (i - 1) / 1000, so entry
// 1 is 0 degrees, 501 is 30 degrees and 1001 is 90 degrees. The values between the file's points
// are interpolated linearly in the angle, not in the sine.
TEST_F(ResponseFixture, AngularTableInterpolatesInAngleAndKeepsThePreviousFileOnError) {
    // Set by hand so that the check below shows the load itself clearing it: a new angular
    // response makes the finished LRFs out of date.
    s.flags.LrfReady = true;
    ASSERT_TRUE(LoadAngular(s, file("good.dat", "0 2\n45 1.6\n90 0\n")));  // normalised by 2
    const auto& t = s.optics.AngularTable;
    EXPECT_DOUBLE_EQ(t[1], 1.0);
    // Entry 708 is sin = 0.707, just short of 45 degrees, where the file gives 1.6 / 2 = 0.8. The
    // small offset in angle is why the tolerance is wide.
    EXPECT_NEAR(t[708], 0.8, 1e-3);
    EXPECT_DOUBLE_EQ(t[1001], 0.0);
    // 30 of the 45 degrees to the second point are covered, so the value is 1 - 0.2 * 2 / 3, about
    // 0.867.
    EXPECT_NEAR(t[501], 1.0 - 0.2 * (std::asin(0.5) / (kPi / 4)), 1e-9);  // 30 degrees
    EXPECT_TRUE(s.flags.AngularLoaded);
    EXPECT_FALSE(s.flags.LrfReady);
    EXPECT_TRUE(controlEnabled(s, "cbApplyAngular"));
    // Plain auto makes a copy here, while t above is a reference to the live table. A reference
    // would compare the table with itself and could not show a change.
    const auto before = s.optics.AngularTable;
    EXPECT_FALSE(LoadAngular(s, file("bad.dat", "0 1\n80 0\n")));
    EXPECT_EQ(s.optics.AngularTable, before);
    EXPECT_NE(s.settings.optics.AngularFile.find("good.dat"), std::string::npos);
}

// A response that exceeds its value at 0 degrees cannot serve directly as a probability. The
// excess moves into the acceptance, 0.05 * 1.2 = 0.06, and the table is divided by 1.2. At 0
// degrees the product is still 0.06 / 1.2 = 0.05.
TEST_F(ResponseFixture, AngularNormAboveOneRaisesTheAcceptance) {
    ASSERT_TRUE(LoadAngular(s, file("n.dat", "0 1\n30 1.2\n90 0.5\n")));
    EXPECT_DOUBLE_EQ(AngularNorm(s.optics), 1.2);
    s.settings.sim.cbApplyAngular = true;
    // The run state's norm follows the setting through this call, so it has to come after the
    // setting is changed and before the photon tables are prepared from it.
    ApplyAngularSwitch(s);
    EXPECT_DOUBLE_EQ(s.AngularNorm, 1.2);
    PhotonTables t;
    PreparePhotonTables(s, t, false);
    EXPECT_DOUBLE_EQ(t.optics.effDP, 0.05 * 1.2);
    EXPECT_NEAR(t.angularProb[501], 1.0, 1e-12);  // 1.2 at 30 degrees over the norm
    s.settings.sim.cbApplyAngular = false;
    ApplyAngularSwitch(s);
    EXPECT_DOUBLE_EQ(s.AngularNorm, 1.0);
}

// One point per degree from 0 to 90 inclusive, so the index into y is the angle itself.
TEST_F(ResponseFixture, AngularPlotHasNinetyOneDegrees) {
    ASSERT_TRUE(LoadAngular(s, file("g.dat", "0 1\n90 0\n")));
    const GeneratorHistogram h = AngularPlot(s.optics);
    ASSERT_EQ(h.x.size(), 91u);
    EXPECT_EQ(h.yCaption, "Relative sensitivity");
    EXPECT_EQ(h.xCaption, "Angle of incidence, degrees");
    EXPECT_DOUBLE_EQ(h.y[0], 1.0);
    EXPECT_DOUBLE_EQ(h.y[90], 0.0);
}

// After the first word the header gives the number of points and the step in micrometres for each
// axis. A single point with a 1 mm step covers one 1 mm map cell, and the centre of the map is
// cell (30, 30) counted from zero.
TEST_F(ResponseFixture, OnePointAreaFileFillsOnlyTheCentreCell) {
    ASSERT_TRUE(LoadAreaFile(s, 2, file("one.dat", "abc 1 1000 1 1000\n0.7\n")));
    int nonZero = 0;
    for (double v : s.pm.AreaMaps[2].cell) nonZero += v != 0.0;
    EXPECT_EQ(nonZero, 1);
    EXPECT_DOUBLE_EQ(s.pm.AreaMaps[2].at(30, 30), 0.7);
    EXPECT_EQ(s.pm.AreaFile[2], 1);
    // Only one cell of the photocathode disc is sensitive: the mean is 0.7 over the disc's cells.
    int discCells = 0;
    // Counts the cells whose centres lie strictly inside the 18 mm radius of the 36 mm PM. Here a
    // and b run from 1, so the centre is 31 rather than 30. The count is 1005, which makes the
    // expected mean about 0.0007.
    for (int a = 1; a <= 61; ++a)
        for (int b = 1; b <= 61; ++b) discCells += (a - 31) * (a - 31) + (b - 31) * (b - 31) < 18 * 18;
    EXPECT_DOUBLE_EQ(s.optics.AreaMean[2], 0.7 / discCells);
}

TEST_F(ResponseFixture, AreaFileBilinearMappingAndRotation) {
    // 3 x 3 points 10 mm apart; value rises along x only.
    const std::string f = file("g.dat", "xyz 3 10000 3 10000\n0.1 0.5 0.9\n0.1 0.5 0.9\n0.1 0.5 0.9\n");
    ASSERT_TRUE(LoadAreaFile(s, 1, f));
    const AreaMap& m = s.pm.AreaMaps[1];
    EXPECT_DOUBLE_EQ(m.at(30, 30), 0.5);
    EXPECT_NEAR(m.at(35, 30), 0.7, 1e-12);  // x = 5 mm: halfway to the third column
    // y index 17 is 13 mm from the centre, past the outermost data row at 10 mm but within half a
    // step of it, and the value of the edge row still holds there.
    EXPECT_NEAR(m.at(25, 17), 0.3, 1e-12);  // independent of y
    EXPECT_DOUBLE_EQ(m.at(60, 30), 0.0);    // x = 30 mm: beyond 3.51 grid steps... outside the data
    // Loaded for another PM, so m keeps referring to the unrotated map. The rotation goes through
    // sines and cosines, hence the looser tolerance in the checks that follow.
    ASSERT_TRUE(LoadAreaFile(s, 3, f, kPi / 2));
    // Rotated by 90 degrees: cell (x, y) takes the data at (-y, x), so the rise now runs along -y.
    EXPECT_NEAR(s.pm.AreaMaps[3].at(30, 25), 0.7, 1e-9);
    EXPECT_NEAR(s.pm.AreaMaps[3].at(30, 35), 0.3, 1e-9);
    EXPECT_NEAR(s.pm.AreaMaps[3].at(35, 30), 0.5, 1e-9);
}

// A failed load must leave the PM's map as it was. The bad files each begin with a valid 0.5, so a
// loader writing straight into the map would already have damaged it when the error is met.
TEST_F(ResponseFixture, AreaFileErrorsKeepThePreviousMap) {
    ASSERT_TRUE(LoadAreaFile(s, 1, file("ok.dat", "abc 1 1000 1 1000\n0.7\n")));
    struct Case {
        const char* text;
        const char* message;
    };
    // The indices in the messages count from 1, with ix running along a line of the file. The last
    // file ends after its first row, so the first point it lacks is ix = 1, iy = 2.
    const Case cases[] = {
        {"abc 2 1000 1 1000\n0.5 1.2\n", ">1 value in the area file!"},
        {"abc 2 1000 2 1000\n0.5 0.5\n0.5 x\n", "Bad data point: ix= 2 iy= 2"},
        {"abc 2 1000 2 1000\n0.5 0.5\n", "Bad data point: ix= 1 iy= 2"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(LoadAreaFile(s, 1, file("bad.dat", c.text)));
        EXPECT_EQ(host.lastMessage(), c.message);
    }
    EXPECT_FALSE(LoadAreaFile(s, 1, (dir.path() / "missing.dat").string()));
    EXPECT_EQ(host.lastMessage(), "Error opening area sensitivity file!");
    EXPECT_DOUBLE_EQ(s.pm.AreaMaps[1].at(30, 30), 0.7);
}

// The load succeeds with a warning. The mean has to stay above zero because CompensateArea sets
// gains that are inversely proportional to it.
TEST_F(ResponseFixture, ZeroAreaIntegralIsReplacedByATinyMean) {
    ASSERT_TRUE(LoadAreaFile(s, 4, file("z.dat", "abc 1 1000 1 1000\n0\n")));
    EXPECT_EQ(host.lastMessage(), "Zero integral in PMT number 4. Assuming it is very small, but non-zero");
    EXPECT_GT(s.optics.AreaMean[4], 0.0);
}

TEST_F(ResponseFixture, PlacingFilesOnAllPmsSwitchesTheAreaResponseOnAndCompensates) {
    EXPECT_FALSE(PlaceAreaFiles(s));
    EXPECT_EQ(host.lastMessage(), "Please add at least one PMT first!");
    // A step of 100 mm spreads the single point over the whole PM, so the maps are flat and their
    // means are exactly the file values, 0.5 and 0.25.
    s.settings.optics.AreaFiles = {file("a.dat", "abc 1 100000 1 100000\n0.5\n"),
                                   file("b.dat", "abc 1 100000 1 100000\n0.25\n")};
    ASSERT_TRUE(LoadAreaFile(s, 1, s.settings.optics.AreaFiles[0]));
    // One PM out of four with a file is not enough to switch the area response on; placing files
    // on all of them does.
    EXPECT_FALSE(s.settings.sim.cbApplyArea);
    // Seeding before the placement makes the outcome repeatable, which the fixed product expected
    // below relies on.
    s.rng.ResetToSeed(3);
    ASSERT_TRUE(PlaceAreaFiles(s));
    EXPECT_TRUE(s.settings.sim.cbApplyArea);
    EXPECT_TRUE(s.settings.det.cbLoadArea);
    CompensateArea(s);
    for (int k = 1; k <= 4; ++k) {
        // Gain times mean is the same for each PM: a PM with the 0.5 file gets gain 1 and one with
        // the 0.25 file gets gain 2.
        EXPECT_NEAR(s.pm.Gain[k] * s.optics.AreaMean[k], 0.5, 1e-12) << k;
    }
    s.settings.sim.cbApplyArea = false;
    // With the area response off, the same call undoes the compensation and returns the gains to
    // 1.
    CompensateArea(s);
    for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(s.pm.Gain[k], 1.0);
}

// The angle must map the PM's outline onto itself: shape 1 has four positions, shape 2 has six,
// and shape 0 takes any angle within a full turn.
TEST_F(ResponseFixture, RandomAreaAnglesFollowTheShape) {
    s.rng.ResetToSeed(5);
    for (int i = 0; i < 1000; ++i) {
        // Divided by the same rounded constant that the angle is built from. With the exact
        // quarter turn the quotient would miss the whole number by about 2e-6 and fail the 1e-12
        // tolerance.
        const double sq = RandomAreaAngle(1, s.rng) / 1.5708;  // quarter turns
        EXPECT_NEAR(sq, std::round(sq), 1e-12);
        EXPECT_LE(sq, 3.0);
        const double hx = RandomAreaAngle(2, s.rng) / 1.0472;  // sixth turns
        EXPECT_NEAR(hx, std::round(hx), 1e-12);
        EXPECT_LE(hx, 5.0);
        const double r = RandomAreaAngle(0, s.rng);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 2 * kPi7Decimals);
    }
}

TEST_F(ResponseFixture, AreaPanelListAndAssignment) {
    EXPECT_FALSE(AddAreaFileToList(s, file("big.dat", "abc 1 1000 1 1000\n1.5\n")));
    EXPECT_EQ(host.lastMessage(), "Sensitivity values should be from 0 to 1 (inclusive)");
    EXPECT_FALSE(AddAreaFileToList(s, file("bad.dat", "abc 1 1000 1 1000\nx\n")));
    EXPECT_EQ(host.lastMessage(), "Problems with file access or file format");
    ASSERT_TRUE(AddAreaFileToList(s, file("flat.dat", "abc 1 100000 1 100000\n0.8\n")));
    ASSERT_EQ(s.settings.optics.AreaFiles.size(), 1u);
    EXPECT_EQ(AreaListName(s.settings.optics.AreaFiles[0]), "flat.dat");

    // The flag and the count are set together by hand, because the test for "every enabled PM has
    // a file" must see three enabled PMs.
    s.pm.Disabled[4] = true;
    s.pm.DisabledCount = 1;
    EXPECT_FALSE(AssignAreaFileAt(s, 4, 0));   // disabled PM
    EXPECT_FALSE(AssignAreaFileAt(s, 1, -1));  // nothing selected
    EXPECT_FALSE(AssignAreaFileAt(s, 0, 0));   // no PM under the click
    for (int k = 1; k <= 3; ++k) ASSERT_TRUE(AssignAreaFileAt(s, k, 0));
    EXPECT_TRUE(s.settings.sim.cbApplyArea);  // every enabled PM has a file
    // The position is in micrometres from the PM's centre. The map is flat, so the value does not
    // depend on which cell is hit.
    EXPECT_DOUBLE_EQ(*AreaValueAt(s, 2, 1200.0, -300.0), 0.8);
    EXPECT_FALSE(AreaValueAt(s, 4, 0.0, 0.0).has_value());

    // Cleaning drops the assignments, marked by -1, and switches the response off, but keeps the
    // list of files so that they can be assigned again.
    CleanAreaAssignments(s);
    EXPECT_FALSE(s.settings.sim.cbApplyArea);
    EXPECT_EQ(s.pm.AreaFile[1], -1);
    EXPECT_EQ(s.settings.optics.AreaFiles.size(), 1u);
    ASSERT_TRUE(AssignAreaFileAt(s, 1, 0));
    // Removing a file from the list also releases the PM that uses it; otherwise the PM would be
    // left with the index of an entry that no longer exists.
    RemoveAreaListEntry(s, 0);
    EXPECT_TRUE(s.settings.optics.AreaFiles.empty());
    EXPECT_EQ(s.pm.AreaFile[1], -1);
}

// The centroid is the mean cell position weighted by sensitivity, in micrometres. Two equal cells
// give x = (2000 + 0) / 2 = 1000 and y = (0 - 1000) / 2 = -500. An empty map has no weight to
// divide by and gives no value.
TEST_F(ResponseFixture, AreaCentroidOfAOneSidedMap) {
    EXPECT_FALSE(AreaCentroid(s, 1).has_value());  // empty map
    AreaMap& m = s.pm.AreaMaps[1];
    m.at(32, 30) = 1.0;  // (+2 mm, 0)
    m.at(30, 29) = 1.0;  // (0, -1 mm)
    const auto c = AreaCentroid(s, 1);
    ASSERT_TRUE(c.has_value());
    EXPECT_DOUBLE_EQ(c->first, 1000.0);
    EXPECT_DOUBLE_EQ(c->second, -500.0);
}

// Unlike the area and angular loaders, this one stores each gain as it is read. After a failure
// the PMs read so far have new gains and the rest keep their old ones.
TEST_F(ResponseFixture, GainsFileAndShortFile) {
    ASSERT_TRUE(LoadGains(s, file("g.dat", "1.5\n0.5\n2\n1\n")));
    EXPECT_DOUBLE_EQ(s.pm.Gain[1], 1.5);
    EXPECT_DOUBLE_EQ(s.pm.Gain[3], 2.0);
    EXPECT_TRUE(s.settings.det.cbShowModGains);
    EXPECT_FALSE(LoadGains(s, file("short.dat", "3\n4\n")));
    EXPECT_DOUBLE_EQ(s.pm.Gain[2], 4.0);  // read so far
    EXPECT_DOUBLE_EQ(s.pm.Gain[3], 2.0);
    EXPECT_FALSE(host.lastMessage().empty());
    GainsToUnity(s);
    for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(s.pm.Gain[k], 1.0);
    // A gain no signal can hold ends the reading where it stands.
    EXPECT_FALSE(LoadGains(s, file("big.dat", "1.5\n1e12\n2\n1\n")));
    EXPECT_EQ(host.lastMessage(), "Read error in the gains file: 1 of 4 gains were read");
    // Still the 1.0 set by GainsToUnity, because the refused value was not stored.
    EXPECT_DOUBLE_EQ(s.pm.Gain[2], 1.0);
}

// Amplitudes are divided by their count-weighted mean, here (0.5 * 1 + 1 * 2 + 1.5 * 1) / 4 = 1,
// so they stay as written. The counts 1, 2, 1 become 25, 50 and 25 equal entries, and a uniformly
// drawn index then follows the spectrum.
TEST_F(ResponseFixture, PhsOneTwoOneGivesQuarterHalfQuarter) {
    ASSERT_TRUE(LoadPhs(s, file("phs.dat", "0.5 1\n1 2\n1.5 1\n")));
    const auto& t = s.optics.PhsTable;
    ASSERT_EQ(t.size(), 100u);
    EXPECT_EQ(std::count(t.begin(), t.end(), 0.5), 25);
    EXPECT_EQ(std::count(t.begin(), t.end(), 1.0), 50);
    EXPECT_EQ(std::count(t.begin(), t.end(), 1.5), 25);
    // The index of the last entry, not the number of entries.
    EXPECT_EQ(s.optics.PhsLast, 99);
    EXPECT_DOUBLE_EQ(s.optics.PhsMin, 0.5);
    EXPECT_DOUBLE_EQ(s.optics.PhsMax, 1.5);
    EXPECT_TRUE(s.flags.PhsLoaded);
    EXPECT_TRUE(s.settings.sim.cbUsePHS);

    s.rng.ResetToSeed(11);
    const GeneratorHistogram h = PhsTestHistogram(s.optics, s.rng);
    ASSERT_EQ(h.y.size(), 3u);
    EXPECT_DOUBLE_EQ(h.y[0] + h.y[1] + h.y[2], 10001.0);
    // 10001 draws, bin 1 with probability 1/2: 5 standard deviations are 250 counts.
    EXPECT_NEAR(h.y[1], 5000.5, 250.0);
    EXPECT_EQ(h.kind, "spectrum");
}

TEST_F(ResponseFixture, PhsCarryKeepsFractionsAndBadFilesChangeNothing) {
    std::string err;
    OpticsState o;
    // Shares (n - 1) * 100 * y / S = 66.67 for three equal points (and one of zero count): the
    // carried fractions make 66, 67, then 66 or 67 entries (the last sum is 67 up to rounding).
    ASSERT_TRUE(BuildPhsTable({{1, 1}, {2, 1}, {3, 1}, {4, 0}}, o, err));
    // The mean amplitude is (1 + 2 + 3) / 3 = 2, so points 1 and 2 appear in the table as 0.5 and
    // 1.0.
    EXPECT_EQ(std::count(o.PhsTable.begin(), o.PhsTable.end(), 0.5), 66);
    EXPECT_EQ(std::count(o.PhsTable.begin(), o.PhsTable.end(), 1.0), 67);
    // 66 + 67 + 66 = 199 or 66 + 67 + 67 = 200, depending on how the last carried sum rounds.
    EXPECT_GE(o.PhsTable.size(), 199u);
    EXPECT_LE(o.PhsTable.size(), 200u);
    // The table of 100 entries that the refused files below must leave untouched. The one built
    // above went into a separate state.
    ASSERT_TRUE(LoadPhs(s, file("phs.dat", "0.5 1\n1 2\n1.5 1\n")));
    std::string longFile;
    // 122 points, one more than the limit.
    for (int i = 0; i < 122; ++i) longFile += std::to_string(i) + " 1\n";
    EXPECT_FALSE(LoadPhs(s, file("long.dat", longFile)));
    EXPECT_EQ(host.lastMessage(), "Too long PHS file: max length is 121");
    EXPECT_FALSE(LoadPhs(s, file("bad.dat", "0.5 1\n1 x\n1.5 1\n")));
    EXPECT_EQ(host.lastMessage(), "File I/O or format problems");
    EXPECT_FALSE(LoadPhs(s, file("two.dat", "0.5 1\n1 2\n")));
    EXPECT_EQ(host.lastMessage(), "PHS file must hold at least 3 points");
    EXPECT_EQ(s.optics.PhsTable.size(), 100u);
    // Negative counts and amplitudes no analyser records are refused before the table is built.
    for (const char* bad : {"0.5 1\n1 -1e300\n1.5 1\n", "0.5 1\n1 2\n1.5 -1\n", "0.5 1\n1e30 2\n1.5 1\n",
                            "-1e30 1\n1 2\n1.5 1\n"}) {
        EXPECT_FALSE(LoadPhs(s, file("neg.dat", bad))) << bad;
        EXPECT_EQ(host.lastMessage(), "File I/O or format problems") << bad;
        EXPECT_EQ(s.optics.PhsTable.size(), 100u) << bad;
    }
}

// Points out of order put amplitudes beyond the last point into the table: the test generator's bins
// hold them at its last bin.
TEST_F(ResponseFixture, PhsTestGeneratorKeepsUnsortedAmplitudesInItsBins) {
    // The mean is about 3.3e8, so the table holds 0, about 3 and about 3e-9. A bin number scaled
    // by the last point would put the 3 far beyond the three bins unless it is held at the last
    // one.
    ASSERT_TRUE(LoadPhs(s, file("phs.dat", "0 1\n1e9 1\n1 1\n")));
    s.rng.ResetToSeed(3);
    const GeneratorHistogram h = PhsTestHistogram(s.optics, s.rng);
    ASSERT_EQ(h.y.size(), 3u);
    EXPECT_DOUBLE_EQ(h.y[0] + h.y[1] + h.y[2], 10001.0);
    // A third of the draws are 0 (bin 0), two thirds beyond the last point's 3e-9 (bin 2): the bounds
    // are more than 20 standard deviations (47 counts) from either share.
    EXPECT_LT(h.y[0], 5000.0);
    EXPECT_GT(h.y[2], 5000.0);
}

// Rows are theta / 5 (0 to 36) and columns phi / 5 (0 to 72). The file covers half of the
// azimuths; the rest follow from the opposite direction, (theta, phi) to (180 - theta, phi + 180),
// which takes (0, 0) to row 36, column 36. Values are divided by the largest, so 4 becomes 1 and 2
// becomes 0.5.
TEST_F(ResponseFixture, PhiThetaFilterMirrorsNormalisesAndRefusesGaps) {
    std::string text = "header\n";
    for (int th = 0; th <= 180; th += 5)
        for (int ph = 0; ph < 180; ph += 5)
            text += std::to_string(th) + " " + std::to_string(ph) + " " +
                    std::to_string(th == 0 && ph == 0 ? 4 : 2) + "\n";
    text += "200 0 7\n";  // theta outside 0..180: ignored
    ASSERT_TRUE(LoadPhiThetaFilter(s, file("pt.dat", text)));
    EXPECT_DOUBLE_EQ(s.optics.PhiThetaFilter[0][0], 1.0);
    EXPECT_DOUBLE_EQ(s.optics.PhiThetaFilter[36][36], 1.0);  // mirror of (0, 0)
    EXPECT_DOUBLE_EQ(s.optics.PhiThetaFilter[0][72], 1.0);   // column 72 = column 0
    EXPECT_DOUBLE_EQ(s.optics.PhiThetaFilter[10][20], 0.5);
    const GeneratorHistogram row = PhiThetaPlot(s.optics, 1.0);  // nearest row: 0 degrees
    ASSERT_EQ(row.y.size(), 73u);
    EXPECT_DOUBLE_EQ(row.y[0], 1.0);
    EXPECT_DOUBLE_EQ(row.y[1], 0.5);
    EXPECT_DOUBLE_EQ(row.x[72], 360.0);
    EXPECT_FALSE(LoadPhiThetaFilter(s, file("gap.dat", "header\n0 0 1\n")));
    EXPECT_EQ(host.lastMessage(), "Not complete data! Point for 0 Theta and 5 Phi is missing!");
    EXPECT_FALSE(LoadPhiThetaFilter(s, file("fmt.dat", "header\n0 zero 1\n")));
    EXPECT_EQ(host.lastMessage(), "Wrong format");
    // Azimuths beyond any column are refused before they are mirrored.
    for (const char* far : {"header\n0 2147483600 1\n", "header\n0 -2147483600 1\n"}) {
        EXPECT_FALSE(LoadPhiThetaFilter(s, file("far.dat", far))) << far;
        EXPECT_EQ(host.lastMessage(), "Wrong format") << far;
    }
}

TEST_F(ResponseFixture, DarkCountCalculatorAndFieldResets) {
    // The rate times the integration time gives the counts in the whole PM, 0.06, shared by 60 x
    // 60 = 3600 pixels: about 1.67e-5 for each.
    EXPECT_DOUBLE_EQ(DarkCountProbability(6e5, 100e-9, 60), 6e5 * 100e-9 / 3600);
    struct Case {
        bool rate;
        const char* typed;
        const char* message;
    };
    for (Case c : {Case{true, "-1", "Dark count probability cannot be negative! Resetting."},
                   Case{true, "abc", "Invalid input in dark count! Setting to 0"},
                   Case{false, "-1e-9", "Integration time cannot be negative! Setting to 0"},
                   Case{false, "1e-", "Invalid input in integration time! Setting to 0"}}) {
        const CommitOutcome r = commitDarkCountField(s, c.rate ? "eTotalRate" : "eTime", c.typed);
        EXPECT_EQ(r.text, "0");
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_TRUE(commitDarkCountField(s, "eTotalRate", "6e5").message.empty());
    s.settings.det.cbxPMsi = 1;
    // Set by hand so that the last check shows the copied probability making the LRFs out of date.
    s.flags.LrfReady = true;
    CopyDarkCountProbability(s, "1.67E-5");
    EXPECT_NEAR(s.settings.det.edarkCountProbability.value, 1.67e-5, 1e-12);
    EXPECT_FALSE(s.flags.LrfReady);
}

// The first argument of the maximum is the number of bits and the second the power of two of one
// step: 2^16 - 1 = 65535 at step 1, and (2^8 - 1) * 2^12 = 1044480 at step 4096.
TEST(Electronics, IncrementAndMaximumCount) {
    EXPECT_EQ(ElectronicsMaxCount(16, 0), 65535);
    EXPECT_EQ(ElectronicsIncrement(3), 8);
    EXPECT_EQ(ElectronicsMaxCount(8, 12), 4096 * 255);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

TEST(PhiThetaFilterCommand, ElevationIsCheckedBeforeTheRowIsDrawn) {
    TestHost host;
    RunState s{host};
    RecordingPlotter plot;
    s.graph.plotter = &plot;
    // An empty text, a text that is no number, and one value beyond each end of the range. The
    // draw count stays at 0, so the check comes before anything reaches the plotter.
    for (const char* bad : {"", "x", "-1", "180.5"}) {
        EXPECT_EQ(ShowPhiThetaFilter(s, bad), "Theta should be from 0 to 180 degrees") << bad;
        EXPECT_EQ(plot.draws, 0) << bad;
    }
    EXPECT_EQ(ShowPhiThetaFilter(s, "45"), "");
    EXPECT_EQ(plot.draws, 1);
}

// The rate of 6e5 and the time of 100e-9 are the fields' starting values; the test sets the pixel
// side alone. A field that does not parse gives probability 0 instead of an error.
TEST(DarkCountCalculator, ProbabilityFollowsTheStoredFields) {
    TestHost host;
    RunState s{host};
    s.settings.det.iPixelsSide = 60;
    EXPECT_DOUBLE_EQ(DarkCountProbability(s), 6e5 * 100e-9 / 3600);
    s.optics.eTime = "bad";
    EXPECT_DOUBLE_EQ(DarkCountProbability(s), 0.0);
}

}  // namespace
}  // namespace zarp
