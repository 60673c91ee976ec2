#pragma once
// PM array layouts: the predefined arrangements and the regular-array rule that turns the array
// settings into PM centres.

#include <array>
#include <string_view>

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"

namespace zarp {

// Entries of the "Array type:" box.
enum Arrangement : int {
    kArrangementNbyM = 0,
    kArrangement4 = 1,
    kArrangement7 = 2,
    kArrangement9 = 3,
    kArrangement19 = 4,
    kArrangement37 = 5,
    kArrangement64 = 6,
    kArrangementFromTable = 7,
};

// What a predefined arrangement writes into the array settings.
struct LayoutPreset {
    int columns;                  // iNhor
    int rows;                     // iNvert
    int cellType;                 // lbCellType: 0 square, 1 hexagonal packing
    int32_t activeSize;           // iPMTd, um
    int32_t pitch;                // iOFFPMT, um
    int shape;                    // cbPMTshape: 0 round, 1 square, 2 hexagonal
    std::array<int, 8> disabled;  // PM numbers turned off to make the block a hexagon; 0 = none
    int magnification;            // zoom of the detector view
};

// The preset of a predefined entry ("4 PMTs" .. "64 PMTs"); nullptr for "N by M  PMTs" and
// "From file/table", which keep what the user has.
const LayoutPreset* layoutPreset(int arrangement);

// Number of PMs of a regular array: N x M, plus one per even row for hexagonal packing.
int regularArrayCount(int columns, int rows, bool squarePacking);

// Centres of a regular array, numbered row by row from the top, left to right. Writes X, Y and
// Count of `pm`. Hexagonal packing shifts even rows by half a pitch and squeezes rows to 0.866 of the
// pitch, except for square photocathodes, whose rows keep the full pitch.
void generateRegularArray(PmArray& pm, int columns, int rows, bool squarePacking, int32_t pitch, int shape);

// Unless the centres come from the PM table, regenerates the centres and Count from the settings.
void BuildArray(PmArray& pm, const DetectorSettings& d);

}  // namespace zarp
