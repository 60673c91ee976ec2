/*
 * Picks the main PM nearest to a point, then flags which PMs around it are active. Both selecting
 * functions store the main PM in the table first, because the ring test measures from MainPmX and
 * MainPmY. PM numbers start at 1, and 0 means no PM.
 */
#include "geometry/active_pms.h"

#include <cmath>
#include <limits>

namespace zarp {

// Compares squared distances, which order the same as distances. Disabled PMs take part, so the
// rings may be centred on a PM that is itself inactive.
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
void markActive(PmArray& pm, const DetectorSettings& d, double squareReach, double hexReachSq, bool strict) {
    for (int i = 1; i <= pm.Count; ++i) {
        if (pm.Disabled[i]) {
            pm.Active[i] = false;
            continue;
        }
        // Without rings the reach is ignored and every PM that is not disabled becomes active.
        if (!d.RingsMode()) {
            pm.Active[i] = true;
            continue;
        }
        const double dx = pm.X[i] - pm.MainPmX, dy = pm.Y[i] - pm.MainPmY;
        if (d.SquarePacking()) {
            pm.Active[i] = std::fabs(dx) <= squareReach && std::fabs(dy) <= squareReach;
        } else {
            const double r2 = dx * dx + dy * dy;
            pm.Active[i] = strict ? r2 < hexReachSq : r2 <= hexReachSq;
        }
    }
}

}  // namespace

void SelectActive(PmArray& pm, const DetectorSettings& d, double x, double y) {
    setMainPm(pm, x, y);
    // With iOFFPMT 50 and iNumRings 2, pr is 100: square packing reaches 120 along each axis,
    // hexagonal packing takes squared distances below 15000, a radius of about 122.5.
    const double pr = static_cast<double>(d.iOFFPMT) * d.iNumRings;
    markActive(pm, d, 1.2 * pr, 1.5 * pr * pr, true);
}

// Repeats the order of tests, the factors 1.2 and 1.5 and the strict < of SelectActive; a change
// in one must be made in the other, or the two disagree on border PMs.
bool activeAtMain(const PmArray& pm, const DetectorSettings& d, int i, double mainX, double mainY) {
    if (pm.Disabled[i]) return false;
    if (!d.RingsMode()) return true;
    const double pr = static_cast<double>(d.iOFFPMT) * d.iNumRings;
    const double dx = pm.X[i] - mainX, dy = pm.Y[i] - mainY;
    if (d.SquarePacking()) return std::fabs(dx) <= 1.2 * pr && std::fabs(dy) <= 1.2 * pr;
    return dx * dx + dy * dy < 1.5 * pr * pr;
}

void SelectActiveForEvent(PmArray& pm, const DetectorSettings& d, double x, double y) {
    setMainPm(pm, x, y);
    const double pr = static_cast<double>(d.iOFFPMT) * d.iNumRings;
    // No margin here, so the comparison includes equality: a PM exactly pr away stays active.
    markActive(pm, d, pr, pr * pr, false);
}

}  // namespace zarp
