// The "Maximum Likelihood" and "Least Squares" groups of the algorithms window on the offscreen
// platform: defaults, field rules, the energy-estimate switch, the red enlarged zone and the close check.

#include "ui/talg_ml_ls_groups.h"

#include <gtest/gtest.h>

#include <QTest>

#include "support/recording_bus.h"
#include "support/test_host.h"
#include "ui/talg_form.h"

namespace zarp {
namespace {

// Checks the two method groups inside a real algorithms window, so that the window's refresh and
// close check take part as well. Input goes through the fields of g into s, and values written
// into s come back through form.refresh(). g is a reference into the window, so it must be
// declared after form.
class MlLsGroupsTest : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
    RecordingBus bus;
    TAlgForm form{s, bus};
    TAlgMlLsGroups& g = *form.mlLsGroups();

    void type(const QString& field, const QString& text) {
        NumericEdit* e = g.edit(field);
        e->setText(text);
        Q_EMIT e->commitRequested(e);
    }
};

TEST_F(MlLsGroupsTest, GroupsSitInTheWindowWithTheirDefaults) {
    EXPECT_EQ(form.findChild<QGroupBox*>("gbML")->title(), "Maximum Likelihood");
    EXPECT_EQ(form.findChild<QGroupBox*>("gbLS")->title(), "Least Squares");
    EXPECT_EQ(g.edit("seSearchZone")->text(), "8000");
    EXPECT_TRUE(g.cbStartFromCoG()->isChecked());
    EXPECT_EQ(g.edit("iMaxNumberIterationsMLS")->text(), "1000");
    EXPECT_EQ(g.edit("iMLSexitCriterium")->text(), "15");
    EXPECT_EQ(g.edit("iDerAvRange")->text(), "1000");
    EXPECT_EQ(g.edit("iPartialStepCap")->text(), "10000");
    EXPECT_EQ(g.cbxEnergyLS()->currentText(), "Use ML analytic formula");
    // The background sigma is not used with the analytic formula chosen by default, so the field
    // and its label start disabled.
    EXPECT_FALSE(g.edit("iSigmaBackground")->isEnabled());
    EXPECT_FALSE(g.lSigmaBackground()->isEnabled());
    EXPECT_TRUE(g.edit("seSearchZone")->toolTip().startsWith("Half-size (in micrometers)"));
}

TEST_F(MlLsGroupsTest, FieldRulesShowTheirMessages) {
    // A number below the minimum is raised to it, 1500 to 2000, while a text that cannot be read
    // brings back the last accepted value.
    type("seSearchZone", "1500");
    EXPECT_EQ(g.edit("seSearchZone")->text(), "2000");
    EXPECT_EQ(host.lastMessage(), "Minimum Search zone is 2000.");
    type("seSearchZone", "12000");
    EXPECT_EQ(s.settings.alg.seSearchZone, 12000);
    // The field takes no exponent form: "1e4" is refused although it denotes 10000, and the 12000
    // committed before returns.
    type("seSearchZone", "1e4");
    EXPECT_EQ(g.edit("seSearchZone")->text(), "12000");
    EXPECT_EQ(host.lastMessage(), "Invalid input in Search zone. Resetting!");
    // Unlike the search zone, this field falls back to a fixed 1000.
    type("iDerAvRange", "x");
    EXPECT_EQ(g.edit("iDerAvRange")->text(), "1000");
    EXPECT_EQ(host.lastMessage(), "Invalid input in average range. Setting to 1000");
    // lastMessage() would still return the earlier text, so only an unchanged message count proves
    // that the correction is silent.
    const size_t shown = host.messages.size();
    type("iMaxNumberIterationsMLS", "0");
    EXPECT_EQ(g.edit("iMaxNumberIterationsMLS")->text(), "1");
    EXPECT_EQ(host.messages.size(), shown);  // set to 1 without a message
}

TEST_F(MlLsGroupsTest, TotalLeastSquaresEnablesTheBackgroundSigma) {
    // Changing the index is enough here: the group reacts without the activated signal that a
    // user's choice sends.
    g.cbxEnergyLS()->setCurrentIndex(1);
    EXPECT_EQ(s.settings.alg.cbxEnergyLS, 1);
    EXPECT_TRUE(g.edit("iSigmaBackground")->isEnabled());
    EXPECT_TRUE(g.lSigmaBackground()->isEnabled());
    g.cbxEnergyLS()->setCurrentIndex(0);
    EXPECT_FALSE(g.edit("iSigmaBackground")->isEnabled());
}

TEST_F(MlLsGroupsTest, EnlargedZoneIsShownInRed) {
    s.settings.alg.seSearchZone = 10000;
    s.settings.alg.seSearchZoneRed = true;
    form.refresh();
    EXPECT_EQ(g.edit("seSearchZone")->text(), "10000");
    EXPECT_EQ(g.edit("seSearchZone")->palette().color(QPalette::Text), QColor(Qt::red));
    // The colour depends on the flag and not on the size of the zone: the value stays 10000 and
    // the red goes.
    s.settings.alg.seSearchZoneRed = false;
    form.refresh();
    EXPECT_NE(g.edit("seSearchZone")->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(MlLsGroupsTest, ClosingValidatesTheFields) {
    form.show();
    // The text is set without a commit, so it is the close check that has to find it.
    g.edit("iPartialStepCap")->setText("12.5");
    // The check corrects the field and still refuses to close, so the user sees the new value. The
    // next close finds a valid field and succeeds.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(host.lastMessage(), "Invalid input in partial step cap. Setting to 10000");
    EXPECT_EQ(g.edit("iPartialStepCap")->text(), "10000");
    EXPECT_TRUE(form.close());
    // An enlarged zone beyond the field's range survives the check.
    s.settings.alg.seSearchZone = 48828;
    form.refresh();
    form.show();
    // The zone in the state may be larger than what a user can type, so closing must neither clamp
    // it nor refuse.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(s.settings.alg.seSearchZone, 48828);
}

}  // namespace
}  // namespace zarp
