/*
 * Checks the state behind a graph without drawing it: series, axis locks, zooming, copied
 * settings, captions and marker lines. graphSetMain stores the data and its limits, and
 * graphUpdateAxes then works out the axes, keeping the limits of a locked one. Edits, zooming and
 * pasting lock axes, and unlocking returns them to the data limits. The ruler is shared between
 * these steps: it supplies the zoom box and the measured distances, and it is hidden once the axes
 * it was drawn on change.
 */
#include "view/graph_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "expdata/graph_range_commands.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Each test gets a new host and an empty model, so message counts start at zero and nothing is
// locked.
class GraphModelTest : public ::testing::Test {
protected:
    TestHost host;
    GraphModel m;

    // Plots the points (i, 2i) and then updates the axes, in that order, since the update works
    // from the stored limits. The limits are passed in and not derived from the points: by default
    // X is 0..10 and Y 0..20, or 36 and 15 pixels per unit, which the pixel numbers in the later
    // tests rest on.
    void draw(int n, const std::string& xc = "X", const std::string& yc = "Y", double xmax = 10) {
        std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = i, y[static_cast<size_t>(i)] = 2.0 * i;
        graphSetMain(m, host, x, y, n, 0, xmax, 0, 20, xc, yc, false);
        graphUpdateAxes(m);
    }
    // Adds a single point at (tag, tag), so the first x of a slot tells which call filled it.
    void add(double tag, uint32_t color) {
        std::vector<double> x = {tag}, y = {tag};
        graphAddSeries(m, x, y, 1, color, 5);
    }
    // Puts a shown ruler straight into the model, its two ends given in pixels, without any mouse
    // handling.
    void setRuler(int x1, int y1, int x2, int y2) { m.ruler = GraphRuler{false, true, x1, y1, x2, y2}; }
};

TEST_F(GraphModelTest, MoreThan4000PointsAreCutAfterAMessage) {
    draw(4000);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(m.main.count(), 4000);
    draw(4001);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Only the first 4001 data points will be displayed!");
    EXPECT_EQ(m.main.count(), 4000);
    // x[i] is i, so 3999 at the end shows that the surplus was dropped from the tail.
    EXPECT_DOUBLE_EQ(m.main.x.back(), 3999);
}

// The count is held to the shorter array: x[2] has no partner in y, and copying it would read past
// the end of y.
TEST_F(GraphModelTest, CountLargerThanTheArraysIsCutToThem) {
    std::vector<double> x = {1, 2, 3}, y = {4, 5};
    graphSetMain(m, host, x, y, 10, 0, 1, 0, 1, "a", "b", false);
    EXPECT_EQ(m.main.count(), 2);
    graphAddSeries(m, x, y, 7, 0xFF0000, 3);
    EXPECT_EQ(m.added[0].count(), 2);
}

TEST_F(GraphModelTest, OverlaySlotsThirdAddReplacesSecondAndDrawRemovesBoth) {
    draw(10);
    add(1, 0xFF0000);
    EXPECT_EQ(m.addedCount, 1);
    add(2, 0x00FF00);
    // Both slots are taken by now, so this add overwrites the second slot while the first keeps
    // its series.
    add(3, 0xFF00FF);
    EXPECT_EQ(m.addedCount, 2);
    EXPECT_DOUBLE_EQ(m.added[0].x[0], 1);
    EXPECT_DOUBLE_EQ(m.added[1].x[0], 3);
    EXPECT_EQ(m.added[1].color, 0xFF00FFu);
    EXPECT_EQ(m.added[1].markerSize, 5);
    draw(10);
    EXPECT_EQ(m.addedCount, 0);
    add(4, 0xFF0000);
    EXPECT_EQ(m.addedCount, 1);
    EXPECT_DOUBLE_EQ(m.added[0].x[0], 4);
}

