/*
 * Turns spectral data on a 5 nm grid from 200 to 800 nm into the tables that wavelength-resolved
 * photon tracking samples. The library and custom loaders read a file, check it and store the raw
 * values with the switches that select them; a refused custom file leaves the stored table as it
 * was. BuildWavelengthTables then combines library data, custom data and settings into
 * per-wavelength tables, sampling lists and spectrum averages, and PrepareWavelengthPhotons hands
 * these on to tracking. The order matters: library spectra first, then any custom files, then the
 * build, since the loaders do not rebuild anything themselves. The plots and the overlap ratio at
 * the end read the built tables.
 */
#include "optics/wavelength.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "core/text_format.h"
#include "optics/window_optics.h"

namespace zarp {

namespace {

// Shared ending of the grid errors, so library and custom files report the same rule.
const char* const kGridRule = "The data should start at 200 and end at 800 nm, step is 5 nm.";

std::string bareName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string wshGridMessage(const char* what) {
    return std::string("Invalid format for waveshifter ") + what +
           " data! (expected: 200 - 800 nm, 5 nm step)";
}

// Both limits are allowed values. A NaN fails the comparisons and so counts as outside.
bool allWithin(const SpectralTable& v, double lo, double hi) {
    return std::all_of(v.begin(), v.end(), [&](double x) { return x >= lo && x <= hi; });
}

// The list places of the first wavelength at or above each k, -1 above the whole list.
void firstPlaces(const std::vector<uint8_t>& list, std::array<int32_t, kWaveBins>& first) {
    // Needs an ascending list, which SamplingList gives. With the list 3, 3, 5 the places are 0
    // for k = 0 to 3, 2 for k = 4 and 5, and -1 from k = 6 on.
    for (int k = 0; k < kWaveBins; ++k) {
        const auto at = std::lower_bound(list.begin(), list.end(), static_cast<uint8_t>(k));
        first[k] = at == list.end() ? -1 : static_cast<int32_t>(at - list.begin());
    }
}

}  // namespace

// Nearest grid place: 430 nm gives (430 - 200) * 0.2 = 46. There is no range check, so a
// wavelength outside the grid gives an index outside the tables.
int WavelengthIndex(double lambdaNm) {
    return static_cast<int>(roundToInt((lambdaNm - kWaveFirst) * 0.2));
}

// Reads "wavelength value" lines after skipping headerLines lines. The status is assigned only
// once the whole file has been read, so each early return leaves it at its initial value. Callers
// must look at the status before using the values: an off-grid file may have filled part of the
// table.
SpectralFile ReadSpectralFile(const std::string& path, int headerLines) {
    SpectralFile f;
    // Read line by line; even a spectrum measured in steps of 0.01 nm stays far below this size.
    constexpr uint64_t kSpectralFileLimit = 16 * kMiB;
    InputFile in;
    std::string why;
    if (!in.open(path, kSpectralFileLimit, why)) return f;
    std::string line;
    // A file that ends inside its header is given up here, before any data line is looked at.
    for (int i = 0; i < headerLines; ++i)
        if (!std::getline(in, line)) return f;
    int k = 0;
    // A misplaced wavelength does not stop the reading: a later line that cannot be parsed still
    // ends in the early return, so a format error takes precedence over a grid error.
    bool onGrid = true;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string a, b, extra;
        if (!(words >> a)) continue;  // blank line
        if (!(words >> b)) return f;
        const auto lambda = parseReal(a);
        const auto value = parseReal(b);
        if (!lambda || !value) return f;
        // The bound on k comes first, so surplus lines neither ask for a wavelength beyond the
        // grid nor write past the table. The small tolerance absorbs rounding in the parsed number
        // only; 200.1 in place of 200 is off the grid.
        if (k >= kWaveBins || std::fabs(*lambda - WavelengthOf(k)) > 1e-9) {
            onGrid = false;
        } else {
            f.values[k] = *value;
        }
        // Counts off-grid lines too, so that the final test sees the true number of data lines.
        ++k;
    }
    // The count catches a file that follows the grid but stops early, for example at 700 nm.
    f.status = onGrid && k == kWaveBins ? SpectralRead::Ok : SpectralRead::OffGrid;
    return f;
}

