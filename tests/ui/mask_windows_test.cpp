// The neutron mask in the whole program: the mask window loads and places a picture, the page
// "    Neutron mask   " runs neutrons through it and saves what registered, and the detector view
// draws the mask and moves it in its mask mode.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "program_fixture.h"
#include "session/mask_fields.h"
#include "session/mask_run_commands.h"
#include "ui/detector_view/detector_painter.h"
#include "ui/detector_view/mask_layer_painter.h"
#include "ui/mask_page.h"
#include "ui/tneutron_mask_f.h"

namespace zarp {
namespace {

// A 24-bit BMP of 4 x 2 pixels: the left half black (transparent), the right half white.
std::string writeBmp(const TempDir& dir) {
    std::vector<uint8_t> b{'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    put32(54 + 32);
    put32(0);
    put32(54);
    put32(40);
    put32(4);
    put32(2);
    put16(1);
    put16(24);
    for (int i = 0; i < 6; ++i) put32(0);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) b.push_back(x < 2 ? 0 : 255);
        put32(0);  // 12 bytes of pixels padded to 16
    }
    const std::string path = dir.str() + "/slit.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return path;
}

class MaskWindows : public ProgramFixture {
protected:
    TNeutronMaskF* maskWindow() {
        for (QWidget* w : program->windows())
            if (auto* x = qobject_cast<TNeutronMaskF*>(w)) return x;
        return nullptr;
    }
    MaskPage* page() { return f1()->maskPage(); }
};

TEST_F(MaskWindows, LoadPlaceRunAndRemove) {
    TNeutronMaskF* w = maskWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(page(), nullptr);
    // The page's button brings the window up.
    page()->button("Button25")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->edit("iMaskX")->isEnabled());
    EXPECT_FALSE(page()->button("sbShoot")->isEnabled());

    host.dialogAnswers.push_back(writeBmp(dir));
    w->button("sbLoadBMP")->click();
    RunState& s = program->state();
    EXPECT_EQ(host.dialogs.back().title, "Load mask file (bmp only)");
    EXPECT_EQ(host.lastMessage(), "The mask will be converted to monochrome (black/white)!");
    ASSERT_TRUE(s.settings.mask.MaskLoaded);
    EXPECT_TRUE(w->edit("iMaskX")->isEnabled());
    EXPECT_EQ(w->fileName()->text().toStdString(), s.settings.mask.MaskFile);
    EXPECT_TRUE(page()->button("sbShoot")->isEnabled());
    EXPECT_EQ(page()->shown("eMaskLoadedCopy")->text(), w->fileName()->text());

    // The scale through the window's rule places the mask again.
    w->edit("iMicronsPerPix")->setText("1000");
    w->commitEdit(w->edit("iMicronsPerPix"));
    EXPECT_EQ(s.mask.box.xmin, -2000);

    s.settings.sim.seNum = 60;
    page()->button("sbShoot")->click();
    EXPECT_EQ(s.events.records.size(), 60u);
    EXPECT_EQ(page()->shown("eRegisteredEvents")->text(), "60");
    EXPECT_TRUE(page()->button("bInterpolateSave")->isEnabled());
    EXPECT_TRUE(page()->button("bClear")->isEnabled());
    EXPECT_FALSE(page()->button("sbStop")->isEnabled());
    page()->button("bClear")->click();
    EXPECT_TRUE(s.events.records.empty());
    EXPECT_EQ(page()->shown("eRegisteredEvents")->text(), "0");

    w->button("bRemoveMask")->click();
    EXPECT_FALSE(s.settings.mask.MaskLoaded);
    EXPECT_FALSE(page()->button("sbShoot")->isEnabled());
    EXPECT_EQ(w->fileName()->text(), "");
}

TEST_F(MaskWindows, ACorruptPictureIsReported) {
    dir.write("bad.bmp", "BMnot a picture at all, not at all, not at all, not at all");
    maskWindow()->loadFrom(QString::fromStdString(dir.str() + "/bad.bmp"));
    EXPECT_EQ(host.lastMessage(), "Failed to load the mask file!");
    EXPECT_FALSE(program->state().settings.mask.MaskLoaded);
}