TEST_F(GraphModelTest, OverlayIsCutTo4000Silently) {
    draw(10);
    std::vector<double> x(5000, 1.0), y(5000, 1.0);
    graphAddSeries(m, x, y, 5000, 0, 3);
    EXPECT_EQ(m.added[0].count(), 4000);
    EXPECT_TRUE(host.messages.empty());
}

// A lock lasts while the caption of its axis stays the same, judged for X and Y separately. A
// redraw of the same quantity thus keeps the typed limits, while limits typed for one quantity are
// not carried over to another.
TEST_F(GraphModelTest, SameCaptionKeepsLockDifferentCaptionReleasesIt) {
    draw(10, "PMT hits", "ln(Counts)");
    graphApplyAxisEdit(m, AxisField::XStop, "5");
    graphApplyAxisEdit(m, AxisField::YStop, "7");
    draw(10, "PMT hits", "ln(Counts)", 99);
    EXPECT_FALSE(m.x.autoScale);
    EXPECT_DOUBLE_EQ(m.x.stop, 5);  // locked: data limits ignored
    EXPECT_EQ(m.x.lastTick, 2);     // the auto step 1.6667 of 0..10: 5.0001 is past 5 x 1.00001
    draw(10, "Energy", "ln(Counts)", 99);
    EXPECT_TRUE(m.x.autoScale);
    EXPECT_DOUBLE_EQ(m.x.stop, 99);
    EXPECT_FALSE(m.y.autoScale);  // Y caption unchanged
    EXPECT_DOUBLE_EQ(m.y.stop, 7);
}

TEST_F(GraphModelTest, AxisEditsInvalidUnchangedApplied) {
    draw(10);
    setRuler(100, 100, 200, 200);
    // Unreadable text leaves the ruler alone and returns the text to put back in the field, yet
    // the axis still ends up locked.
    auto bad = graphApplyAxisEdit(m, AxisField::YStep, "1.2.3");
    EXPECT_EQ(bad.kind, AxisEditOutcome::Invalid);
    EXPECT_EQ(bad.message, "Ivalid input in the Y step value. Resetting");
    EXPECT_EQ(bad.restoreText, "4");  // (20 - 0) / 5
    EXPECT_FALSE(m.y.autoScale);      // any change of a Y field locks Y
    EXPECT_TRUE(m.ruler.shown);

    // 10 is already the X stop, so nothing moves and the ruler stays valid.
    EXPECT_EQ(graphApplyAxisEdit(m, AxisField::XStop, "10").kind, AxisEditOutcome::Unchanged);
    EXPECT_TRUE(m.ruler.shown);

    // An applied edit changes what each pixel stands for, so a ruler held in pixels would now
    // measure something else and is hidden.
    auto ok = graphApplyAxisEdit(m, AxisField::XStart, "-2.5");
    EXPECT_EQ(ok.kind, AxisEditOutcome::Applied);
    EXPECT_DOUBLE_EQ(m.x.start, -2.5);
    EXPECT_DOUBLE_EQ(m.x.firstTick, -2.5);  // a start also sets the first tick
    EXPECT_FALSE(m.ruler.shown);
    graphUpdateAxes(m);
    EXPECT_DOUBLE_EQ(m.x.start, -2.5);  // locked: kept by the redraw
}

