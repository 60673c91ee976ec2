// The reconstruction method selector of the main window and the algorithms window it opens.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMouseEvent>
#include <QTest>

#include "reconstruction/cog.h"
#include "session/alg_fields.h"
#include "session/engine_inputs.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/program.h"

namespace zarp {
namespace {

// Starts a complete Program for each test and works the method selector of its main window as a
// user would. The choice goes from the combo box into the run state, and from there the tests
// follow its effects: the LRF mode, the message on the host and the algorithms window. The
// directory and the host are declared before the program, so they outlive it.
class MethodSelector : public ::testing::Test {
protected:
    TempDir dir;
    TestHost host;
    std::unique_ptr<Program> program;
    QComboBox* combo = nullptr;
    void SetUp() override {
        program = std::make_unique<Program>(host, dir.str());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use combo
        // without checking it for null.
        ASSERT_TRUE(program->start());
        combo = program->mainWindow()->combo("coAlgorithmSelector");
        ASSERT_NE(combo, nullptr);
    }
    RunState& s() { return program->state(); }
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    void choose(int i) {
        combo->setCurrentIndex(i);
        Q_EMIT combo->activated(i);
    }
    // The event goes straight to the combo box and is handled before sendEvent returns, without
    // the single press that could open the list.
    void doubleClick() {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(combo, &e);
    }
};

TEST_F(MethodSelector, DoubleClickCyclesThroughTheMethods) {
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(s().settings.sim.coAlgorithmSelector, kCenterOfGravity);
    doubleClick();
    EXPECT_EQ(s().settings.sim.coAlgorithmSelector, kMaximumLikelihood);
    EXPECT_EQ(combo->currentIndex(), 1);
    // Two steps in a row pass over the method between maximum likelihood and least squares; the
    // next double click wraps round to the first.
    doubleClick();
    doubleClick();
    EXPECT_EQ(s().settings.sim.coAlgorithmSelector, kLeastSquares);
    doubleClick();
    EXPECT_EQ(s().settings.sim.coAlgorithmSelector, kCenterOfGravity);
}

TEST_F(MethodSelector, LeastSquaresSwitchesA2dLrfTo1dAndOpensTheAlgorithmsWindow) {
    // Both settings conflict with least squares, so the choice below has to clear each of them.
    SetForce2D(s(), true);
    s().settings.alg.cbAutomaticStrech = true;
    choose(kLeastSquares);
    EXPECT_EQ(host.lastMessage(),
              "This algorithm cannot be used with 2D response mode! Switching to 1D mode");
    EXPECT_FALSE(s().lrf.Mode2D);
    EXPECT_TRUE(s().settings.alg.cbForce1Dresponse);
    EXPECT_FALSE(s().settings.alg.cbAutomaticStrech);
    QWidget* algWindow = nullptr;
    for (QWidget* w : program->windows())
        if (w->objectName() == "TAlgForm") algWindow = w;
    ASSERT_NE(algWindow, nullptr);
    EXPECT_TRUE(algWindow->isVisible());
    // "Configure" opens it as well.
    algWindow->hide();
    program->mainWindow()->button("bConfigureAlgorithms")->click();
    EXPECT_TRUE(algWindow->isVisible());
    // Again with a 1D LRF: no message.
    const size_t messages = host.messages.size();
    // The method is left and chosen again, so the 2D check runs a second time, now with nothing to
    // switch.
    choose(kCenterOfGravity);
    choose(kLeastSquares);
    EXPECT_EQ(host.messages.size(), messages);
}

}  // namespace
}  // namespace zarp
