#pragma once
// What the photon chain and the expected photoelectrons read: the detector and optics settings, the
// loaded responses, and the switches and light numbers of the simulation page.

#include <cstdint>

#include "geometry/detector_settings.h"
#include "optics/optics_settings.h"
#include "optics/optics_state.h"

namespace zarp {

struct ChainSwitches {
    int32_t iNE = 250000;       // photons per neutron
    double effDP = 0.05;        // eEffDP: detection probability of a photon reaching a photocathode
    bool outputWindow = false;  // cbOutWin: refraction in the output window
    bool angular = false;       // cbApplyAngular with an angular response loaded
    double angularNorm = 1.0;   // normaliser of the angular response
    bool knowsAngle = false;    // cbKnowsAngle
    bool area = false;          // cbApplyArea
    bool knowsArea = false;     // cbKnowsArea
    bool phs = false;           // cbUsePHS with a spectrum loaded
    bool gains = false;         // cbuseGains
    bool knowsGains = false;    // cbKnowsGains
    // cbWaveRes: photons drawn wavelength by wavelength
    bool wavelengthResolved = false;
};

struct OpticsInputs {
    const DetectorSettings& det;
    const OpticsSettings& settings;
    const OpticsState& state;
    ChainSwitches switches;
};

}  // namespace zarp
