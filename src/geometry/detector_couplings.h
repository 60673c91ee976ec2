#pragma once
// Settings of the detector that follow from others: the gas gap box and the SiPM pixel fields.

#include "geometry/detector_settings.h"

namespace zarp {

// cbGap may be changed only while the gap is exactly window plus MSGC-to-window distance.
bool gapEditable(const DetectorSettings& d);

// Pixel count and pixel size of a SiPM follow from the pixels per side and the active size.
void updateSipmPixels(DetectorSettings& d);

}  // namespace zarp
