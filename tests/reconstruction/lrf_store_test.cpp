// LRF tables: the stored value format, the four kinds of lookup and their edges, the sector folds,
// sigma and slope tables, the LRF files and the settings that make an LRF stale.

#include "reconstruction/lrf_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/field_rules.h"
#include "core/text_format.h"
#include "session/calc_fields.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "session/main_fields.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

TEST(Real48, ValuesKeepFortyBitsAndTheFormatsRange) {
    EXPECT_EQ(roundToReal48(0.0), 0.0);
    EXPECT_EQ(roundToReal48(1250.0), 1250.0);
    EXPECT_EQ(roundToReal48(-3.5), -3.5);
    // 1/3 keeps 40 significant bits: the error is at most half a unit of the 40th bit.
    const double third = roundToReal48(1.0 / 3.0);
    EXPECT_NE(third, 1.0 / 3.0);
    EXPECT_LE(std::fabs(third - 1.0 / 3.0), std::ldexp(1.0, -2 - 40));
    EXPECT_EQ(roundToReal48(third), third);  // stable once stored
    // Half a unit of the last place rounds to even.
    EXPECT_EQ(roundToReal48(1.0 + std::ldexp(1.0, -40)), 1.0);
    EXPECT_EQ(roundToReal48(1.0 + 3 * std::ldexp(1.0, -40)), 1.0 + std::ldexp(1.0, -38));
    // Below the smallest magnitude: zero; above the largest: the largest.
    EXPECT_EQ(roundToReal48(1e-40), 0.0);
    EXPECT_GT(roundToReal48(3e-39), 0.0);
    EXPECT_EQ(roundToReal48(1e39), roundToReal48(1e300));
    EXPECT_LT(roundToReal48(1e39), 1.71e38);
    EXPECT_EQ(roundToReal48(-1e300), -roundToReal48(1e300));
    EXPECT_EQ(roundToReal48(std::nan("")), 0.0);

    TResponse t;
    t.set(7, 1.0 / 3.0);
    EXPECT_EQ(t[7], third);
}

class Lookup : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    void SetUp() override {
        s.pm.Count = 1;
        s.pm.X[1] = 0;
        s.pm.Y[1] = 0;
        s.pm.Active[1] = true;
        s.lrf.ResponseMaxIndex = 100;
        for (int i = 0; i <= 100; ++i) s.lrf.CommonResponse.set(i, 1000.0 - 5.0 * i);
        s.flags.LrfReady = true;
    }
    double at(double x, double y, LookupKind kind) { return ExpectedSignal(s, 1, x, y, 1.0, kind, {}); }
};

TEST_F(Lookup, OneDimensionalEdges) {
    // At the PM centre: bin 0, and the interpolation adds nothing.
    EXPECT_EQ(at(0, 0, LookupKind::Interpolated1D), 1000.0);
    EXPECT_EQ(at(0, 0, LookupKind::Bin1D), 1000.0);
    // Between bins: linear; the bin value does not interpolate.
    EXPECT_DOUBLE_EQ(at(-250, 0, LookupKind::Interpolated1D), 1000.0 - 12.5);
    EXPECT_EQ(at(0, 250, LookupKind::Bin1D), 990.0);
    // At b = ResponseMaxIndex the last bin's value, never bin b + 1.
    s.lrf.CommonResponse.set(101, 1e6);  // what a careless read would meet
    EXPECT_EQ(at(10050, 0, LookupKind::Interpolated1D), 500.0);
    // The whole table: b = 4000 does not read past the end.
    s.lrf.ResponseMaxIndex = 4000;
    s.lrf.CommonResponse.set(4000, 7.0);
    EXPECT_EQ(at(400050, 0, LookupKind::Interpolated1D), 7.0);
    EXPECT_EQ(at(1e12, 0, LookupKind::Bin1D), 7.0);
}

