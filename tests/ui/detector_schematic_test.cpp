// The schematic of the gas cell: the planes where the settings put them, in pixels of the drawn
// picture, and the picture on the main window.

#include "ui/detector_schematic/detector_schematic.h"

#include <gtest/gtest.h>
#include <QLabel>

#include "geometry/gas_cell.h"
#include "program_fixture.h"
#include "session/main_fields.h"

namespace zarp {
namespace {

const QRgb kBlack = 0x000000, kSilverRgb = 0xC0C0C0, kGreyRgb = 0x808080;

QRgb rgb(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFF;
}

// The first and last column of a row that has the colour; -1 when none.
std::pair<int, int> span(const QImage& img, int y, QRgb colour) {
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (rgb(img, x, y) == colour) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

TEST(DetectorSchematic, DefaultCellIsDrawnToScale) {
    DetectorSettings d;
    const QImage img = paintDetectorSchematic(d);
    ASSERT_EQ(img.width(), 300);
    ASSERT_EQ(img.height(), 250);
    const QRgb face = kSchematicFace.rgb() & 0xFFFFFF;
    EXPECT_EQ(rgb(img, 5, 245), face);
    // The window: 10000 to 15000 of 16000 um, from x = 155, 62 pixels wide.
    EXPECT_EQ(span(img, 200, kSilverRgb), std::make_pair(155, 216));
    EXPECT_EQ(span(img, 61, kSilverRgb).first, 155);
    EXPECT_EQ(rgb(img, 155, 59), face);   // the window's top is at 60
    EXPECT_EQ(rgb(img, 155, 230), face);  // 170 high
    // The MSGC at x = 30 (3 wide) and the PM plane at x = 230.
    EXPECT_EQ(rgb(img, 30, 240), kBlack);
    EXPECT_EQ(rgb(img, 30, 37), face);
    EXPECT_EQ(rgb(img, 230, 200), kBlack);
    EXPECT_EQ(rgb(img, 230, 50), face);
    EXPECT_EQ(rgb(img, 260, 230), kBlack);  // the PM's outline behind the plane
    // No grid, no anodes; the burst is red at (33, 143).
    EXPECT_EQ(span(img, 100, kGreyRgb).first, -1);
    EXPECT_EQ(rgb(img, 33, 143) & 0xFF0000, 0xFF0000u);
    EXPECT_EQ(rgb(img, 60, 143), 0xFF0000u);  // the ray along the axis
}

TEST(DetectorSchematic, PlanesFollowTheSettings) {
    struct Case {
        int32_t pm, window, toWindow, grid;
        bool gridOn;
        int windowFirst, windowLast, gridX;
    };
    const Case cases[] = {
        {32000, 5000, 10000, 4000, true, 92, 122, 55},       // 62.5 -> 62, 31.25 -> 31, 25
        {16000, 5000, 10000, 10000, true, 155, 216, 155},    // the grid on the window's face
        {20000, 1000, 1000, 1000, true, 40, 49, 40},         // all near the MSGC
        {100000, 50000, 40000, 20000, false, 110, 209, -1},  // no grid drawn
    };
    for (const Case& c : cases) {
        DetectorSettings d;
        d.iPMTtoMS = c.pm;
        d.iWindowThickness = c.window;
        d.iMStoWind = c.toWindow;
        d.iMSGCtoGrid = c.grid;
        d.cbDriftGrid = c.gridOn;
        const QImage img = paintDetectorSchematic(d);
        EXPECT_EQ(span(img, 225, kSilverRgb), std::make_pair(c.windowFirst, c.windowLast)) << c.pm;
        // The grid's dashes: 3 pixels of grey from y = 60, 70, ... at its x.
        if (c.gridX >= 0) {
            EXPECT_EQ(rgb(img, c.gridX, 61), kGreyRgb) << c.pm;
            EXPECT_EQ(rgb(img, c.gridX, 66),
                      c.gridX >= c.windowFirst ? kSilverRgb : kSchematicFace.rgb() & 0xFFFFFF)
                << c.pm;
        } else {
            EXPECT_EQ(span(img, 61, kGreyRgb).first, -1);
        }
    }
}

TEST(DetectorSchematic, AnodesMoveTheBurstOffTheStrips) {
    DetectorSettings d;
    d.cbAnodes = true;
    const QImage img = paintDetectorSchematic(d);
    EXPECT_EQ(rgb(img, 33, 45), kGreyRgb);  // a strip
    EXPECT_EQ(rgb(img, 35, 134) & 0xFF0000, 0xFF0000u);
    EXPECT_EQ(rgb(img, 62, 134), 0xFF0000u);
}

class SchematicOnTheMainWindow : public ProgramFixture {};

TEST_F(SchematicOnTheMainWindow, RedrawnAfterACommit) {
    auto* imDet = f1()->findChild<QLabel*>("imDet");
    ASSERT_NE(imDet, nullptr);
    EXPECT_EQ(imDet->pixmap().size(), QSize(300, 250));
    EXPECT_EQ(span(imDet->pixmap().toImage(), 200, kSilverRgb), std::make_pair(155, 216));
    NumericEdit* e = f1()->edit("iPMTtoMS");
    e->setText("32000");
    Q_EMIT e->commitRequested(e);
    EXPECT_EQ(span(imDet->pixmap().toImage(), 200, kSilverRgb), std::make_pair(92, 122));
}

}  // namespace
}  // namespace zarp
