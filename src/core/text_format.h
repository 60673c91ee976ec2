#pragma once
// Number and date text forms shared by every file, log and message of the program.
// Reals always use "." as decimal separator, whatever the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/numeric.h"

namespace zarp {

// Strict parsing: optional surrounding blanks, optional sign, nothing else.
std::optional<int32_t> parseInt(std::string_view text);
std::optional<double> parseReal(std::string_view text);

// The 23-character scientific form of the data files: " 1.23450000000000E+0003".
std::string formatSci23(double x);

// General format with at most `digits` significant digits: fixed notation when the decimal exponent
// is below `digits` and the magnitude is at least 1e-5, otherwise "1.5E-7" / "2E20"; trailing zeros
// dropped.
std::string formatGeneral(double x, int digits);

// Fixed notation with `decimals` digits after the point.
std::string formatFixed(double x, int decimals);

// Fixed notation with thousands separators ("12,345.67").
std::string formatThousands(double x, int decimals, char separator = ',');

// Scientific notation with `digits` significant digits and a plain exponent ("1.23E-5", "4.5E+3").
std::string formatExponent(double x, int digits);

// Calendar date and wall-clock time as the host reports them.
struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

std::string formatDate(const LocalDateTime& t);      // "dd-mmm-yyyy"
std::string formatDateTime(const LocalDateTime& t);  // "dd-mmm-yyyy hh:mm:ss"

// Whole days since 30 Dec 1899, the date serial stored in the user-defaults file.
int64_t dateSerial(const LocalDateTime& t);

}  // namespace zarp