TEST_F(Lookup, NodeBatchGivesTheSingleLookups) {
    s.pm.Count = 5;
    for (int k = 1; k <= 5; ++k) {
        s.pm.X[k] = 2000.0 * k - 7000;
        s.pm.Y[k] = 1500.0 * (k % 3);
        s.pm.Active[k] = true;
        s.pm.Gain[k] = 0.5 * k;
    }
    s.settings.sim.cbuseGains = s.settings.sim.cbKnowsGains = true;
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    const int pms[] = {1, 2, 3, 4, 5};
    const NodePms node = PrepareNodePms(k, pms, 5);
    double out[5];
    // Positions inside the span, on bin edges, at the last bin and far beyond it.
    for (double x : {0.0, 300.0, -1234.5, 9950.0, 12000.0, 1e9}) {
        ExpectedSignals1D(node, x, 250.0, 1.5, out);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(out[i], ExpectedSignal(k, pms[i], x, 250.0, 1.5, LookupKind::Interpolated1D))
                << x << " " << i;
    }
}

TEST_F(Lookup, PmFactorsAndEnergyFactor) {
    s.settings.sim.cbApplyArea = true;
    s.settings.sim.cbKnowsArea = true;
    s.optics.AreaMean[1] = 0.5;
    s.settings.sim.cbuseGains = true;
    s.settings.sim.cbKnowsGains = true;
    s.pm.Gain[1] = 0.0;  // a zero factor stands for 1e-10
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    EXPECT_DOUBLE_EQ(ExpectedSignal(k, 1, 0, 0, 2.0, LookupKind::Interpolated1D), 1000.0 * 0.5 * 1e-10 * 2.0);
    // Gains are not known: only the area factor.
    s.settings.sim.cbKnowsGains = false;
    const LrfLookup k2 = PrepareLookup(s, reconstructionFactors(s));
    EXPECT_DOUBLE_EQ(ExpectedSignal(k2, 1, 0, 0, 1.0, LookupKind::Interpolated1D), 500.0);
    // Loaded data with individual LRFs: the tables carry the gains already.
    s.settings.sim.cbKnowsGains = true;
    s.pm.Gain[1] = 3.0;
    EXPECT_FALSE(reconstructionFactors(s, true).gain);
}

TEST_F(Lookup, IndividualTablesAreReadPerPm) {
    s.lrf.UseIndividual = true;
    s.lrf.IndividualResponses.resize(2);
    s.lrf.IndividualResponses[1].set(0, 42.0);
    EXPECT_EQ(at(0, 0, LookupKind::Interpolated1D), 42.0);
}

