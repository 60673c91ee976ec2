/*
 * Drives the main window of a complete program through real key presses, focus events and menu
 * actions, and reads the outcome from the controls, the shared state and the host's messages.
 * Typing marks an edit as pending and earlier results as stale; a closing key then commits the
 * field, which may correct the value. Other tests cover what happens around a run: closing is
 * refused, and a lock disables the controls and later restores them. The rest checks the window
 * titles and the layout, where pending events must be processed before sizes are read.
 */
#include "ui/tf1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include "program_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class MainWindow : public ProgramFixture {
protected:
    // Types as a user would: the old text is selected, so the first key replaces it, and every key
    // passes the field's filter. Nothing is committed yet; the caller sends the closing key. The
    // page is switched first because a field on a hidden page cannot take the focus.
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
    // The comma is dropped and not read as a decimal point, so "1,5abc" leaves 15 and not 1.5.
    EXPECT_EQ(e->text(), "15");
    e->selectAll();
    QTest::keyClicks(e, "1e-2");
    // The down arrow commits a field too, just as Return does in the other tests.
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->text(), "1e-2");
    EXPECT_DOUBLE_EQ(program->state().settings.sim.eEffDP.value, 0.01);
    // An integer field keeps a point and an exponent for its commit, which refuses them.
    NumericEdit* n = typeInto("iNN", "1e3");
    EXPECT_EQ(n->text(), "1e3");
    QTest::keyClick(n, Qt::Key_Return);
    // The refused 1e3 is not read as 1000; the field goes back to 100.
    EXPECT_EQ(n->text(), "100");
    EXPECT_EQ(program->state().settings.sim.iNN, 100);
    EXPECT_EQ(host.lastMessage(), "Invalid input in number of neutrons. Resetting!");
}

