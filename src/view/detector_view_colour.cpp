/*
 * Turns values into colour levels, levels into packed colours, and a value range into legend
 * ticks.
 */
#include "view/detector_view_colour.h"

#include <algorithm>

#include "core/text_format.h"

namespace zarp {

namespace {
uint32_t rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}
}  // namespace

uint32_t colourLevel(int j) {
    j = std::clamp(j, 0, 255);
    if (j < 64) return rgb(0, 4 * j, 255);
    // Within a band one channel moves by 4 per level: here blue falls from 255 at level 64 to 3 at
    // level 127.
    if (j < 128) return rgb(0, 255, 255 - 4 * (j - 64));
    if (j < 192) return rgb(4 * (j - 128), 255, 0);
    return rgb(255, 255 - 4 * (j - 192), 0);
}

int colourIndex(double v, double low, double high) {
    // Avoids dividing by zero below.
    if (high == low) high = low + 1.0;
    const double t = std::clamp((v - low) / (high - low), 0.0, 1.0);
    return static_cast<int>(roundToInt(255.0 * t));
}

std::array<LegendTick, 6> legendTicks(double low, double high) {
    if (high == low) high = low + 1.0;
    std::array<LegendTick, 6> t{};
    for (int k = 0; k <= 5; ++k) {
        const double v = low + k * (high - low) / 5.0;
        // Tick 0 lands on row 255 and tick 5 on row 0.
        t[static_cast<size_t>(k)] = {kLegendRows - 1 - 51 * k, v, formatFixed(v, 2)};
    }
    return t;
}

}  // namespace zarp