// Scales the spectrum to a sum of 12100, which is 100 per bin on average over the 121 grid points.
// False for a negative value or a sum that is not positive; out is untouched then, so a caller can
// keep or replace what it held.
bool NormaliseSpectrum(const SpectralTable& raw, SpectralTable& out) {
    double sum = 0.0;
    for (double v : raw) {
        if (v < 0.0) return false;
        sum += v;
    }
    // Written as a negation so that a NaN sum is refused as well.
    if (!(sum > 0.0)) return false;
    for (int k = 0; k < kWaveBins; ++k) out[k] = raw[k] * 12100.0 / sum;
    return true;
}

// Repeats each wavelength index in proportion to its share, so that a uniformly drawn place in the
// list gives a wavelength of the spectrum. The result is in ascending order, which firstPlaces
// relies on, and has about 12100 entries for a normalised spectrum.
std::vector<uint8_t> SamplingList(const SpectralTable& normalised) {
    std::vector<uint8_t> list;
    list.reserve(12200);
    double carry = 0.0;
    for (int k = 0; k < kWaveBins; ++k) {
        // The fraction cut off in one bin passes to the next, so weak bins still count and the
        // total is kept. Values 0.5, 0.75, 0.75 give 0 copies (carry 0.5), then 1 (carry 0.25),
        // then 1 (carry 0).
        const double v = normalised[k] + carry;
        const int64_t copies = truncToInt(v);
        carry = v - static_cast<double>(copies);
        list.insert(list.end(), static_cast<size_t>(std::max<int64_t>(0, copies)), static_cast<uint8_t>(k));
    }
    return list;
}

// Fills the library tables once; later calls return at once. The files have no header lines and
// must cover the full grid.
void EnsureLibrarySpectra(LibrarySpectra& lib, const std::string& programDir, Host& host) {
    if (lib.loaded) return;
    const std::filesystem::path dir = std::filesystem::path(programDir) / "LIB";
    const std::pair<const char*, SpectralTable*> files[] = {
        {"SecSciSpecCF4-5bar.dat", &lib.cf4Spectrum},
        {"S20.dat", &lib.s20},
        {"Bialkali.dat", &lib.bialkali},
        {"Borosilicate.dat", &lib.borosilicateT},
        {"FusedSilica.dat", &lib.fusedSilicaT},
        {"BorosilicateRefIndex.dat", &lib.bk7Index},
        {"FusedSilicaRefrIndex.dat", &lib.fusedSilicaIndex},
        {"BK7absCoeffPerMM.dat", &lib.bk7Mu},
    };
    for (const auto& [name, table] : files) {
        const SpectralFile f = ReadSpectralFile((dir / name).string(), 0);
        if (f.status == SpectralRead::Unreadable)
            host.fatal(std::string("Data file not found: Make sure that ") + name +
                       " is in the LIB directory");
        if (f.status == SpectralRead::OffGrid)
            host.fatal(std::string(name) + " : Error in the wavelength range: " + kGridRule);
        *table = f.values;
    }
    // Set after the last table is filled, because BuildWavelengthTables takes this flag as leave
    // to use all of them.
    lib.loaded = true;
}

// ---- custom files ---------------------------------------------------------------------------------

std::string LoadCustomSpectrum(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    const SpectralFile f = ReadSpectralFile(path, 0);
    // Serves only as a trial: a spectrum that cannot be normalised is refused here, while the raw
    // values are stored and normalised again by BuildWavelengthTables.
    SpectralTable normalised;
    std::string message;
    if (f.status == SpectralRead::OffGrid)
        message =
            std::string("Error in the wavelength range of the custom emission spectrum file: ") + kGridRule;
    else if (f.status == SpectralRead::Unreadable || !NormaliseSpectrum(f.values, normalised))
        message = "File I/O problems";
    if (!message.empty()) {
        // A refused file switches the emission back to the library CF4 spectrum, even if an
        // earlier custom spectrum is still held.
        o.cbUseCustomSpectrum = false;
        o.cbCF4at5bar = true;
    } else {
        w.customSpectrum = f.values;
        w.customSpectrumLoaded = true;
        w.spectrumFrom = path;
        o.CustomSpectrumFile = path;
        o.cbUseCustomSpectrum = true;
        o.cbCF4at5bar = false;
    }
    return message;
}

