// The area-response mode of the detector view and its map layer, opened from the main window.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "program_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Runs the mode inside the started program: files come in through the queued dialog answers, and
// PMs are hit by pressing on the picture at their computed pixels. The tests loop over PMs 1 to 4,
// which is why SetUp insists on a count of four.
class AreaResponseView : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the next line could go through a program that did not start.
        if (HasFatalFailure()) return;
        ASSERT_EQ(st().pm.Count, 4);
    }
    RunState& st() { return program->state(); }
    // Takes the view state and picture size at the moment of the call, so a pixel kept across a
    // resize or zoom may no longer lie on the PM.
    QPoint pixelOf(int pm) {
        const ViewTransform t =
            viewTransform(st().detView, ls()->picture().width(), ls()->picture().height());
        const PixelPoint p = t.toPicture(st().pm.X[pm], st().pm.Y[pm]);
        return QPoint(p.x, p.y);
    }
    // The answer is queued before the click because the dialog opens during the click.
    void addFile(const std::string& name, const std::string& text) {
        dir.write(name, text);
        host.dialogAnswers.push_back((dir.path() / name).string());
        QTest::mouseClick(ls()->findChild<QPushButton*>("bAddPMT"), Qt::LeftButton);
    }
};

TEST_F(AreaResponseView, MainWindowSwitchOpensThePanelAndClicksAssignFiles) {
    QCheckBox* load = f1()->check("cbLoadArea");
    ASSERT_TRUE(load->isEnabled());
    load->click();
    EXPECT_EQ(st().detView.mode, ViewMode::AreaResponses);
    EXPECT_TRUE(st().settings.det.cbLoadArea);
    auto* panel = ls()->findChild<QWidget*>("pAreaResponses");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());

    addFile("flat.dat", "abc 1 100000 1 100000\n0.6\n");
    EXPECT_EQ(host.dialogs.back().title, "Load area sensitivity of a PMT");
    EXPECT_EQ(host.dialogs.back().initialDir, dir.str() + "/Area+Angle/AREA");
    auto* list = ls()->findChild<QListWidget*>("lbPMTlist");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "flat.dat");
    // The value 2 lies above the allowed 1, so the file is refused and the list keeps its single
    // entry.
    addFile("bad.dat", "abc 1 1000 1 1000\n2\n");
    EXPECT_EQ(host.lastMessage(), "Sensitivity values should be from 0 to 1 (inclusive)");
    EXPECT_EQ(list->count(), 1);

    EXPECT_FALSE(f1()->check("cbApplyArea")->isEnabled());
    for (int k = 1; k <= 4; ++k) ls()->picturePressed(pixelOf(k), Qt::LeftButton, Qt::NoModifier);
    // AreaFile holds the list entry's number counted from 1: flat.dat is the sole entry, hence 1.
    // A PM without a file holds -1, as the check after "Clean all" shows.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(st().pm.AreaFile[k], 1) << k;
    EXPECT_TRUE(f1()->check("cbApplyArea")->isEnabled());
    EXPECT_TRUE(f1()->check("cbApplyArea")->isChecked());
    EXPECT_TRUE(f1()->check("cbAreaDepCopy")->isChecked());

    // One value everywhere: the lowest level of the scale (blue) at the PM centre.
    const QPoint c = pixelOf(2);
    // The mask strips the alpha byte of the pixel, leaving 0xRRGGBB to compare.
    EXPECT_EQ(ls()->picture().pixel(c) & 0xFFFFFF, 0x0000FFu);

    // Another mode hides the maps; "Clean all" forgets the assignments.
    ls()->chooseMode(ViewMode::Navigation);
    EXPECT_FALSE(f1()->check("cbLoadArea")->isChecked());
    EXPECT_NE(ls()->picture().pixel(c) & 0xFFFFFF, 0x0000FFu);
    ls()->chooseMode(ViewMode::AreaResponses);
    QTest::mouseClick(ls()->findChild<QPushButton*>("bClean"), Qt::LeftButton);
    EXPECT_EQ(st().pm.AreaFile[2], -1);
    EXPECT_FALSE(st().settings.sim.cbApplyArea);
}

TEST_F(AreaResponseView, PositionPmtsNeedsAFileAndFillsEveryPm) {
    ls()->chooseMode(ViewMode::AreaResponses);
    // The list is still empty, so this press brings just the message; the same press after addFile
    // fills the PMs.
    QTest::mouseClick(ls()->findChild<QPushButton*>("bPosition"), Qt::LeftButton);
    EXPECT_EQ(host.lastMessage(), "Please add at least one PMT first!");
    addFile("a.dat", "abc 1 100000 1 100000\n0.5\n");
    ls()->findChild<QCheckBox*>("cbRotate")->click();
    EXPECT_TRUE(st().optics.RotateAreaFiles);
    QTest::mouseClick(ls()->findChild<QPushButton*>("bPosition"), Qt::LeftButton);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(st().pm.AreaFile[k], 1) << k;
    EXPECT_TRUE(st().settings.sim.cbApplyArea);
    // Double click on the entry: it leaves the list and takes the assignments with it.
    auto* list = ls()->findChild<QListWidget*>("lbPMTlist");
    // Emitting the signal stands in for the mouse, which would need the entry's place on screen.
    // The item must not be used after this, since the entry leaves the list.
    Q_EMIT list->itemDoubleClicked(list->item(0));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(st().pm.AreaFile[1], -1);
}

}  // namespace
}  // namespace zarp
