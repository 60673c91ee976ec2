/*
 * Derives the pixel count and pixel size texts from iPixelsSide and iPMTd.
 */
#include "geometry/detector_couplings.h"

#include <algorithm>
#include <string>

#include "core/text_format.h"

namespace zarp {

void updateSipmPixels(DetectorSettings& d) {
    // At least 1, so the division below never meets 0.
    int side = std::max(1, d.iPixelsSide);
    d.ePixels = std::to_string(side * side);
    d.ePixelSize = formatGeneral(static_cast<double>(d.iPMTd) / side, 5);
}

}  // namespace zarp
