// The read-out electronics window's field table: the amplifier width is kept as typed, the ADC bits
// and the ignored low bits are held in their ranges, and nothing makes the results stale.

#include "session/electronics_fields.h"

#include <gtest/gtest.h>

#include "optics/pm_response.h"
#include "support/test_host.h"

namespace zarp {
namespace {

TEST(ElectronicsFields, CommitsKeepTheTextOrHoldTheRange) {
    TestHost host;
    struct Case {
        const char* control;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {"Edit1", "2.5", "2.5"},  {"Edit1", "about 3", "about 3"}, {"Edit1", "", ""},
        {"iADCbits", "12", "12"}, {"iADCbits", "30", "18"},        {"iADCbits", "1", "8"},
        {"iDigStep", "3", "3"},   {"iDigStep", "-1", "0"},         {"iDigStep", "20", "12"},
        {"iADCbits", "x", "16"},  // refused: the value before stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        RunState s{host};
        s.flags.SingleResultShown = true;
        const CommitOutcome o = commitElectronicsField(s, c.control, c.typed);
        EXPECT_TRUE(o.known);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(electronicsFieldText(s, c.control), c.text);
        EXPECT_EQ(o.message, "");
        EXPECT_FALSE(o.changes.has(Change::Results));
        EXPECT_TRUE(s.flags.SingleResultShown);
    }
}

TEST(ElectronicsFields, TheStoredBitsGiveTheShownCounts) {
    TestHost host;
    RunState s{host};
    commitElectronicsField(s, "iADCbits", "10");
    commitElectronicsField(s, "iDigStep", "2");
    EXPECT_EQ(ElectronicsIncrement(s.optics.iDigStep), 4);
    EXPECT_EQ(ElectronicsMaxCount(s.optics.iADCbits, s.optics.iDigStep), 4 * 1023);
    EXPECT_EQ(s.optics.ElectronicsSigma, "1");
    EXPECT_EQ(electronicsFields(), (std::vector<std::string>{"Edit1", "iADCbits", "iDigStep"}));
}

}  // namespace
}  // namespace zarp
