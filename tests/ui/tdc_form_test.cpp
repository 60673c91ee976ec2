// The spatial-distortion window on the offscreen platform: its controls by name with the settings'
// values, the commits and the mode choice reaching the engine, the offset events asked for only with
// the additional steps, the definition text, and the main window's "Configure" bringing it up.

#include "ui/tdc_form.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "program_fixture.h"
#include "session/area_scan_fields.h"
#include "support/recording_bus.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class DistortionWindow : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    std::unique_ptr<TDCform> form;
    void SetUp() override { form = std::make_unique<TDCform>(s, bus); }
    void type(NumericEdit* e, const QString& text) {
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(DistortionWindow, ControlsShowTheSettings) {
    EXPECT_EQ(form->objectName(), "TDCform");
    for (const std::string& n : distortionFields())
        EXPECT_NE(form->findChild<NumericEdit*>(QString::fromStdString(n)), nullptr) << n;
    EXPECT_EQ(form->seAreaCross()->text(), "500");
    EXPECT_EQ(form->seCrossEvents()->text(), "100");
    ASSERT_EQ(form->lbAreaDist()->count(), 2);
    EXPECT_EQ(form->lbAreaDist()->item(0)->text(), "Use grid nodes");
    EXPECT_EQ(form->lbAreaDist()->item(1)->text(), "Additional steps");
    EXPECT_EQ(form->lbAreaDist()->currentRow(), 1);
    EXPECT_TRUE(form->seCrossEvents()->isEnabled());
    EXPECT_EQ(form->Button1()->text(), "Show definition");

    // A parameter file (or iNN) sets the values; the window shows them on its refresh.
    s.settings.dc.seAreaCross = 800;
    s.settings.dc.seCrossEvents = 40;
    s.settings.dc.lbAreaDist = 0;
    form->refresh();
    EXPECT_EQ(form->seAreaCross()->text(), "800");
    EXPECT_EQ(form->seCrossEvents()->text(), "40");
    EXPECT_EQ(form->lbAreaDist()->currentRow(), 0);
    EXPECT_FALSE(form->seCrossEvents()->isEnabled());
}

TEST_F(DistortionWindow, CommitsReachTheEngine) {
    type(form->seAreaCross(), "40");
    EXPECT_EQ(s.settings.dc.seAreaCross, 100);
    EXPECT_EQ(form->seAreaCross()->text(), "100");
    type(form->seCrossEvents(), "x");
    EXPECT_EQ(host.lastMessage(), "Invalid input in Offset. Resetting!");
    EXPECT_EQ(form->seCrossEvents()->text(), "100");
    type(form->seCrossEvents(), "333");
    EXPECT_EQ(s.settings.dc.seCrossEvents, 333);
    EXPECT_GE(bus.count(Change::Settings), 2);
}

TEST_F(DistortionWindow, GridNodesDisableTheOffsetEventsAndWarn) {
    s.settings.sim.iAreaStep = 3000;
    const size_t before = host.messages.size();
    form->lbAreaDist()->setCurrentRow(0);
    EXPECT_EQ(s.settings.dc.lbAreaDist, 0);
    ASSERT_EQ(host.messages.size(), before + 1);
    EXPECT_EQ(host.lastMessage(), "Large grid step! \"Additional steps\" mode is strongly recommended!");
    EXPECT_FALSE(form->seCrossEvents()->isEnabled());
    form->lbAreaDist()->setCurrentRow(1);
    EXPECT_EQ(s.settings.dc.lbAreaDist, 1);
    EXPECT_EQ(host.messages.size(), before + 1);
    EXPECT_TRUE(form->seCrossEvents()->isEnabled());
}

TEST_F(DistortionWindow, ShowDefinitionFillsTheText) {
    EXPECT_TRUE(form->Memo1()->toPlainText().isEmpty());
    form->Button1()->click();
    const QStringList lines = form->Memo1()->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front(), "Distortion correction factor is calculated for a given location");
    EXPECT_EQ(
        lines.back(),
        "is the standard deviation of a set of reconstructed x coordinates for this (central!) location");
    // Shown twice, the text is there once.
    form->Button1()->click();
    EXPECT_EQ(form->Memo1()->toPlainText().split('\n').size(), lines.size());
}

// The area page's "Configure" beside "SIMULATE over area" opens the window.
class DistortionWindowInProgram : public ProgramFixture {};

TEST_F(DistortionWindowInProgram, ConfigureOnTheAreaPageBringsItUp) {
    TDCform* dc = nullptr;
    for (QWidget* w : program->windows())
        if (auto* x = qobject_cast<TDCform*>(w)) dc = x;
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->windowTitle(), "ZARP — Spatial distortion corrections");
    EXPECT_FALSE(dc->isVisible());
    auto* configure = f1()->findChild<QPushButton*>("bConfigureDist");
    ASSERT_NE(configure, nullptr);
    EXPECT_EQ(configure->text(), "Configure");
    configure->click();
    EXPECT_TRUE(dc->isVisible());
}

}  // namespace
}  // namespace zarp
