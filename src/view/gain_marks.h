#pragma once
// The PMs the user marks in the detector view for the gain estimation from flood data: "central"
// PMs (events in front of their centres) with the PMs found around them, the sets of four PMs whose
// centres form a square or a rhombus, the set being marked, and the event dots the last estimation
// asks the view to draw.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/pm_array.h"

namespace zarp {

// How a PM is marked for the central-PM scenario, by marking stage.
enum class CentralMark : uint8_t {
    None,
    Central,    // clicked: a PM with events in front of its centre (filled red)
    Neighbour,  // one array step from a central PM (filled aqua)
    Both,       // central itself and next to another central PM (filled teal)
};

// Colours of the event dots of the last estimation.
enum class GainDotColour : uint8_t { Blue, Green, Red, Lime, Aqua };

struct GainDot {
    double x = 0.0, y = 0.0;  // um
    GainDotColour colour = GainDotColour::Blue;
    int size = 2;  // pixels per side
};

struct GainMarks {
    std::array<CentralMark, kMaxPms + 1> central{};  // by PM number
    std::vector<std::array<int, 4>> sets;            // marked sets of four PM numbers, marking order
    std::vector<int> marking;                        // the set being marked (up to four PMs)
    std::vector<GainDot> dots;

    bool isCentral(int pm) const {
        return central[pm] == CentralMark::Central || central[pm] == CentralMark::Both;
    }
};

}  // namespace zarp