struct FoldCase {
    const char* name;
    SectorKind sector;
    double dx, dy;
    int row, column;
};

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, GivesTheSectorCell) {
    const FoldCase& c = GetParam();
    TestHost host;
    const SectorCell cell = FoldToSector(host, c.dx, c.dy, c.sector);
    EXPECT_EQ(cell.row, c.row);
    EXPECT_EQ(cell.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fold,
    ::testing::Values(FoldCase{"AtTheCentre", SectorKind::Deg45, 0, 0, 0, 0},
                      FoldCase{"Diagonal45", SectorKind::Deg45, -3000, 3000, 30, 30},
                      FoldCase{"Mirrored45", SectorKind::Deg45, 500, -2000, 5, 20},
                      // exactly 30 degrees: |dx| = 1.73205 |dy| stays unrotated
                      FoldCase{"Exactly30", SectorKind::Deg30, 173205, -100000, 1000, 1732},
                      // along y (90 degrees) rotates to 30 degrees: column 0.866 c, row 0.5 c
                      FoldCase{"AlongY30", SectorKind::Deg30, 0, 10000, 50, 87},
                      // 45 degrees folds to 15 degrees
                      FoldCase{"At45In30", SectorKind::Deg30, 10000, 10000, 37, 137}),
    [](const auto& tc) { return tc.param.name; });

TEST(FoldRule, ThirtyDegreeFoldNeverPutsTheRowAboveTheColumn) {
    TestHost host;
    for (int deg = 0; deg < 360; ++deg) {
        const double a = deg * kPi / 180.0;
        const FoldedOffset f = foldOffset(50000 * std::cos(a), 50000 * std::sin(a), SectorKind::Deg30);
        EXPECT_LE(f.row, f.column) << deg;
        const double ang = std::atan2(f.row, f.column) * 180 / kPi;
        EXPECT_LE(ang, 30.0 + 1e-3) << deg;
        EXPECT_NEAR(std::hypot(f.row, f.column), 50000, 5) << deg;  // 0.866 is a rounded cosine
    }
}

TEST(FoldRule, ARowAboveItsColumnAbandonsTheRun) {
    TestHost host;
    EXPECT_THROW(sectorFoldFailed(host), CommandAbandoned);
    EXPECT_EQ(host.lastMessage(),
              "Problem with 30degree symmetry in response calculations. Please report the bug!");
}

TEST(FoldRule, AnglesFoldIntoTheSector) {
    EXPECT_DOUBLE_EQ(foldedAngleDeg(1, 0, SectorKind::Deg45), 0.0);
    EXPECT_NEAR(foldedAngleDeg(1, 1, SectorKind::Deg45), 45.0, 1e-12);
    EXPECT_DOUBLE_EQ(foldedAngleDeg(0, 5, SectorKind::Deg45), 0.0);     // 90 folds to 0
    EXPECT_DOUBLE_EQ(foldedAngleDeg(0, -5, SectorKind::Deg45), 0.0);    // 270 as well
    EXPECT_DOUBLE_EQ(foldedAngleDeg(0, 5, SectorKind::Deg30), 30.0);    // 90 - 60
    EXPECT_NEAR(foldedAngleDeg(1, 1, SectorKind::Deg30), 15.0, 1e-12);  // 60 - 45
    EXPECT_NEAR(foldedAngleDeg(-1, std::tan(50 * kPi / 180), SectorKind::Deg45), 40.0, 1e-9);
}

TEST_F(Lookup, TwoDimensionalLookupsReadTheSectorTable) {
    ASSERT_TRUE(Ensure2DTable(s.lrf));
    s.lrf.Mode2D = true;
    s.lrf.set2D(30, 30, 11.0);
    s.lrf.set2D(0, 20, 12.0);
    EXPECT_EQ(at(3000, -3000, LookupKind::Coords2D), 11.0);
    EXPECT_EQ(at(3000, 3000, LookupKind::Angle2D), 11.0);  // round(42.43 cos 45) = 30
    EXPECT_EQ(at(0, 2000, LookupKind::Angle2D), 12.0);
    EXPECT_EQ(at(-2000, 0, LookupKind::Coords2D), 12.0);
    // The table stays once made.
    const double* before = s.lrf.Response2D.data();
    ASSERT_TRUE(Ensure2DTable(s.lrf));
    EXPECT_EQ(s.lrf.Response2D.data(), before);
}

TEST(Tables, SigmasAndSlopes) {
    TestHost host;
    RunState s{host};
    s.lrf.ResponseMaxIndex = 10;
    for (int i = 0; i <= 10; ++i) s.lrf.CommonResponse.set(i, 100.0 - 4.0 * i);
    ComputeSigmas(s);
    EXPECT_TRUE(s.lrf.SigmaReady);
    EXPECT_DOUBLE_EQ(s.lrf.ResponseSigma[4], roundToReal48(std::sqrt(84.0)));
    EXPECT_EQ(s.lrf.ResponseSigma[11], 0.0);

    s.settings.alg.iDerAvRange = 300;  // K = 3
    ComputeSlopes(s);
    // A straight line has the same slope everywhere, edges included (per micrometre).
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(s.lrf.ResponseSlope[i], -0.04, 1e-12) << i;
    // A flat table has slope 0, stored as -1e-10; so has a span of 0 bins, which has no neighbour.
    for (int i = 0; i <= 10; ++i) s.lrf.CommonResponse.set(i, 5.0);
    ComputeSlopes(s);
    EXPECT_DOUBLE_EQ(s.lrf.ResponseSlope[5], roundToReal48(-1e-10));
    s.lrf.ResponseMaxIndex = 0;
    ComputeSlopes(s);
    EXPECT_DOUBLE_EQ(s.lrf.ResponseSlope[0], roundToReal48(-1e-10));

    // Individual mode: every active PM's own tables.
    s.lrf.ResponseMaxIndex = 2;
    s.lrf.UseIndividual = true;
    s.pm.Count = 2;
    s.pm.Active[1] = true;
    s.pm.Active[2] = false;
    s.lrf.IndividualResponses.resize(3);
    for (int i = 0; i <= 2; ++i) s.lrf.IndividualResponses[1].set(i, 9.0 * (i + 1) * (i + 1));
    ComputeSigmas(s);
    ComputeSlopes(s);
    EXPECT_DOUBLE_EQ(s.lrf.IndividualSigmas[1][2], 9.0);
    EXPECT_EQ(s.lrf.IndividualSlopes[2][1], 0.0);  // inactive: not computed
    EXPECT_NE(s.lrf.IndividualSlopes[1][1], 0.0);
}

TEST(LrfFiles, OneDimensionalFileWithSpan40000AndStep300) {
    TestHost host;
    RunState s{host};
    s.settings.sim.SimNumber = 12;
    s.lrf.ResponseMaxIndex = 400;
    for (int i = 0; i <= 400; ++i) s.lrf.CommonResponse.set(i, 1250.0 + i);
    s.settings.alg.iStepForSave = 300;
    const auto l = lines(lrf1DFileText(s));
    ASSERT_EQ(l.size(), 4u + 133u);
    EXPECT_EQ(l[0], "> Program version: 062; Local date/time: 22-Dec-2026 10:30:15; Simulation #12");
    EXPECT_EQ(l[1], "> Light response function (LRF)");
    EXPECT_EQ(l[2], "> Number of points: 133");
    EXPECT_EQ(l[3], "> Format: Distance[um] Response [expected number of photons]");
    EXPECT_EQ(l[4], "0  1.25000000000000E+0003");
    EXPECT_EQ(l[5], "300  1.25300000000000E+0003");
    EXPECT_EQ(l.back(), "39600  1.64600000000000E+0003");  // bin 396
}

TEST(LrfFiles, TwoDimensionalFileAndTheSaveCommands) {
    TestHost host;
    RunState s{host};
    TempDir dir;
    s.WorkDir = dir.str();
    s.lrf.ResponseMaxIndex = 2;
    s.lrf.Mode2D = true;
    ASSERT_TRUE(Ensure2DTable(s.lrf));
    s.lrf.set2D(1, 2, 3.0);
    const auto l = lines(lrf2DFileText(s));
    ASSERT_EQ(l.size(), 3u + 3u);
    EXPECT_EQ(l[1], "> PMT response vs distance look-up table");
    EXPECT_EQ(l[2], "> Y:rows, X:columns, step 100 um ");
    EXPECT_EQ(l[4].size(), 3u * 23u);
    EXPECT_EQ(l[4].substr(46), " 3.00000000000000E+0000");

    // Nothing while the LRF is not ready.
    EXPECT_FALSE(SaveLrf2D(s));
    EXPECT_TRUE(host.dialogs.empty());
    s.flags.LrfReady = true;
    host.dialogAnswers.push_back((dir.path() / "a2d.dat").string());
    ASSERT_TRUE(SaveLrf2D(s));
    EXPECT_EQ(host.dialogs.back().title, "Save 2D response array");
    EXPECT_EQ(host.dialogs.back().initialDir, dir.str());
    EXPECT_TRUE(s.flags.AdvanceSimNumber);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "1.ini"));  // the set-up beside it
    // 1D mode: "Save 2D array" does nothing.
    s.lrf.Mode2D = false;
    EXPECT_FALSE(SaveLrf2D(s));
    host.dialogAnswers.push_back((dir.path() / "a1d.dat").string());
    ASSERT_TRUE(SaveLrf1D(s));
    EXPECT_EQ(host.dialogs.back().title, "Save look-up table of the PMT response vs distance");
    EXPECT_EQ(host.dialogs.back().filter, "Data file|*.dat|All files|*.*");
    EXPECT_EQ(dir.read("a1d.dat").substr(0, 19), "> Program version: ");
}