// The custom curve stands for photocathode and PM window together, so its values must be
// efficiencies from 0 to 1. Success selects it and deselects both library photocathodes.
std::string LoadCustomQE(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    const std::string name = bareName(path);
    const SpectralFile f = ReadSpectralFile(path, 0);
    std::string message;
    if (f.status == SpectralRead::Unreadable)
        message = "I/O or format problems in " + name;
    else if (f.status == SpectralRead::OffGrid)
        message = name + " : Error in the wavelength range: " + kGridRule;
    else if (!allWithin(f.values, 0.0, 1.0))
        message = name + " : Error in the efficiency values: They should be between 0 and 1";
    if (!message.empty()) {
        // The selection changes only if the custom curve was in use. S20 then steps in unless
        // bialkali is already chosen, so that one photocathode stays selected.
        if (o.cbCustomComposite) {
            o.cbCustomComposite = false;
            if (!o.cbBialkali) o.cbS20 = true;
        }
    } else {
        w.CustomQE = f.values;
        w.customQELoaded = true;
        w.qeFrom = path;
        o.CustomQEFile = path;
        o.cbCustomComposite = true;
        o.cbS20 = o.cbBialkali = false;
    }
    return message;
}

namespace {

// n(lambda) and bulk absorption files share their checks but for the sign of the index.
std::string loadWindowFile(OpticsSettings& o, WavelengthTables& w, const std::string& path, bool index) {
    const std::string name = bareName(path);
    const SpectralFile f = ReadSpectralFile(path, 0);
    std::string message;
    if (f.status == SpectralRead::Unreadable)
        message = "I/O or format error in file " + name;
    else if (f.status == SpectralRead::OffGrid)
        message = name + " : Error in the wavelength range: " + kGridRule;
    else if (index && !allWithin(f.values, 0.0, HUGE_VAL))
        message = name + " : Negative refraction index was found!";
    const bool ok = message.empty();
    if (ok) {
        (index ? w.customIndex : w.customMu) = f.values;
        (index ? w.customIndexLoaded : w.customMuLoaded) = true;
        (index ? w.indexFrom : w.muFrom) = path;
        (index ? o.CustomRefractionFile : o.CustomTransmissionFile) = path;
        // A library window sets both properties, so leaving it affects the other one too: after
        // loading an index with no custom absorption selected, TransmissionFixed becomes true.
        o.cbLoadWindBor = o.cbLoadWindFus = false;
    }
    if (index) {
        o.cbLoadRefrIndex = ok;
        o.cbFixedRefr = !ok;
    } else {
        o.cbLoadCustomWTr = ok;
        o.cbFixedTransmission = !ok;
    }
    return message;
}

}  // namespace

// Waveshifting needs an emission spectrum and one absorption source that is both selected and
// loaded. Loaded data whose switch is off does not count.
bool WaveshifterDataComplete(const OpticsSettings& o, const WavelengthTables& w) {
    return w.wshEmissionLoaded &&
           ((o.cbLoadCE && w.wshConvEffLoaded) || (o.cbLoadAbsData && w.wshAbsCoeffLoaded));
}

std::string LoadCustomIndex(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    return loadWindowFile(o, w, path, true);
}

std::string LoadCustomAbsorption(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    return loadWindowFile(o, w, path, false);
}

// Waveshifter files carry two header lines, unlike the other spectra. The raw emission is stored,
// and BuildWavelengthTables normalises it again.
std::string LoadWaveshifterEmission(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    const SpectralFile f = ReadSpectralFile(path, 2);
    SpectralTable normalised;
    std::string message;
    if (f.status == SpectralRead::Unreadable)
        message = "Error reading from " + bareName(path) + " file!";
    else if (f.status == SpectralRead::OffGrid || !NormaliseSpectrum(f.values, normalised))
        message = wshGridMessage("emission");
    if (message.empty()) {
        w.wshEmissionRaw = f.values;
        w.wshEmissionLoaded = true;
        w.wshEmissionFrom = path;
        o.eCustomWSHemissionfile = path;
    }
    // Checked after success and failure alike: a refused file leaves waveshifting on as long as
    // the earlier data are still complete. The loader can only turn the switch off.
    if (!WaveshifterDataComplete(o, w)) o.cbUseWaveshifterWave = false;
    return message;
}

