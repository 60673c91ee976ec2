#pragma once
// What a click in the detector view writes into the program state, per mode: the source and area
// fields through their commits, the PM gains and the disabled PMs. The window turns the mouse position
// into micrometres and calls these; it redraws when they return true.

#include "session/run_state.h"

namespace zarp {

// Point source: iSH, iSV become the clicked point on the 100 um grid. A double click on the mode's
// button puts the source at the centre.
bool placePointSource(RunState& s, double x, double y);
bool centrePointSource(RunState& s);

// Area bounds: the press sets (iXfrom, iYfrom), the release (iXto, iYto), both on the 100 um grid.
bool setAreaCorner(RunState& s, double x, double y, bool first);

// Gains: asks for the new gain factor of the PM under the point (its estimated gain outside simulation
// mode). The gain display is switched on first. Returns true when something changed.
bool editGainAt(RunState& s, double x, double y);

// Enable/Disable: toggles the disabled flag of the PM under the point; a disabled PM loses its area
// response file. In experimental-data mode it toggles the PM's selection for processing instead.
bool toggleDisabledAt(RunState& s, double x, double y);

// "Show distribution in X / Y": the registered events (every record the runs keep, however many)
// inside the measuring box, binned along its side, drawn in the graph window.
bool showRegisteredDistribution(RunState& s, bool alongX);

}  // namespace zarp
