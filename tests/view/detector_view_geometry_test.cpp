// Detector view geometry: the transform both ways, zoom and pan rules, PM hit tests and inputs.

#include "view/detector_view_geometry.h"

#include <gtest/gtest.h>

#include "session/array_settings.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The scale is 0.2 pixels per millimetre for each unit of zoom, and the origin sits at half the
// picture size plus the pan: 600 / 2 + 7 = 307 and 500 / 2 - 3 = 247. From there 10 mm adds 20
// pixels and -25 mm takes off 50.
TEST(ViewTransform, MapsMicronsToPixelsAndBack) {
    ViewTransform t;
    t.width = 600;
    t.height = 500;
    t.magni = 10;  // 2 px per mm
    t.panX = 7;
    t.panY = -3;
    const PixelPoint c = t.toPicture(0, 0);
    EXPECT_EQ(c.x, 307);
    EXPECT_EQ(c.y, 247);
    const PixelPoint p = t.toPicture(10000, -25000);  // Y grows downwards
    EXPECT_EQ(p.x, 327);
    EXPECT_EQ(p.y, 197);
    const ViewPoint back = t.fromPicture(327, 197);
    EXPECT_EQ(back.x, 10000.0);
    EXPECT_EQ(back.y, -25000.0);
    // Window pixels include the 100 px control strip.
    const ViewPoint w = t.fromWindow(427, 197);
    EXPECT_EQ(w.x, 10000.0);
    // Rounding: 0.25 mm at 2 px/mm is half a pixel, rounded to even.
    EXPECT_EQ(t.toPicture(250, 0).x, 307);
    // 1.5 pixels round to 2, which gives 309. Rounding the sum 308.5 to even would give 308, so
    // the offset has to be rounded before the origin is added.
    EXPECT_EQ(t.toPicture(750, 0).x, 309);
}

TEST(ViewTransform, FiftyMillimetresAtTheZoomLimits) {
    ViewTransform t;
    t.magni = 1;
    EXPECT_DOUBLE_EQ(t.pixels(50000), 10.0);
    t.magni = 1000;
    EXPECT_DOUBLE_EQ(t.pixels(50000), 10000.0);
}

// A zoom change multiplies the pan by new / old, here 2.5, because the detector point in the
// centre is -pan / scale: -30 / 2 and -75 / 5 are both -15 mm.
TEST(ViewZoom, NewZoomKeepsTheSameDetectorPointInTheCentre) {
    DetectorViewState v;
    v.seMagni = 10;
    v.panX = 30;
    v.panY = -15;
    const ViewPoint before = viewTransform(v, 600, 500).fromPicture(300, 250);
    applyMagni(v, 25);
    EXPECT_EQ(v.panX, 75);
    EXPECT_EQ(v.panY, -38);  // round(-37.5) to even
    const ViewPoint after = viewTransform(v, 600, 500).fromPicture(300, 250);
    // One pixel at zoom 25 is 200 um, the most that rounding the pan may cost. In Y the centre
    // moves from 7.5 mm to 7.6 mm.
    EXPECT_NEAR(after.x, before.x, 1000 / (0.2 * 25));
    EXPECT_NEAR(after.y, before.y, 1000 / (0.2 * 25));
    // Cleared first, so that the check below shows the wheel itself marking the screen bins as
    // stale.
    v.screenBinsStale = false;
    wheelZoom(v, -1);
    EXPECT_EQ(v.seMagni, 24);
    EXPECT_TRUE(v.screenBinsStale);
    v.seMagni = 1;
    wheelZoom(v, -1);
    EXPECT_EQ(v.seMagni, 1);
}

TEST(ViewZoom, DoubleClickCentresAndResetRestores) {
    DetectorViewState v;
    v.seMagni = 10;
    // Taken before centreOn, which changes the pan and with it the point that this window pixel
    // stands for.
    const ViewPoint target = viewTransform(v, 600, 500).fromWindow(500, 100);
    centreOn(v, 600, 500, 500, 100);
    // Window X 500 is picture X 400, 100 pixels right of the centre, so the view moves 100 left; Y
    // 100 is 150 above the centre.
    EXPECT_EQ(v.panX, -100);
    EXPECT_EQ(v.panY, 150);
    const ViewPoint centre = viewTransform(v, 600, 500).fromPicture(300, 250);
    EXPECT_EQ(centre.x, target.x);
    EXPECT_EQ(centre.y, target.y);
    resetView(v);
    EXPECT_EQ(v.panX, 0);
    EXPECT_EQ(v.panY, 0);
    EXPECT_EQ(v.seMagni, 25);
}

