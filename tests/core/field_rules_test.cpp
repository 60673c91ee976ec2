// The table walk on a state of its own: no program state is needed to commit a field.

#include "core/field_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarp {
namespace {

struct Toy {
    int32_t zone = 5000;
    TextValue stretch{"1", 1.0};
    std::string rate = "0";
};

const std::vector<FieldRule<Toy>>& toyRules() {
    static const std::vector<FieldRule<Toy>> rules = {
        // below the bound: raised to it with a message
        {.name = "zone",
         .iref = ZARP_FIELD_INT(Toy, zone),
         .bad = "bad zone",
         .changes = Change::Algorithms,
         .atLeast = 2000,
         .belowMessage = "at least 2000",
         .raiseToAtLeast = true},
        // below the bound: refused as unreadable text is, the stated value replacing it
        {.name = "stretch",
         .tref = ZARP_FIELD_TEXT(Toy, stretch),
         .bad = "bad stretch",
         .badText = "1",
         .atLeast = 0.01},
        // kept as text only; below the bound its own message
        {.name = "rate",
         .bad = "bad rate",
         .badText = "0",
         .keepsResults = true,
         .atLeast = 0,
         .belowMessage = "negative rate",
         .sref = ZARP_FIELD_STRING(Toy, rate)},
    };
    return rules;
}

TEST(FieldMachinery, AtLeastBoundsAndTextOnlyFields) {
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
        const char* message;
        bool accepted, reset, changed;
    };
    const Case cases[] = {
        {"zone", "1999", "2000", "at least 2000", true, false, true},
        {"zone", "2000", "2000", "", true, false, true},
        {"zone", "5000", "5000", "", true, false, false},
        {"zone", "x", "5000", "bad zone", false, false, false},  // no stated value: restored
        {"stretch", "0.01", "0.01", "", true, false, true},
        {"stretch", "0.0099", "1", "bad stretch", true, true, false},
        {"stretch", "2.50", "2.50", "", true, false, true},  // kept as typed
        {"rate", "-1e-9", "0", "negative rate", true, true, false},
        {"rate", "y", "0", "bad rate", true, true, false},
        {"rate", "6e5", "6e5", "", true, false, true},
    };
    for (const Case& c : cases) {
        Toy t;
        const CommitOutcome o = commitWithRules(t, toyRules(), c.field, c.typed);
        const std::string at = std::string(c.field) + " <- " + c.typed;
        EXPECT_EQ(o.text, c.shown) << at;
        EXPECT_EQ(ruleFieldText(t, *findRule(toyRules(), c.field)), c.shown) << at;
        EXPECT_EQ(o.message, c.message) << at;
        EXPECT_EQ(o.accepted, c.accepted) << at;
        EXPECT_EQ(o.reset, c.reset) << at;
        EXPECT_EQ(o.changed, c.changed) << at;
    }
}

// A table's own flags come with every accepted commit; stale results only with a change of a field
// that does not keep them.
TEST(FieldMachinery, ChangesOfTheOutcome) {
    Toy t;
    CommitOutcome o = commitWithRules(t, toyRules(), "zone", "5000");
    EXPECT_EQ(o.changes, Changes(Change::Algorithms));
    o = commitWithRules(t, toyRules(), "zone", "6000");
    EXPECT_EQ(o.changes, Change::Algorithms | Change::Results);
    EXPECT_EQ(o.value, 6000);
    o = commitWithRules(t, toyRules(), "zone", "x");
    EXPECT_FALSE(o.changes.any());
    o = commitWithRules(t, toyRules(), "rate", "3");
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.changes.has(Change::Results));
    EXPECT_FALSE(commitWithRules(t, toyRules(), "other", "1").known);
}

}  // namespace
}  // namespace zarp
