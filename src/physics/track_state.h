#pragma once
// What the program keeps of the capture physics between runs: the stopping powers and the capture
// cross-section as read from LIB, the neutron event file in use, and the values the drift window
// shows. The segment tables follow from the stopping powers and the settings at every use.

#include <cstdint>
#include <string>

#include "geometry/detector_settings.h"
#include "physics/capture_drift.h"
#include "physics/track_settings.h"
#include "physics/tracks.h"

namespace zarp {

struct TrackState {
    StoppingData stopping;  // read at start-up and when He-3 stopping is switched
    bool stoppingRead = false;
    CaptureTable capture;
    NeutronEventFile eventFile;
    CaptureValues captureValues;  // of the current wavelength and parallel beam
    double GasDensity = 0.0;      // 1/cm^3
    double EoverN = 0.0;          // V cm^2
    double DiffusionRms = 0.0;    // um, for the full drift gap
    Footprint footprint;          // the last footprint display (no grey levels: none yet)
};

// The gas of the detector settings, with the track window's He-3 switch.
inline TrackGas trackGas(const DetectorSettings& det, const TrackSettings& tracks) {
    TrackGas g;
    g.cf4Bar = det.iCF4P.value;
    g.he3Bar = det.eHe3pressure.value;
    g.temperatureC = det.eGasTemperature.value;
    g.he3Stopping = tracks.cbIncludeHe3stopping;
    return g;
}

// The segment tables for the current gas and photons per neutron (none without stopping data).
inline DepositionTables CurrentDepositionTables(const TrackState& p, const DetectorSettings& det,
                                                const TrackSettings& tracks, int32_t iNE) {
    if (!p.stoppingRead) return {};
    return BuildDepositionTables(p.stopping, trackGas(det, tracks), iNE);
}

}  // namespace zarp
