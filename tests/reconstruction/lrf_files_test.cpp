/*
 * Exercises how LRF tables of 100 um bins are read from text, written back, measured for span and
 * scaled into per-PM tables. The reader cases build a file in memory, parse it into a TResponse
 * and compare the returned status, bin count and interpolation flag as well as the bins
 * themselves. Values are compared exactly, so expectations that come from a division or a gain
 * pass through roundToReal48 first. The writer case closes the loop by parsing its own output.
 */
#include "reconstruction/lrf_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/text_format.h"

namespace zarp {
namespace {

// The reader expects four lines before the first point: a text of only three is reported as
// WrongFormat.
const std::string kComments = "> a\r\n> b\r\n> c\r\n> d\r\n";

// Points (distance, value) as the lines of a file after the four comment lines.
std::string fileOf(const std::vector<std::pair<double, double>>& points) {
    std::string t = kComments;
    for (auto [d, v] : points) t += formatGeneral(d, 15) + " " + formatSci23(v) + "\r\n";
    return t;
}

TEST(LrfFileReader, NativeStepFillsOneBinPerLine) {
    TResponse t;
    const LrfFileRead r = parseLrfText(fileOf({{0, 10}, {100, 9}, {200, 8}}), t);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.filledBins, 3);
    EXPECT_FALSE(r.interpolated);
    EXPECT_EQ(t[0], 10);
    EXPECT_EQ(t[1], 9);
    EXPECT_EQ(t[2], 8);
    EXPECT_EQ(t[3], 0);
}

TEST(LrfFileReader, FiftyMicronStepKeepsTheWholeHundredsAndSkipsTheRest) {
    std::vector<std::pair<double, double>> pts;
    for (int d = 0; d <= 1000; d += 50) pts.emplace_back(d, 1000.0 - d);
    TResponse t;
    const LrfFileRead r = parseLrfText(fileOf(pts), t);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.interpolated);
    EXPECT_EQ(r.filledBins, 11);
    for (int b = 0; b <= 10; ++b) EXPECT_EQ(t[b], 1000.0 - b * 100) << "bin " << b;
}

TEST(LrfFileReader, TwoHundredMicronStepInterpolatesTheOddBins) {
    TResponse t;
    const LrfFileRead r = parseLrfText(fileOf({{0, 10}, {200, 6}, {400, 5}}), t);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.interpolated);
    EXPECT_EQ(r.filledBins, 5);
    // Halfway between (0, 10) and (200, 6): 10 - 4 * 100 / 200 = 8.
    EXPECT_EQ(t[1], 8);
    EXPECT_EQ(t[2], 6);
    EXPECT_EQ(t[3], 5.5);
    EXPECT_EQ(t[4], 5);
}

TEST(LrfFileReader, IrregularPointsGoToTheirNearestBin) {
    TResponse t;
    // 130 goes to bin 1 and 160 to bin 2; 390 fills bin 3 from (160, 4) and is stored at bin 4.
    const LrfFileRead r = parseLrfText(fileOf({{0, 10}, {130, 7}, {160, 4}, {390, 0.5}}), t);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.interpolated);
    EXPECT_EQ(r.filledBins, 5);
    EXPECT_EQ(t[1], 7);
    EXPECT_EQ(t[2], 4);
    // The line starts at the true distance 160, not at the 200 um of the bin that holds the point:
    // 4 - 3.5 * 140 / 230, about 1.87.
    EXPECT_EQ(t[3], roundToReal48(4 + (0.5 - 4) * (300 - 160) / (390.0 - 160)));
    EXPECT_EQ(t[4], 0.5);
}

TEST(LrfFileReader, InterpolationStartsFromTheLastPointReadEvenWhenItWasSkipped) {
    TResponse t;
    // 120 falls onto bin 1, already filled by 100: skipped, yet bins 2 and 3 lie on the line from it.
    const LrfFileRead r = parseLrfText(fileOf({{0, 10}, {100, 9}, {120, 8}, {400, 2}}), t);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.filledBins, 5);
    EXPECT_EQ(t[1], 9);
    // From (120, 8) this is 8 - 6 * 80 / 280, about 6.29; a line from the stored point (100, 9)
    // would give about 6.67.
    EXPECT_EQ(t[2], roundToReal48(8 + (2 - 8) * (200 - 120) / 280.0));
    EXPECT_EQ(t[3], roundToReal48(8 + (2 - 8) * (300 - 120) / 280.0));
    EXPECT_EQ(t[4], 2);
}

// Of 4101 points the last 100 are dropped without an error; bin 4000 is the last one and keeps its
// own value, 4001.
TEST(LrfFileReader, StoresNoMoreThan4001Bins) {
    std::vector<std::pair<double, double>> pts;
    for (int b = 0; b <= 4100; ++b) pts.emplace_back(b * 100.0, b + 1.0);
    TResponse t;
    const LrfFileRead r = parseLrfText(fileOf(pts), t);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.filledBins, kResponsePoints);
    EXPECT_EQ(t[4000], 4001);
}