std::string LoadWaveshifterConversion(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    const SpectralFile f = ReadSpectralFile(path, 2);
    std::string message;
    if (f.status == SpectralRead::Unreadable)
        message = "Error reading from " + bareName(path) + " file!";
    else if (f.status == SpectralRead::OffGrid)
        message = wshGridMessage("conversion efficiency");
    else if (!allWithin(f.values, 0.0, 1.0))
        message = "Conversion efficiency should be between 0 and 1! (expected: 200 - 800 nm, 5 nm step)";
    if (message.empty()) {
        w.wshConvEff = f.values;
        w.wshConvEffLoaded = true;
        w.wshConvEffFrom = path;
        o.eWSHcustomConvEff = path;
        // Conversion efficiency and absorption coefficient are alternative sources of the same
        // probability, so loading one deselects the other.
        o.cbLoadCE = true;
        o.cbLoadAbsData = false;
    }
    if (!WaveshifterDataComplete(o, w)) o.cbUseWaveshifterWave = false;
    return message;
}

std::string LoadWaveshifterAbsorption(OpticsSettings& o, WavelengthTables& w, const std::string& path) {
    const SpectralFile f = ReadSpectralFile(path, 2);
    std::string message;
    if (f.status == SpectralRead::Unreadable)
        message = "Error reading from " + bareName(path) + " file!";
    else if (f.status == SpectralRead::OffGrid)
        message = wshGridMessage("absorption");
    if (message.empty()) {
        w.WshAbsCoeff = f.values;
        w.wshAbsCoeffLoaded = true;
        w.wshAbsCoeffFrom = path;
        o.eWSHAbsCoeff = path;
        o.cbLoadAbsData = true;
        o.cbLoadCE = false;
    }
    if (!WaveshifterDataComplete(o, w)) o.cbUseWaveshifterWave = false;
    return message;
}

std::string SelectWaveshifterPreset(OpticsSettings& o, WavelengthTables& w, const std::string& programDir,
                                    int preset) {
    // Preset 1 is p-quaterphenyl; any other number selects p-terphenyl.
    const bool quater = preset == 1;
    o.cbTPH = !quater;
    o.cbUsepQuarterphenyl = quater;
    // Text and number of a TextValue are given separately and must be changed together. These
    // values stay set even if a file below is refused.
    o.eWSHmolarConc = quater ? TextValue{"3.505e-3", 3.505e-3} : TextValue{"5.38e-3", 5.38e-3};
    o.eGMol = quater ? TextValue{"306.4", 306.4} : TextValue{"230.3", 230.3};
    o.eFluorQY = quater ? TextValue{"0.89", 0.89} : TextValue{"0.93", 0.93};
    const std::filesystem::path lib = std::filesystem::path(programDir) / "LIB";
    const std::string stem = quater ? "pQuaterphenyl" : "pTerphenyl";
    // Both files are tried even if the first fails, and the first message is the one returned. The
    // absorption loader also makes the absorption coefficient the selected source.
    std::string message = LoadWaveshifterAbsorption(o, w, (lib / (stem + "Absorption.dat")).string());
    const std::string second = LoadWaveshifterEmission(o, w, (lib / (stem + "Emission.dat")).string());
    if (message.empty()) message = second;
    return message;
}

// ---- the model --------------------------------------------------------------------------------------

bool RefractionFixed(const OpticsSettings& o) {
    // Goes by the switches alone, not by whether custom data are loaded.
    return !o.cbLoadWindBor && !o.cbLoadWindFus && !o.cbLoadRefrIndex;
}

bool TransmissionFixed(const OpticsSettings& o) {
    return !o.cbLoadWindBor && !o.cbLoadWindFus && !o.cbLoadCustomWTr;
}

// At normal incidence the two factors are equal and give back the input; off normal only the first
// one shrinks. For 0.81, g is 0.1: cosTheta = 1 gives 0.9 * 0.9 = 0.81 and 0.5 gives 0.8 * 0.9 =
// 0.72. Below cosTheta = 0.1 the first factor is negative and the result is held at 0. cosTheta
// must be positive.
double GridTransmission(double normalTransmission, double cosTheta) {
    const double g = 1.0 - std::sqrt(normalTransmission);
    return std::max(0.0, (1.0 - g / cosTheta) * (1.0 - g));
}

