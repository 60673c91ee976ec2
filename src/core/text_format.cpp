/*
 * Turns numbers and dates into the program's text forms and reads numbers back. The two parsers
 * share the trimming helpers and accept a text only when the conversion uses up every remaining
 * character. The real-number formatters let `snprintf` do the rounding and then rearrange its
 * digits: `formatGeneral` and `formatExponent` through `sigDigits`, `formatThousands` through
 * `formatFixed`. The date functions work on the fields of the given time alone, and nothing here
 * keeps state between calls.
 */
#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zarp {

namespace {

// Returns a view into the caller's text, without copying. Line ends are cut only at the back, so a
// line that kept its CR still parses, while a leading line break makes it fail.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// One optional leading sign: "+5" reads, "+-5" does not.
std::string_view dropPlus(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // `std::from_chars` takes a leading minus but no plus, which is why the plus is removed
        // here. The empty view returned for a second sign makes both parsers refuse the text.
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return {};
    }
    return s;
}

}  // namespace

std::optional<int32_t> parseInt(std::string_view text) {
    std::string_view s = dropPlus(trimBlanks(text));
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer must reach the end of the text: "12a" stops at the "a" and is refused.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    // Reading in 64 bits lets a value such as 3000000000 parse and then be refused here, not
    // wrapped into 32 bits.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> parseReal(std::string_view text) {
    std::string_view s = dropPlus(trimBlanks(text));
    if (s.empty()) return std::nullopt;
    // Only digits, one sign, point and exponent: refuse "inf", "nan" and hex forms.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // A value beyond the range of a double, such as "1e999", is refused, not turned into infinity.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The width is constant: a sign column, 16 mantissa characters, "E", the exponent sign and four
// exponent digits make 23. The NAN and INF texts are padded on the left to the same width.
std::string formatSci23(double x) {
    if (std::isnan(x)) return std::string(20, ' ') + "NAN";
    if (std::isinf(x)) return x > 0 ? std::string(20, ' ') + "INF" : std::string(19, ' ') + "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", std::fabs(x));
    // buf: d.ddddddddddddddE+xx[x]
    std::string s(buf);
    auto epos = s.find('E');
    std::string mant = s.substr(0, epos);
    // Fifteen digits of the largest doubles round above the largest double, and such a text would
    // not read back: those few are cut to the digits below instead.
    if (std::fabs(x) > 1.7976931348623e308 && std::strtod(s.c_str(), nullptr) == HUGE_VAL) {
        // Takes one unit off the last digit, borrowing through zeros. The largest double prints as
        // 1.79769313486232E+308, which overflows when read; it becomes 1.79769313486231E+308.
        for (size_t i = mant.size(); i-- > 0;) {
            if (mant[i] == '.') continue;
            if (mant[i] != '0') {
                --mant[i];
                break;
            }
            mant[i] = '9';
        }
    }
    char esign = s[epos + 1];
    int ev = std::atoi(s.c_str() + epos + 2);
    if (x == 0.0) esign = '+', ev = 0;
    char ebuf[16];
    // `snprintf` writes at least two exponent digits; they are padded to four here, so "E+03"
    // becomes "E+0003".
    std::snprintf(ebuf, sizeof ebuf, "%04d", ev);
    std::string out;
    out.reserve(23);
    out += (std::signbit(x) && x != 0.0) ? '-' : ' ';
    out += mant;
    out += 'E';
    out += esign;
    out += ebuf;
    return out;
}

namespace {

// Digits and decimal exponent of |x| rounded to `digits` significant digits.
void sigDigits(double ax, int digits, std::string& mant, int& exp10) {
    char buf[64];
    // Rounding happens before the exponent is read, so a carry moves both: 9.996 at 3 digits
    // prints "1.00E+01" and gives mantissa "1" with exponent 1.
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, ax);
    std::string s(buf);
    auto epos = s.find('E');
    mant.clear();
    for (size_t i = 0; i < epos; ++i)
        if (s[i] != '.') mant += s[i];
    exp10 = std::atoi(s.c_str() + epos + 1);
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
}

}  // namespace

