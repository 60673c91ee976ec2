// The fields of the adaptive iterations: bad entries fall back to their stated text with their
// message, the percentage stays within 0..100, the radii of the gain optimisation are never negative,
// and the two head/tail modes exclude each other.

#include "session/iteration_fields.h"

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace zarp {
namespace {

TEST(IterationFields, EntriesAreStoredClampedOrReset) {
    TestHost host;
    struct Case {
        const char* control;
        const char* typed;
        const char* text;
        const char* message;
    };
    // Two ways to refuse a number appear here. Most out-of-range entries move to the nearest limit
    // without a message, such as 5000 to 1000 for iNumIter, while eWeightFrommax goes back to 15
    // with a message for both -1 and 101. A negative eGOmin becomes 0 and also gives a message.
    const Case cases[] = {
        {"iNumIter", "7", "7", ""},
        {"iNumIter", "x", "1", "Invalid input!"},
        {"iNumIter", "5000", "1000", ""},
        {"iAdjPoints", "0", "1", ""},
        {"iAdjPoints", "?", "1", "Invalid input!"},
        {"iAdjPoints2", "0", "0", ""},
        {"iAdjPoints2", "a", "20", "Invalid input!"},
        {"eWeightFrommax", "12.5", "12.5", ""},
        {"eWeightFrommax", "abc", "15", "Ivalid input!"},
        {"eWeightFrommax", "-1", "15", "Ivalid input!"},
        {"eWeightFrommax", "101", "15", "Ivalid input!"},
        {"iWeightMinimum", "q", "1", "Invalid input!"},
        {"iWeightReplacementLeft", "q", "10", "Invalid input!"},
        {"iWeightReplacementRight", "3", "3", ""},
        {"eGOmin", "x", "12000", "Ivalid input in range minimum!"},
        {"eGOmin", "-5", "0", "Ivalid input in range minimum!"},
        {"eGOmax", "x", "12000", "Ivalid input in range maximum!"},
        {"eGOmax", "25000", "25000", ""},
        {"iSigmaLimit", "z", "5", "Invalid input!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        // A fresh state for each row, so no row sees a value stored by an earlier one.
        RunState s{host};
        // Marks a result as shown, so the check below that Results is not among the changes runs
        // with a result on display.
        s.flags.SingleResultShown = true;
        const CommitOutcome o = commitIterationField(s, c.control, c.typed);
        EXPECT_TRUE(o.known);
        EXPECT_EQ(o.text, c.text);
        // The text is read back from the state too, which shows that the stored value and the
        // returned text agree.
        EXPECT_EQ(iterationFieldText(s, c.control), c.text);
        EXPECT_EQ(o.message, c.message);
        EXPECT_FALSE(o.changes.has(Change::Results));
    }
}

TEST(IterationFields, CheckBoxesFollowTheirRules) {
    TestHost host;
    RunState s{host};
    EXPECT_TRUE(iterationCheck(s, "cbDynamic"));
    // Checking either mode clears the other; the test goes both ways, starting from cbDynamic
    // being on by default.
    setIterationCheck(s, "cbIgnoreDirectInput", true);
    EXPECT_FALSE(iterationCheck(s, "cbDynamic"));
    setIterationCheck(s, "cbDynamic", true);
    EXPECT_FALSE(iterationCheck(s, "cbIgnoreDirectInput"));

    setIterationCheck(s, "cbDetailedLogIter", true);
    EXPECT_TRUE(s.process.cbDetailedProcessLog);

    // With individual LRFs in use the request is dropped and the box stays clear.
    s.lrf.UseIndividual = true;
    setIterationCheck(s, "cbDoGainFactorOptimization", true);
    EXPECT_FALSE(iterationCheck(s, "cbDoGainFactorOptimization"));
    s.lrf.UseIndividual = false;
    setIterationCheck(s, "cbDoGainFactorOptimization", true);
    EXPECT_TRUE(iterationCheck(s, "cbDoGainFactorOptimization"));
}

}  // namespace
}  // namespace zarp
