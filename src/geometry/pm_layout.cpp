#include "geometry/pm_layout.h"

#include <algorithm>

#include "core/text_format.h"

namespace zarp {

namespace {

// Index = arrangement entry. The disabled corners turn the hexagonal blocks of 27 and 45 PMs into
// hexagons of 19 (rows 3-4-5-4-3) and 37 (rows 4-5-6-7-6-5-4).
constexpr std::array<LayoutPreset, 7> kPresets = {{
    {0, 0, 0, 0, 0, 0, {}, 0},                                      // "N by M  PMTs": unused
    {2, 2, 0, 36000, 39000, 0, {}, 25},                             // "4 PMTs"
    {2, 3, 1, 36000, 39000, 0, {}, 20},                             // "7 PMTs"
    {3, 3, 0, 25000, 28000, 0, {}, 25},                             // "9 PMTs"
    {5, 5, 1, 21000, 28000, 0, {1, 5, 6, 11, 17, 22, 23, 27}, 17},  // "19 PMTs"
    {6, 7, 1, 50000, 47000, 2, {1, 6, 7, 13, 33, 39, 40, 45}, 7},   // "37 PMTs"
    {8, 8, 0, 5800, 6125, 1, {}, 40},                               // "64 PMTs"
}};

}  // namespace

const LayoutPreset* layoutPreset(int arrangement) {
    if (arrangement <= kArrangementNbyM || arrangement >= kArrangementFromTable) return nullptr;
    return &kPresets[static_cast<size_t>(arrangement)];
}

int regularArrayCount(int columns, int rows, bool squarePacking) {
    return columns * rows + (squarePacking ? 0 : rows / 2);
}

void generateRegularArray(PmArray& pm, int columns, int rows, bool squarePacking, int32_t pitch, int shape) {
    // The spin ranges keep N and M in 2..10; a damaged parameter file must still not write past the
    // 140 entries of the table.
    const int n = std::clamp(columns, 1, 10);
    const int m = std::clamp(rows, 1, 10);
    const double p = pitch;
    const double f = (squarePacking || shape == 1) ? 1.0 : 0.866;
    const double halfPitch = roundHalfEven(p / 2.0);
    int k = 0;
    for (int r = 1; r <= m; ++r) {
        const bool shifted = !squarePacking && r % 2 == 0;
        const double y = roundHalfEven((r - (m - 1) / 2.0 - 1.0) * p * f);
        for (int j = shifted ? 0 : 1; j <= n; ++j) {
            double x = roundHalfEven((j - (n - 1) / 2.0 - 1.0) * p);
            if (shifted) x += halfPitch;
            ++k;
            pm.X[k] = x;
            pm.Y[k] = y;
        }
    }
    pm.Count = k;
}

void BuildArray(PmArray& pm, const DetectorSettings& d) {
    if (pm.FromTable) return;
    generateRegularArray(pm, d.iNhor, d.iNvert, d.SquarePacking(), d.iOFFPMT, d.cbPMTshape);
}

}  // namespace zarp
