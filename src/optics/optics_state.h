#pragma once
// Loaded PM detection responses and the optical data the event chain reads: angular response,
// single-photoelectron spectrum, Phi-Theta filter, per-PM area means and file names, and the
// hooks filled by the wavelength-resolved optics.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry/pm_array.h"
#include "optics/wavelength_tables.h"

namespace zarp {

inline constexpr int kAngularPoints = 1001;
inline constexpr int kPhiThetaRows = 37;     // elevation 0..180 degrees in 5 degree steps
inline constexpr int kPhiThetaColumns = 73;  // azimuth 0..360 degrees in 5 degree steps
inline constexpr int kMaxPhsEntries = 12101;
inline constexpr int kMaxPhsLines = 121;
// The largest amplitude of a pulse-height spectrum point, in the file's own units.
inline constexpr double kMaxPhsAmplitude = 1e9;

struct OpticsState {
    // Angular response: the points as loaded (degrees, coefficient over the coefficient at 0 deg)
    // and the table indexed by the sine of the incidence angle: entry i (1..1001) holds the
    // response at asin((i - 1) / 1000). Slot 0 is unused.
    std::vector<std::pair<double, double>> AngularData;
    std::array<double, kAngularPoints + 1> AngularTable{};
    double AngularMax = 1.0;  // largest normalised coefficient of the loaded data
    bool LastDialogAngular = false;

    // Single-photoelectron spectrum: amplitudes relative to the mean, drawn uniformly.
    std::vector<double> PhsTable;
    int PhsLast = -1;
    double PhsMin = 0.0, PhsMax = 0.0;
    int PhsPoints = 0;

    // Phi-Theta filter: [row = elevation / 5 deg][column = azimuth / 5 deg], relative transmission.
    std::array<std::array<double, kPhiThetaColumns>, kPhiThetaRows> PhiThetaFilter{};
    bool PhiThetaLoaded = false;
    bool PhiThetaActive = false;  // "Activate Phi-Theta Filter"

    // Area responses: mean sensitivity over the photocathode and the file each PM's map came from.
    std::array<double, kMaxPms + 1> AreaMean{};
    std::array<std::string, kMaxPms + 1> AreaFileName{};
    bool RotateAreaFiles = false;  // "Rotate PMTs" on the area-response panel
    bool AreaDialogUsed = false;   // the "Add PMT" dialog opened before

    // Window losses per photon (Fresnel and bulk absorption): switched on by the wavelength-resolved
    // optics when the window transmission is not a fixed number; WindowMu in 1/mm.
    bool FresnelAbsorption = false;
    double WindowMu = 0.0;

    // Spectra, transmissions, indices and waveshifter data of the wavelength-resolved optics.
    WavelengthTables wave;

    // " Misc" page: the PM whose area-response centre of gravity is shown.
    int32_t iPMTNcog = 1;

    // Result of the last expected-photoelectron calculation.
    int64_t ExpectedTotal = 0;

    // Read-out electronics window (stored with the parameters, not applied to the signals).
    std::string ElectronicsSigma = "1";
    int32_t iADCbits = 16;
    int32_t iDigStep = 0;
    bool ElectronicsStop = false;

    // Dark-count calculator fields.
    std::string eTotalRate = "6e5";
    std::string eTime = "100e-9";
};

}  // namespace zarp
