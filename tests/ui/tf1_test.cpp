#include "ui/tf1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "program_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class MainWindow : public ProgramFixture {
protected:
    NumericEdit* typeInto(const char* name, const char* text) {
        f1()->pcMain()->setCurrentIndex(1);
        NumericEdit* e = f1()->findChild<NumericEdit*>(name);
        EXPECT_NE(e, nullptr) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        return e;
    }
};

TEST_F(MainWindow, TooManyNeutronsAreCappedWithTheMessage) {
    NumericEdit* iNN = typeInto("iNN", "20000");
    EXPECT_TRUE(program->state().flags.EditPending);
    QTest::keyClick(iNN, Qt::Key_Return);
    EXPECT_EQ(iNN->text(), "10000");
    EXPECT_EQ(program->state().settings.sim.iNN, 10000);
    EXPECT_EQ(host.lastMessage(), "10 000 is the maximum number of neutrons.");
    EXPECT_FALSE(program->state().flags.EditPending);
}

TEST_F(MainWindow, KeyFilterDiscardsWhatANumberCannotHold) {
    NumericEdit* e = typeInto("eEffDP", "1,5abc");
    EXPECT_EQ(e->text(), "15");
    e->selectAll();
    QTest::keyClicks(e, "1e-2");
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->text(), "1e-2");
    EXPECT_DOUBLE_EQ(program->state().settings.sim.eEffDP.value, 0.01);
    // An integer field keeps a point and an exponent for its commit, which refuses them.
    NumericEdit* n = typeInto("iNN", "1e3");
    EXPECT_EQ(n->text(), "1e3");
    QTest::keyClick(n, Qt::Key_Return);
    EXPECT_EQ(n->text(), "100");
    EXPECT_EQ(program->state().settings.sim.iNN, 100);
    EXPECT_EQ(host.lastMessage(), "Invalid input in number of neutrons. Resetting!");
}

TEST_F(MainWindow, FocusedFieldIsHighlighted) {
    NumericEdit* e = f1()->findChild<NumericEdit*>("iNE");
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(e, &in);
    EXPECT_EQ(e->palette().color(QPalette::Base), NumericEdit::focusColor());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(e, &out);
    EXPECT_NE(e->palette().color(QPalette::Base), NumericEdit::focusColor());
}

TEST_F(MainWindow, GeometryCorrectionReachesTheOtherFieldsAndCbGap) {
    f1()->pcMain()->setCurrentIndex(0);
    NumericEdit* wt = f1()->findChild<NumericEdit*>("iWindowThickness");
    wt->setFocus();
    wt->selectAll();
    QTest::keyClicks(wt, "8000");
    QTest::keyClick(wt, Qt::Key_Enter);
    EXPECT_EQ(wt->text(), "6000");
    EXPECT_TRUE(f1()->check("cbGap")->isEnabled());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(MainWindow, TypingMakesResultsStale) {
    program->state().flags.SingleResultShown = true;
    f1()->refresh();
    typeInto("iNE", "5");
    EXPECT_FALSE(program->state().flags.SingleResultShown);
    EXPECT_FALSE(f1()->button("bSAVEpmtHitsOne")->isEnabled());
}

TEST_F(MainWindow, OrientationToggleReturnsToTheFirstLayout) {
    QAction* a = f1()->action("Mainformverticalorientation1");
    EXPECT_EQ(a->text(), "Change main form orientation to horizontal");
    a->trigger();
    EXPECT_EQ(a->text(), "Change main form orientation to vertical");
    EXPECT_EQ(f1()->size(), QSize(1055, 450));
    a->trigger();
    EXPECT_EQ(a->text(), "Change main form orientation to horizontal");
    EXPECT_EQ(f1()->size(), QSize(531, 767));
}

TEST_F(MainWindow, CloseRefusedDuringARun) {
    program->state().flags.RunInProgress = true;
    EXPECT_FALSE(f1()->close());
    EXPECT_TRUE(f1()->isVisible());
    program->state().flags.RunInProgress = false;
}

TEST_F(MainWindow, RunBracketDisablesControlsAndRestoresThem) {
    RunLock lock;
    f1()->refresh();
    QWidget* iNN = f1()->findChild<NumericEdit*>("iNN");
    QWidget* iMSGCtoGrid = f1()->findChild<NumericEdit*>("iMSGCtoGrid");
    ASSERT_TRUE(iNN->isEnabled());
    ASSERT_FALSE(iMSGCtoGrid->isEnabled());
    lock.lock(program->windows());
    EXPECT_FALSE(iNN->isEnabled());
    lock.unlock();
    EXPECT_TRUE(iNN->isEnabled());
    EXPECT_FALSE(iMSGCtoGrid->isEnabled());  // was disabled before: stays so
}

TEST_F(MainWindow, WindowsExistWithTheirCaptions) {
    QStringList captions;
    for (QWidget* w : program->windows()) captions << w->windowTitle();
    for (const char* c :
         {"Exp_data log", "LSform", "Neutron capture and electron drift", "Sptial distortion corrections",
          "Reconstruction algorithms and Light Response Function", "Proton and triton energy deposition",
          "ScatterPlot", "Estimate gains using flood field illumination data", "Neutron Mask", "Sim",
          "Photons per neutron", "Detector configuration", "Read-Out electronics", "GF"})
        EXPECT_TRUE(captions.contains(c)) << c;
    EXPECT_TRUE(program->detectorView()->isVisible());
    EXPECT_EQ(f1()->pcMain()->currentIndex(), 0);
}

}  // namespace
}  // namespace zarp