TEST(GraphAxisFields, MessagesNameTheirField) {
    EXPECT_STREQ(axisInvalidMessage(AxisField::XTick), "Ivalid input in the X first tick value. Resetting");
    EXPECT_STREQ(axisInvalidMessage(AxisField::YStart), "Ivalid input in the Y start value. Resetting");
    EXPECT_STREQ(axisFieldName(AxisField::YTick), "eYtick");
    // 0.1 stays short, while 1/3 needs 16 digits to read back as the same double. Very large and
    // very small values switch to an exponent, written without a plus sign or leading zeros.
    EXPECT_EQ(graphShortestText(0.1), "0.1");
    EXPECT_EQ(graphShortestText(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(graphShortestText(-250), "-250");
    EXPECT_EQ(graphShortestText(123456789), "123456789");
    EXPECT_EQ(graphShortestText(1e20), "1E20");
    EXPECT_EQ(graphShortestText(2.5e-7), "2.5E-7");
}

// The data limits outlive the lock: the typed stop of 5 gives way to the 10 of the last draw.
TEST_F(GraphModelTest, UnlockReturnsToAutoAndHidesRuler) {
    draw(10);
    graphApplyAxisEdit(m, AxisField::XStop, "5");
    setRuler(100, 100, 200, 200);
    graphSetLocked(m, true, false);
    graphUpdateAxes(m);
    EXPECT_TRUE(m.x.autoScale);
    EXPECT_DOUBLE_EQ(m.x.stop, 10);
    EXPECT_FALSE(m.ruler.shown);
}

// Zooming needs two distinct corners. With no ruler shown, or with both ends on one pixel, it
// fails with a message and the axis stays automatic; a box without width would make start equal
// stop.
TEST_F(GraphModelTest, ZoomNeedsAMarkerBox) {
    draw(10);
    EXPECT_FALSE(graphZoom(m, host));
    EXPECT_EQ(host.lastMessage(), "Click-drag-relase to set the zoom box");
    setRuler(150, 150, 150, 150);  // click without a drag
    EXPECT_FALSE(graphZoom(m, host));
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(m.x.autoScale);
}

TEST_F(GraphModelTest, ZoomLocksBothAxesOnTheBox) {
    draw(10);                       // X 0..10 over 360 px, Y 0..20 over 300 px
    const double xStep = m.x.step;  // 1.6667
    setRuler(301, 75, 121, 255);    // dragged right to left and bottom to top
    ASSERT_TRUE(graphZoom(m, host));
    // The corners are put in order first, so the drag direction does not matter. Column 121 is 36
    // pixels into the plot, 36 / 36 = 1, and column 301 is 216 pixels in, 216 / 36 = 6. Rows count
    // up from 315: (315 - 255) / 15 = 4 and (315 - 75) / 15 = 16.
    EXPECT_DOUBLE_EQ(m.x.start, 1);  // column 121
    EXPECT_DOUBLE_EQ(m.x.stop, 6);   // column 301
    EXPECT_DOUBLE_EQ(m.y.start, 4);  // row 255 is the lower one
    EXPECT_DOUBLE_EQ(m.y.stop, 16);
    EXPECT_DOUBLE_EQ(m.x.firstTick, 1);
    EXPECT_DOUBLE_EQ(m.y.firstTick, 4);
    // The box sets the limits and the first tick but not the step, so a zoomed axis has fewer
    // divisions.
    EXPECT_DOUBLE_EQ(m.x.step, xStep);
    EXPECT_FALSE(m.x.autoScale);
    EXPECT_FALSE(m.y.autoScale);
    EXPECT_FALSE(m.ruler.shown);
    graphUpdateAxes(m);
    EXPECT_EQ(m.x.lastTick, 2);  // 1 + 3 x 1.6667 = 6.0001 is past 6 x 1.00001
    EXPECT_EQ(m.y.lastTick, 3);  // Y step 4: 4 + 3 x 4 = 16
}

TEST_F(GraphModelTest, CopyAndPasteSettings) {
    GraphSettingsStore store;
    draw(10);
    // Pasting from a store that was never filled fails and leaves the axes as they were.
    EXPECT_FALSE(graphPasteSettings(m, store));
    EXPECT_TRUE(m.x.autoScale);
    // The texts come in X, Y pairs: start, stop, step, first tick. They are parsed here, so the
    // store holds numbers, and the unreadable last one falls back to the first tick of the Y axis,
    // 0.
    graphCopySettings(m, {"1", "2", "9", "18", "2", "4", "1.5", "junk"}, store);
    EXPECT_TRUE(store.filled);
    EXPECT_DOUBLE_EQ(store.XStop, 9);
    EXPECT_DOUBLE_EQ(store.YStep, 4);
    EXPECT_DOUBLE_EQ(store.XFirstTick, 1.5);
    EXPECT_DOUBLE_EQ(store.YFirstTick, 0);  // unreadable text keeps the axis value

    // The store is separate from the model, so settings copied from one graph can be pasted into
    // another.
    GraphModel other;
    setRuler(100, 100, 200, 200);
    other.ruler = m.ruler;
    ASSERT_TRUE(graphPasteSettings(other, store));
    EXPECT_DOUBLE_EQ(other.x.start, 1);
    EXPECT_DOUBLE_EQ(other.y.stop, 18);
    EXPECT_FALSE(other.x.autoScale);
    EXPECT_FALSE(other.y.autoScale);
    EXPECT_FALSE(other.ruler.shown);
}

TEST_F(GraphModelTest, RulerCaptions) {
    draw(10);  // X 0..10, Y 0..20
    EXPECT_EQ(graphCursorCaption("GF", m, 121, 165), "GF    X: 1    Y: 10");
    // The ends are 180 columns and 150 rows apart: 180 / 36 = 5 and 150 / 15 = 10.
    setRuler(121, 165, 301, 15);
    EXPECT_DOUBLE_EQ(graphRulerDeltaX(m), 5);
    EXPECT_DOUBLE_EQ(graphRulerDeltaY(m), 10);
    EXPECT_EQ(graphDragSuffix(m), "      DeltaX=5  DeltaY=10");
    EXPECT_EQ(graphShownCaption("GF", m), "GF        DeltaX=5  DeltaY=10");
    // Edge pixels count as inside: (85, 15) for the plot area and (445, 315) for the release area.
    EXPECT_TRUE(graphInPlotArea(85, 15));
    EXPECT_FALSE(graphInPlotArea(84, 100));
    EXPECT_FALSE(graphInReleaseArea(84, 100));
    EXPECT_TRUE(graphInReleaseArea(445, 315));
    EXPECT_FALSE(graphInReleaseArea(446, 315));
}

TEST_F(GraphModelTest, ExportNoteBelowTheLowerMarkerOrAboveWhenNoRoom) {
    draw(10);
    setRuler(121, 165, 301, 105);
    GraphExportNote n = graphExportNote(m);
    // Column 211 is midway between 121 and 301, and 172 is 7 rows below the lower marker at 165.
    EXPECT_EQ(n.column, 211);
    EXPECT_EQ(n.top1, 172);
    EXPECT_EQ(n.line1, "DeltaX: 5; DeltaY: 4");
    EXPECT_EQ(n.line2, "MiddleX: 3.5; MiddleY: 12");  // column 211, row 135
    setRuler(121, 300, 301, 290);
    // There is no room below row 300, so the note goes 25 rows above the upper marker: 290 - 25 =
    // 265. For a marker at row 10 that would be -15, which is held at 0.
    EXPECT_EQ(graphExportNote(m).top1, 265);
    setRuler(121, 300, 301, 10);
    EXPECT_EQ(graphExportNote(m).top1, 0);  // never above the picture
}

// Each kind reads its own settings. A line appears once its option is enabled, its value is set
// and its column lies inside the plot, so the steps below meet these conditions one after another.
TEST_F(GraphModelTest, MarkerLinesByKind) {
    draw(10);  // X 0..10: 36 px per unit
    ExpDataSettings exp;
    PmArray pm;
    EXPECT_TRUE(graphMarkerLines(m, "Cut-off", 2, exp, pm).empty());  // cut-offs disabled
    exp.cbEnableCutOffs = true;
    EXPECT_TRUE(graphMarkerLines(m, "Cut-off", 2, exp, pm).empty());  // 1e10 means none
    pm.CutOff[2] = 11;
    EXPECT_TRUE(graphMarkerLines(m, "Cut-off", 2, exp, pm).empty());  // outside the X range
    pm.CutOff[2] = 5;
    auto cut = graphMarkerLines(m, "Cut-off", 2, exp, pm);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].column, 265);
    EXPECT_EQ(cut[0].color, graph_color::kGreen);
    EXPECT_TRUE(graphMarkerLines(m, "LRF", 2, exp, pm).empty());
    EXPECT_TRUE(graphMarkerLines(m, "Cut-off", 0, exp, pm).empty());
    EXPECT_TRUE(graphMarkerLines(m, "Cut-off", 500, exp, pm).empty());

    exp.cbSumCutOffs = true;
    exp.eMinSum = {"1", 1};
    // The lower limit of 1 would fit in the plot, but it is not drawn while the upper one is
    // unset.
    EXPECT_TRUE(graphMarkerLines(m, "SumCutOff", 1, exp, pm).empty());  // max sum still 1e10
    exp.eMaxSum = {"9", 9};
    exp.cbFixSumHitsScale = true;
    exp.eLowSumHits = {"2", 2};
    exp.eHighSumHits = {"3", 3};
    auto sum = graphMarkerLines(m, "SumCutOff", 1, exp, pm);
    // The two cut-offs come first, 1 and 9 at columns 121 and 409, then the ends of the fixed
    // scale, 2 and 3 at 157 and 193.
    ASSERT_EQ(sum.size(), 4u);
    EXPECT_EQ(sum[0].column, 121);
    EXPECT_EQ(sum[1].column, 409);
    EXPECT_EQ(sum[2].color, graph_color::kLime);
    EXPECT_EQ(sum[3].column, 193);

    exp.cbFixEnScale = true;  // defaults 0.8 .. 1.2
    auto en = graphMarkerLines(m, "EnergyTotal", 1, exp, pm);
    ASSERT_EQ(en.size(), 2u);
    EXPECT_EQ(en[0].column, 85 + 29);  // 28.8 rounds to 29
    exp.cbFixErrScale = true;          // defaults 0.1 .. 10
    auto err = graphMarkerLines(m, "ErrorTotal", 1, exp, pm);
    ASSERT_EQ(err.size(), 2u);
    // The upper default of 10 equals the X stop, so its line falls on the right edge and still
    // counts as inside.
    EXPECT_EQ(err[1].column, 445);
}

