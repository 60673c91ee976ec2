#include "geometry/active_pms.h"

#include <cmath>
#include <limits>

namespace zarp {

int nearestPm(const PmArray& pm, double x, double y) {
    int best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= pm.Count; ++i) {
        const double dx = pm.X[i] - x, dy = pm.Y[i] - y;
        const double d = dx * dx + dy * dy;
        if (d <= bestD) bestD = d, best = i;  // not farther: a later PM at equal distance wins
    }
    return best;
}

namespace {

void setMainPm(PmArray& pm, double x, double y) {
    const int m = nearestPm(pm, x, y);
    pm.MainPm = m;
    pm.MainPmX = m ? pm.X[m] : 0.0;
    pm.MainPmY = m ? pm.Y[m] : 0.0;
}

// Marks the active PMs for rings of half-width `squareReach` (square packing) or squared radius
// `hexReachSq` (hexagonal packing); `strict` selects < for the hexagonal radius.
void markActive(PmArray& pm, double squareReach, double hexReachSq, bool strict) {
    for (int i = 1; i <= pm.Count; ++i) {
        if (pm.Disabled[i]) {
            pm.Active[i] = false;
            continue;
        }
        if (!pm.RingsMode) {
            pm.Active[i] = true;
            continue;
        }
        const double dx = pm.X[i] - pm.MainPmX, dy = pm.Y[i] - pm.MainPmY;
        if (pm.SquarePacking) {
            pm.Active[i] = std::fabs(dx) <= squareReach && std::fabs(dy) <= squareReach;
        } else {
            const double d = dx * dx + dy * dy;
            pm.Active[i] = strict ? d < hexReachSq : d <= hexReachSq;
        }
    }
}

}  // namespace

void SelectActive(RunState& s) {
    PmArray& pm = s.pm;
    pm.RingsMode = s.settings.det.lbActiveMode == 0;
    pm.Rings = s.settings.det.iNumRings;
    pm.Pitch = s.settings.det.iOFFPMT;
    pm.SquarePacking = s.settings.det.lbCellType == 0;
    setMainPm(pm, s.settings.sim.iSH, s.settings.sim.iSV);
    const double pr = static_cast<double>(pm.Pitch) * pm.Rings;
    markActive(pm, 1.2 * pr, 1.5 * pr * pr, true);
}

void SelectActiveForEvent(PmArray& pm, double x, double y) {
    setMainPm(pm, x, y);
    const double pr = static_cast<double>(pm.Pitch) * pm.Rings;
    markActive(pm, pr, pr * pr, false);
}

}  // namespace zarp
