// Colour scale, the measuring tools, the strip inputs, the clicks of the PM modes and the export.

#include "view/detector_view_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "session/array_settings.h"
#include "session/detector_view_commands.h"
#include "session/run_state.h"
#include "support/recording_plotter.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "view/detector_view_actions.h"
#include "view/detector_view_colour.h"

namespace zarp {
namespace {

// Each band has 64 levels in which one channel moves by 4 per level. Level 63 has green at 63 * 4
// = 0xFC, and level 127 has blue at 255 - 252 = 3.
TEST(ColourScale, FourBandsFromBlueToRed) {
    struct Case {
        int j;
        uint32_t rgb;
    };
    const Case cases[] = {{0, 0x0000FF},   {63, 0x00FCFF},  {64, 0x00FFFF},  {127, 0x00FF03},
                          {128, 0x00FF00}, {191, 0xFCFF00}, {192, 0xFFFF00}, {255, 0xFF0300}};
    for (const auto& c : cases) EXPECT_EQ(colourLevel(c.j), c.rgb) << c.j;
    // The index is the value's share of the range times 255, rounded, and values beyond the limits
    // are held at 0 and 255.
    EXPECT_EQ(colourIndex(5.0, 0.0, 10.0), 128);  // 127.5 -> 128 (even)
    EXPECT_EQ(colourIndex(-3.0, 0.0, 10.0), 0);
    EXPECT_EQ(colourIndex(30.0, 0.0, 10.0), 255);
    EXPECT_EQ(colourIndex(2.5, 2.0, 2.0), 128);  // equal limits widened to 2..3
}

// Six ticks divide the range into fifths, with the lowest value on the bottom row 255: tick 3 of
// 10 to 20 reads 10 + 3 * 2 = 16.
TEST(ColourScale, LegendTicksFiftyOnePixelsApart) {
    const auto t = legendTicks(10.0, 20.0);
    EXPECT_EQ(t[0].row, 255);
    EXPECT_EQ(t[5].row, 0);
    EXPECT_EQ(t[1].row - t[2].row, 51);
    EXPECT_EQ(t[0].text, "10.00");
    EXPECT_EQ(t[3].text, "16.00");
    EXPECT_EQ(t[5].text, "20.00");
    // Equal limits are widened by one here as well, so the top of 4..4 reads 5.
    EXPECT_EQ(legendTicks(4, 4)[5].text, "5.00");
}

// Unreadable text is replaced by a default and reported, whereas a number out of range is clamped;
// for "0" the test also checks that no message appears.
TEST(ViewInputs, BinsAndAngle) {
    EXPECT_EQ(validateScreenBins("x").value, 1);
    EXPECT_EQ(validateScreenBins("x").message, "Invalid input in # of bins. Setting to 1");
    EXPECT_EQ(validateScreenBins("0").value, 1);
    EXPECT_TRUE(validateScreenBins("0").message.empty());
    EXPECT_EQ(validateScreenBins("20000").value, 10000);
    EXPECT_EQ(validateDistributionBins("").text, "100");
    EXPECT_EQ(validateDistributionBins("").message, "Invalid input in # of bins. Setting to 100");
    EXPECT_EQ(validateDistributionBins("2000").value, 1000);

    const AngleInput bad = validateAngle("12a");
    EXPECT_EQ(bad.value, 0.0);
    EXPECT_EQ(bad.text, "0");
    EXPECT_EQ(bad.message, "Error in angle input value");
    EXPECT_EQ(validateAngle("45.5").value, 45.5);
    EXPECT_EQ(validateAngle("45.5").text, "45.5");
    // Whole turns are added or taken off: 190 - 360 = -170 and -725 + 720 = -5.
    EXPECT_EQ(validateAngle("190").value, -170.0);
    EXPECT_EQ(validateAngle("-725").value, -5.0);
    // A step past a full turn wraps too: 359 + 1 = 360 becomes 0, and -360.5 becomes -0.5.
    EXPECT_EQ(stepAngle(359.0, 1), 0.0);
    EXPECT_EQ(stepAngle(-359.5, -1), -0.5);
    EXPECT_EQ(stepAngle(10.0, -1), 9.0);
}

// The ruler is a 3-4-5 triangle, so its length is 5000 and its angle atan(4 / 3) = 53.1 degrees.
TEST(Ruler, LengthAngleAndOffsets) {
    ViewRuler r{true, {0, 0}, {3000, 4000}};
    const auto l = rulerLines(r);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "delta = 5000");
    EXPECT_EQ(l[1], "alpha = 53.1");
    EXPECT_EQ(l[2], " dX = 3000");
    EXPECT_EQ(l[3], " dY = 4000");
    // With dX = 0 the angle still has a value, and it is shown as positive although dY is
    // negative.
    EXPECT_EQ(rulerLines({true, {5, 0}, {5, -10}})[1], "alpha = 90.0");
    EXPECT_TRUE(nearRuler(r, 1500, 2000, 1));
    // The distance is measured square to the line: 500 um up in Y is 500 * 0.6 = 300 um from it,
    // more than the reach of 100.
    EXPECT_FALSE(nearRuler(r, 1500, 2500, 100));
}

TEST(MeasuringBox, TurnedBoxCornersAndMembership) {
    MeasuringBox b{true, {0, 0}, 2000, 1000};
    auto k = boxCorners(b, 0);
    EXPECT_DOUBLE_EQ(k[0].x, -1000);
    EXPECT_DOUBLE_EQ(k[0].y, -500);
    EXPECT_DOUBLE_EQ(k[2].x, 1000);
    // Corner 0 at (-1000, -500) turns to (500, -1000). The long side then lies along Y, so (0,
    // 900) is inside the turned box but outside the straight one, which ends at Y = 500.
    k = boxCorners(b, 90);  // X side now points down the screen
    EXPECT_NEAR(k[0].x, 500, 1e-9);
    EXPECT_NEAR(k[0].y, -1000, 1e-9);
    EXPECT_TRUE(insideBox(b, 90, 0, 900));
    EXPECT_FALSE(insideBox(b, 0, 0, 900));
    // Corner 2 is at (1000, 500), about 14 um from the point and so within the reach of 20.
    EXPECT_EQ(boxCornerAt(b, 0, 990, 510, 20), 2);
    // The diagonal of a turned box gives back its sides.
    const MeasuringBox d = boxFromDiagonal(k[0], k[2], 90);
    // The diagonal runs by (-1000, 2000); turned back by 90 degrees it is (2000, 1000), which are
    // the two sides.
    EXPECT_NEAR(d.sizeX, 2000, 1e-9);
    EXPECT_NEAR(d.sizeY, 1000, 1e-9);
    EXPECT_NEAR(d.centre.x, 0, 1e-9);
}

TEST(MeasuringBox, DistributionCountsEventsAlongTheSide) {
    MeasuringBox b{true, {500, 0}, 1000, 200};  // X from 0 to 1000
    const double xs[] = {0, 50, 99, 100, 999, 1000, 500, 2000};
    const double ys[] = {0, 0, 0, 0, 0, 0, 150, 0};  // the 7th lies outside in Y
    // Bins are 100 um wide and take their lower edge: 0, 50 and 99 fall into bin 0 and 100 into
    // bin 1. The event at 2000 is beyond the box and is not counted.
    const BoxDistribution d = boxDistribution(b, 0, xs, ys, 8, true, 10);
    ASSERT_TRUE(d.message.empty());
    EXPECT_EQ(d.graphKind, "ExpAreaX");
    EXPECT_EQ(d.xCaption, "X, um");
    EXPECT_EQ(d.yCaption, "Distribution");
    EXPECT_EQ(d.xMax, 1000);
    ASSERT_EQ(d.counts.size(), 10u);
    EXPECT_EQ(d.counts[0], 3);
    EXPECT_EQ(d.counts[1], 1);
    EXPECT_EQ(d.counts[9], 2);  // the far side falls into the last bin
    EXPECT_EQ(d.yMax, 3);
    const BoxDistribution y = boxDistribution(b, 0, xs, ys, 8, false, 4);
    EXPECT_EQ(y.graphKind, "ExpAreaY");
    // Along Y the box runs from -100 to 100 in bins of 50, so the six events at Y = 0 inside it
    // fall into bin 100 / 50 = 2.
    EXPECT_EQ(y.counts[2], 6);
    // All events outside: the Y range stays 0..1.
    const double far[] = {1e6};
    EXPECT_EQ(boxDistribution(b, 0, far, far, 1, true, 5).yMax, 1);
    EXPECT_EQ(boxDistribution(b, 0, xs, ys, 0, true, 5).message, "There are no data to show!");
    EXPECT_EQ(boxDistribution(MeasuringBox{}, 0, xs, ys, 8, true, 5).message,
              "Selection box is not given: press left mouse button and drag to select the area");
}

// Records what the graph window is asked to draw.
TEST(MeasuringBox, DistributionGoesToTheGraphWindowAsBars) {
    TestHost host;
    RunState s(host);
    RecordingPlotter plot;
    plot.graph = &s.graph;
    s.graph.plotter = &plot;
    // No box has been drawn at this point either, yet the message is about the data: the event
    // count is checked before the box.
    EXPECT_FALSE(showBoxDistribution(s.detView, {s.RunX.data(), s.RunY.data(), s.RegisteredCount}, s.graph,
                                     *s.host, false));
    EXPECT_EQ(host.lastMessage(), "There are no data to show!");
    s.RegisteredCount = 2;
    s.RunX[0] = 100, s.RunY[0] = 100;
    s.RunX[1] = 100, s.RunY[1] = 900;
    s.detView.box = {true, {500, 500}, 1000, 1000};
    s.detView.iBins = 4;
    ASSERT_TRUE(showBoxDistribution(s.detView, {s.RunX.data(), s.RunY.data(), s.RegisteredCount}, s.graph,
                                    *s.host, false));
    EXPECT_EQ(plot.kind, "ExpAreaY");
    EXPECT_TRUE(plot.bars);
    EXPECT_FALSE(s.graph.BarMode);  // reset after the call
    EXPECT_EQ(plot.xCaption, "Y, um");
    EXPECT_EQ(plot.yCaption, "Distribution");
    // The bars stand at the bin centres: four bins of 250 um start at 125. The events at Y = 100
    // and 900 fall into the first and the last.
    EXPECT_EQ(plot.x, (std::vector<double>{125, 375, 625, 875}));
    EXPECT_EQ(plot.y, (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(plot.xmax, 1000);
    EXPECT_EQ(plot.ymax, 1);
    EXPECT_TRUE(plot.visible);
}

// Each test starts with four PMs centred at +-19.5 mm: 1 at (-, -), 2 at (+, -), 3 at (-, +) and 4
// at (+, +). The clicks below rely on these places.
struct ModeFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    void SetUp() override {
        s.settings.det.coPMTarrangement = 1;
        ApplyArrangement(s);
    }
};

TEST_F(ModeFixture, PointSourceAndAreaBoundsSnapToTheGrid) {
    s.flags.SingleResultShown = true;
    EXPECT_TRUE(placePointSource(s, 12349.0, -250.0));
    EXPECT_EQ(s.settings.sim.iSH, 12300);
    // -2.5 hundreds is a tie and goes to the even -2.
    EXPECT_EQ(s.settings.sim.iSV, -200);
    EXPECT_FALSE(s.flags.SingleResultShown);  // a new source makes results stale
    EXPECT_TRUE(centrePointSource(s));
    EXPECT_EQ(s.settings.sim.iSH, 0);
    // The source is already at the centre, so nothing changes and the result is false.
    EXPECT_FALSE(centrePointSource(s));
    // The last argument chooses the corner: true sets the "from" pair, false the "to" pair. Both
    // snap to the grid, so -1049 becomes -1000 and 2051 becomes 2100.
    setAreaCorner(s, -1049, 2051, true);
    setAreaCorner(s, 5000, 6000, false);
    EXPECT_EQ(s.settings.sim.iXfrom, -1000);
    EXPECT_EQ(s.settings.sim.iYfrom, 2100);
    EXPECT_EQ(s.settings.sim.iXto, 5000);
    EXPECT_EQ(s.settings.sim.iYto, 6000);
}

TEST_F(ModeFixture, GainsAreAskedForThePmUnderTheMouse) {
    s.pm.Gain[2] = 1.5;
    // The answer is queued before the call because the edit asks for the value through the host
    // while it runs.
    host.dialogAnswers.push_back(std::string("2.25"));
    EXPECT_TRUE(editGainAt(s, 19500, -19500));
    EXPECT_EQ(host.questions.back(), "Please enter the new value");
    EXPECT_EQ(s.pm.Gain[2], 2.25);
    EXPECT_TRUE(s.settings.det.cbShowModGains);
    host.dialogAnswers.push_back(std::string("x"));
    // Text that is not a number is reported and leaves the gain at 2.25.
    editGainAt(s, 19500, -19500);
    EXPECT_EQ(host.lastMessage(), "Ivalid input in gain value!");
    EXPECT_EQ(s.pm.Gain[2], 2.25);
    const size_t asked = host.questions.size();
    EXPECT_FALSE(editGainAt(s, 0, 0));  // no PM there: nothing asked
    EXPECT_EQ(host.questions.size(), asked);
    // Outside simulation mode the estimated gain is edited.
    s.flags.SimulationMode = false;
    host.dialogAnswers.push_back(std::string("0.5"));
    editGainAt(s, 19500, -19500);
    EXPECT_EQ(s.pm.EstimatedGain[2], 0.5);
    EXPECT_EQ(s.pm.Gain[2], 2.25);
}

TEST(GainInput, CurrentGainHasSixSignificantDigitsShownWithFourDecimals) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0000"},         {1.23456789, "1.2346"},
        {12.3456789, "12.3457"}, {123.456789, "123.4570"},  // rounded to 6 digits first, not to 4 decimals
        {0.000012345, "0.0000"},
    };
    // 123.456789 first becomes 123.457 and then "123.4570", where four decimals taken directly
    // would give "123.4568".
    for (const auto& [gain, text] : cases) EXPECT_EQ(gainInputText(gain), text) << gain;
}

