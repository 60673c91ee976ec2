/*
 * Commits typed text to the mask controls and checks the text shown, the message and the effects
 * on the run state. The table cases each start from a fresh SimWorld and place no mask, so
 * parsing, clamping and messages are tested alone. The effect tests fill in a small picture by
 * hand and call PlaceMaskCommand before they look at the box, the events or the enabled controls.
 */
#include "session/mask_fields.h"

#include <gtest/gtest.h>

#include "session/mask_run_commands.h"
#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::SimWorld;

struct FieldCase {
    const char* control;
    const char* typed;
    const char* shown;
    const char* message;  // empty: none
};

class MaskFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(MaskFields, ParseClampAndMessages) {
    SimWorld w;
    const FieldCase& c = GetParam();
    const CommitOutcome o = commitMaskField(w.s, c.control, c.typed);
    EXPECT_TRUE(o.known);
    EXPECT_EQ(o.text, c.shown);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(maskFieldText(w.s, c.control), c.shown);
}

// Numbers out of range are clamped without a message, while unreadable text resets the field and
// reports it. Angles lose whole turns and keep their sign: 725.5 - 720 = 5.5 and -400 + 360 = -40.
// The X field takes whole numbers, so 1.5 counts as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskFields,
    ::testing::Values(
        FieldCase{"iMicronsPerPix", "250", "250", ""}, FieldCase{"iMicronsPerPix", "0", "1", ""},
        FieldCase{"iMicronsPerPix", "99999", "40000", ""},
        FieldCase{"iMicronsPerPix", "abc", "100", "Invalid input in Microns per Pixel. Resetting!"},
        FieldCase{"eMaskAngle", "30", "30", ""}, FieldCase{"eMaskAngle", "725.5", "5.5", ""},
        FieldCase{"eMaskAngle", "-400", "-40", ""},
        FieldCase{"eMaskAngle", "x", "0", "Ivalid input in mask rotation angle. Resetting to 0"},
        FieldCase{"iMaskX", "-2000000", "-1000000", ""},
        FieldCase{"iMaskX", "1.5", "0", "Invalid input in Mask top X. Resetting!"},
        FieldCase{"iMaskY", "q", "0", "Invalid input in Mask top Y. Resetting!"}));

TEST(MaskFieldEffects, AChangeMovesTheMaskMakesResultsStaleAndForgetsTheEvents) {
    SimWorld w;
    w.s.mask.image.width = w.s.mask.image.height = 2;
    // One entry per pixel, 2 x 2 = 4; the value 0 lets neutrons through, so the run below can
    // register events.
    w.s.mask.image.white.assign(4, 0);
    ASSERT_TRUE(PlaceMaskCommand(w.s));
    w.s.settings.sim.seNum = 5;
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    w.s.flags.RepeatResultShown = true;
    const CommitOutcome o = commitMaskField(w.s, "iMaskX", "1000");
    EXPECT_TRUE(o.changed);
    EXPECT_TRUE(o.changes.has(Change::Results));
    EXPECT_FALSE(w.s.flags.RepeatResultShown);
    // Two pixels of 100 um make the box 200 um wide, so its left edge lies 100 um below the new
    // centre.
    EXPECT_EQ(w.s.mask.box.xmin, 1000 - 100);
    EXPECT_TRUE(w.s.events.records.empty());
    // A rotation by 90 degrees swaps the sides of a 2 x 1 picture's box.
    w.s.mask.image.width = 2;
    w.s.mask.image.height = 1;
    w.s.mask.image.white.assign(2, 0);
    commitMaskField(w.s, "eMaskAngle", "90");
    EXPECT_EQ(w.s.mask.placed.width, 1);
    EXPECT_EQ(w.s.mask.placed.height, 2);
    setMaskChoice(w.s, "cbOutsideTransp", 1);
    EXPECT_TRUE(w.s.settings.mask.cbOutsideTransp);
}

TEST(MaskFieldEffects, DisplayTypesCycleAndTheCentreWaitsForAMask) {
    SimWorld w;
    EXPECT_EQ(nextMaskShowType(3), 0);
    EXPECT_EQ(nextMaskShowType(1), 2);
    // A choice beyond the last type is clamped to 3, whereas stepping on from 3 wraps to 0.
    setMaskChoice(w.s, "cbMaskShowType", 7);
    EXPECT_EQ(maskChoice(w.s, "cbMaskShowType"), 3);
    EXPECT_FALSE(maskControlEnabled(w.s, "iMaskX"));
    w.s.mask.image.width = w.s.mask.image.height = 1;
    w.s.mask.image.white.assign(1, 0);
    ASSERT_TRUE(PlaceMaskCommand(w.s));
    EXPECT_TRUE(maskControlEnabled(w.s, "iMaskX"));
    EXPECT_TRUE(maskControlEnabled(w.s, "iMicronsPerPix"));
}

}  // namespace
}  // namespace zarp
