// The track and the capture windows in the whole program: the main window's Configure buttons bring
// them up, the tracks switch shows in the track window, and the neutron event file locks the runs
// that cannot use it. The program folder has no LIB tables here: the windows say so and go on.

#include <gtest/gtest.h>

#include <QPushButton>

#include "program_fixture.h"
#include "ui/tdrift_form.h"
#include "ui/ttrack_f.h"

namespace zarp {
namespace {

class CaptureWindows : public ProgramFixture {
protected:
    template <class W>
    W* window() {
        for (QWidget* w : program->windows())
            if (auto* x = qobject_cast<W*>(w)) return x;
        return nullptr;
    }
    QPushButton* mainButton(const char* name) { return f1()->findChild<QPushButton*>(name); }
};

TEST_F(CaptureWindows, TheConfigureButtonsBringUpTheirWindows) {
    TDriftForm* drift = window<TDriftForm>();
    TTrackF* tracks = window<TTrackF>();
    ASSERT_NE(drift, nullptr);
    ASSERT_NE(tracks, nullptr);
    ASSERT_TRUE(mainButton("bConfigureDrift")->isEnabled());
    ASSERT_TRUE(mainButton("bConfigureTracks")->isEnabled());
    mainButton("bConfigureDrift")->click();
    EXPECT_TRUE(drift->isVisible());
    // Without the capture table the window says so and shows no mean free path.
    EXPECT_NE(std::find(host.messages.begin(), host.messages.end(),
                        "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory"),
              host.messages.end());
    EXPECT_EQ(drift->shown("eMeanFreePath")->text(), "");
    mainButton("bConfigureTracks")->click();
    EXPECT_TRUE(tracks->isVisible());
}

TEST_F(CaptureWindows, TheTracksSwitchChecksStoppingInCf4) {
    TTrackF* tracks = window<TTrackF>();
    auto* cbProtTrit = f1()->findChild<QCheckBox*>("cbProtTrit");
    ASSERT_NE(cbProtTrit, nullptr);
    f1()->pcMain()->setCurrentIndex(1);
    cbProtTrit->click();
    EXPECT_TRUE(program->state().settings.sim.cbProtTrit);
    EXPECT_TRUE(tracks->box("cbCF4stopping")->isChecked());
    EXPECT_TRUE(tracks->box("cbLongitudinalStruggling")->isEnabled());
}

TEST_F(CaptureWindows, TheEventFileLocksRepeatedRunsAndAreaScans) {
    TDriftForm* drift = window<TDriftForm>();
    dir.write("n.dat", "100 200 0 0 1.8\n");
    host.dialogAnswers.push_back(dir.str() + "/n.dat");
    drift->box("cbFromEventFile")->click();
    ASSERT_TRUE(program->state().settings.drift.cbFromEventFile);
    EXPECT_FALSE(mainButton("bSimNneutr")->isEnabled());
    EXPECT_FALSE(f1()->findChild<NumericEdit*>("seNum")->isEnabled());
    drift->box("cbMonochromNeutrons")->click();
    EXPECT_TRUE(mainButton("bSimNneutr")->isEnabled());
    EXPECT_TRUE(f1()->findChild<NumericEdit*>("seNum")->isEnabled());
}

}  // namespace
}  // namespace zarp
