#include "view/event_maps.h"

#include <algorithm>

#include "core/numeric.h"

namespace zarp {

namespace {

bool sameView(const ViewTransform& a, const ViewTransform& b) {
    return a.width == b.width && a.height == b.height && a.panX == b.panX && a.panY == b.panY &&
           a.magni == b.magni;
}

// Clamped into [low, high] without assuming low <= high (a fixed scale may be typed upside down).
double clampInto(double v, double low, double high) {
    return std::min(std::max(v, low), high);
}

int level(double v, double low, double high) {
    return static_cast<int>(roundToInt((v - low) * 255.0 / (high - low)));
}

// Mode 1: counts from 0 (or the fixed low end) to the largest count; a bin at the bottom colour is
// never drawn, so empty-looking bins do not paint the whole picture blue.
void countLevels(EventMapCache& m) {
    const EventMapOptions& o = m.options;
    double low = 0.0, high = m.largestCount;
    if (o.fixedScale) low = o.low, high = o.high;
    if (high == low) high = low + 1.0;
    m.low = low;
    m.high = high;
    m.foundLow = 0.0;
    m.foundHigh = m.largestCount;
    m.scaleFound = m.largestCount > 0;
    for (size_t k = 0; k < m.counts.size(); ++k) {
        const int32_t c = m.counts[k];
        if (c == 0 || c < o.minCount) continue;
        const int v = level(clampInto(c, low, high), low, high);
        if (v < 1 || (v == 1 && o.suppressMin) || (v == 255 && o.suppressMax)) continue;
        m.levels[k] = static_cast<int16_t>(std::min(v, 255));
    }
}

// Modes 2 to 4: the mean of the bin on the fixed scale or between the smallest and largest mean of
// the bins shown.
void meanLevels(EventMapCache& m) {
    const EventMapOptions& o = m.options;
    const int32_t least = std::max(1, o.minCount);
    m.scaleFound = false;
    for (size_t k = 0; k < m.counts.size(); ++k) {
        if (m.counts[k] < least) continue;
        const double v = m.sums[k] / m.counts[k];
        if (!m.scaleFound) {
            m.foundLow = m.foundHigh = v;
            m.scaleFound = true;
        } else {
            m.foundLow = std::min(m.foundLow, v);
            m.foundHigh = std::max(m.foundHigh, v);
        }
    }
    double low = m.foundLow, high = m.foundHigh;
    if (o.fixedScale) low = o.low, high = o.high;
    // One mean everywhere: the bins take the bottom colour of a scale one unit wide, as the other
    // colour scales of the view do.
    if (high == low) high = low + 1.0;
    m.low = low;
    m.high = high;
    for (size_t k = 0; k < m.counts.size(); ++k) {
        if (m.counts[k] < least || m.sums[k] == 0.0) continue;
        const int t = level(clampInto(m.sums[k] / m.counts[k], low, high), low, high);
        if ((t <= 1 && o.suppressMin) || (t == 255 && o.suppressMax)) continue;
        m.levels[k] = static_cast<int16_t>(std::clamp(t, 0, 255));
    }
}

}  // namespace

EventMapGrid eventMapGrid(int width, int height, int bin) {
    EventMapGrid g;
    g.bin = std::max(1, bin);
    g.nx = std::max(1, width / g.bin);
    g.ny = std::max(1, height / g.bin);
    return g;
}

int eventMapCell(const EventMapGrid& g, const ViewTransform& t, double x, double y) {
    const PixelPoint p = t.toPicture(x, y);
    if (p.x < 0 || p.y < 0) return -1;
    const int bx = p.x / g.bin, by = p.y / g.bin;
    if (bx >= g.nx || by >= g.ny) return -1;
    return bx + by * g.nx;
}

int64_t eventMapBinSizeUm(int bin, double pixelsPerMm) {
    return roundToInt(1000.0 * bin / pixelsPerMm);
}

bool EventMapCache::current(const ViewTransform& t, const EventMapOptions& o) const {
    return valid && options == o && sameView(view, t);
}

void startEventMap(EventMapCache& m, const ViewTransform& t, const EventMapOptions& o) {
    m.valid = false;
    m.options = o;
    m.view = t;
    m.grid = eventMapGrid(t.width, t.height, o.bin);
    m.counts.assign(m.grid.cells(), 0);
    m.sums.assign(o.mode == kMapPositions ? 0 : m.grid.cells(), 0.0);
    m.levels.assign(m.grid.cells(), kMapBinHidden);
    m.largestCount = 0;
    m.scaleFound = false;
}

void addToEventMap(EventMapCache& m, double x, double y, double value) {
    const int k = eventMapCell(m.grid, m.view, x, y);
    if (k < 0) return;
    const size_t i = static_cast<size_t>(k);
    m.largestCount = std::max(m.largestCount, ++m.counts[i]);
    if (!m.sums.empty()) m.sums[i] += value;
}

void finishEventMap(EventMapCache& m) {
    if (m.options.mode == kMapPositions)
        countLevels(m);
    else
        meanLevels(m);
    m.valid = true;
}

const char* eventMapTitle(int mode) {
    switch (mode) {
        case kMapPositions:
            return "Events";
        case kMapEnergy:
            return "Energy";
        case kMapChiSquare:
            return "Error";
        case kMapSum:
            return "Sum signal";
        default:
            return "";
    }
}

}  // namespace zarp
