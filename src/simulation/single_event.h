#pragma once
// One simulated event from light to reconstructed position (SimulateEvent) and the context it works
// in.
//
// SimulateEvent takes everything it changes through an EventContext (the event's signals and SiPM
// pixel maps, the generator, the moving source point, the result) and reads prepared, read-only
// tables from an EventSetup. The event inputs it also receives are read for the reconstruction tables;
// what the reconstruction drivers change there (LRF extension, search-zone enlargement) is run-level
// state with its own guard. A run that gives each event its own context and generator stream can
// therefore spread events over threads.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "optics/optics_inputs.h"
#include "optics/photon_tracking.h"
#include "physics/calc_settings.h"
#include "physics/photon_yield.h"
#include "physics/tracks.h"
#include "reconstruction/cog.h"
#include "simulation/event_inputs.h"
#include "simulation/simulation_settings.h"
#include "view/detector_view_state.h"

namespace zarp {

// What a run prepares once for all of its events.
struct EventSetup {
    PhotonTables photons;
    Smearing smearing;
    int32_t iNE = 250000;
    // anode strips: emission points snap to the nearest strip
    bool anodes = false;
    bool anodesVertical = true;
    double anodePitch = 1000.0, anodeOffset = 0.0;
    // centre of gravity
    bool usePhs = false;                      // weigh the amplitudes instead of the hits
    std::array<double, kMaxPms + 1> known{};  // known PM factors (area, gain) of the reconstruction
    int method = kCenterOfGravity;
    bool reconstructEnergy = false;
    bool silent = false;  // CoG only: no stretch, energy, ML, LS or display
    // light from the proton and triton tracks (cbProtTrit) instead of a point
    bool tracks = false;
    DepositionTables trackTables;
    TrackRun trackRun;
    // capture mode (cbDrift): the mean free path of the monochromatic beam; transverse diffusion of
    // the electrons on their way from the capture depth
    double meanFreePath = 0.0;
    bool diffusion = false;
    double dt = 0.00012, w = 13.0;  // cm^2/us, cm/us
    double primaryElectrons = 0.0, photonsPerElectron = 0.0;
};

struct CaptureInputs;

// What a run's set-up reads: the optics, the PM table and its known factors, the simulation and
// calculated settings, and the capture step's tables and settings (read in when first needed).
struct EventSetupInputs {
    OpticsInputs optics;
    PmArray& pm;
    CogInputs cog;
    const SimulationSettings& sim;
    const CalcSettings& calc;
    const CaptureInputs& capture;
};

// Prepares the tables for the current settings, PM table and active PMs.
void PrepareEventSetup(const EventSetupInputs& in, EventSetup& setup, bool silent);

// The mutable data of one event.
struct EventContext {
    const EventSetup* setup = nullptr;
    Rng* rng = nullptr;
    PhotonEvent photon;                   // signals and fired SiPM pixels
    double sourceX = 0.0, sourceY = 0.0;  // the emission point; anode snapping moves it
    bool captured = false;                // capture mode: the neutron was captured at captureDepth
    int32_t captureDepth = 0;             // um above the MSGC plane
    RecResult result;
    double cogSum = 0.0;  // SumWeight of the event
    // Emission points of the event, collected when `origins` is given (photon-origin display).
    std::vector<ViewPoint>* origins = nullptr;
    bool mark = false;          // the reconstructed point is to be marked on the detector view
    bool stopped = false;       // an LRF generation the event needed was stopped
    bool zoneEnlarged = false;  // the ML search zone grew (the algorithms window is to be shown)
};

// A context on the given signals, pixel maps and generator, at the source (sourceX, sourceY).
EventContext MakeEventContext(const EventSetup& setup, Rng& rng, const PhotonEvent& photon, double sourceX,
                              double sourceY);

// Anode snapping of one coordinate: round((v - offset) / pitch) x pitch + offset.
double SnapToAnode(double v, double pitch, double offset);

// The event chain: signals cleared, smearing, light, photon tracking, signal formation, CoG and, unless
// silent, stretch, CoG energy, least squares or maximum likelihood and the display mark. Returns false
// when an LRF generation the event needed was stopped.
bool SimulateEvent(const EventInputs& in, EventContext& ctx);

// The centre of gravity of the context's signals over the active PMs: origin at the main PM, a sum of
// weights of 0 counted as 1.
CogPoint EventCoG(const PmArray& pm, const EventSetup& setup, const PmSignals& sg);

}  // namespace zarp
