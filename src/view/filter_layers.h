#pragma once
// The spatial filters as the detector view draws them: shapes in detector coordinates, which filter
// they belong to and whether it acts.

#include <vector>

#include "view/detector_view_state.h"

namespace zarp {

struct FilterLayer {
    enum class Kind { Circle, Square, Polygon };
    Kind kind = Kind::Circle;
    bool first = true;             // the filter after CoG (else the one after ML/LS)
    bool active = false;           // drawn solid when the filter acts, dashed while it is only being shaped
    double size = 0.0;             // radius or half-side, um
    std::vector<ViewPoint> nodes;  // the polygon's nodes in order (closed when 3 or more)
};

}  // namespace zarp
