#pragma once
// The capture step of an event in capture mode: the beam direction (parallel beam, point source or
// the next record of the neutron event file), the capture point and depth, and the active PMs for
// that point.

#include "session/run_state.h"
#include "simulation/single_event.h"

namespace zarp {

// Reads the stopping powers and the capture table from LIB the first time a run or a window needs
// them, and shows the message of a file that cannot be read: the tracks (or the capture) are then
// not simulated, and the program goes on.
void EnsureCaptureTables(RunState& s);

// The file named by the settings is the one open (a parameter file names it); false, with "Error
// loading event file!" shown, when it cannot be read.
bool EnsureEventFile(RunState& s);

// Samples the capture point of the event in ctx: moves the event's own source to it and gives it its
// depth. False, with the message shown, when the run must stop: the event file is used up or names a
// wavelength outside the capture table, or there is no capture table.
bool CaptureEventPoint(RunState& s, EventSetup& setup, EventContext& ctx);

}  // namespace zarp