// Rebuilds all derived tables and must run again after any change of settings or loaded data. It
// also writes to the settings: fields that are not fixed by the user receive the computed
// averages.
void BuildWavelengthTables(OpticsSettings& o, OpticsState& optics, const DetectorSettings& det,
                           bool wavelengthResolved) {
    auto& w = optics.wave;
    // Before the library tables are read nothing depends on them: no table to rebuild.
    if (!w.lib.loaded) {
        w.ready = false;
        return;
    }
    const LibrarySpectra& lib = w.lib;

    // Emission spectrum and its sampling list.
    const SpectralTable& raw =
        o.cbUseCustomSpectrum && w.customSpectrumLoaded ? w.customSpectrum : lib.cf4Spectrum;
    // A custom spectrum that cannot be normalised falls back to the library one, as Spectrum would
    // otherwise keep its previous content.
    if (!NormaliseSpectrum(raw, w.Spectrum)) NormaliseSpectrum(lib.cf4Spectrum, w.Spectrum);
    w.SpectrumDraw = SamplingList(w.Spectrum);

    // PM: photocathode and its window, or one custom curve of both.
    w.PhotocathodeQE = o.cbBialkali ? lib.bialkali : lib.s20;
    w.PmWindowT = o.cbFusedSilica ? lib.fusedSilicaT : lib.borosilicateT;
    const bool customQE = o.cbCustomComposite && w.customQELoaded;

    // Output window of the gas cell.
    const bool nFixed = RefractionFixed(o), tFixed = TransmissionFixed(o);
    const double T = det.iWindowThickness;
    for (int k = 0; k < kWaveBins; ++k) {
        // Starts from the fixed index without bulk absorption; the branches replace what they have
        // data for. Fused silica replaces only the index, so its mu stays 0.
        double n = o.eRefrIndex.value, mu = 0.0;
        if (o.cbLoadWindBor) {
            n = lib.bk7Index[k];
            mu = lib.bk7Mu[k];
        } else if (o.cbLoadWindFus) {
            n = lib.fusedSilicaIndex[k];
        } else {
            if (o.cbLoadRefrIndex && w.customIndexLoaded) n = w.customIndex[k];
            if (o.cbLoadCustomWTr && w.customMuLoaded) mu = w.customMu[k];
        }
        w.WindowN[k] = n;
        w.WindowMu[k] = mu;
        if (tFixed) {
            w.WindowT[k] = o.eFixedWTr.value;
        } else {
            // Reflection at normal incidence: n = 1.5 gives r = -0.2 and a surface transmission of
            // 0.96. With a gap the loss counts twice, 0.96 * 0.96 = 0.9216.
            const double r = (1.0 - n) / (n + 1.0);
            double surface = 1.0 - r * r;
            if (det.cbGap) surface *= surface;
            w.WindowT[k] = std::exp(-T * mu * 0.001) * surface;
        }
        double p = customQE ? w.CustomQE[k] : w.PhotocathodeQE[k] * w.PmWindowT[k];
        // Only a fixed transmission is folded in here. Otherwise WindowN and WindowMu go to
        // tracking separately, and folding the window in as well would count its loss twice.
        if (tFixed) p *= o.eFixedWTr.value;
        if (o.cbAngleIndependent) p *= o.eGridNormTransm.value;
        w.EffDPTable[k] = p;
    }

    // Averages over the spectrum, weighted by what is detected.
    double sumS = 0.0, sumSP = 0.0, sumW = 0.0, sumWT = 0.0, sumWA = 0.0, sumWN = 0.0;
    for (int k = 0; k < kWaveBins; ++k) {
        // The averages of the window weight each wavelength by emission times detection, so
        // wavelengths the PM cannot see do not influence them.
        const double wk = w.Spectrum[k] * w.EffDPTable[k];
        sumS += w.Spectrum[k];
        sumSP += w.EffDPTable[k] * w.Spectrum[k];
        sumW += wk;
        sumWT += wk * w.WindowT[k];
        sumWA += wk * std::exp(-T * w.WindowMu[k] * 0.001);
        sumWN += wk * w.WindowN[k];
    }
    // Kept to four decimals. The zero-sum cases here and below give plain defaults instead of a
    // division by zero.
    w.AvgEffDP = sumS > 0.0 ? roundHalfEven(sumSP / sumS * 10000.0) / 10000.0 : 0.0;
    w.AvgTransmission = sumW > 0.0 ? sumWT / sumW : 1.0;
    // The single coefficient that reproduces the mean bulk transmission, not the mean of the
    // coefficients. A mean of 0.9 at T = 1000 gives -ln(0.9) * 1000 / 1000 = 0.105. The factor
    // 1000 undoes the 0.001 in the exponents above, so they must change together.
    w.EffectiveMu = sumW > 0.0 && sumWA > 0.0 && T > 0.0 ? -std::log(sumWA / sumW) * 1000.0 / T : 0.0;
    w.AvgIndex = sumW > 0.0 ? sumWN / sumW : 1.5;
    // Window and grid losses that were left out of EffDPTable are multiplied in here, so each is
    // counted once whichever way the switches stand.
    w.ShownEffQE = w.AvgEffDP;
    if (!tFixed) w.ShownEffQE *= w.AvgTransmission;
    if (!o.cbAngleIndependent) w.ShownEffQE *= o.eGridNormTransm.value;

    // The fields that show the averages, and the analytic window model.
    if (!nFixed) o.eRefrIndex = TextValue{formatFixed(w.AvgIndex, 3), w.AvgIndex};
    // Only the shown text is cut to three decimals. The value written here does not feed back into
    // the next build, since eFixedWTr is read there only when the transmission is fixed.
    if (!tFixed) o.eFixedWTr = TextValue{formatFixed(w.AvgTransmission, 3), w.AvgTransmission};
    optics.FresnelAbsorption = wavelengthResolved && !tFixed;
    if (!tFixed) optics.WindowMu = w.EffectiveMu;

    // Waveshifter.
    const double c = o.eWSHmolarConc.value, t = o.eWSHeffThick.value;
    w.GperCM2 = c * o.eGMol.value * t * 0.1;
    if (w.wshEmissionLoaded && NormaliseSpectrum(w.wshEmissionRaw, w.WshEmission)) {
        w.WshEmissionDraw = SamplingList(w.WshEmission);
    } else {
        w.WshEmission.fill(0.0);
        w.WshEmissionDraw.clear();
    }
    for (int k = 0; k < kWaveBins; ++k) {
        if (o.cbLoadCE && w.wshConvEffLoaded)
            w.WshAbsProb[k] = w.wshConvEff[k];
        else if (o.cbLoadAbsData && w.wshAbsCoeffLoaded)
            w.WshAbsProb[k] = 1.0 - std::exp(-w.WshAbsCoeff[k] * 2.303 * c * t * 1e-4);
        else
            w.WshAbsProb[k] = 0.0;
    }
    w.ready = !w.SpectrumDraw.empty();
}

