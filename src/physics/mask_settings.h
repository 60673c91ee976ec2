#pragma once
// Settings of the "Neutron Mask" window: the mask picture and where it sits on the detector.

#include <cstdint>
#include <string>

#include "core/text_value.h"

namespace zarp {

struct MaskSettings {
    bool MaskLoaded = false;
    std::string MaskFile;            // full path of the mask picture
    int32_t iMaskX = 0, iMaskY = 0;  // um, centre of the mask on the detector
    int32_t iMicronsPerPix = 100;
    TextValue eMaskAngle{"0", 0.0};  // degrees
    bool cbOutsideTransp = false;    // after a rotation, what lies beyond the picture lets neutrons through
    // 0 "Do not show mask", 1 "Show mask", 2 "Show mask as negative", 3 "Show only transitions"
    int cbMaskShowType = 1;
    bool cbShowContour = true;  // "Show mask border"
};

}  // namespace zarp
