// The main window's PM array controls drive the array drawn in the detector view.

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "program_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/tf1.h"
#include "ui/tlsform.h"

namespace zarp {
namespace {

// Works on the main window of a running program, so a control's change has to pass through the
// shared state to reach the detector view's picture.
class ArrayControls : public ProgramFixture {
protected:
    RunState& s() { return program->state(); }
    void choose(const char* combo, int index) {
        QComboBox* c = f1()->combo(combo);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(c, nullptr) << combo;
        ASSERT_TRUE(c->isEnabled()) << combo;
        c->setCurrentIndex(index);
        // Qt emits activated only for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand.
        Q_EMIT c->activated(index);
    }
    void commit(const char* name, const char* text) {
        NumericEdit* e = f1()->edit(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_TRUE(e->isEnabled()) << name;
        // Types over the selected text and presses Enter, so the entry passes the key filter and
        // the commit just as a user's would.
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Takes detector coordinates, not pixels, and masks off the alpha byte so that colours compare
    // as plain 0xRRGGBB.
    QRgb drawnAt(double x, double y) {
        const QImage& img = program->detectorView()->picture();
        const PixelPoint p = viewTransform(s().detView, img.width(), img.height()).toPicture(x, y);
        return img.pixel(p.x, p.y) & 0xFFFFFF;
    }
};

TEST_F(ArrayControls, StartUpShowsFourPmsAtTheirZoom) {
    EXPECT_EQ(s().pm.Count, 4);
    EXPECT_EQ(s().detView.seMagni, 25);
    EXPECT_EQ(s().pm.X[1], -19500.0);
    EXPECT_EQ(drawnAt(-19500 + 18000, -19500), 0xFF0000u);
}

TEST_F(ArrayControls, ChoosingALayoutWritesItsPresetAndRedraws) {
    choose("coPMTarrangement", 4);  // "19 PMTs"
    // The count includes disabled places: five rows of 5, 6, 5, 6 and 5 make 27. PM 12 is
    // therefore the first of the middle row, at -2 x 28000 = -56000.
    EXPECT_EQ(s().pm.Count, 27);
    EXPECT_EQ(f1()->edit("iNhor")->text(), "5");
    EXPECT_EQ(f1()->edit("iOFFPMT")->text(), "28000");
    EXPECT_EQ(f1()->edit("iPMTd")->text(), "21000");
    EXPECT_EQ(s().detView.seMagni, 17);
    EXPECT_EQ(drawnAt(-56000 + 10500, 0), 0xFF0000u);       // PM 12
    EXPECT_EQ(drawnAt(-56000 + 10500, -48496), 0xC0C0C0u);  // PM 1, a disabled corner

    // A user change of the array size makes it a user array and resets the PMs.
    commit("iNhor", "6");
    EXPECT_EQ(f1()->combo("coPMTarrangement")->currentIndex(), 0);
    // Five rows again, two of them one PM longer: 6 x 5 + 2 = 32. The preset's disabled corners
    // are enabled again.
    EXPECT_EQ(s().pm.Count, 6 * 5 + 2);
    EXPECT_EQ(s().pm.DisabledCount, 0);
}

TEST_F(ArrayControls, SizeCommitWidensThePitchAndShapeRenamesTheSize) {
    commit("iPMTd", "45000");
    // The pitch may not be smaller than the PM, so it follows the size up to 45000. The PMs then
    // stand half a pitch from the centre, at 22500.
    EXPECT_EQ(f1()->edit("iOFFPMT")->text(), "45000");
    EXPECT_EQ(s().pm.X[2], 22500.0);
    auto* label = f1()->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Active diameter:");
    choose("cbPMTshape", 1);
    EXPECT_EQ(label->text(), "Active size:");
    EXPECT_EQ(s().settings.det.cbPMTshape, 1);
}

TEST_F(ArrayControls, RingsFollowTheReadOutPattern) {
    choose("coPMTarrangement", 3);  // "9 PMTs"
    EXPECT_FALSE(f1()->edit("iNumRings")->isEnabled());
    choose("lbActiveMode", 0);
    EXPECT_TRUE(f1()->edit("iNumRings")->isEnabled());
    int active = 0;
    for (int i = 1; i <= s().pm.Count; ++i) active += s().pm.Active[i];
    EXPECT_EQ(active, 9);  // one ring around the centre PM covers the 3 x 3 block
    f1()->pcMain()->setCurrentIndex(1);
    // Moves the centre of the pattern to the corner PM at (-28000, -28000). One ring around a
    // corner covers only a 2 x 2 block, hence 4 active PMs.
    commit("iSH", "-28000");
    commit("iSV", "-28000");
    active = 0;
    for (int i = 1; i <= s().pm.Count; ++i) active += s().pm.Active[i];
    EXPECT_EQ(active, 4);
    EXPECT_EQ(s().pm.MainPm, 1);
}

TEST_F(ArrayControls, FromTableDisablesTheRegularArrayControls) {
    // Positions from a table make the row length and cell type meaningless, so those controls are
    // disabled until a user array is chosen again.
    choose("coPMTarrangement", 7);
    EXPECT_FALSE(f1()->edit("iNhor")->isEnabled());
    EXPECT_FALSE(f1()->combo("lbCellType")->isEnabled());
    EXPECT_EQ(s().pm.Count, 4);
    choose("coPMTarrangement", 0);
    EXPECT_TRUE(f1()->edit("iNhor")->isEnabled());
}

}  // namespace
}  // namespace zarp