// The spectrum average stands in for the fixed value only when wavelengths are resolved and the
// tables are built.
double ModelDetectionProbability(const OpticsInputs& in) {
    if (in.switches.wavelengthResolved && in.state.wave.ready) return in.state.wave.AvgEffDP;
    return in.switches.effDP;
}

// Fills the tables for tracking from the last build. Where `on` or `shifter` is false the tables
// behind it are not refreshed, so they must not be read.
void PrepareWavelengthPhotons(const OpticsInputs& in, WavelengthPhotonTables& t, double angularNorm) {
    const auto& w = in.state.wave;
    t.on = in.switches.wavelengthResolved && w.ready;
    if (!t.on) {
        t.shifter = false;
        return;
    }
    t.draw = w.SpectrumDraw;
    // `ready` implies a list that is not empty, so the size minus one cannot wrap around.
    t.drawLast = static_cast<double>(w.SpectrumDraw.size() - 1);
    t.drawLastInt = w.SpectrumDraw.size() - 1;
    for (int k = 0; k < kWaveBins; ++k) {
        t.optics[k] = {w.EffDPTable[k] * angularNorm, w.WindowN[k], w.WindowMu[k]};
        // Taken from the efficiency already scaled by angularNorm, so the two forms of the
        // detection test agree.
        t.keepBound[k] = LcgKeepBound(t.optics[k].effDP);
    }
    const auto& o = in.settings;
    t.shifter = o.cbUseWaveshifterWave && !w.WshEmissionDraw.empty();
    if (!t.shifter) return;
    t.absProb = w.WshAbsProb;
    t.keepProb = o.eFluorQY.value * 0.5;
    t.emission = w.WshEmissionDraw;
    t.emissionLast = static_cast<int32_t>(w.WshEmissionDraw.size() - 1);
    // Lets a draw be confined to emission at or above a given wavelength index; -1 marks that
    // there is none.
    firstPlaces(t.emission, t.firstAtOrAbove);
}

// ---- the optics window's displays ---------------------------------------------------------------

