#include "view/scan_layers.h"

#include <algorithm>
#include <cmath>

namespace zarp {

PixelRect scanCellRect(const ViewTransform& t, const ScanLayerGrid& g, int a, int b) {
    const double half = g.step / 2.0;
    const PixelPoint p0 = t.toPicture(g.nodeX(a) - half, g.nodeY(b) - half);
    const PixelPoint p1 = t.toPicture(g.nodeX(a) + half, g.nodeY(b) + half);
    PixelRect r;
    r.x = std::min(p0.x, p1.x);
    r.y = std::min(p0.y, p1.y);
    r.width = std::max(1, std::abs(p1.x - p0.x));
    r.height = std::max(1, std::abs(p1.y - p0.y));
    return r;
}

bool resolutionRange(const int32_t* values, int n, double& low, double& high) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (values[i] == 0) continue;
        if (!any) {
            low = high = values[i];
            any = true;
        }
        low = std::min<double>(low, values[i]);
        high = std::max<double>(high, values[i]);
    }
    return any;
}

}  // namespace zarp
