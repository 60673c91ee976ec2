#pragma once
// Settings of the detector that follow from others: the SiPM pixel fields (the gas gap box follows
// the cell's planes, in gas_cell.h).

#include "geometry/detector_settings.h"
#include "geometry/gas_cell.h"

namespace zarp {

// Pixel count and pixel size of a SiPM follow from the pixels per side and the active size.
void updateSipmPixels(DetectorSettings& d);

}  // namespace zarp
