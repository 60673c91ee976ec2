#pragma once
// The 256-level colour scale of area maps, resolution maps and event densities, and its legend.

#include <array>
#include <cstdint>
#include <string>

namespace zarp {

// Level j (0..255) as 0xRRGGBB: blue -> cyan -> green -> yellow -> red in four bands of 64.
uint32_t colourLevel(int j);

// The level of value v on a scale from low to high, rounded and clamped; equal limits are widened to
// high = low + 1.
int colourIndex(double v, double low, double high);

// The legend: a bar of 256 one-pixel rows, level 255 on top, with 6 ticks 51 pixels apart labelled
// low + k (high - low) / 5 from the bottom up.
inline constexpr int kLegendWidth = 15;
inline constexpr int kLegendRows = 256;
struct LegendTick {
    int row;  // from the top of the bar
    double value;
    std::string text;
};
std::array<LegendTick, 6> legendTicks(double low, double high);

}  // namespace zarp