TEST_F(MainWindow, FocusedFieldIsHighlighted) {
    NumericEdit* e = f1()->findChild<NumericEdit*>("iNE");
    // The focus events are sent directly, so the result does not depend on whether the platform
    // makes the window active.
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
    // A thickness of 8000 is cut to 6000 without a message, unlike the number of neutrons, which
    // reports its limit.
    EXPECT_EQ(wt->text(), "6000");
    EXPECT_TRUE(f1()->check("cbGap")->isEnabled());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(MainWindow, TypingMakesResultsStale) {
    // The flag is set by hand in place of a simulation, and the refresh brings the controls in
    // line with it. Typing alone, with no commit, must then clear it.
    program->state().flags.SingleResultShown = true;
    f1()->refresh();
    typeInto("iNE", "5");
    EXPECT_FALSE(program->state().flags.SingleResultShown);
    EXPECT_FALSE(f1()->button("bSAVEpmtHitsOne")->isEnabled());
}

TEST_F(MainWindow, OrientationToggleReturnsToTheFirstLayout) {
    QAction* a = f1()->action("Mainformverticalorientation1");
    // The caption names the layout the action would change to, not the one in use.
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
    // Cleared again so that the window can be closed once the test is over.
    program->state().flags.RunInProgress = false;
}

TEST_F(MainWindow, RunBracketDisablesControlsAndRestoresThem) {
    RunLock lock;
    f1()->refresh();
    QWidget* iNN = f1()->findChild<NumericEdit*>("iNN");
    QWidget* iMSGCtoGrid = f1()->findChild<NumericEdit*>("iMSGCtoGrid");
    ASSERT_TRUE(iNN->isEnabled());
    // One control has to be disabled before the lock, otherwise the test could not tell restoring
    // the earlier states from enabling everything.
    ASSERT_FALSE(iMSGCtoGrid->isEnabled());
    lock.lock(program->windows());
    EXPECT_FALSE(iNN->isEnabled());
    lock.unlock();
    EXPECT_TRUE(iNN->isEnabled());
    EXPECT_FALSE(iMSGCtoGrid->isEnabled());  // was disabled before: stays so
}

// Every window exists under its form name, and its title bar says what it is.
TEST_F(MainWindow, WindowsExistWithTheirCaptions) {
    QMap<QString, QString> titles;  // form name -> title
    for (QWidget* w : program->windows()) titles.insert(w->objectName(), w->windowTitle());
    const std::pair<const char*, const char*> expected[] = {
        {"Tf1", "ZARP — Detector set-up and simulations"},
        {"TLOGform", "ZARP — Experimental data log"},
        {"TLSform", "ZARP — Detector view"},
        {"TWaveF", "ZARP — Optics (all files: 200 nm to 800 nm in steps of 5 nm)"},
        {"TTableF", "ZARP — Polygon filter nodes"},
        {"TDriftForm", "ZARP — Neutron capture and electron drift"},
        {"TDCform", "ZARP — Spatial distortion corrections"},
        {"TAlgForm", "ZARP — Reconstruction algorithms and Light Response Function"},
        {"TTrackF", "ZARP — Proton and triton energy deposition"},
        {"TScatterF", "ZARP — Scatter plot"},
        {"TGainsF", "ZARP — Estimate gains using flood field illumination data"},
        {"TNeutronMaskF", "ZARP — Neutron mask"},
        {"TDarkCountF", "ZARP — SiPM dark counts"},
        {"TInfo", "ZARP — Information"},
        {"TCalcForm", "ZARP — Photons per neutron"},
        {"TDetConfigF", "ZARP — Detector configuration"},
        {"TElectronicsForm", "ZARP — Read-out electronics"},
        {"TPMTform", "ZARP — PM table"},
        {"TGF", "ZARP — Graph"},
    };
    // The map holds one entry per name, so two windows sharing a name would make the count too
    // small, and a window not listed above would make it too large.
    EXPECT_EQ(titles.size(), static_cast<qsizetype>(std::size(expected)));
    for (auto [form, title] : expected) {
        ASSERT_TRUE(titles.contains(form)) << form;
        EXPECT_EQ(titles[form].toStdString(), title) << form;
    }
    EXPECT_TRUE(program->detectorView()->isVisible());
    EXPECT_EQ(f1()->pcMain()->currentIndex(), 0);
}

// A run disables the controls but not the scroll bars: a "Stop" scrolled out of sight can still be
// reached. (A list box is a control: its own scroll bars are locked with it.)
TEST_F(MainWindow, RunLockLeavesScrollBarsUsable) {
    RunLock lock;
    QList<QScrollBar*> bars;
    for (QScrollBar* b : f1()->findChildren<QScrollBar*>()) {
        bool inList = false;
        // Climbs through all parents, because a list's scroll bar need not be a direct child of
        // the list.
        for (QWidget* p = b->parentWidget(); p && !inList; p = p->parentWidget())
            inList = qobject_cast<QListWidget*>(p) != nullptr;
        if (!inList) bars << b;
    }
    ASSERT_FALSE(bars.isEmpty());
    // Had a bar been disabled from the start, the check after locking would blame the lock for it.
    for (QScrollBar* b : bars) ASSERT_TRUE(b->isEnabled());
    lock.lock(program->windows());
    for (QScrollBar* b : bars) EXPECT_TRUE(b->isEnabled());
    // Sliders and scroll bars share the base class QAbstractSlider, so a lock that spared that
    // whole class would leave this control usable during a run.
    EXPECT_FALSE(f1()->findChild<QSlider*>("tbDisplayVerbosity")->isEnabled());  // a slider all the same
    lock.unlock();
}

// At the stated size the run buttons of the single-point page are in sight without scrolling, and the
// log below takes the height the page leaves (not the height of the tallest page of the tabs).
TEST_F(MainWindow, RunButtonsInSightAndTheLogGetsTheSpareHeight) {
    f1()->pcMain()->setCurrentIndex(1);
    f1()->pcSimType()->setCurrentIndex(0);
    ASSERT_EQ(f1()->size(), QSize(531, 765));
    // Qt posts layout changes as events, so the positions are settled only after these have been
    // processed.
    QApplication::processEvents();
    auto* scroll = qobject_cast<QScrollArea*>(f1()->pcMain()->currentWidget());
    ASSERT_NE(scroll, nullptr);
    const QRect visible = scroll->viewport()->rect();
    for (const char* name : {"bSimulateOneNeutron", "bSimNneutr", "bStopSingle", "bSAVEpmtHitsOne",
                             "bSaveNNdata", "ProgressBar", "lRunCounter", "bSaveLog", "bLegend"}) {
        auto* w = f1()->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        // Moved into the viewport's coordinates, the rectangle must lie inside it entirely; a
        // button cut off at the lower edge fails.
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(visible.contains(r))
            << name << " at " << r.y() << ".." << r.bottom() << " of " << visible.height();
    }
    auto* log = f1()->findChild<QTextEdit*>("re1");
    ASSERT_NE(log, nullptr);
    // The whole-number division counts full lines only: a height of 175 with a spacing of 16 gives
    // 10.
    const int lines = log->viewport()->height() / log->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 10);
    // The tallest page of the tabs takes its room only while it is shown.
    const int logHeight = log->height();
    // Shows another page and comes back, processing events each time so that both layouts really
    // take place. The log must then have exactly the height it had before.
    f1()->pcSimType()->setCurrentIndex(3);  // " Misc"
    QApplication::processEvents();
    f1()->pcSimType()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(log->height(), logHeight);
}

}  // namespace
}  // namespace zarp