// The rules match different sets of kinds: cloning is refused for both "Scatter Spread" kinds,
// ASCII export for the plain one alone. An empty or unlisted kind such as "LRF" has no popup.
TEST(GraphKinds, PopupCloneAndExportRules) {
    EXPECT_EQ(graphPopupForKind("Cut-off"), GraphPopup::CutOff);
    EXPECT_EQ(graphPopupForKind("SumCutOff"), GraphPopup::SumCutOff);
    EXPECT_EQ(graphPopupForKind("EnergyTotal"), GraphPopup::Energy);
    EXPECT_EQ(graphPopupForKind("ErrorTotal"), GraphPopup::Error);
    EXPECT_EQ(graphPopupForKind("LRF"), GraphPopup::None);
    EXPECT_EQ(graphPopupForKind(""), GraphPopup::None);
    EXPECT_TRUE(graphIsScatterKind("Scatter energies"));
    EXPECT_FALSE(graphIsScatterKind("ExpArea3"));
    EXPECT_FALSE(graphCloneAllowed("Scatter Spread"));
    EXPECT_FALSE(graphCloneAllowed("Scatter Spread Individual"));
    EXPECT_TRUE(graphCloneAllowed("Scatter energies"));
    EXPECT_FALSE(graphAsciiExportAllowed("Scatter Spread"));
    EXPECT_TRUE(graphAsciiExportAllowed("Scatter Spread Individual"));
    EXPECT_TRUE(graphAsciiExportAllowed("Scatter energies"));
}

}  // namespace
}  // namespace zarp
