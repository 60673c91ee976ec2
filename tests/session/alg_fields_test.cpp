// Field rules of the LRF panel: span, area step, file step, the offset fields and the 1D / 2D switches.

#include "session/alg_fields.h"

#include <gtest/gtest.h>

#include "reconstruction/cog.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class AlgFields : public ::testing::Test {
protected:
    TestHost host;
    RunState s{host};
};

struct SpanCase {
    const char* typed;
    const char* message;
    const char* text;
    double regenerate;  // < 0: no generation asked for
};

TEST_F(AlgFields, LrfSpan) {
    s.view.lrfLengthText = "52000";
    const SpanCase cases[] = {
        {"400001", "Too large!", "52000", -1},
        {"-400001", "Too large!", "52000", -1},
        {"abc", "Ivalid input LRF span. Resetting!", "52000", -1},
        {"-100", "Ivalid input LRF span. Resetting!", "52000", -1},  // a negative span is refused
        {"52000", "", "52000", -1},                                  // the current span: nothing to do
        {"40000", "", "40000", 40000},
        {"400000", "", "400000", 400000},
    };
    for (const SpanCase& c : cases) {
        const CommitOutcome o = CommitAlgField(s, "eMaxIndexLength", c.typed);
        EXPECT_EQ(o.message, c.message) << c.typed;
        EXPECT_EQ(o.text, c.text) << c.typed;
        EXPECT_EQ(o.changes.has(Change::Lrf), c.regenerate >= 0) << c.typed;
        if (c.regenerate >= 0) {
            EXPECT_EQ(o.value, c.regenerate) << c.typed;
        }
    }
}

TEST_F(AlgFields, AreaStepAndFileStep) {
    EXPECT_EQ(CommitAlgField(s, "iAreaStep", "x").message,
              "Invalid input in Area step for response calculation. Setting to 100");
    EXPECT_EQ(s.settings.alg.iAreaStep, 100);
    EXPECT_EQ(CommitAlgField(s, "iAreaStep", "-5").text, "1");
    EXPECT_EQ(CommitAlgField(s, "iAreaStep", "0").text, "1");
    EXPECT_EQ(CommitAlgField(s, "iAreaStep", "20000").text, "10000");
    EXPECT_EQ(CommitAlgField(s, "iStepForSave", "50").text, "100");
    EXPECT_EQ(CommitAlgField(s, "iStepForSave", "300").text, "300");
    EXPECT_EQ(CommitAlgField(s, "iStepForSave", "zz").text, "300");
    EXPECT_EQ(CommitAlgField(s, "ePhiAngleSave", "22.5").text, "22.5");
    EXPECT_EQ(CommitAlgField(s, "ePhiAngleSave", "q").text, "22.5");
    EXPECT_DOUBLE_EQ(s.settings.alg.ePhiAngleSave.value, 22.5);
}

// The panel's fields configure the next generation and the 1D file: a change leaves the results
// and the LRF as they are, and a field that restores its value says nothing.
TEST_F(AlgFields, PanelFieldsKeepResultsAndSayNothingOnRestore) {
    s.flags.SingleResultShown = true;
    s.flags.LrfReady = true;
    EXPECT_EQ(CommitAlgField(s, "iAreaStep", "250").text, "250");
    EXPECT_EQ(CommitAlgField(s, "iStepForSave", "700").text, "700");
    EXPECT_EQ(CommitAlgField(s, "ePhiAngleSave", "-45").text, "-45");
    EXPECT_TRUE(s.flags.SingleResultShown);
    EXPECT_TRUE(s.flags.LrfReady);
    EXPECT_EQ(s.settings.alg.iAreaStep, 250);
    EXPECT_EQ(s.settings.alg.iStepForSave, 700);
    EXPECT_EQ(s.settings.alg.ePhiAngleSave.text, "-45");

    const CommitOutcome step = CommitAlgField(s, "iStepForSave", "1.5");
    EXPECT_EQ(step.text, "700");
    EXPECT_EQ(step.message, "");
    EXPECT_FALSE(step.changes.has(Change::Lrf));
    const CommitOutcome phi = CommitAlgField(s, "ePhiAngleSave", "");
    EXPECT_EQ(phi.text, "-45");
    EXPECT_EQ(phi.message, "");
    EXPECT_EQ(CommitAlgField(s, "ePhiAngleSave", "1e1").text, "1e1");  // kept as typed
    EXPECT_DOUBLE_EQ(s.settings.alg.ePhiAngleSave.value, 10.0);
    EXPECT_FALSE(CommitAlgField(s, "iAreaStep", "2").changes.has(Change::Lrf));

    // The window commits every panel field by its name.
    EXPECT_EQ(CommitAlgField(s, "iAreaStep", "x").message,
              "Invalid input in Area step for response calculation. Setting to 100");
    EXPECT_EQ(CommitAlgField(s, "iStepForSave", "50").text, "100");
    EXPECT_EQ(CommitAlgField(s, "ePhiAngleSave", "30").text, "30");
    s.view.lrfLengthText = "52000";
    const CommitOutcome span = CommitAlgField(s, "eMaxIndexLength", "40000");
    ASSERT_TRUE(span.changes.has(Change::Lrf));
    EXPECT_EQ(span.value, 40000);
    const CommitOutcome other = CommitAlgField(s, "iNN", "5");
    EXPECT_EQ(other.text, "");
    EXPECT_EQ(other.message, "");
}

