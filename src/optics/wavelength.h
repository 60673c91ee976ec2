#pragma once
// Wavelength-resolved optics: the spectral tables and their files, the drift-grid model, the
// per-wavelength detection probability, the wavelength averages the analytic calculations use, and
// the waveshifter in front of the PMs. Everything per wavelength is a table prepared before a run.
// The functions work on the optics settings and state they read; the commands on the whole program
// state are in session/wavelength_commands.h.

#include <string>

#include "core/host.h"
#include "geometry/detector_settings.h"
#include "optics/optics_inputs.h"
#include "optics/optics_settings.h"
#include "optics/optics_state.h"
#include "optics/photon_tracking.h"
#include "optics/wavelength_tables.h"

namespace zarp {

// Index of a wavelength in the tables: round((lambda - 200) * 0.2).
int WavelengthIndex(double lambdaNm);
inline double WavelengthOf(int k) {
    return kWaveFirst + kWaveStep * k;
}

// A spectral file: `headerLines` skipped, then lines of wavelength and value whose wavelengths are
// exactly 200, 205, ..., 800 nm.
enum class SpectralRead { Ok, Unreadable, OffGrid };
struct SpectralFile {
    SpectralRead status = SpectralRead::Unreadable;
    SpectralTable values{};
};
SpectralFile ReadSpectralFile(const std::string& path, int headerLines);

// A spectrum scaled to a sum of 12100; false when it has no positive weight (nothing to draw from).
bool NormaliseSpectrum(const SpectralTable& raw, SpectralTable& out);
// The sampling list of a normalised spectrum: for k = 0..120 in order, trunc(S(k) + carry) copies of
// k, the fractional remainder carried on to the next k.
std::vector<uint8_t> SamplingList(const SpectralTable& normalised);

// The tables of the LIB folder below `programDir` (loaded once); a missing or malformed one abandons
// the command through the host with "Data file not found: Make sure that <file> is in the LIB
// directory".
void EnsureLibrarySpectra(LibrarySpectra& lib, const std::string& programDir, Host& host);

// Custom data files. Each returns the message to show ("" on success); a refused file leaves the
// previous data in force and unchecks its option. On success the option is checked and the file name
// stored; the tables are rebuilt by the caller.
std::string LoadCustomSpectrum(OpticsSettings& o, WavelengthTables& w, const std::string& path);
std::string LoadCustomQE(OpticsSettings& o, WavelengthTables& w, const std::string& path);
std::string LoadCustomIndex(OpticsSettings& o, WavelengthTables& w, const std::string& path);
std::string LoadCustomAbsorption(OpticsSettings& o, WavelengthTables& w, const std::string& path);
// The waveshifter's files; the shifter is switched off when its data are not complete afterwards.
std::string LoadWaveshifterEmission(OpticsSettings& o, WavelengthTables& w, const std::string& path);
// absorption probability
std::string LoadWaveshifterConversion(OpticsSettings& o, WavelengthTables& w, const std::string& path);
// molar absorption
std::string LoadWaveshifterAbsorption(OpticsSettings& o, WavelengthTables& w, const std::string& path);
// "use p-Therphenyl" (0) / "use p-Quaterphenyl" (1): concentration, molar mass, quantum yield and the
// absorption and emission files of the LIB folder below `programDir`.
std::string SelectWaveshifterPreset(OpticsSettings& o, WavelengthTables& w, const std::string& programDir,
                                    int preset);
// The shifter can be active: an emission spectrum and the chosen absorption data are loaded.
bool WaveshifterDataComplete(const OpticsSettings& o, const WavelengthTables& w);

// The window's groups of exclusive choices: the output window's index and transmission are fixed
// numbers unless a predefined material or a file gives them.
bool RefractionFixed(const OpticsSettings& o);
bool TransmissionFixed(const OpticsSettings& o);

// Rebuilds the window's tables, the per-wavelength detection probability and the averages in
// optics.wave from the settings and the loaded data (once the library tables are in; they are read
// when the wavelength resolution or the optics window needs them; until then nothing changes),
// switches the per-photon window losses (with `wavelengthResolved`, cbWaveRes) and writes the averages
// into the fields that show them.
void BuildWavelengthTables(OpticsSettings& o, OpticsState& optics, const DetectorSettings& det,
                           bool wavelengthResolved);

// The detection probability of the analytic calculations (expected photoelectrons, LRFs): eEffDP,
// or the wavelength-averaged value when the photons are wavelength-resolved.
double ModelDetectionProbability(const OpticsInputs& in);

// The per-photon tables of the photon step; off unless the photons are wavelength-resolved.
void PrepareWavelengthPhotons(const OpticsInputs& in, WavelengthPhotonTables& w, double angularNorm);

// Grid transmission max(0, (1 - g / cos(theta))(1 - g)) of the round-wire model, g = 1 - sqrt(Tg).
double GridTransmission(double normalTransmission, double cosTheta);

// The optics window's displays, each a plot for the graph window (graph kind in its title):
// "spectrum" (wavelengths drawn from the sampling list by the run's generator), "QE" (the PM's
// detection curve, window included), "refraction" (n of the output window), "transmission" (of the
// output window at the incidence angle given, degrees), "GridTransmission" (against the angle),
// "WSHconvEff" (absorption probability of the shifter) and "WSHemission" (re-emitted wavelengths drawn
// from the shifter's sampling list).
enum class OpticsDisplay {
    Spectrum,
    QE,
    Refraction,
    Transmission,
    Grid,
    ConversionEfficiency,
    ShifterEmission
};
GeneratorHistogram OpticsPlot(const OpticsSettings& o, const WavelengthTables& w, const DetectorSettings& det,
                              Rng& g, OpticsDisplay what, int angleDeg = 0);
// "Cross-test: overlap": the detection-weighted overlap of the shifter's emission relative to that of
// the scintillation, sum E(k) P(k) / sum S(k) P(k) with P the detection probability table; 0 without
// the data.
double ShifterOverlapRatio(const WavelengthTables& w);

}  // namespace zarp
