#pragma once
// The capture step of an event in capture mode: the beam direction (parallel beam, point source or
// the next record of the neutron event file), the capture point and depth, and the active PMs for
// that point.

#include <string>

#include "core/host.h"
#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "physics/drift_settings.h"
#include "physics/track_settings.h"
#include "physics/track_state.h"
#include "simulation/single_event.h"

namespace zarp {

// What the capture step reads and changes: the stopping and capture tables and the event file, the
// He-3 stopping switch (cleared when its tables are missing), the drift settings (the event file's
// index and the record's wavelength), and the PM table whose active PMs follow a generated layout.
struct CaptureInputs {
    TrackState& physics;
    TrackSettings& tracks;
    DriftSettings& drift;
    const DetectorSettings& det;
    PmArray& pm;
    const std::string& programDir;
    Host& host;
    bool simulationMode = true;
    bool generatedLayout = false;  // the active PMs are chosen for each capture point
};

// Reads the stopping powers and the capture table from LIB the first time a run or a window needs
// them, and shows the message of a file that cannot be read: the tracks (or the capture) are then
// not simulated, and the program goes on.
void EnsureCaptureTables(const CaptureInputs& in);

// The file named by the settings is the one open (a parameter file names it); false, with "Error
// loading event file!" shown, when it cannot be read.
bool EnsureEventFile(const CaptureInputs& in);

// Samples the capture point of the event in ctx: moves the event's own source to it and gives it its
// depth. False, with the message shown, when the run must stop: the event file is used up or names a
// wavelength outside the capture table, or there is no capture table.
bool CaptureEventPoint(const CaptureInputs& in, EventSetup& setup, EventContext& ctx);

}  // namespace zarp