// The saved 2D file against the text written out in one piece: header, two fixed lines, then one line
// of 23-character cells per row of the span. Without a table (never generated) the cells are zeros.
TEST(LrfFiles, TwoDimensionalFileIsTheTableTextByteForByte) {
    for (const bool withTable : {true, false}) {
        TestHost host;
        RunState s{host};
        TempDir dir;
        s.WorkDir = dir.str();
        s.settings.sim.SimNumber = 3;
        s.lrf.ResponseMaxIndex = 6;
        s.lrf.Mode2D = true;
        s.flags.LrfReady = true;
        if (withTable) {
            ASSERT_TRUE(Ensure2DTable(s.lrf));
            for (int row = 0; row <= 6; ++row)
                for (int col = 0; col <= 6; ++col)
                    s.lrf.set2D(row, col, (row - 2.5) * 1e3 / (1.0 + col * col * 7.0));
        }
        std::string expected = "> Program version: 062; Local date/time: " + formatDateTime(host.now()) +
                               "; Simulation #3\r\n> PMT response vs distance look-up table\r\n"
                               "> Y:rows, X:columns, step 100 um \r\n";
        for (int row = 0; row <= 6; ++row) {
            for (int col = 0; col <= 6; ++col)
                expected += formatSci23(withTable ? s.lrf.at2D(row, col) : 0.0);
            expected += "\r\n";
        }
        EXPECT_EQ(lrf2DFileText(s), expected);
        host.dialogAnswers.push_back((dir.path() / "t.dat").string());
        ASSERT_TRUE(SaveLrf2D(s));
        EXPECT_EQ(dir.read("t.dat"), expected) << withTable;
    }
}