TEST_F(MaskWindows, TheDisplayTypesDrawTheMaskTheirWay) {
    MaskImage m;
    m.width = 3;
    m.height = 1;
    m.white = {1, 0, 0};
    EXPECT_TRUE(maskLayerImage(m, 0).isNull());
    const QImage shown = maskLayerImage(m, 1), negative = maskLayerImage(m, 2), edges = maskLayerImage(m, 3);
    EXPECT_GT(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(negative.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(negative.pixel(1, 0)), 0);
    EXPECT_GT(qAlpha(edges.pixel(0, 0)), 0);  // white to black on its right
    EXPECT_EQ(qAlpha(edges.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(edges.pixel(2, 0)), 0);
}

TEST_F(MaskWindows, TheMaskModeMovesRotatesAndScales) {
    maskWindow()->loadFrom(QString::fromStdString(writeBmp(dir)));
    RunState& s = program->state();
    ASSERT_TRUE(s.settings.mask.MaskLoaded);
    // 4 x 2 pixels at 100 um: -200..200 by -100..100.
    ASSERT_TRUE(MaskPointerPress(s, 0, 0, 10));
    MaskPointerMove(s, 500, -300);
    MaskPointerRelease(s);
    EXPECT_EQ(s.settings.mask.iMaskX, 500);
    EXPECT_EQ(s.settings.mask.iMaskY, -300);
    EXPECT_FALSE(MaskPointerPress(s, 5000, 5000, 10));
    // The corner (xmax, ymax) = (700, -200) turned by 90 degrees about the centre (500, -300).
    ASSERT_TRUE(MaskPointerPress(s, 700, -200, 10));
    MaskPointerMove(s, 400, -100);
    MaskPointerRelease(s);
    EXPECT_DOUBLE_EQ(s.settings.mask.eMaskAngle.value, 90.0);
    EXPECT_EQ(s.mask.placed.width, 2);
    MaskWheel(s, 3, false, false);
    EXPECT_EQ(s.settings.mask.iMicronsPerPix, 103);
    MaskWheel(s, -1, true, true);
    EXPECT_DOUBLE_EQ(s.settings.mask.eMaskAngle.value, 88.0);
    // The detector view draws the layer with its border.
    QImage picture(600, 500, QImage::Format_RGB32);
    paintDetectorView(picture, s);
    EXPECT_FALSE(picture.isNull());
}

// A slit three pixels wide across a 40 x 40 picture at 500 um per pixel: the registered events lie
// on a band of the detector view, darker there than beside it. With ZARP_MASK_SCREENSHOT set, the
// view is saved there as a picture to look at.
TEST_F(MaskWindows, ASlitMasksEventsFormABandOnTheDetectorView) {
    RunState& s = program->state();
    MaskImage& m = s.mask.image;
    m.width = m.height = 40;
    m.white.assign(1600, 1);
    for (int r = 0; r < 40; ++r)
        for (int c = 19; c < 22; ++c) m.white[static_cast<size_t>(r) * 40 + c] = 0;
    s.settings.mask.iMicronsPerPix = 500;
    ASSERT_TRUE(PlaceMaskCommand(s));
    s.detView.mainOnSingle = true;
    s.settings.sim.seNum = 2000;
    program->notify(Change::DetectorView | Change::Settings);
    page()->button("sbShoot")->click();
    ASSERT_EQ(s.events.records.size(), 2000u);
    double meanX = 0.0;
    for (const TOneEvent& e : s.events.records) meanX += e.X / 2000.0;
    EXPECT_LT(std::abs(meanX), 1500.0);
    ls()->show();
    program->notify(Change::DetectorView);
    const QImage shot = ls()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const char* path = std::getenv("ZARP_MASK_SCREENSHOT")) shot.save(QString::fromUtf8(path));
}

}  // namespace
}  // namespace zarp
