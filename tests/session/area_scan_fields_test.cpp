// The spatial-distortion window's rules: the offset and the offset events held in their ranges with
// the message for text that is no integer, the grid-node mode's warning for wide grids, and the
// results made stale by a change of mode only while distortion correction is on.

#include "session/area_scan_fields.h"

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace zarp {
namespace {

TEST(DistortionFields, CommitsHoldTheRangeOrKeepTheLastValue) {
    TestHost host;
    struct Case {
        const char* control;
        const char* typed;
        const char* text;
        const char* message;
    };
    const char* bad = "Invalid input in Offset. Resetting!";
    const Case cases[] = {
        {"seAreaCross", "700", "700", ""},
        {"seAreaCross", "50", "100", ""},
        {"seAreaCross", "-3", "100", ""},
        {"seAreaCross", "20000000", "10000000", ""},
        {"seAreaCross", "7.5", "500", bad},
        {"seAreaCross", "abc", "500", bad},
        {"seCrossEvents", "250", "250", ""},
        {"seCrossEvents", "0", "1", ""},
        {"seCrossEvents", "200000000", "100000000", ""},
        {"seCrossEvents", "", "100", bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        RunState s{host};
        s.flags.SingleResultShown = true;
        const CommitOutcome o = commitDistortionField(s, c.control, c.typed);
        EXPECT_TRUE(o.known);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(distortionFieldText(s, c.control), c.text);
        EXPECT_EQ(o.message, c.message);
        // A new offset is for the next scan: the maps made before stay valid.
        EXPECT_FALSE(o.changes.has(Change::Results));
        EXPECT_TRUE(s.flags.SingleResultShown);
    }
    RunState s{host};
    EXPECT_FALSE(commitDistortionField(s, "iAreaStep", "10").known);
    EXPECT_EQ(distortionFields(), (std::vector<std::string>{"seAreaCross", "seCrossEvents"}));
}

TEST(DistortionFields, GridNodeModeWarnsAboveOneMillimetre) {
    TestHost host;
    const char* warning = "Large grid step! \"Additional steps\" mode is strongly recommended!";
    struct Case {
        int32_t step;
        int item;
        const char* message;
    };
    const Case cases[] = {
        {1000, kUseGridNodes, ""},
        {1001, kUseGridNodes, warning},
        {3000, kUseGridNodes, warning},
        {3000, kAdditionalSteps, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " um, item " + std::to_string(c.item));
        RunState s{host};
        s.settings.sim.iAreaStep = c.step;
        const CommitOutcome o = chooseAreaDistMode(s, c.item);
        EXPECT_TRUE(o.accepted);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(s.settings.dc.lbAreaDist, c.item);
        EXPECT_EQ(crossEventsEnabled(s), c.item == kAdditionalSteps);
    }
    RunState s{host};
    EXPECT_FALSE(chooseAreaDistMode(s, 2).accepted);
    EXPECT_EQ(s.settings.dc.lbAreaDist, kAdditionalSteps);
}

// The scan's maps were measured one way; with distortion correction on, the other way gives other
// coefficients, so the maps shown and saved are stale.
TEST(DistortionFields, ModeChangeInvalidatesOnlyWithDistortionCorrection) {
    TestHost host;
    for (const bool correction : {false, true})
        for (const int item : {kUseGridNodes, kAdditionalSteps}) {
            SCOPED_TRACE(std::string(correction ? "on" : "off") + ", item " + std::to_string(item));
            RunState s{host};
            s.settings.sim.cbApplyDistortionCorrection = correction;
            s.view.cbShowResEnabled = s.view.saveResolutionMapEnabled = true;
            s.scan.applyCorrectionEnabled = true;
            const bool change = item != s.settings.dc.lbAreaDist;
            const CommitOutcome o = chooseAreaDistMode(s, item);
            const bool stale = correction && change;
            EXPECT_EQ(o.changed, change);
            EXPECT_EQ(o.changes.has(Change::Results), stale);
            EXPECT_EQ(s.view.cbShowResEnabled, !stale);
            EXPECT_EQ(s.view.saveResolutionMapEnabled, !stale);
            EXPECT_EQ(s.scan.applyCorrectionEnabled, !stale);
        }
}

TEST(DistortionFields, DefinitionRunsFromTheCoefficientToTheSpread) {
    const std::vector<std::string>& d = distortionDefinition();
    ASSERT_GE(d.size(), 3u);
    EXPECT_EQ(d.front(), "Distortion correction factor is calculated for a given location\r\n");
    EXPECT_EQ(
        d.back(),
        "is the standard deviation of a set of reconstructed x coordinates for this (central!) location");
}

}  // namespace
}  // namespace zarp
