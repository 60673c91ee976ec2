// The area page of the main window: "SIMULATE over area" fills the maps, the show and save controls
// come with them, "Show resolution" and "Show reconstruction" exclude each other, and the detector
// view draws the resolution map in scale colours.

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "geometry/pm_layout.h"
#include "program_fixture.h"
#include "session/array_settings.h"
#include "ui/detector_view/detector_painter.h"
#include "ui/tf1.h"
#include "view/detector_view_colour.h"
#include "view/detector_view_geometry.h"

namespace zarp {
namespace {

class AreaPage : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        f1()->pcMain()->setCurrentIndex(1);
        f1()->pcSimType()->setCurrentIndex(1);  // "   Area  "
        RunState& s = program->state();
        s.settings.menu.Autosafe2 = false;
        s.settings.det.coPMTarrangement = kArrangement64;
        ApplyArrangement(s);
        updateArrayForRedraw(s);
        auto& sim = s.settings.sim;
        sim.iNE = 50000;
        sim.iNN = 10;
        sim.iXfrom = sim.iYfrom = -3000;
        sim.iXto = sim.iYto = 3000;
        sim.iAreaStep = 3000;
        s.scan.areaSelected = true;
        f1()->refresh();
    }
    template <class W>
    W* find(const char* name) {
        auto* w = f1()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(AreaPage, ScanEnablesTheMapControlsAndTheViewDrawsTheResolution) {
    RunState& s = program->state();
    EXPECT_FALSE(find<QPushButton>("Save_Resolution_Map")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("cbShowRes")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("sbStopArea")->isEnabled());
    QTest::mouseClick(find<QPushButton>("sbAreaSim"), Qt::LeftButton);
    ASSERT_TRUE(s.scan.haveMaps) << host.lastMessage();
    EXPECT_EQ(s.scan.maps.grid.nodes(), 9);
    for (const char* b :
         {"Save_Resolution_Map", "Save_Distortion_Map", "bSaveDistCoeff", "bSaveVectors", "bApplyCorr"})
        EXPECT_TRUE(find<QPushButton>(b)->isEnabled()) << b;
    EXPECT_TRUE(find<QPushButton>("sbAreaSim")->isEnabled());

    QCheckBox* res = find<QCheckBox>("cbShowRes");
    QCheckBox* dist = find<QCheckBox>("cbShowDist");
    dist->click();
    EXPECT_TRUE(s.settings.dc.cbShowDist);
    res->click();
    EXPECT_TRUE(s.settings.dc.cbShowRes);
    EXPECT_FALSE(s.settings.dc.cbShowDist);
    EXPECT_FALSE(dist->isChecked());

    // The centre node's cell is painted in the colour of its resolution on the scale of the map.
    QImage picture(600, 500, QImage::Format_RGB32);
    paintDetectorView(picture, s);
    const AreaMaps& m = s.scan.maps;
    int32_t low = INT32_MAX, high = 0;
    for (int32_t r : m.resX) low = std::min(low, r), high = std::max(high, r);
    const ViewTransform t = viewTransform(s.detView, 600, 500);
    const PixelPoint c = t.toPicture(m.grid.nodeX(1), m.grid.nodeY(1));
    const QRgb expected = colourLevel(colourIndex(m.resX[m.at(1, 1)], low, high));
    // Off the axes through the centre, inside the cell.
    EXPECT_EQ(picture.pixel(c.x + 2, c.y + 2) & 0xFFFFFF, expected & 0xFFFFFF);
}

}  // namespace
}  // namespace zarp
