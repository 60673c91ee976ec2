#pragma once
// Settings of the main window's experimental-data page: the individual and summed-signal cut-offs and
// the fixed scales of the event maps and distributions. The graph window's range commands write them.

#include <cstdint>

#include "core/text_value.h"

namespace zarp {

// 1e10 is the value that means "no cut-off" / "no limit" in every field below.
inline constexpr double kNoCutOff = 1e10;

struct ExpDataSettings {
    // tab "   Cut-offs   ": group "Individual PM maximum signal cut-offs"
    bool cbEnableCutOffs = false;
    int32_t iPMTNum = 1;                   // PM being edited (1-based)
    TextValue eCutOff{"1e10", kNoCutOff};  // the cut-off of PM iPMTNum as shown

    // group "Cut-off for the sum of PM signal"
    bool cbSumCutOffs = false;
    TextValue eMinSum{"0", 0.0};
    TextValue eMaxSum{"1e10", kNoCutOff};

    // tab of the event maps: fixed scales ("Fix scale: from ... to")
    bool cbFixEnScale = false;
    TextValue eLowEnergy{"0.8", 0.8};
    TextValue eHighEnergy{"1.2", 1.2};
    bool cbFixErrScale = false;
    TextValue eLowError{"0.1", 0.1};
    TextValue eHighError{"10", 10.0};
    bool cbFixSumHitsScale = false;
    TextValue eLowSumHits{"0", 0.0};
    TextValue eHighSumHits{"1e10", kNoCutOff};
};

}  // namespace zarp
