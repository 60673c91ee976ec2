#pragma once
// Settings of the "Proton and triton energy deposition" window: He-3 stopping and the straggling of
// the two capture products (standard deviations in um at 1 bar).

#include <cstdint>

#include "core/text_value.h"

namespace zarp {

inline constexpr int kTrackSegments = 1001;

struct TrackSettings {
    bool cbCF4stopping = false;  // follows cbProtTrit; enables the options below
    bool cbIncludeHe3stopping = false;
    bool cbLongitudinalStruggling = false;
    TextValue eLongP{"199.2", 199.2};
    TextValue eLongT{"186.9", 186.9};
    bool cbLateralStruggling = false;
    TextValue eLatP{"260.5", 260.5};
    TextValue eLatT{"243.5", 243.5};
    int coStragglingUnits = 0;  // 0 "um bar" (divided by the CF4 density factor), 1 "um"
    int32_t iEvNum = 10000;     // events of the displays
    int32_t iContrast = 30;     // footprint display
};

}  // namespace zarp
