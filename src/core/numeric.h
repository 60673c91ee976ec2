#pragma once
// The program's rounding, its values of pi, and the branch-free minimum and maximum of hot loops.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarp {

// ---- pi ------------------------------------------------------------------------------------------

// pi to the last bit of a double.
inline constexpr double kPi = std::numbers::pi;
// The shorter values of pi some of the program's formulas are written with (the SiPM profile and the
// expected photoelectrons, the PM LRF generation and lookups by angle, the photon azimuth). Their
// tables, photon directions and file values depend on these exact doubles: they are not kPi, and a
// formula keeps the one it was written with.
inline constexpr double kPi4Decimals = 3.1416;
inline constexpr double kPi5Decimals = 3.14159;
inline constexpr double kPi7Decimals = 3.1415926;

// ---- round half to even ----------------------------------------------------------------------------

// Round half to even ("round" everywhere in the program) of any double: ties go to the even
// neighbour, the sign of a zero result is the sign of x, non-finite values come back unchanged.
inline double roundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    double r = std::round(x);  // half away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}
// The same, and trunc toward zero, as an integer.
inline int64_t roundToInt(double x) {
    return static_cast<int64_t>(roundHalfEven(x));
}
inline int64_t truncToInt(double x) {
    return static_cast<int64_t>(std::trunc(x));
}

// ---- checked conversions ---------------------------------------------------------------------------

// A double from a file or a field becomes an integer only inside the range the integer may hold: the
// rounded (half to even) or truncated value when it lies in [lo, hi], nothing for any other value
// (NaN and infinities included), so that the caller shows its message instead of converting.
inline std::optional<int64_t> checkedRoundToInt(double x, int64_t lo, int64_t hi) {
    const double r = roundHalfEven(x);
    // r is whole: below hi + 1 it converts, even where hi + 1 is not a double (then 2^63 at most).
    if (!(r >= static_cast<double>(lo) && r < static_cast<double>(hi) + 1.0)) return std::nullopt;
    const int64_t v = static_cast<int64_t>(r);
    if (v < lo || v > hi) return std::nullopt;  // hi + 1 rounded down as a double
    return v;
}
inline std::optional<int64_t> checkedTruncToInt(double x, int64_t lo, int64_t hi) {
    const double t = std::trunc(x);
    // t is whole: below hi + 1 it converts, even where hi + 1 is not a double (then 2^63 at most).
    if (!(t >= static_cast<double>(lo) && t < static_cast<double>(hi) + 1.0)) return std::nullopt;
    const int64_t v = static_cast<int64_t>(t);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}
// The same within the range of a 32-bit integer.
inline std::optional<int32_t> checkedRoundToInt32(double x) {
    auto v = checkedRoundToInt(x, INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
}

// 1.5 x 2^52: a double of magnitude below 2^51 added to it lands where the spacing of doubles is 1,
// and is rounded there in the processor's nearest-even mode.
inline constexpr double kRoundEvenShift = 0x1.8p52;
// Round half to even without a library call, for table indices (|x| < 2^51): the same integer as
// roundHalfEven, except that a result of zero is always +0. Vector forms use kRoundEvenShift the same
// way. (Without -ffast-math the compiler may not fold the pair away: it is not an identity in IEEE.)
[[gnu::always_inline]] inline double roundEvenFast(double x) {
    return (x + kRoundEvenShift) - kRoundEvenShift;
}

// ---- minimum and maximum ---------------------------------------------------------------------------

// Minimum and maximum of two doubles as the processor's own instructions, for hot loops where the
// plain conditional would become a jump whose direction is data-dependent. The operand order is that
// of those instructions: the second operand is returned when either is a NaN. (SSE2 is the baseline of
// x86-64 builds; the results are those of the conditional, so no run-time choice is involved.)

// x < y ? x : y
[[gnu::always_inline]] inline double lowerOf(double x, double y) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
    return x < y ? x : y;
#endif
}

// x > y ? x : y
[[gnu::always_inline]] inline double upperOf(double x, double y) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(y)));
#else
    return x > y ? x : y;
#endif
}

}  // namespace zarp
