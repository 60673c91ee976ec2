#pragma once
// Which PMs are read out: the main PM nearest to the light, the rings around it, and the region of
// the PM plane in which photons are followed at all.

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"

namespace zarp {

// The PM nearest to (x, y) over all PMs in numbering order; at equal distance the higher number wins.
// 0 when the table is empty.
int nearestPm(const PmArray& pm, double x, double y);

// Redraw form (point-source runs redraw before simulating): main PM nearest to the source (x, y);
// "All PMs": every PM that is not disabled; "Active rings": hexagonal packing dx^2 + dy^2 <
// 1.5 (p R)^2, square packing |dx|, |dy| <= 1.2 p R from the main PM.
void SelectActive(PmArray& pm, const DetectorSettings& d, double x, double y);
// SelectActive's choice for PM i with the main PM centred at (mainX, mainY), the table left as it
// is (work on many positions at once reads it from several threads).
bool activeAtMain(const PmArray& pm, const DetectorSettings& d, int i, double mainX, double mainY);

// Per-event form for neutron-capture runs, at the event's entry point; the rings here are tighter:
// dx^2 + dy^2 <= (p R)^2, or |dx|, |dy| <= p R. Runs only while the layout is generated.
// No allocation: this is in the event chain.
void SelectActiveForEvent(PmArray& pm, const DetectorSettings& d, double x, double y);

// Photon-region limit of "Active rings" runs: a photon arriving at (x, y) is followed to the PMs only
// when it lands within the rings plus half a PM of the main PM. Always true in "All PMs" mode.
inline bool inPhotonRegion(const PmArray& pm, const DetectorSettings& d, double x, double y) {
    if (!d.RingsMode()) return true;
    const double reach = static_cast<double>(d.iNumRings) * d.iOFFPMT + d.PmHalfSize();
    const double dx = x - pm.MainPmX, dy = y - pm.MainPmY;
    if (d.SquarePacking()) return (dx < 0 ? -dx : dx) <= reach && (dy < 0 ? -dy : dy) <= reach;
    return reach * reach >= dx * dx + dy * dy;
}

}  // namespace zarp
