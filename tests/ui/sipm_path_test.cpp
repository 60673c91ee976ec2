// A SiPM camera set up and run from the windows alone: the PM type, its pixels, dark counts from
// the calculator, the LRF of fired pixels that maximum likelihood needs, and the fired pixels and
// pixel borders on the detector view.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "geometry/pm_layout.h"
#include "program_fixture.h"
#include "reconstruction/cog.h"
#include "ui/detector_view/detector_painter.h"
#include "ui/tdark_count_f.h"

namespace zarp {
namespace {

template <class W>
W* windowOf(Program& p) {
    for (QWidget* w : p.windows())
        if (auto* found = dynamic_cast<W*>(w)) return found;
    return nullptr;
}

void choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    Q_EMIT c->activated(index);
}

void commit(NumericEdit* e, const QString& text) {
    e->setText(text);
    Q_EMIT e->commitRequested(e);
}

class SipmPath : public ProgramFixture {
protected:
    QImage view() {
        QImage img = ls()->picture();
        paintDetectorView(img, program->state());
        return img;
    }
};

TEST_F(SipmPath, ChosenAndRunFromTheWindows) {
    RunState& s = program->state();
    Tf1* w = f1();

    // The type: SiPMs are square and come in arrays the user defines; their panel shows.
    EXPECT_FALSE(w->edit("iPixelsSide")->isVisibleTo(w));
    QComboBox* type = w->combo("cbxPMsi");
    ASSERT_TRUE(type->isEnabled());
    choose(type, 1);
    EXPECT_EQ(s.settings.det.cbxPMsi, 1);
    EXPECT_EQ(w->combo("coPMTarrangement")->currentIndex(), kArrangementNbyM);
    EXPECT_EQ(w->combo("cbPMTshape")->currentIndex(), 1);
    EXPECT_FALSE(w->combo("cbPMTshape")->isEnabled());
    EXPECT_TRUE(w->edit("iPixelsSide")->isVisibleTo(w));
    commit(w->edit("iPixelsSide"), "40");
    EXPECT_EQ(w->findChild<QLineEdit*>("ePixels")->text(), "1600");

    // Dark counts: the calculator's probability becomes the main window's.
    w->button("bConfigDarkCounts")->click();
    auto* dc = windowOf<TDarkCountF>(*program);
    ASSERT_TRUE(dc->isVisible());
    dc->eTotalRate()->setText("8e6");
    dc->bCopyClick();
    EXPECT_EQ(w->edit("edarkCountProbability")->text(), dc->eProb()->text());
    EXPECT_EQ(dc->eProb()->text(), "0.0005");  // 8e6 per s x 100 ns / 1600 pixels

    // Maximum likelihood on the LRF of fired pixels, generated for the run.
    choose(w->combo("coAlgorithmSelector"), kMaximumLikelihood);
    ASSERT_FALSE(s.flags.LrfReady);
    w->button("bSimulateOneNeutron")->click();
    EXPECT_TRUE(s.flags.LrfReady);
    ASSERT_TRUE(s.flags.SingleResultShown);
    for (int k = 1; k <= 4; ++k) {
        // Some 550 fired pixels of 1600 per SiPM (a Poisson count: 200 is far below any chance).
        EXPECT_GT(s.signals.Hits[k], 200) << k;
        EXPECT_LE(s.signals.Hits[k], 1600) << k;
    }
    // The source at the centre of four SiPMs 39 mm apart: a wrong LRF or a missed pixel sum puts the
    // reconstruction near a SiPM, far outside this square.
    EXPECT_LT(std::fabs(s.detView.reconstructed.x), 5000.0);
    EXPECT_LT(std::fabs(s.detView.reconstructed.y), 5000.0);

    // The fired pixels and the pixel borders on the detector view of the single-point page.
    w->pcMain()->setCurrentIndex(1);
    w->pcSimType()->setCurrentIndex(0);
    const QImage plain = view();
    w->check("cbShowSiPMpixels")->setChecked(true);
    const QImage fired = view();
    EXPECT_NE(fired, plain);
    w->check("cbShowPixelsOutline")->setChecked(true);
    EXPECT_NE(view(), fired);
}

}  // namespace
}  // namespace zarp