TEST_F(ModeFixture, EnableDisableTogglesAndDropsTheAreaFile) {
    // A file index is set first, so that its change to -1 shows that disabling the PM drops the
    // assignment.
    s.pm.AreaFile[3] = 0;
    EXPECT_TRUE(toggleDisabledAt(s, -19500, 19500));
    EXPECT_TRUE(s.pm.Disabled[3]);
    EXPECT_EQ(s.pm.DisabledCount, 1);
    EXPECT_EQ(s.pm.AreaFile[3], -1);
    EXPECT_TRUE(toggleDisabledAt(s, -19500, 19500));
    EXPECT_FALSE(s.pm.Disabled[3]);
    EXPECT_EQ(s.pm.DisabledCount, 0);
    EXPECT_FALSE(toggleDisabledAt(s, 0, 0));
}

TEST_F(ModeFixture, ChoosingAModeHidesAreaMapsUnlessItAssignsThem) {
    s.settings.det.cbLoadArea = true;
    chooseViewMode(s.detView, s.settings.det, ViewMode::AreaResponses);
    EXPECT_TRUE(s.settings.det.cbLoadArea);
    // The flag is still set from the mode chosen before, so this call is what clears it.
    chooseViewMode(s.detView, s.settings.det, ViewMode::Ruler);
    EXPECT_FALSE(s.settings.det.cbLoadArea);
    EXPECT_EQ(s.detView.mode, ViewMode::Ruler);
}

