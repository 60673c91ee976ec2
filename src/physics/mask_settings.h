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
};

}  // namespace zarp
