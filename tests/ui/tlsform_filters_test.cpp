// The detector view's "Spatial filters" mode and the filter layers it draws (offscreen).

#include <gtest/gtest.h>

#include <QAction>

#include "session/array_settings.h"
#include "session/filter_commands.h"
#include "support/recording_bus.h"
#include "support/test_host.h"
#include "ui/detector_view/filter_layer_painter.h"
#include "ui/tlsform.h"

namespace zarp {
namespace {

struct LsFilterFixture : ::testing::Test {
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    std::unique_ptr<TLSform> ls;
    void SetUp() override {
        s.settings.det.coPMTarrangement = 1;
        ApplyArrangement(s);
        ls = std::make_unique<TLSform>(s, bus);
        ls->refresh();
        ls->redraw();
    }
    ViewTransform transform() const {
        return viewTransform(s.detView, ls->picture().width(), ls->picture().height());
    }
    QPoint pictureAt(double x, double y) const {
        const PixelPoint p = transform().toPicture(x, y);
        return {p.x, p.y};
    }
    QRgb pixelAt(double x, double y) const {
        const PixelPoint p = transform().toPicture(x, y);
        return ls->picture().pixel(p.x, p.y) & 0xFFFFFF;
    }
};

TEST_F(LsFilterFixture, ModeHasItsMenuItemAndButton) {
    QAction* item = ls->findChild<QAction*>("mmSpFilter");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Spatial filters");
    FilterDefineClick(s, FilterDefine::PolygonCoG);
    ls->refreshFor(Change::DetectorView);
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(ls->findChild<QAction*>("mmNavigation")->isChecked());
}

TEST_F(LsFilterFixture, ClicksAddNodesAndDragsSetTheSize) {
    FilterDefineClick(s, FilterDefine::PolygonCoG);
    ls->refreshFor(Change::DetectorView);
    // One pixel is 200 um at this zoom (25): the nodes land on the pixels' micrometres.
    for (auto [x, y] : {std::pair{-20000, -20000}, {20000, -20000}, {0, 20000}}) {
        ls->picturePressed(pictureAt(x, y), Qt::LeftButton, {});
        ls->pictureReleased(pictureAt(x, y), Qt::LeftButton);
    }
    const FilterPolygon& p = s.settings.filters.first.Nodes;
    ASSERT_EQ(p.Count, 3);
    EXPECT_EQ(p.Nodes[0], (PolygonNode{-20000, -20000}));
    EXPECT_EQ(p.Nodes[2], (PolygonNode{0, 20000}));
    EXPECT_GT(bus.count(Change::Settings), 0);  // the node tables follow
    // The nodes are drawn in the first filter's colour.
    EXPECT_EQ(pixelAt(20000, -20000), filterLayerColour(true).rgb() & 0xFFFFFF);

    // The second filter's round size follows a drag from the centre.
    FilterDefineClick(s, FilterDefine::CentreML);
    chooseFilterShape(s.settings.filters, false, FilterShape::Round);
    ls->picturePressed(pictureAt(1000, 0), Qt::LeftButton, {});
    ls->pictureMoved(pictureAt(6000, 8000), Qt::LeftButton);
    ls->pictureReleased(pictureAt(6000, 8000), Qt::LeftButton);
    EXPECT_EQ(s.settings.filters.second.Size.value, 10000);
    // The circle passes through (10000, 0) mm... on the picture: the pixel right of the centre.
    EXPECT_EQ(pixelAt(10000, 0), filterLayerColour(false).rgb() & 0xFFFFFF);
}

TEST_F(LsFilterFixture, TheFiftyFirstNodeIsRefused) {
    FilterDefineClick(s, FilterDefine::PolygonML);
    ls->refreshFor(Change::DetectorView);
    for (int i = 0; i < 51; ++i) ls->picturePressed(pictureAt(i * 200, 0), Qt::LeftButton, {});
    EXPECT_EQ(s.settings.filters.second.Nodes.Count, 50);
    EXPECT_EQ(host.lastMessage(), "Maximum number of points (50) is reached!");
}

TEST_F(LsFilterFixture, OnlyActingFiltersAreDrawnOutsideTheirTab) {
    s.settings.filters.first.Size = {"10000", 10000};  // square of half-side 10 mm
    ls->redraw();
    EXPECT_EQ(pixelAt(10000, 4000), 0xFFFFFFu);
    s.settings.filters.first.Activate = true;
    ls->redraw();
    EXPECT_EQ(pixelAt(10000, 4000), filterLayerColour(true).rgb() & 0xFFFFFF);
}

}  // namespace
}  // namespace zarp