TEST_F(ModeFixture, ExportWritesTheNumberedPictureAndMovesTheNumberOn) {
    TempDir dir;
    s.ProgramDir = dir.str();
    s.settings.sim.SimNumber = 7;
    const uint32_t px[4] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    // The file takes the current number and the number moves on only after a successful write, so
    // image7 is followed by image8.
    ASSERT_TRUE(exportPicture(s.detView, s.ProgramDir, s.settings.sim.SimNumber, *s.host, 2, 2, px));
    const auto jpg = dir.path() / "tmp" / "image7.jpg";
    EXPECT_TRUE(std::filesystem::exists(jpg));
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], jpg.string());
    EXPECT_EQ(s.settings.sim.SimNumber, 8);
    s.detView.cbJPG = false;
    ASSERT_TRUE(exportPicture(s.detView, s.ProgramDir, s.settings.sim.SimNumber, *s.host, 2, 2, px));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tmp" / "image8.bmp"));
    // A folder that cannot be created: the failure is reported and the number kept.
    s.ProgramDir = (dir.path() / "file").string();
    // A plain file now stands where the program folder should be, so no "tmp" folder can be made
    // beneath it.
    dir.write("file", "x");
    EXPECT_FALSE(exportPicture(s.detView, s.ProgramDir, s.settings.sim.SimNumber, *s.host, 2, 2, px));
    // The two successful exports moved the number from 7 to 9, and the failed one leaves it there.
    EXPECT_EQ(s.settings.sim.SimNumber, 9);
    EXPECT_NE(host.lastMessage().find("Cannot write the picture file"), std::string::npos);
}

}  // namespace
}  // namespace zarp