TEST_F(AlgFields, OffsetFieldsFollowEachOther) {
    OffsetFields f;
    f.eX = "3000";
    f.eY = "4000";
    OffsetFields o = CommitOffsetXY(f, false);
    EXPECT_EQ(o.eR, "5000");
    EXPECT_EQ(o.ePhi, "53");
    f.eX = "0";
    f.eY = "-7";
    EXPECT_EQ(CommitOffsetXY(f, true).ePhi, "270");
    f.eY = "7";
    EXPECT_EQ(CommitOffsetXY(f, true).ePhi, "90");
    f.eX = "-10";
    f.eY = "10";
    EXPECT_EQ(CommitOffsetXY(f, true).ePhi, "-45");  // the arctangent, as typed offsets give it
    f.eX = "bad";
    o = CommitOffsetXY(f, false);
    EXPECT_EQ(o.message, "Ivalid input in X. Setting to 0");
    EXPECT_EQ(o.eX, "0");
    f = {};
    f.eR = "1000";
    f.ePhi = "90";
    o = CommitOffsetRPhi(f, true);
    EXPECT_EQ(o.eX, "0");
    EXPECT_EQ(o.eY, "1000");
    f.ePhi = "?";
    o = CommitOffsetRPhi(f, true);
    EXPECT_EQ(o.message, "Ivalid input in Phi. Setting to 0");
    EXPECT_EQ(o.eX, "1000");
    f.eR = "?";
    EXPECT_EQ(CommitOffsetRPhi(f, false).message, "Ivalid input in R. Setting to 0");
    // Offsets beyond any LRF are no input either: the rounding of R, X or Y would have no integer.
    f = {};
    f.eX = "3e90";
    o = CommitOffsetXY(f, false);
    EXPECT_EQ(o.message, "Ivalid input in X. Setting to 0");
    EXPECT_EQ(o.eX, "0");
    EXPECT_EQ(o.eR, "0");
    f = {};
    f.eR = "1e300";
    o = CommitOffsetRPhi(f, false);
    EXPECT_EQ(o.message, "Ivalid input in R. Setting to 0");
    EXPECT_EQ(o.eX, "0");
    f.eR = "10000000";
    EXPECT_EQ(CommitOffsetRPhi(f, false).eX, "10000000");
}

TEST_F(AlgFields, ForceTwoDimensions) {
    s.flags.LrfReady = true;
    ASSERT_TRUE(SetForce2D(s, true));
    EXPECT_TRUE(s.lrf.Mode2D);
    EXPECT_FALSE(s.settings.alg.cbForce1Dresponse);
    EXPECT_FALSE(s.flags.LrfReady);
    ASSERT_TRUE(SetForce1D(s, true));
    EXPECT_FALSE(s.lrf.Mode2D);
    EXPECT_FALSE(s.settings.alg.cbForce2Dresponse);
    // Least squares works on radial LRFs only: the click is undone.
    s.settings.sim.coAlgorithmSelector = kLeastSquares;
    s.flags.LrfReady = true;
    EXPECT_FALSE(SetForce2D(s, true));
    EXPECT_FALSE(s.lrf.Mode2D);
    EXPECT_FALSE(s.settings.alg.cbForce2Dresponse);
    EXPECT_TRUE(s.flags.LrfReady);
}

}  // namespace
}  // namespace zarp