TEST(LrfFiles, ShowAtOffsetWritesTheMemo) {
    TestHost host;
    RunState s{host};
    s.lrf.ResponseMaxIndex = 10;
    for (int i = 0; i <= 10; ++i) s.lrf.CommonResponse.set(i, 10.0 * i);
    ShowLrfAtOffset(s, "150", "0", "150", "0");
    ASSERT_EQ(s.lrf.Memo1.size(), 2u);
    EXPECT_EQ(s.lrf.Memo1[0], "Response(1D): 15 for");
    EXPECT_EQ(s.lrf.Memo1[1], "   X=150 Y=0 (R=150 Phi=0)");
    ShowLrfAtOffset(s, "1100", "0", "1100", "0");
    EXPECT_EQ(s.lrf.Memo1[0], "Too large R: Response is calculated until 1000");
}

TEST(LrfFiles, PlotAndTwoDimensionalLookAt) {
    TestHost host;
    RunState s{host};
    RecordingPlotter plot;
    s.graph.plotter = &plot;
    s.lrf.ResponseMaxIndex = 50;
    PlotLrf(s);  // not ready: nothing
    EXPECT_EQ(plot.draws, 0);
    s.flags.LrfReady = true;
    PlotLrf(s);  // all zero: Y up to 1
    EXPECT_EQ(plot.ymax, 1.0);
    for (int i = 0; i <= 50; ++i) s.lrf.CommonResponse.set(i, 200.0 - i);
    PlotLrf(s);
    EXPECT_EQ(plot.n, 51);
    EXPECT_EQ(plot.x[50], 5000.0);
    EXPECT_EQ(plot.xmax, 5000.0);
    EXPECT_EQ(plot.ymax, 200.0);
    EXPECT_EQ(plot.xCaption, "Distance, um");
    EXPECT_EQ(plot.yCaption, "Response");
    EXPECT_EQ(plot.shows, 3 - 1);

    // 2D: the plot and the look-up follow the angle; the memo names the folded angle.
    s.lrf.Mode2D = true;
    ASSERT_TRUE(Ensure2DTable(s.lrf));
    for (int c = 0; c <= 50; ++c) s.lrf.set2D(0, c, 1000.0 + c);
    s.lrf.set2D(7, 7, 77.0);
    s.settings.alg.ePhiAngleSave = TextValue{"90", 90.0};  // folds onto the axis
    PlotLrf(s);
    EXPECT_EQ(plot.y[20], 1020.0);
    ShowLrfAtOffset(s, "700", "700", "990", "225");
    ASSERT_GE(s.lrf.Memo1.size(), 3u);
    EXPECT_EQ(s.lrf.Memo1[0], "Response(2D):77 for");
    EXPECT_EQ(s.lrf.Memo1[2], "  Equivalent angle: 45");
    ShowLrfAtOffset(s, "0", "0", "5001", "0");
    EXPECT_EQ(s.lrf.Memo1[0], "Too large R: Response is calculated until 5000");
    // The 1D file in 2D mode reads along ePhiAngleSave.
    s.settings.alg.iStepForSave = 1000;
    const auto l = lines(lrf1DFileText(s));
    ASSERT_EQ(l.size(), 4u + 5u);
    EXPECT_EQ(l[6], "2000  1.02000000000000E+0003");
}

