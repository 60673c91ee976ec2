#pragma once
// The wavelength-resolved optics on the program state: the library tables from the program folder,
// the custom data files, the waveshifter presets, the switches of the main and optics windows, and
// the rebuild of the wavelength tables that marks the LRFs not ready.

#include <string>

#include "optics/wavelength.h"
#include "session/run_state.h"

namespace zarp {

// The tables of the program's LIB folder (loaded once); a missing or malformed one abandons the
// command with "Data file not found: Make sure that <file> is in the LIB directory".
void EnsureLibrarySpectra(RunState& s);

// Custom data files. Each returns the message to show ("" on success); a refused file leaves the
// previous data in force and unchecks its option. On success the option is checked, the file name
// stored and the optics recomputed.
std::string LoadCustomSpectrum(RunState& s, const std::string& path);
std::string LoadCustomQE(RunState& s, const std::string& path);
std::string LoadCustomIndex(RunState& s, const std::string& path);
std::string LoadCustomAbsorption(RunState& s, const std::string& path);
std::string LoadWaveshifterEmission(RunState& s, const std::string& path);
std::string LoadWaveshifterConversion(RunState& s, const std::string& path);  // absorption probability
std::string LoadWaveshifterAbsorption(RunState& s, const std::string& path);  // molar absorption
// "use p-Therphenyl" (0) / "use p-Quaterphenyl" (1): concentration, molar mass, quantum yield and the
// absorption and emission files of the LIB folder.
std::string SelectWaveshifterPreset(RunState& s, int preset);

// Rebuilds the window's tables, the per-wavelength detection probability and the averages from the
// settings and the loaded data (once the library tables are in; they are read when the wavelength
// resolution or the optics window needs them; until then nothing changes), switches the per-photon
// window losses, writes the averages into the fields that show them, and marks the LRFs not ready.
void RecomputeOptics(RunState& s);

// RecomputeOptics without the LRF state: the tables from the settings and the data (library read).
void BuildWavelengthTables(RunState& s);
// Before a run or an analytic calculation with wavelength resolution: the library tables, the
// custom files the set-up names but that are not read yet (a parameter file names them; a refused
// one shows its message and its option is unchecked), and the tables rebuilt from the settings.
void EnsureWavelengthTables(RunState& s);

// The detection probability of the analytic calculations (expected photoelectrons, LRFs) with the
// state's settings.
double ModelDetectionProbability(const RunState& s);

// Switching couplings of the main window and of the optics window. Each returns the message to show.
// Wavelength resolution on: the tables are loaded; off: the waveshifters are deactivated.
std::string SetWavelengthResolved(RunState& s, bool on);
// "Activate waveshifters": needs emission and conversion data; turns wavelength resolution on.
std::string SetWaveshiftersActive(RunState& s, bool on);

// The optics window's displays with the state's settings and tables, drawn with the run's generator.
GeneratorHistogram OpticsPlot(RunState& s, OpticsDisplay what, int angleDeg = 0);
double ShifterOverlapRatio(const RunState& s);

}  // namespace zarp