TEST(LrfFileReader, ReadErrors) {
    struct Case {
        const char* what;
        std::string text;
        LrfFileRead::Status status;
        // Compared only for WrongFormat cases that expect at least one bin; those all begin with
        // the point "0 5".
        int filled;
    };
    const Case cases[] = {
        {"three comment lines only", "> a\r\n> b\r\n> c\r\n", LrfFileRead::Status::WrongFormat, 0},
        {"no point after the comments", kComments, LrfFileRead::Status::WrongFormat, 0},
        {"a word for the first value", kComments + "0 abc\r\n", LrfFileRead::Status::WrongFormat, 0},
        {"first point off zero", kComments + "100 5\r\n200 4\r\n", LrfFileRead::Status::NotFromZero, 0},
        {"broken line after two points", kComments + "0 5\r\n100 4\r\n200 x\r\n",
         LrfFileRead::Status::WrongFormat, 2},
        {"distance without its value at the end", kComments + "0 5\r\n100\r\n",
         LrfFileRead::Status::WrongFormat, 1},
    };
    for (const Case& c : cases) {
        TResponse t;
        // A marker that must vanish even when parsing fails before any point is stored.
        t.set(7, 3.0);
        const LrfFileRead r = parseLrfText(c.text, t);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(t[7], 0.0) << c.what << ": the table is cleared first";
        if (c.status == LrfFileRead::Status::WrongFormat && c.filled > 0) {
            EXPECT_EQ(r.filledBins, c.filled) << c.what;
            EXPECT_EQ(t[0], 5.0) << c.what << ": what was read stays";
        }
    }
    TResponse t;
    EXPECT_EQ(readLrfFile("/nonexistent/lrf.dat", t).status, LrfFileRead::Status::CannotOpen);
}

// Text after the second column is ignored, a tab separates as well as a space, and blank lines at
// the end do not count as broken points.
TEST(LrfFileReader, TrailingBlankLinesAndExtraColumnsAreAccepted) {
    TResponse t;
    const LrfFileRead r = parseLrfText(kComments + "0 5 extra\r\n100\t4\r\n\r\n  \r\n", t);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.filledBins, 2);
    EXPECT_EQ(t[1], 4);
}

TEST(LrfFileSpan, EndsBeforeTheFirstEmptyBinWithinTheSpan) {
    TResponse t;
    for (int b = 0; b < 2500; ++b) t.set(b, 1.0 + b);
    // Bins 0 to 2499 are filled, so the scan stops at the empty bin 2500; with a span of 1000 it
    // never gets there and the span itself is returned.
    EXPECT_EQ(spanBeforeFirstZero(t, 4000), 2499);
    EXPECT_EQ(spanBeforeFirstZero(t, 1000), 1000);
    // With the very first bin empty the result is 0, not -1.
    t.set(0, 0.0);
    EXPECT_EQ(spanBeforeFirstZero(t, 4000), 0);
}

TEST(LrfFileWriter, HeaderAndLinesReloadBitForBit) {
    TResponse t;
    // Values with long fractions, so that a writer printing too few digits would fail the exact
    // comparison below.
    for (int b = 0; b <= 300; ++b) t.set(b, 1234.567891234 * std::exp(-b / 77.0) + 1e-3 / (b + 1));
    const std::string text = lrfTableText("> v", "> Light response function", kLrfFormatLine, t, 300);
    // The first "0 " in the text must be the start of the line for distance 0, so this cut works
    // only while no header line contains a zero followed by a space.
    EXPECT_EQ(text.substr(0, text.find("0 ")),
              "> v\r\n> Light response function\r\n> Number of points: 301\r\n"
              "> Format: Distance[um] Response[expected number of photons]\r\n");
    EXPECT_NE(text.find("\r\n100 " + formatSci23(t[1]) + "\r\n"), std::string::npos);
    TResponse back;
    const LrfFileRead r = parseLrfText(text, back);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.interpolated);
    EXPECT_EQ(r.filledBins, 301);
    // Compares the whole table, including the empty bins after 300.
    EXPECT_TRUE(back == t);
}

// The dot in the directory "/a.b" must not be taken for the start of an extension.
TEST(LrfFilePaths, ExtensionOfTheFileNameOnly) {
    EXPECT_EQ(pathWithoutExtension("/a.b/run.dat"), "/a.b/run");
    EXPECT_EQ(extensionOf("/a.b/run.dat"), ".dat");
    EXPECT_EQ(pathWithoutExtension("/a.b/run"), "/a.b/run");
    EXPECT_EQ(extensionOf("/a.b/run"), "");
}

TEST(BuildIndividualLrfs, GainTimesCommonUpToTheSpan) {
    ResponseStore r;
    for (int b = 0; b <= 20; ++b) r.CommonResponse.set(b, 100.0 - b);
    r.ResponseMaxIndex = 10;
    PmArray pm;
    pm.Count = 3;
    pm.EstimatedGain[1] = 1.0;
    pm.EstimatedGain[2] = 0.5;
    pm.EstimatedGain[3] = 1.25;
    // Starts with too few tables and a non-zero marker, to show that the build both resizes the
    // sigmas and clears them.
    r.IndividualSigmas.assign(2, TResponse{});
    r.IndividualSigmas[1].set(0, 9.0);
    // The second pass runs over the tables of the first, so it must replace the values and not
    // multiply them again.
    for (bool gains : {false, true}) {
        BuildIndividualLrfs(r, pm, gains);
        // PMs are numbered from 1, so three PMs need four tables and table 0 stays empty.
        ASSERT_EQ(r.IndividualResponses.size(), 4u);
        ASSERT_EQ(r.IndividualSigmas.size(), 4u);
        EXPECT_EQ(r.IndividualSigmas[1][0], 0.0);
        EXPECT_TRUE(r.IndividualResponses[0] == TResponse{});
        for (int i = 1; i <= 3; ++i) {
            const double g = gains ? pm.EstimatedGain[i] : 1.0;
            // Bin 10 of the common table is 90, giving 45 for the gain 0.5 and 112.5 for 1.25. Bin
            // 11 holds 89 there but lies beyond ResponseMaxIndex, so it stays zero in the
            // individual tables.
            EXPECT_EQ(r.IndividualResponses[i][10], roundToReal48(90.0 * g));
            EXPECT_EQ(r.IndividualResponses[i][11], 0.0);
        }
    }
}

}  // namespace
}  // namespace zarp
