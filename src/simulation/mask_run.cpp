/*
 * Draws the points where neutrons meet a mask's box and turns registered events into bin counts
 * and text. A MaskSource is filled once by one of its two makers, and DrawMaskNeutron then reads
 * it for each neutron, changing only the caller's generator. On the output side BinMaskEvents
 * makes the grid that binnedMaskText prints, while the logger functions and the PM map list PMs in
 * the same order, 1 to the count. The text is returned or appended as strings, so opening and
 * writing files is left to the caller.
 */
#include "simulation/mask_run.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"

namespace zarp {

namespace {
const char* const kEol = "\r\n";
}

MaskSource UniformMaskSource(const MaskBox& box) {
    MaskSource s;
    s.box = box;
    return s;
}

MaskSource PointMaskSource(const MaskBox& box, double deltaX, double deltaY, double distance) {
    MaskSource s;
    s.box = box;
    s.pointSource = true;
    s.deltaX = deltaX;
    s.deltaY = deltaY;
    s.distance = distance;
    // The box edges are turned into angles seen from the source, so distance must be in the box's
    // unit and not zero. With a box from -1000 to 1000, deltaX 0 and distance 1000 the range is
    // atan(-1) to atan(1), about -0.785 to 0.785 radians.
    s.thetaX0 = std::atan((box.xmin - deltaX) / distance);
    s.thetaX1 = std::atan((box.xmax - deltaX) / distance);
    s.thetaY0 = std::atan((box.ymin - deltaY) / distance);
    s.thetaY1 = std::atan((box.ymax - deltaY) / distance);
    return s;
}

MaskNeutron DrawMaskNeutron(const MaskSource& src, Rng& rng) {
    MaskNeutron n;
    if (src.pointSource) {
        // Uniform in the angles that see the mask, as the source sends them.
        const double tx = src.thetaX0 + rng.Uniform() * (src.thetaX1 - src.thetaX0);
        const double ty = src.thetaY0 + rng.Uniform() * (src.thetaY1 - src.thetaY0);
        // tan undoes the atan of the ranges, so the point stays within the box but is not uniform
        // over it: points crowd below the source. In a range of -0.785 to 0.785 at distance 1000,
        // a draw of 0.75 gives tan(0.393) * 1000, about 414, where a flat draw would give 500.
        n.x = src.distance * std::tan(tx) + src.deltaX;
        n.y = src.distance * std::tan(ty) + src.deltaY;
        return n;
    }
    const MaskBox& b = src.box;
    // Both branches take two numbers per neutron, X before Y; swapping them would change every
    // later point of a seeded run.
    n.x = b.xmin + rng.Uniform() * (b.xmax - b.xmin);
    n.y = b.ymin + rng.Uniform() * (b.ymax - b.ymin);
    return n;
}

std::string maskLoggerHeader() {
    std::string t;
    t += ">PMT hits recorded for neutrons passed through the mask";
    t += kEol;
    t += ">PMT map (X-Y coordinates of the centers of PMT#1, 2, 3, ...) is given in the PMTmap.dat file";
    t += kEol;
    t += ">Format (one row = one event): Xcapture Ycapture Xreconstructed Yreconstructed PMT#1hits PMT#2hits "
         "...";
    t += kEol;
    return t;
}

// The row is added behind whatever the buffer already holds, so a caller that reuses the buffer
// has to empty it between events.
void appendMaskLoggerLine(std::string& line, int32_t captureX, int32_t captureY, double recX, double recY,
                          const PmSignals& sg, int pmCount, bool withEnergy, double energy) {
    line += std::to_string(captureX);
    line += ' ';
    line += std::to_string(captureY);
    line += ' ';
    line += formatSci23(recX);
    line += ' ';
    line += formatSci23(recY);
    line += ' ';
    for (int k = 1; k <= pmCount; ++k) {
        line += std::to_string(sg.Hits[k]);
        line += ' ';
    }
    // Without the energy the row ends in the blank that follows the last hit count.
    if (withEnergy) line += formatSci23(energy);
    line += kEol;
}

std::string pmtMapText(const PmArray& pm) {
    std::string t = ">Format:  PMT#   X[um]  Y[um]";
    t += kEol;
    for (int k = 1; k <= pm.Count; ++k)
        t += std::to_string(k) + ' ' + formatSci23(pm.X[k]) + ' ' + formatSci23(pm.Y[k]) + kEol;
    return t;
}

MaskBinning BinMaskEvents(const std::vector<TOneEvent>& events, int32_t xfrom, int32_t yfrom, int32_t xto,
                          int32_t yto, double bin) {
    MaskBinning b;
    b.xfrom = xfrom;
    b.yfrom = yfrom;
    b.bin = bin == 0.0 ? 1.0 : bin;
    const auto cells = [&](int32_t from, int32_t to) {
        // The count is of whole bins, and the remainder is left out: 0 to 1050 in bins of 100
        // gives 10 cells, and an event at 1020 gets index 10 and is not counted. The clamp works
        // on the double, before the cast, so a tiny bin size cannot overflow int32_t.
        const double n = std::trunc(std::fabs(static_cast<double>(to) - from) / b.bin);
        return static_cast<int32_t>(std::clamp(n, 1.0, 1e8));
    };
    b.nx = cells(xfrom, xto);
    b.ny = cells(yfrom, yto);
    b.counts.assign(static_cast<size_t>(b.nx) * b.ny, 0);
    for (const TOneEvent& e : events) {
        // The indices stay doubles until the range test has passed, because casting a far-off
        // position to an integer first could overflow.
        const double i = std::trunc((e.X - xfrom) / b.bin), j = std::trunc((e.Y - yfrom) / b.bin);
        if (i >= 0 && j >= 0 && i < b.nx && j < b.ny)
            ++b.counts[static_cast<size_t>(i) + static_cast<size_t>(j) * b.nx];
    }
    return b;
}

std::string binnedMaskText(const MaskBinning& b) {
    std::string t = "> Mask simulation binned data";
    t += kEol;
    t += "> Xfrom: " + std::to_string(b.xfrom) + " um; Bins: " + std::to_string(b.nx - 1) + kEol;
    t += "> Yfrom: " + std::to_string(b.yfrom) + " um; Bins: " + std::to_string(b.ny - 1) + kEol;
    t += "> Bin size: " + formatGeneral(b.bin, 15) + " um." + kEol;
    // Each text row is one Y bin, starting at yfrom, with X running along the row.
    for (int32_t j = 0; j < b.ny; ++j) {
        for (int32_t i = 0; i < b.nx; ++i) {
            t += std::to_string(b.counts[static_cast<size_t>(i) + static_cast<size_t>(j) * b.nx]);
            t += ' ';
        }
        t += kEol;
    }
    return t;
}

std::string maskReconstructionText(const std::vector<TOneEvent>& events) {
    std::string t = "> Mask simulation data: X[um] Y[um] Energy";
    t += kEol;
    for (const TOneEvent& e : events)
        t += formatSci23(e.X) + ' ' + formatSci23(e.Y) + ' ' + formatSci23(e.Energy) + kEol;
    return t;
}

}  // namespace zarp
