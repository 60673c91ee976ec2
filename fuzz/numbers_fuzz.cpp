// Number parsing and formatting: whatever parses is a finite number, and whatever double the program
// writes in the data-file form parses back within its 15 digits.
#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "core/text_format.h"
#include "fuzz_support.h"

using namespace zarp;

namespace {

void formats(double x, int digits) {
    (void)formatGeneral(x, digits);
    (void)formatExponent(x, digits);
    if (std::fabs(x) < 1e30) {
        (void)formatFixed(x, digits % 20);
        (void)formatThousands(x, digits % 20);
    }
    (void)checkedRoundToInt(x, INT32_MIN, INT32_MAX);
    (void)checkedTruncToInt(x, INT64_MIN, INT64_MAX);
    const std::string s = formatSci23(x);
    if (s.size() != 23) fuzz::finding("formatSci23 of " + formatGeneral(x, 17) + " is not 23 characters");
    if (!std::isfinite(x)) return;
    const auto back = parseReal(s);
    if (!back) fuzz::finding("formatSci23 wrote an unreadable number: " + s);
    if (std::fabs(*back - x) > std::fabs(x) * 1e-14) fuzz::finding("formatSci23 lost digits: " + s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto i = parseInt(text)) (void)formatSci23(*i);
    if (auto v = parseReal(text)) {
        if (!std::isfinite(*v)) fuzz::finding("parseReal returned a value without a number");
        formats(*v, static_cast<int>(size % 25) - 2);
    }
    // The bytes as a double too: NaN, infinities and subnormals reach the formatters.
    if (size >= sizeof(double)) {
        double x;
        std::memcpy(&x, data, sizeof x);
        formats(x, size > 8 ? static_cast<int>(data[8]) - 100 : 15);
    }
    return 0;
}