TEST(ViewInputs, MagnificationIsAnIntegerFromOneToAThousand) {
    struct Case {
        const char* typed;
        int value;
        const char* text;
    };
    // Text that is not a whole number, the empty string and "2.5" included, falls back to 10,
    // while whole numbers out of range are clamped to the nearer limit.
    const Case cases[] = {{"40", 40, "40"}, {"abc", 10, "10"}, {"", 10, "10"},        {"2.5", 10, "10"},
                          {"0", 1, "1"},    {"-5", 1, "1"},    {"1001", 1000, "1000"}};
    for (const auto& c : cases) {
        const MagniInput m = validateMagni(c.typed);
        EXPECT_EQ(m.value, c.value) << c.typed;
        EXPECT_EQ(m.text, c.text) << c.typed;
    }
    EXPECT_EQ(magniTrackPosition(250), 250);
    // The track bar position stops at 300 here although the zoom itself is 1000.
    EXPECT_EQ(magniTrackPosition(1000), 300);
}

// The host is declared before the state because the state is constructed with it, and members are
// initialised in the order of declaration.
struct HitFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
};

TEST_F(HitFixture, BorderBetweenTwoRoundPmsSelectsTheLowerNumber) {
    // Two touching round PMs: "4 PMTs" with the pitch equal to the diameter.
    s.settings.det.coPMTarrangement = 1;
    ApplyArrangement(s);
    s.settings.det.iPMTd = 39000;
    onArraySettingChanged(s, "iPMTd", true);
    // The points below touch two circles only if the pitch is still 39 mm, so that the centres lie
    // at +-19.5 mm and the radius is 19.5 mm.
    ASSERT_EQ(s.settings.det.iOFFPMT, 39000);
    EXPECT_EQ(pmAt(s.pm, s.settings.det, 0.0, -19500.0), 1);  // the touching point of PMs 1 and 2
    EXPECT_EQ(pmAt(s.pm, s.settings.det, 1.0, -19500.0), 2);
    EXPECT_EQ(pmAt(s.pm, s.settings.det, -19500.0, 0.0), 1);  // PMs 1 and 3
    EXPECT_EQ(pmAt(s.pm, s.settings.det, 0.0, 0.0), 0);       // the gap between four circles
}

TEST_F(HitFixture, HitTestFollowsTheShape) {
    s.settings.det.coPMTarrangement = 1;
    ApplyArrangement(s);  // PMs of 36 mm at +-19.5 mm
    const double cx = -19500, cy = -19500;
    // The point is 21.2 mm from the centre, beyond the 18 mm radius, yet inside a square with a
    // half side of 18 mm.
    EXPECT_EQ(pmAt(s.pm, s.settings.det, cx + 15000, cy + 15000), 0);  // outside the circle
    s.settings.det.cbPMTshape = 1;
    onArraySettingChanged(s, "cbPMTshape", true);
    EXPECT_EQ(pmAt(s.pm, s.settings.det, cx + 15000, cy + 15000), 1);
    EXPECT_EQ(pmAt(s.pm, s.settings.det, cx + 18000, cy), 0);  // the square's side is outside (strict)
    s.settings.det.cbPMTshape = 2;
    onArraySettingChanged(s, "cbPMTshape", true);
    EXPECT_EQ(pmAt(s.pm, s.settings.det, cx, cy + 17800), 1);         // near the top corner
    // With corners 18 mm from the centre, the slanted side 9 mm across is at 18 - 9 / sqrt(3) =
    // 12.8 mm, below 14.4 mm.
    EXPECT_EQ(pmAt(s.pm, s.settings.det, cx + 9000, cy + 14400), 0);  // beyond the slanted side
    EXPECT_EQ(pmAt(s.pm, s.settings.det, cx + 14400, cy + 7200), 1);
}

// The PM number is added only when the point lies on a PM, and the box sizes, rounded to whole
// microns, in densitometer mode.
TEST_F(HitFixture, ReadoutNamesThePmAndTheBox) {
    s.settings.det.coPMTarrangement = 1;
    ApplyArrangement(s);
    EXPECT_EQ(readoutCaption(s.pm, s.settings.det, s.detView, 19400, 19600),
              "LSform    X: 19400 Y: 19600  PMT# 4");
    EXPECT_EQ(readoutCaption(s.pm, s.settings.det, s.detView, 0, -1), "LSform    X: 0 Y: -1");
    s.detView.mode = ViewMode::Densitometer;
    s.detView.box = {true, {0, 0}, 1200.4, 300.0};
    EXPECT_EQ(readoutCaption(s.pm, s.settings.det, s.detView, 0, 0),
              "LSform    X: 0 Y: 0  X size: 1200  Y size: 300");
}

TEST(ViewRounding, PointsSnapToTheHundredMicronGrid) {
    EXPECT_EQ(roundTo100(12349), 12300);
    EXPECT_EQ(roundTo100(12350), 12400);  // 123.5 -> 124 (even)
    EXPECT_EQ(roundTo100(12250), 12200);  // 122.5 -> 122 (even)
    // -123.51 goes to the nearest hundred, -124; cutting towards zero would give -12300.
    EXPECT_EQ(roundTo100(-12351), -12400);
}

}  // namespace
}  // namespace zarp
