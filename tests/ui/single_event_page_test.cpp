#include "ui/single_event_page.h"

#include <gtest/gtest.h>
#include <QImage>

#include <cmath>

#include "processing/single_event_flood.h"
#include "support/recording_bus.h"
#include "ui/detector_view/detector_painter.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/widgets/rich_log_view.h"

namespace zarp {
namespace {

Flood& flood() {
    static Flood f(12);
    return f;
}

void typeInto(NumericEdit* e, const QString& text) {
    e->setText(text);
    Q_EMIT e->commitRequested(e);
}

// Event 0 reads event 1; the log view shows the analysis and the labels their verdicts.
TEST(SingleEventPage, EventNumberReadsAndAnalysesTheEvent) {
    Flood& f = flood();
    RecordingBus bus;
    f.s.singleEvent.log.clear();
    SingleEventPage page(f.s, bus);
    typeInto(page.seEventNumber(), "0");
    EXPECT_EQ(page.seEventNumber()->text(), "1");
    ASSERT_TRUE(f.s.singleEvent.result);
    EXPECT_TRUE(page.log()->toPlainText().contains("CoG:\t")) << page.log()->toPlainText().toStdString();
    EXPECT_EQ(page.label(kLabelFirstSF)->text(), "--");
    EXPECT_GE(bus.count(Change::DetectorView), 1);
    typeInto(page.seEventNumber(), "x");
    EXPECT_EQ(f.host.lastMessage(), kSingleEventNumberInvalid);
    EXPECT_EQ(page.seEventNumber()->text(), "1");
}

// Checking a chi-square box unchecks the other map boxes; the map and the markers reach the
// detector view's picture.
TEST(SingleEventPage, MapBoxDrawsTheMapAndTheMarkersOnTheDetectorView) {
    Flood& f = flood();
    RecordingBus bus;
    f.s.detView.pictureWidth = 300;
    f.s.detView.pictureHeight = 250;
    SingleEventPage page(f.s, bus);
    typeInto(page.seEventNumber(), "1");
    ASSERT_TRUE(f.s.singleEvent.result);
    page.box("cbProbML")->setChecked(true);
    page.box("cbChiLSN")->setChecked(true);
    for (const char* b : {"cbProbML", "cbProbLSN", "cbProbLST", "cbChiML", "cbChiLST"})
        EXPECT_FALSE(page.box(b)->isChecked()) << b;
    const SingleMethodResult& ls = f.s.singleEvent.result->methods[kSingleLsMl];
    ASSERT_TRUE(ls.succeeded());
    ASSERT_TRUE(f.s.singleEvent.valueMap);
    QImage picture(300, 250, QImage::Format_RGB32);
    paintDetectorView(picture, f.s);
    // A corner pixel far from the PM outlines carries a colour of the scale.
    const SingleEventMap& m = *f.s.singleEvent.valueMap;
    int coloured = 0;
    for (int y = 0; y < 250; y += 10)
        for (int x = 0; x < 300; x += 10) {
            const double v = m.at(x, y);
            if (std::isnan(v)) continue;
            if ((picture.pixel(x, y) & 0xFFFFFF) == singleMapColour(m.level(v))) ++coloured;
        }
    EXPECT_GT(coloured, 50);
    // A marker at the LS(ml) position: its own red, or the ML blue or LS(fit) fuchsia drawn over it.
    const PixelPoint c = viewTransform(f.s.detView, 300, 250).toPicture(ls.x, ls.y);
    const uint32_t at = picture.pixel(c.x, c.y) & 0xFFFFFF;
    EXPECT_TRUE(at == kLsMlColour || at == kMlColour || at == kLsFitColour) << std::hex << at;
    page.box("cbChiLSN")->setChecked(false);
    EXPECT_FALSE(f.s.singleEvent.valueMap);
}

}  // namespace
}  // namespace zarp
