/*
 * Checks the number and date texts of the program and the strict parsers that read numbers back.
 * Each formatter is compared with exact strings, and the data-file form is also sent through
 * parseReal, since a file written by one has to load through the other. The parsers return an
 * empty optional for refused text, so callers must test the result before using it.
 */
#include "core/text_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace zarp {
namespace {

// The width is fixed: a sign or blank, one digit, the point, 14 decimals, E, the exponent's sign
// and four exponent digits make 23.
TEST(TextFormat, Sci23MatchesTheDataFileForm) {
    struct Case {
        double x;
        const char* want;
    };
    const Case cases[] = {
        {1234.5, " 1.23450000000000E+0003"},  {-1234.5, "-1.23450000000000E+0003"},
        {0.0, " 0.00000000000000E+0000"},     {1e-10, " 1.00000000000000E-0010"},
        {46013.0, " 4.60130000000000E+0004"}, {1e300, " 1.00000000000000E+0300"},
    };
    for (const auto& c : cases) {
        std::string s = formatSci23(c.x);
        EXPECT_EQ(s, c.want) << c.x;
        EXPECT_EQ(s.size(), 23u);
    }
}

// Whatever double the program writes in the data-file form reads back, the largest ones included.
TEST(TextFormat, Sci23OfEveryFiniteDoubleReadsBack) {
    // Rounding DBL_MAX to 15 digits would give 1.79769313486232E+0308, which is above the largest
    // double and could not be read back; cutting gives ...231. For 4.9e-324 the tolerance below
    // underflows to 0, so that value has to return exactly.
    const double cases[] = {
        DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), 1.79769313486231e308, DBL_MIN, 4.9e-324, -4.9e-324,
        1.0,     0.1};
    for (double x : cases) {
        const std::string s = formatSci23(x);
        EXPECT_EQ(s.size(), 23u) << s;
        const auto back = parseReal(s);
        ASSERT_TRUE(back.has_value()) << s;
        EXPECT_LE(std::fabs(*back - x), std::fabs(x) * 1e-14) << s;
        EXPECT_LE(std::fabs(*back), std::fabs(x)) << s;  // cut toward zero, never above the value
    }
    EXPECT_EQ(formatSci23(DBL_MAX), " 1.79769313486231E+0308");
    EXPECT_EQ(formatSci23(-DBL_MAX), "-1.79769313486231E+0308");
}

TEST(TextFormat, GeneralFormat) {
    struct Case {
        double x;
        int digits;
        const char* want;
    };
    // The digits are significant ones. 99999.5 rounds to 100000, which needs six digits where five
    // are allowed, so it turns into 1E5; 12345 just fits and stays plain.
    const Case cases[] = {
        {600.0, 5, "600"},     {36000.0 / 7.0, 5, "5142.9"}, {0.05, 15, "0.05"},    {1e20, 15, "1E20"},
        {1.5e-7, 5, "1.5E-7"}, {123456.0, 5, "1.2346E5"},    {-2.5, 3, "-2.5"},     {0.0, 5, "0"},
        {99999.5, 5, "1E5"},   {0.00012345, 3, "0.000123"},  {12345.0, 5, "12345"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatGeneral(c.x, c.digits), c.want) << c.x;
}

TEST(TextFormat, FixedThousandsExponent) {
    EXPECT_EQ(formatFixed(2.345, 2), "2.35");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(formatFixed(-0.0001, 2), "0.00");
    EXPECT_EQ(formatThousands(1234567.891, 2), "1,234,567.89");
    EXPECT_EQ(formatThousands(-999.0, 0), "-999");
    EXPECT_EQ(formatThousands(1000.0, 0, ' '), "1 000");
    EXPECT_EQ(formatExponent(0.000123456, 3), "1.23E-4");
    EXPECT_EQ(formatExponent(4500, 3), "4.5E+3");
    // Values with no digits, and more digits than a double holds, stay in the form's own bounds.
    EXPECT_EQ(formatExponent(std::nan(""), 3), "NAN");
    EXPECT_EQ(formatExponent(-HUGE_VAL, 3), "-INF");
    EXPECT_EQ(formatExponent(HUGE_VAL, 3), "INF");
    // A request for 100 digits is held to 18 significant ones.
    EXPECT_EQ(formatExponent(1.0 / 3.0, 100), "3.33333333333333315E-1");
}

TEST(TextFormat, StrictParsing) {
    EXPECT_EQ(parseInt("20000"), 20000);
    EXPECT_EQ(parseInt(" -15 "), -15);
    EXPECT_EQ(parseInt("+7"), 7);
    // The whole text has to be a number: decimal commas, doubled signs, hexadecimal and values
    // beyond the int range are refused, not cut short.
    for (const char* bad : {"", "1.5", "12a", "1,5", "--1", "+-5", "++5", "99999999999", "0x10"})
        EXPECT_FALSE(parseInt(bad).has_value()) << bad;

    EXPECT_DOUBLE_EQ(*parseReal("1e-2"), 0.01);
    EXPECT_DOUBLE_EQ(*parseReal(".5"), 0.5);
    EXPECT_DOUBLE_EQ(*parseReal("-3.25E+2"), -325.0);
    for (const char* bad : {"", "1,5", "abc", "inf", "nan", "1e", "1.2.3", "0x1p3", "+-1", "+"})
        EXPECT_FALSE(parseReal(bad).has_value()) << bad;
}

TEST(TextFormat, DatesAndSerial) {
    LocalDateTime t{2026, 12, 22, 4, 9, 5, 0};
    EXPECT_EQ(formatDate(t), "22-Dec-2026");
    EXPECT_EQ(formatDateTime(t), "22-Dec-2026 04:09:05");
    // The serial counts whole days from 30 Dec 1899.
    EXPECT_EQ(dateSerial({1899, 12, 30}), 0);
    // 31 December 1899 is day 1, so the new year starts at 2.
    EXPECT_EQ(dateSerial({1900, 1, 1}), 2);
    EXPECT_EQ(dateSerial({2000, 1, 1}), 36526);
    EXPECT_EQ(dateSerial({2026, 12, 22}) - dateSerial({2026, 12, 21}), 1);
    EXPECT_EQ(dateSerial({2024, 3, 1}) - dateSerial({2024, 2, 28}), 2);  // leap year
}

}  // namespace
}  // namespace zarp