std::string formatGeneral(double x, int digits) {
    if (digits < 1) digits = 1;
    if (digits > 18) digits = 18;
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    if (x == 0.0) return "0";
    std::string mant;
    int e = 0;
    sigDigits(std::fabs(x), digits, mant, e);
    std::string out = x < 0 ? "-" : "";
    // The exponent is the one after rounding: 999.6 at 3 digits has e = 3 and is written "1E3".
    // The lower limit tests the unrounded value.
    if (e >= digits || std::fabs(x) < 1e-5) {
        out += mant[0];
        if (mant.size() > 1) {
            out += '.';
            out += mant.substr(1);
        }
        out += 'E';
        if (e < 0) out += '-';
        out += std::to_string(std::abs(e));
        return out;
    }
    if (e < 0) {
        // For 0.00123 the mantissa is "123" and e is -3, so two zeros follow the point.
        out += "0.";
        out += std::string(static_cast<size_t>(-e - 1), '0');
        out += mant;
    } else {
        size_t intDigits = static_cast<size_t>(e) + 1;
        // Trailing zeros were dropped from the mantissa, so whole numbers get them back: 1200 has
        // mantissa "12" and e = 3, and is padded to four digits. 12.5 has "125" and e = 1 and is
        // split after two.
        if (mant.size() <= intDigits) {
            out += mant + std::string(intDigits - mant.size(), '0');
        } else {
            out += mant.substr(0, intDigits) + "." + mant.substr(intDigits);
        }
    }
    return out;
}

std::string formatFixed(double x, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, x);
    std::string s(buf);
    // Only a value that rounded to zero consists of these characters alone, such as -0.004 with 2
    // decimals.
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
        if (!s.empty() && s[0] == '-') s.erase(0, 1);  // no "-0.00"
    }
    return s;
}

std::string formatThousands(double x, int decimals, char separator) {
    std::string s = formatFixed(x, decimals);
    bool neg = !s.empty() && s[0] == '-';
    // The sign is set aside so that it does not count as a digit in the grouping.
    if (neg) s.erase(0, 1);
    auto dot = s.find('.');
    std::string ip = s.substr(0, dot), rest = dot == std::string::npos ? "" : s.substr(dot);
    std::string grouped;
    int n = static_cast<int>(ip.size());
    for (int i = 0; i < n; ++i) {
        grouped += ip[i];
        // Digits still to come after this one. In "1234567" a separator follows the 1 (6 left) and
        // the 4 (3 left).
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) grouped += separator;
    }
    return (neg ? "-" : "") + grouped + rest;
}

std::string formatExponent(double x, int digits) {
    if (digits < 1) digits = 1;
    if (digits > 18) digits = 18;
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    if (x == 0.0) return "0";
    std::string mant;
    int e = 0;
    sigDigits(std::fabs(x), digits, mant, e);
    std::string out = x < 0 ? "-" : "";
    out += mant[0];
    if (mant.size() > 1) out += "." + mant.substr(1);
    // Unlike `formatGeneral`, the exponent is written for every nonzero finite value and carries
    // its sign when positive: 12345 at 3 digits gives "1.23E+4".
    out += e < 0 ? "E-" : "E+";
    out += std::to_string(std::abs(e));
    return out;
}

namespace {
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

std::string formatDate(const LocalDateTime& t) {
    char buf[32];
    // A month outside 1..12 is shown as "Jan", which keeps the index inside the table.
    int m = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
    std::snprintf(buf, sizeof buf, "%02d-%s-%04d", t.day, kMonths[m], t.year);
    return buf;
}

std::string formatDateTime(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.hour, t.minute, t.second);
    return formatDate(t) + buf;
}

int64_t dateSerial(const LocalDateTime& t) {
    // Days from the civil date (proleptic Gregorian), shifted so that 30 Dec 1899 is day 0.
    int64_t y = t.year - (t.month <= 2 ? 1 : 0);
    // Years are counted from March, so a leap day is the last day of its year. Subtracting 399
    // makes the division round down for negative years as well.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (t.month + 9) % 12;
    // Days before month mp, with March as 0: April (mp = 1) gives 155 / 5 = 31.
    int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days. For 1 Jan 1970, era 4 and doe 135080 give 719468, hence day
    // 0 here and serial 25569.
    int64_t daysFrom1970 = era * 146097 + doe - 719468;
    return daysFrom1970 + 25569;
}

}  // namespace zarp
