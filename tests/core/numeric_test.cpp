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

// Values outside the integer's range, and values without a number, give nothing instead of a
// conversion the processor does not define.
TEST(Numeric, CheckedConversionsRefuseWhatTheRangeCannotHold) {
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        int64_t lo, hi;
        std::optional<int64_t> round, trunc;
    };
    const int64_t big = std::numeric_limits<int64_t>::max(), small = std::numeric_limits<int64_t>::min();
    const Case cases[] = {
        {2.5, 0, 10, 2, 2},
        {-2.7, -5, 5, -3, -2},
        {10.4, 0, 10, 10, 10},
        {10.6, 0, 10, std::nullopt, 10},
        {-0.6, 0, 10, std::nullopt, 0},
        {3e90, small, big, std::nullopt, std::nullopt},
        {1e300, -2147483648LL, 2147483647LL, std::nullopt, std::nullopt},
        {0x1p63, small, big, std::nullopt, std::nullopt},
        {-0x1p63, small, big, small, small},
        {0x1p62, small, big, int64_t{1} << 62, int64_t{1} << 62},
        {nan, small, big, std::nullopt, std::nullopt},
        {inf, small, big, std::nullopt, std::nullopt},
        {-inf, small, big, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkedRoundToInt(c.x, c.lo, c.hi), c.round) << c.x;
        EXPECT_EQ(checkedTruncToInt(c.x, c.lo, c.hi), c.trunc) << c.x;
    }
    EXPECT_EQ(checkedRoundToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(checkedRoundToInt32(2147483647.6), std::nullopt);
    EXPECT_EQ(checkedRoundToInt32(-2147483648.4), -2147483647 - 1);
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