namespace {

GeneratorHistogram spectralPlot(const SpectralTable& v, const char* kind, const char* yCaption) {
    GeneratorHistogram h;
    h.kind = kind;
    h.xCaption = "Wavelength, nm";
    h.yCaption = yCaption;
    h.xmin = kWaveFirst;
    h.xmax = WavelengthOf(kWaveBins - 1);
    for (int k = 0; k < kWaveBins; ++k) {
        h.x.push_back(WavelengthOf(k));
        h.y.push_back(v[k]);
        h.ymax = std::max(h.ymax, v[k]);
    }
    // An empty or all-zero curve still gets an axis of some height.
    if (h.ymax <= 0.0) h.ymax = 1.0;
    return h;
}

// Draws n wavelengths from a sampling list and counts them per bin; an empty list gives zeros and
// uses no random numbers.
SpectralTable drawnHistogram(Rng& g, const std::vector<uint8_t>& list, int n) {
    SpectralTable counts{};
    if (list.empty()) return counts;
    const double last = static_cast<double>(list.size() - 1);
    for (int i = 0; i < n; ++i) counts[list[static_cast<size_t>(roundToInt(g.Uniform() * last))]] += 1.0;
    return counts;
}

}  // namespace

// Shows the tables of the last build, so changed settings appear only after a rebuild, apart from
// those read directly here. The two emission displays draw 100000 samples and so advance g; the
// others leave it alone.
GeneratorHistogram OpticsPlot(const OpticsSettings& o, const WavelengthTables& w, const DetectorSettings& det,
                              Rng& g, OpticsDisplay what, int angleDeg) {
    constexpr int kDrawn = 100000;
    switch (what) {
        case OpticsDisplay::Spectrum:
            return spectralPlot(drawnHistogram(g, w.SpectrumDraw, kDrawn), "spectrum", "Photons per bin");
        case OpticsDisplay::QE: {
            SpectralTable qe{};
            for (int k = 0; k < kWaveBins; ++k)
                qe[k] = o.cbCustomComposite && w.customQELoaded ? w.CustomQE[k]
                                                                : w.PhotocathodeQE[k] * w.PmWindowT[k];
            return spectralPlot(qe, "QE", "Quantum efficiency");
        }
        case OpticsDisplay::Refraction:
            return spectralPlot(w.WindowN, "refraction", "Refractive index");
        case OpticsDisplay::Transmission: {
            SpectralTable tr{};
            const double u = std::cos(angleDeg * 3.1415926 / 180.0);
            for (int k = 0; k < kWaveBins; ++k) {
                if (TransmissionFixed(o)) {
                    tr[k] = o.eFixedWTr.value;
                    continue;
                }
                const double n = w.WindowN[k];
                // Sine of the refracted angle by Snell's law; the cosine passed on below follows
                // from it. 60 degrees at n = 1.5 gives 0.866 / 1.5 = 0.577 and a cosine of 0.816.
                // The clamps keep the roots real.
                const double q = std::sqrt(std::max(0.0, 1.0 - u * u)) / n;
                tr[k] = WindowTransmission(n, w.WindowMu[k], det.iWindowThickness, det.cbGap, true, u,
                                           std::sqrt(std::max(0.0, 1.0 - q * q)));
            }
            return spectralPlot(tr, "transmission", "Transmission");
        }
        case OpticsDisplay::Grid: {
            GeneratorHistogram h;
            h.kind = "GridTransmission";
            h.xCaption = "Angle of incidence, deg";
            h.yCaption = "Transmission";
            h.xmax = 89;
            h.ymax = 1;
            // Stops at 89 degrees because GridTransmission divides by the cosine.
            for (int a = 0; a <= 89; ++a) {
                h.x.push_back(a);
                h.y.push_back(GridTransmission(o.eGridNormTransm.value, std::cos(a * 3.1415926 / 180.0)));
            }
            return h;
        }
        case OpticsDisplay::ConversionEfficiency:
            return spectralPlot(w.WshAbsProb, "WSHconvEff", "Absorption probability");
        case OpticsDisplay::ShifterEmission:
            return spectralPlot(drawnHistogram(g, w.WshEmissionDraw, kDrawn), "WSHemission",
                                "Photons per bin");
    }
    return {};
}

double ShifterOverlapRatio(const WavelengthTables& w) {
    double e = 0.0, sc = 0.0;
    for (int k = 0; k < kWaveBins; ++k) {
        e += w.WshEmission[k] * w.EffDPTable[k];
        sc += w.Spectrum[k] * w.EffDPTable[k];
    }
    return sc > 0.0 && !w.WshEmissionDraw.empty() ? e / sc : 0.0;
}

}  // namespace zarp