TEST(ExpectedHits, StopAtAPmBeyondTheSpan) {
    TestHost host;
    RunState s{host};
    s.pm.Count = 2;
    s.pm.Active[1] = s.pm.Active[2] = true;
    s.pm.X[1] = 0;
    s.pm.X[2] = 5000;
    s.lrf.ResponseMaxIndex = 60;
    for (int i = 0; i <= 60; ++i) s.lrf.CommonResponse.set(i, 100.0 - i);
    auto hits = ExpectedHitsUsingLrf(s);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ((*hits)[1].value, 50);
    s.pm.X[2] = 6200;
    EXPECT_FALSE(ExpectedHitsUsingLrf(s));
    EXPECT_EQ(host.lastMessage(), "Too short response file limits");
}

TEST(Staleness, LightTransportSettingsMakeTheLrfNotReady) {
    TestHost host;
    RunState s{host};
    for (const char* f : {"iPMTtoMS", "iNE", "eEffDP", "iWindowThickness"}) {
        s.flags.LrfReady = true;
        const std::string now = fieldText(s, f);
        const std::string typed = std::string(f) == "eEffDP" ? "0.07" : std::to_string(std::stoi(now) + 1000);
        commitField(s, f, typed);
        EXPECT_FALSE(s.flags.LrfReady) << f;
    }
    for (const char* c : {"cbPMTshape", "cbOutWin", "cbKnowsAngle", "cbxPMsi"}) {
        s.flags.LrfReady = true;
        setChoice(s, c, choiceValue(s, c) == 0 ? 1 : 0);
        EXPECT_FALSE(s.flags.LrfReady) << c;
    }
    // The source position and the search zone leave the LRF alone.
    s.flags.LrfReady = true;
    commitField(s, "iSH", "1234");
    commitField(s, "iNN", "55");
    EXPECT_TRUE(s.flags.LrfReady);
}

// Every way a setting the LRF is computed from can change, the way the user reaches it: the LRF
// generated for the set-up before is not the LRF of the set-up after.
TEST(Staleness, EveryPathThatChangesAnLrfInputMakesItNotReady) {
    struct Case {
        const char* what;
        CommitOutcome (*act)(RunState&);
        bool stale;
    };
    const Case cases[] = {
        {"9 PMTs preset (size 25000)",
         [](RunState& s) { return setMainWindowChoice(s, "coPMTarrangement", 3); }, true},
        {"64 PMTs preset (square, 5800)",
         [](RunState& s) { return setMainWindowChoice(s, "coPMTarrangement", 6); }, true},
        {"4 PMTs preset chosen again",
         [](RunState& s) { return setMainWindowChoice(s, "coPMTarrangement", 1); }, false},
        {"PM size typed", [](RunState& s) { return commitMainWindowField(s, "iPMTd", "24000"); }, true},
        {"pitch below the size shrinks the size",
         [](RunState& s) { return commitMainWindowField(s, "iOFFPMT", "30000"); }, true},
        {"pitch that leaves the size",
         [](RunState& s) { return commitMainWindowField(s, "iOFFPMT", "45000"); }, false},
        {"SiPM chosen", [](RunState& s) { return setMainWindowChoice(s, "cbxPMsi", 1); }, true},
        {"pixels of a SiPM typed",
         [](RunState& s) {
             setMainWindowChoice(s, "cbxPMsi", 1);
             s.flags.LrfReady = true;
             return commitMainWindowField(s, "iPixelsSide", "30");
         },
         true},
        {"estimated yield accepted",
         [](RunState& s) {
             s.settings.calc.eResult = "305000";
             return acceptYield(s);
         },
         true},
        {"estimated yield equal to the one set",
         [](RunState& s) {
             s.settings.calc.eResult = std::to_string(s.settings.sim.iNE);
             return acceptYield(s);
         },
         false},
    };
    for (const Case& c : cases) {
        TestHost host;
        RunState s{host};
        setMainWindowChoice(s, "coPMTarrangement", 1);  // "4 PMTs"
        s.flags.LrfReady = true;
        const CommitOutcome o = c.act(s);
        EXPECT_EQ(s.flags.LrfReady, !c.stale) << c.what;
        EXPECT_EQ(o.changes.has(Change::Lrf), c.stale) << c.what;  // the algorithms window shows it
    }
}

}  // namespace
}  // namespace zarp
