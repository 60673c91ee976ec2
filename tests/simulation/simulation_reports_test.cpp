/*
 * Compares the log texts of finished and stopped runs with the exact paragraphs expected. A test
 * fills a plain report struct, has it turned into a block of coloured and bold runs, and flattens
 * that block to strings, so that wording, tabs, rounding and styling are checked in one
 * comparison. The summary line and the legend are plain strings and are compared directly.
 */
#include "simulation/simulation_reports.h"

#include <gtest/gtest.h>

namespace zarp {
namespace {

// Paragraph texts with the runs that carry colour or bold, written as [text|colour|b].
std::vector<std::string> describe(const RichLog::Block& b) {
    // Tab stops do not appear in the result, so the tests that care about them look at the
    // paragraphs themselves.
    std::vector<std::string> out;
    for (const LogParagraph& p : b.paragraphs()) {
        std::string line;
        for (const LogRun& r : p.runs) {
            // Colour 0 is the default; a bold run in that colour is still bracketed, as in
            // [80\t|0|b].
            if (r.color == 0 && !r.bold)
                line += r.text;
            else
                line += "[" + r.text + "|" + std::to_string(r.color) + (r.bold ? "|b" : "") + "]";
        }
        out.push_back(line);
    }
    // Drops a single empty paragraph at the end. Empty ones further up stay, because a blank line
    // between two tables is part of the layout.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

const std::string kRule(101, '-');
// The expected texts are built from the log's own colour constants, so a new shade does not break
// them, but swapped colours do.
const std::string kRed = std::to_string(kLogRed), kBlue = std::to_string(kLogBlue),
                  kGreen = std::to_string(kLogGreen);

TEST(SingleEventReport, WithoutEnergyShowsBlankColumns) {
    SingleEventReport r;
    r.simNumber = 7;
    r.runNumber = 3;
    r.sourceX = 1400;
    r.sourceY = -200;
    r.recX = 1510.5;  // rounds half to even
    r.recY = -251.4;
    const RichLog::Block b = singleEventReport(r);
    // Delta is reconstructed minus actual: 1510 - 1400 = 110 and -251 - (-200) = -51. Without
    // energy the third column keeps its tab and holds one space.
    const std::vector<std::string> want = {
        "---Simulation # 7  Run # 3" + std::string(62, '-'),
        "\tX, um\tY, um",
        "Actual:\t[1400\t-200|" + kRed + "|b]",
        "Reconstructed:\t[1510\t-251|" + kBlue + "|b]\t ",
        "   Delta:\t110\t-51\t ",
        kRule,
    };
    EXPECT_EQ(describe(b), want);
    for (const LogParagraph& p : b.paragraphs()) EXPECT_EQ(p.tabStops, (std::vector<int>{60, 100, 140}));
}

TEST(SingleEventReport, WithEnergyCorrectionAndLeastSquares) {
    SingleEventReport r;
    r.sourceX = 0;
    r.sourceY = 0;
    r.recX = 12;
    r.recY = -3;
    r.withEnergy = true;
    r.photons = 250000;
    r.energy = 245000;
    r.corrected = true;
    r.corrX = 5;
    r.corrY = -1;
    r.leastSquares = true;
    r.lsIterations = 17;
    // The energy delta is the missing share of the light, (250000 - 245000) / 250000 = 2%. The
    // second Delta belongs to the corrected position and is again taken from the source, not from
    // the first reconstruction.
    const std::vector<std::string> want = {
        "---Simulation # 1  Run # 1" + std::string(62, '-'),
        "\tX, um\tY, um\tPhotons/n",
        "Actual:\t[0\t0\t250000|" + kRed + "|b]",
        "Reconstructed:\t[12\t-3\t245000|" + kBlue + "|b]",
        "   Delta:\t12\t-3\t2%",
        "Corrected:\t[5\t-1|" + kGreen + "|b]",
        "   Delta:\t5\t-1",
        "LS method: Minimum reached after 17 iterations.\t",
        kRule,
    };
    EXPECT_EQ(describe(singleEventReport(r)), want);
}

TEST(SingleEventReport, EnergyDeltaInFourSignificantDigits) {
    // The first argument is the true light and also the divisor: (3 - 2) / 3 = 33.33%. With 0
    // there, a dash replaces the division.
    EXPECT_EQ(energyDeltaText(3, 2), "33.33%");
    EXPECT_EQ(energyDeltaText(250000, 250000), "0%");
    // An event that made no light has no relative error.
    EXPECT_EQ(energyDeltaText(0, 10), "-");
}

TEST(RepeatedEventsReport, PlainTable) {
    RepeatedEventsReport r;
    r.simNumber = 4;
    r.runNumber = 2;
    r.sourceX = 1000;
    r.sourceY = 0;
    r.meanX = 1003.4;
    r.meanY = -2.6;
    r.sigmaX = 100;
    r.sigmaY = 50.2;
    const RichLog::Block b = repeatedEventsReport(r);
    // The resolution is the FWHM, 2.3548 sigma: 235.48 is shown as 235, and 2.3548 x 50.2 = 118.2
    // as 118. The mean of -2.6 rounds to -3.
    const std::vector<std::string> want = {
        "---Simulation # 4  Run # 2" + std::string(60, '-'),
        "\tActual, um\tMean, um\tSigma, um\tResolution, um",
        "X\t[1000\t|" + kRed + "|b][1003\t100\t235|" + kBlue + "|b]",
        "Y\t[0\t|" + kRed + "|b][-3\t50\t118|" + kBlue + "|b] ",
        kRule,
    };
    EXPECT_EQ(describe(b), want);
    for (const LogParagraph& p : b.paragraphs())
        EXPECT_EQ(p.tabStops, (std::vector<int>{20, 75, 130, 185, 240, 295}));
}

TEST(RepeatedEventsReport, SecondTableWithDistortionAndSolidAngles) {
    RepeatedEventsReport r;
    r.sigmaX = 100;
    r.sigmaY = 100;
    r.distortion = true;
    r.kx = 0.5;
    r.ky = 0.81234;
    r.solidAngles = true;
    r.solidSigmaX = 80.4;
    r.solidSigmaY = 90.6;
    const std::vector<std::string> d = describe(repeatedEventsReport(r));
    // Four lines of the first table, a blank one, two heading lines, two rows and the rule. The
    // count is asserted first because the checks below index up to d[9].
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[9], kRule);
    // The resolution is divided by the distortion factor before rounding: 235.48 / 0.5.
    EXPECT_EQ(d[2], "X\t[0\t|" + kRed + "|b][0\t100\t471|" + kBlue + "|b]");
    // 235.48 / 0.81234 = 289.9 gives 290; rounding to 235 before the division would give 289.
    EXPECT_EQ(d[3], "Y\t[0\t|" + kRed + "|b][0\t100\t290|" + kBlue + "|b] ");
    EXPECT_EQ(d[4], "");
    EXPECT_EQ(d[5], " \t\t \tSigma from\tDistortion");
    EXPECT_EQ(d[6], " \t\t \tsolid angles\tfactor");
    EXPECT_EQ(d[7], "X\t\t \t[80\t|0|b][0.5|" + kBlue + "] ");
    // The factor is printed as 0.8123, shortened from 0.81234, but the resolution above uses the
    // full value.
    EXPECT_EQ(d[8], "Y\t\t \t[91\t|0|b][0.8123|" + kBlue + "] ");
}

TEST(RepeatedEventsReport, CorrectedMeanOnly) {
    RepeatedEventsReport r;
    // The correction alone is enough to open the second table. It has the same number of lines as
    // with distortion and solid angles, and the columns of those two stay blank.
    r.corrected = true;
    r.corrX = 10.6;
    r.corrY = -4;
    const std::vector<std::string> d = describe(repeatedEventsReport(r));
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[9], kRule);
    EXPECT_EQ(d[5], " \t\tCorrected\t \t");
    EXPECT_EQ(d[6], " \t\tmean, um\t \t");
    EXPECT_EQ(d[7], "X\t\t[11\t|" + kGreen + "] \t ");
    EXPECT_EQ(d[8], "Y\t\t[-4\t|" + kGreen + "] \t ");
}

// The line that says what was run: method, array, events (left out for a run without events),
// photons per neutron and the duration in seconds with two decimals.
TEST(RunSummaryLine, NamesTheRun) {
    struct Case {
        RunSummary r;
        const char* want;
    };
    // The last number is the duration in milliseconds, so 7 becomes 0.01 s. One event is written
    // in the singular, and a count of 0 drops the whole events part.
    const Case cases[] = {
        {{"Maximum Likelihood", "19 PMTs", 1000, 250000, 2345},
         "Maximum Likelihood, 19 PMTs, 1000 events, 250000 photons/n, 2.35 s"},
        {{"Center of Gravity", "4 PMTs", 1, 5000, 7},
         "Center of Gravity, 4 PMTs, 1 event, 5000 photons/n, 0.01 s"},
        {{"Least Squares", "8 x 8 SiPMs, square packing", 0, 250000, 61000},
         "Least Squares, 8 x 8 SiPMs, square packing, 250000 photons/n, 61.00 s"},
    };
    for (const Case& c : cases) EXPECT_EQ(runSummaryLine(c.r), c.want);
}

// The summary sits above the closing rule of both reports, as a line of its own without tabs, so the
// tables above keep their columns.
TEST(RunSummaryLine, ClosesBothReports) {
    const std::string line = "Center of Gravity, 4 PMTs, 30 events, 250000 photons/n, 1.50 s";
    SingleEventReport one;
    one.summary = line;
    RepeatedEventsReport many;
    many.summary = line;
    // The corrected mean adds the second table, which shows that the summary goes below both
    // tables and not between them.
    many.corrected = true;
    for (const std::vector<std::string>& d :
         {describe(singleEventReport(one)), describe(repeatedEventsReport(many))}) {
        ASSERT_GE(d.size(), 3u);
        EXPECT_EQ(d[d.size() - 1], kRule);
        EXPECT_EQ(d[d.size() - 2], line);
    }
    // Without a summary the reports are as they always were (the tables above count their lines).
    EXPECT_EQ(describe(singleEventReport(SingleEventReport{})).size(), 6u);
}

TEST(StoppedRunReport, SaysHowFarTheRunGot) {
    StoppedRunReport r;
    r.simNumber = 3;
    r.runNumber = 5;
    r.done = 120;
    r.total = 1000;
    // A stopped run gets no table of means or sigmas, just the count reached between the title and
    // the rule.
    const std::vector<std::string> want = {
        "---Simulation # 3  Run # 5" + std::string(60, '-'),
        "Stopped after 120 of 1000 events",
        kRule,
    };
    EXPECT_EQ(describe(stoppedRunReport(r)), want);
}

TEST(LogLegend, NamesTheCheckBoxes) {
    const std::string t = logLegendText("Show displacement-corrected reconstr.");
    // Six spaces, the ten characters of the title and the line feed make the 17 compared.
    EXPECT_EQ(t.substr(0, 17), "      Log legend\n");
    EXPECT_NE(t.find("\n   activated by checking \"Show displacement-corrected reconstr.\"\n"),
              std::string::npos);
    // This caption is not passed in: it is part of the legend's own text, whereas the one above is
    // the argument put between quotes.
    EXPECT_NE(t.find("\n   activated by checking \"Show expected photo-electrons.\"\n"), std::string::npos);
    EXPECT_NE(t.find("\n\nRemember that you can write comments and delete text in the log directly!"),
              std::string::npos);
}

}  // namespace
}  // namespace zarp
