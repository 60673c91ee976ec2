// The Cramer-Rao bound on the detector view: the popup's CRLB items, the map layer with its colour bar,
// the bound at the point the menu was opened on, the map file; and the contracting-grid switch of the
// ML group.

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include <cmath>

#include "session/array_settings.h"
#include "support/recording_bus.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/talg_form.h"
#include "ui/talg_ml_ls_groups.h"
#include "ui/tlsform.h"
#include "view/detector_view_colour.h"

namespace zarp {
namespace {

struct CrlbViewFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    std::unique_ptr<TLSform> ls;
    RecordingBus bus;
    void SetUp() override {
        s.settings.det.coPMTarrangement = 1;  // "4 PMTs", pitch 39 mm
        ApplyArrangement(s);
        // A point-source-like LRF over 80 mm, ready.
        for (int b = 0; b <= kResponseLastBin; ++b) {
            const double d = b * 100.0, z = 20000.0, c = z / std::sqrt(d * d + z * z);
            s.lrf.CommonResponse.set(b, b <= 800 ? 2000.0 * c * c * c : 0.0);
        }
        s.lrf.ResponseMaxIndex = 800;
        s.flags.LrfReady = true;
        ls = std::make_unique<TLSform>(s, bus);
        ls->refresh();
        ls->redraw();
    }
    QAction* item(const char* name) const { return ls->findChild<QAction*>(name); }
    QRgb pixelAt(double x, double y) const {
        const ViewTransform t = viewTransform(s.detView, ls->picture().width(), ls->picture().height());
        const PixelPoint p = t.toPicture(x, y);
        return ls->picture().pixel(p.x, p.y) & 0xFFFFFF;
    }
    QPoint pictureAt(double x, double y) const {
        const ViewTransform t = viewTransform(s.detView, ls->picture().width(), ls->picture().height());
        const PixelPoint p = t.toPicture(x, y);
        return {p.x, p.y};
    }
    void openMenu() { Q_EMIT ls->findChild<QMenu*>("pumPMTf")->aboutToShow(); }
};

TEST_F(CrlbViewFixture, MapLayerIsDrawnWithItsColourBarAndHides) {
    openMenu();
    EXPECT_FALSE(item("mmCrlbShowX")->isEnabled());  // no map yet
    EXPECT_FALSE(item("mmCrlbSave")->isEnabled());
    EXPECT_EQ(pixelAt(0, 0), 0xC0C0C0u);  // the axes cross at the centre

    item("mmCrlbMap")->trigger();
    ASSERT_FALSE(s.crlb.map.empty());
    EXPECT_EQ(s.crlb.shown, CrlbLayer::SigmaX);
    openMenu();
    EXPECT_TRUE(item("mmCrlbShowX")->isChecked());
    EXPECT_FALSE(item("mmCrlbShowY")->isChecked());
    // A point between the PMs now carries a scale colour (the axes are drawn over the map).
    const QRgb c = pixelAt(5000, 7000);
    EXPECT_NE(c, 0xFFFFFFu);
    bool onScale = false;
    for (int j = 0; j < 256; ++j) onScale |= colourLevel(j) == c;
    EXPECT_TRUE(onScale) << std::hex << c;
    // The top row of the colour bar, 85 pixels from the right edge, is the top colour.
    const QImage& pic = ls->picture();
    bool top = false;
    for (int y = 0; y < 60 && !top; ++y)
        top = (pic.pixel(pic.width() - 80, y) & 0xFFFFFF) == colourLevel(255);
    EXPECT_TRUE(top);
    // The Y layer of a square array is the X layer turned by 90 degrees.
    const QRgb atX = pixelAt(12000, 3000);
    item("mmCrlbShowY")->trigger();
    EXPECT_EQ(s.crlb.shown, CrlbLayer::SigmaY);
    EXPECT_EQ(pixelAt(3000, 12000), atX);

    item("mmCrlbHide")->trigger();
    EXPECT_EQ(pixelAt(5000, 7000), 0xFFFFFFu);
    // A new LRF takes the map with it.
    item("mmCrlbShowX")->trigger();
    s.flags.LrfReady = false;
    ls->redraw();
    EXPECT_EQ(pixelAt(5000, 7000), 0xFFFFFFu);
}

TEST_F(CrlbViewFixture, BoundAtTheMenuPointGoesToTheLogAndTheMapToItsFile) {
    ls->picturePressed(pictureAt(4000, -6000), Qt::RightButton, {});
    ls->findChild<QMenu*>("pumPMTf")->hide();
    item("mmCrlbAtPoint")->trigger();
    const std::string top = s.log.plainText();
    EXPECT_NE(top.find("CRLB at X="), std::string::npos) << top;
    EXPECT_NE(top.find("sigmaX "), std::string::npos) << top;

    item("mmCrlbMap")->trigger();
    TempDir dir;
    const std::string path = (dir.path() / "map.dat").string();
    host.dialogAnswers.push_back(path);
    openMenu();  // the items of the map are enabled once there is one
    item("mmCrlbSave")->trigger();
    EXPECT_EQ(dir.read("map.dat"), crlbMapText(s.crlb.map));
}

TEST(AlgMlGroup, ContractingGridSwitchIsOffByDefaultAndReachesTheSettings) {
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TAlgForm form{s, bus};
    QCheckBox* cb = form.findChild<QCheckBox*>("cbContractingGrid");
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->parent(), form.findChild<QGroupBox*>("gbML"));
    EXPECT_FALSE(cb->isChecked());
    s.flags.SingleResultShown = true;
    cb->click();
    EXPECT_TRUE(s.settings.alg.cbContractingGrid);
    EXPECT_FALSE(s.flags.SingleResultShown);  // results of the other search are stale
    s.settings.alg.cbContractingGrid = false;
    form.mlLsGroups()->refresh();
    EXPECT_FALSE(cb->isChecked());
}

}  // namespace
}  // namespace zarp
