#pragma once
// Event counts per screen bin of the detector view: what the view draws as the event density and
// saves as its event map.

#include <cstdint>
#include <vector>

namespace zarp {

// Made once, at the first repeated run, for the picture size of that moment, and kept at that size
// for the program's life: (nx + 1) x (ny + 1) counters, bin (bx, by) at bx + by * nx.
struct ScreenBinCounts {
    bool created = false;
    int nx = 0, ny = 0;
    int bin = 1;  // pixels per bin side at creation
    std::vector<int32_t> counts;
};

}  // namespace zarp
