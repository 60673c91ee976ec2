#include "core/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace zarp {
namespace {

TEST(Numeric, RoundHalfToEvenAndTrunc) {
    struct Case {
        double x;
        double r;
        int64_t t;
    };
    const Case cases[] = {{0.5, 0, 0},    {1.5, 2, 1},    {2.5, 2, 2},    {-0.5, 0, 0}, {-1.5, -2, -1},
                          {-2.5, -2, -2}, {2.4999, 2, 2}, {-2.7, -3, -2}, {3.5, 4, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.x), c.r) << c.x;
        EXPECT_EQ(truncToInt(c.x), c.t) << c.x;
    }
}

// The exact rounding keeps the sign of a zero and passes values the rounding cannot change, at any
// magnitude, as the library's nearest-even rounding does.
TEST(Numeric, RoundHalfEvenIsTheNearestEvenRoundingOfEveryDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double x : {-0.0, -0.3, -0.5, 0.3, 0x1p51 + 0.5, -0x1p51 - 0.5, 0x1p52 + 1.0, 1e300, -inf, inf,
                     std::numeric_limits<double>::denorm_min(), 4503599627370495.5})
        EXPECT_EQ(std::bit_cast<uint64_t>(roundHalfEven(x)), std::bit_cast<uint64_t>(std::nearbyint(x))) << x;
    EXPECT_TRUE(std::isnan(roundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

// The index form gives the same integer wherever table indices live, ties and negative values too.
TEST(Numeric, RoundEvenFastGivesTheSameIntegers) {
    for (double x : {0.0, 0.49999999999999994, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, -0.2, 7.5000000000000009,
                     123456.5, -987654.5, 0x1p50 + 0.5, -0x1p50 - 0.5})
        EXPECT_EQ(roundEvenFast(x), roundHalfEven(x)) << x;       // -0 == +0
    EXPECT_EQ(std::bit_cast<uint64_t>(roundEvenFast(-0.2)), 0u);  // a zero result is +0
}

// The second operand comes back when either is a NaN, as the conditionals they replace.
TEST(Numeric, LowerAndUpperOfFollowTheirConditionals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {-1.0, 0.0, -0.0, 2.5, nan};
    for (double x : values)
        for (double y : values) {
            const double lo = x < y ? x : y, hi = x > y ? x : y;
            EXPECT_EQ(std::bit_cast<uint64_t>(lowerOf(x, y)), std::bit_cast<uint64_t>(lo)) << x << " " << y;
            EXPECT_EQ(std::bit_cast<uint64_t>(upperOf(x, y)), std::bit_cast<uint64_t>(hi)) << x << " " << y;
        }
}

}  // namespace
}  // namespace zarp
