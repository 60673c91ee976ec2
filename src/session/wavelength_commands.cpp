/*
 * Binds the wavelength functions, which work on separate settings and tables, to the program
 * state. The wrappers share names with the functions they call and differ in their parameters, so
 * the argument types decide which one runs. Loaders, presets and switches end in RecomputeOptics,
 * which rebuilds the tables and clears the LRF flag once the library is read.
 * EnsureWavelengthTables prepares a run by reading the files still outstanding and then rebuilding
 * without touching that flag itself.
 */
#include "session/wavelength_commands.h"

#include "session/engine_inputs.h"

namespace zarp {

namespace {

// A loader of optics/wavelength.h followed by the rebuild of the tables.
using FileLoader = std::string (*)(OpticsSettings&, WavelengthTables&, const std::string&);
// The rebuild also follows a refused file, because the refusal unchecks an option the tables
// depend on.
std::string loadAndRecompute(RunState& s, FileLoader load, const std::string& path) {
    const std::string message = load(s.settings.optics, s.optics.wave, path);
    RecomputeOptics(s);
    return message;
}

}  // namespace

void EnsureLibrarySpectra(RunState& s) {
    EnsureLibrarySpectra(s.optics.wave.lib, s.ProgramDir, *s.host);
}

std::string LoadCustomSpectrum(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadCustomSpectrum, path);
}

std::string LoadCustomQE(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadCustomQE, path);
}

std::string LoadCustomIndex(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadCustomIndex, path);
}

std::string LoadCustomAbsorption(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadCustomAbsorption, path);
}

std::string LoadWaveshifterEmission(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadWaveshifterEmission, path);
}

std::string LoadWaveshifterConversion(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadWaveshifterConversion, path);
}

std::string LoadWaveshifterAbsorption(RunState& s, const std::string& path) {
    return loadAndRecompute(s, LoadWaveshifterAbsorption, path);
}

// Recomputes even when a message comes back, so the tables match whatever settings the preset
// left.
std::string SelectWaveshifterPreset(RunState& s, int preset) {
    const std::string message =
        SelectWaveshifterPreset(s.settings.optics, s.optics.wave, s.ProgramDir, preset);
    RecomputeOptics(s);
    return message;
}

void RecomputeOptics(RunState& s) {
    if (!s.optics.wave.lib.loaded) {
        // Before the library tables are read nothing depends on them: no table to rebuild.
        s.optics.wave.ready = false;
        return;
    }
    BuildWavelengthTables(s);
    // The LRFs rest on the detection probability just rebuilt. The early return above leaves this
    // flag as it was.
    s.flags.LrfReady = false;
}

// Does nothing without wavelength resolution. A loader run from here clears LrfReady through
// RecomputeOptics; when no file is outstanding the flag survives, so ready LRFs are not thrown
// away before each run.
void EnsureWavelengthTables(RunState& s) {
    if (!s.settings.sim.cbWaveRes) return;
    EnsureLibrarySpectra(s);
    const auto& o = s.settings.optics;
    const auto& w = s.optics.wave;
    // A file is due when its option is on, a path is set and the data in memory came from
    // elsewhere. With the path "a.dat", data from "b.dat" are replaced and data from "a.dat" are
    // kept.
    auto pending = [](bool wanted, const std::string& path, const std::string& from) {
        return wanted && !path.empty() && path != from;
    };
    auto load = [&](std::string (*loader)(RunState&, const std::string&), const std::string& path) {
        // The path refers to a member of the settings the loader writes to; the copy keeps it
        // intact during the load.
        const std::string copy = path;
        const std::string message = loader(s, copy);
        // A refused file is reported and the remaining files are still tried.
        if (!message.empty()) s.host->message(message);
    };
    if (pending(o.cbUseCustomSpectrum, o.CustomSpectrumFile, w.spectrumFrom))
        load(LoadCustomSpectrum, o.CustomSpectrumFile);
    if (pending(o.cbCustomComposite, o.CustomQEFile, w.qeFrom)) load(LoadCustomQE, o.CustomQEFile);
    if (pending(o.cbLoadRefrIndex, o.CustomRefractionFile, w.indexFrom))
        load(LoadCustomIndex, o.CustomRefractionFile);
    if (pending(o.cbLoadCustomWTr, o.CustomTransmissionFile, w.muFrom))
        load(LoadCustomAbsorption, o.CustomTransmissionFile);
    // Shifter files matter when the detector has a waveshifter. The emission is then wanted in any
    // case, the other two just with their own option.
    const bool shifters = s.settings.det.cbWaveshifterDetConf;
    if (pending(shifters, o.eCustomWSHemissionfile, w.wshEmissionFrom))
        load(LoadWaveshifterEmission, o.eCustomWSHemissionfile);
    if (pending(shifters && o.cbLoadCE, o.eWSHcustomConvEff, w.wshConvEffFrom))
        load(LoadWaveshifterConversion, o.eWSHcustomConvEff);
    if (pending(shifters && o.cbLoadAbsData, o.eWSHAbsCoeff, w.wshAbsCoeffFrom))
        load(LoadWaveshifterAbsorption, o.eWSHAbsCoeff);
    // Rebuilds even when nothing was loaded, so the tables follow the present settings.
    BuildWavelengthTables(s);
}

void BuildWavelengthTables(RunState& s) {
    BuildWavelengthTables(s.settings.optics, s.optics, s.settings.det, s.settings.sim.cbWaveRes);
}

double ModelDetectionProbability(const RunState& s) {
    return ModelDetectionProbability(opticsInputsOf(s));
}

std::string SetWavelengthResolved(RunState& s, bool on) {
    std::string message;
    // Set before the rebuild, which takes this switch as an input.
    s.settings.sim.cbWaveRes = on;
    if (on) {
        EnsureLibrarySpectra(s);
    } else if (s.settings.optics.cbUseWaveshifterWave) {
        // Shifters need wavelength resolution, so they go off with it; the message appears if they
        // were on.
        s.settings.optics.cbUseWaveshifterWave = false;
        message = "Deactivating waveshifters!";
    }
    RecomputeOptics(s);
    return message;
}

// Switches on in three steps: fetch the chosen preset if data are missing, check again, then turn
// on wavelength resolution if it is off.
std::string SetWaveshiftersActive(RunState& s, bool on) {
    auto& o = s.settings.optics;
    std::string message;
    // The chosen preset's data are read when the shifter is first needed.
    if (on && !WaveshifterDataComplete(o, s.optics.wave) && (o.cbTPH || o.cbUsepQuarterphenyl)) {
        EnsureLibrarySpectra(s);
        message = SelectWaveshifterPreset(s, o.cbTPH ? 0 : 1);
        // A failed preset leaves the shifter switch as it was.
        if (!message.empty()) return message;
    }
    // With no preset chosen, or data still incomplete, the request turns into switching off.
    if (on && !WaveshifterDataComplete(o, s.optics.wave)) on = false;
    o.cbUseWaveshifterWave = on;
    if (on && !s.settings.sim.cbWaveRes) {
        // Its return value is empty when switching on, so nothing is lost by ignoring it.
        SetWavelengthResolved(s, true);
        message = "Wavelength resolved photon tracking mode was activated";
    }
    RecomputeOptics(s);
    return message;
}

GeneratorHistogram OpticsPlot(RunState& s, OpticsDisplay what, int angleDeg) {
    return OpticsPlot(s.settings.optics, s.optics.wave, s.settings.det, s.rng, what, angleDeg);
}

double ShifterOverlapRatio(const RunState& s) {
    return ShifterOverlapRatio(s.optics.wave);
}

}  // namespace zarp
