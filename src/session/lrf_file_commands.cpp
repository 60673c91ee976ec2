/*
 * Brings light response tables into the program state, writes them out again, and rescales or
 * switches them. A load reads files straight into the tables of s.lrf, checks how many bins were
 * filled, then ends in one of two finishing steps that set the ready flags, mark processed data
 * stale and rebuild what is derived from the tables. A shaping load comes first, because it sets
 * the span (ResponseMaxIndex) that each later iteration file must cover. Iteration loads and saves
 * then work on either the common table or one table per active PM, as UseIndividual says. The
 * dialog forms only obtain a path and hand it to the forms that take one.
 */
#include "session/lrf_file_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/text_format.h"
#include "reconstruction/lrf_files.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShapingFilter = "Data file|*.dat|All files|*.*";
constexpr const char* kCannotOpen = "Cannot open this file for reading!";

void logLine(RunState& s, const std::string& text) {
    RichLog::Block b;
    b.add(text);
    s.expLog.append(b);
}

// The error_code overload reports a failed lookup as false instead of throwing, and a directory
// does not count as a file.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The messages of a read of a main LRF file. False when the command ends here.
bool reportRead(RunState& s, const LrfFileRead& r) {
    switch (r.status) {
        case LrfFileRead::Status::CannotOpen:
            s.host->message(kCannotOpen);
            return false;
        case LrfFileRead::Status::WrongFormat:
            s.host->message(kLrfWrongFormat);
            return false;
        case LrfFileRead::Status::NotFromZero:
            s.host->message(kLrfNotFromZero);
            return false;
        case LrfFileRead::Status::Ok:
            break;
    }
    // Interpolation is only reported; the read still counts as a success.
    if (r.interpolated) s.host->message(kLrfInterpolated);
    return true;
}

// The result is the last usable bin, not a count: loops run to it inclusively, and a table must
// have span + 1 filled bins to cover it.
int span(const RunState& s) {
    return std::clamp(s.lrf.ResponseMaxIndex, 0, kResponseLastBin);
}

// Negative bins are raised to 0 first, since their square root would be NaN. A bin of 25 gets
// sigma 5, one of -3 gets 0. Bins after `last` keep their old contents.
void sqrtSigma(const TResponse& lrf, TResponse& sigma, int last) {
    for (int b = 0; b <= last; ++b) sigma.set(b, std::sqrt(std::max(0.0, lrf[b])));
}

// What every load of a shaping LRF ends with: the span up to the first empty bin, the LRF ready,
// the copy kept for the head and tail of the iterations, the sigma and slope tables.
LrfCommandOutcome finishShapingLoad(RunState& s) {
    ResponseStore& r = s.lrf;
    r.ResponseMaxIndex = spanBeforeFirstZero(r.CommonResponse, r.ResponseMaxIndex);
    // Bins are 100 um wide, so the field shows the span in um: index 1500 becomes "150000".
    s.expView.eMaxIndex = std::to_string(r.ResponseMaxIndex * 100);
    s.flags.LrfReady = true;
    s.expView.cbResponseReady = true;
    s.expView.lRespready = "Yes";
    // Iteration loads overwrite CommonResponse later but leave this copy alone, so it has to be
    // taken here, while the table still holds the shaping LRF.
    r.ShapingLrf = r.CommonResponse;
    if (r.UseIndividual) BuildIndividualLrfs(s);
    r.ResponseMaxIndex = spanBeforeFirstZero(r.CommonResponse, r.ResponseMaxIndex);
    // The iterations divide the samples by the event energy from now on.
    s.settings.iter.cbCorrForEnergy = true;
    LrfCommandOutcome o;
    o.done = true;
    o.changes = ResetProcessedData(s) | Change::Lrf | Change::Settings | Change::Algorithms;
    ComputeSigmas(s);
    ComputeSlopes(s);
    return o;
}

// The tables are the LRFs of the next cycle: ready, with their sigmas, and the processed data stale.
LrfCommandOutcome finishIterationLoad(RunState& s) {
    // The loader has already filled the sigma tables, from files or as square roots, so
    // ComputeSigmas is not called here as it is after a shaping load. Only the slopes are still to
    // be derived.
    s.lrf.SigmaReady = true;
    s.flags.LrfReady = true;
    LrfCommandOutcome o;
    o.done = true;
    o.changes = ResetProcessedData(s) | Change::Lrf | Change::Settings;
    ComputeSlopes(s);
    return o;
}

// Setting lRespready to "No" closes the gate in LoadIterationLrfsFrom: further iteration files are
// refused until a shaping load sets it to "Yes" again. The outcome keeps done = false but still
// carries the changes, because the ready state has changed.
LrfCommandOutcome tooShort(RunState& s) {
    s.host->message(kLrfTooShort);
    s.expView.lRespready = "No";
    s.flags.LrfReady = false;
    LrfCommandOutcome o;
    o.changes = Change::Lrf | Change::Settings;
    return o;
}

LrfCommandOutcome loadOneIterationLrf(RunState& s, const std::string& path) {
    ResponseStore& r = s.lrf;
    const LrfFileRead lrf = readLrfFile(path, r.CommonResponse);
    if (!reportRead(s, lrf)) return {};
    const int last = span(s);
    // With a span of 1500, bins 0 to 1500 are needed, so 1501 must be filled. A longer file is
    // accepted and the span stays as it was.
    if (lrf.filledBins < last + 1) return tooShort(s);
    // For run3.dat this is run3SIGMA.dat, the name SaveIterationLrfsTo gives the sigma file. The
    // extension is .dat whatever that of the LRF file is.
    const std::string sigmaPath = pathWithoutExtension(path) + "SIGMA.dat";
    bool valid = false;
    if (!fileExists(sigmaPath)) {
        s.host->message(
            "LRF was loaded. The corresponding file with uncertainties was not found, sigma is set to sqrt "
            "of "
            "LRF");
    } else {
        const LrfFileRead sigma = readLrfFile(sigmaPath, r.ResponseSigma);
        // Sigma problems do not go through reportRead, because they do not end the command: the
        // LRF is kept and `valid` stays false, which selects the square-root fallback below.
        if (sigma.ok() && sigma.interpolated) s.host->message(kLrfInterpolated);
        if (!sigma.ok()) {
            s.host->message(
                "LRF was loaded. The corresponding file with uncertainties was found, but FAILED to load! "
                "Sigma "
                "is set to sqrt of LRF");
        } else if (sigma.filledBins < last + 1) {
            s.host->message(
                "LRF was loaded. The corresponding file with uncertainties was found, but reported too short "
                "range! Sigma is set to sqrt of LRF");
        } else {
            valid = true;
            s.host->message("LRF was loaded together with the corresponding file with uncertainties");
        }
    }
    // This also overwrites, up to the span, whatever a rejected sigma file left in the table.
    if (!valid) sqrtSigma(r.CommonResponse, r.ResponseSigma, last);
    return finishIterationLoad(s);
}

LrfCommandOutcome loadIndividualIterationLrfs(RunState& s, const std::string& path) {
    ResponseStore& r = s.lrf;
    std::string stem = pathWithoutExtension(path);
    // Picking lrf1.dat leaves the stem "lrf", from which PM 12 gets lrf12.dat and lrf12SIGMA.dat.
    // The last character is dropped without being looked at, so the picked name has to end with
    // the PM number 1.
    if (!stem.empty()) stem.pop_back();  // the "1" of the first PM's file
    const std::string ext = extensionOf(path);
    // Tables are indexed by PM number, which starts at 1, so one extra slot is needed and slot 0
    // is not loaded. The vectors only grow here, never shrink.
    const size_t n = static_cast<size_t>(std::max(0, s.pm.Count)) + 1;
    if (r.IndividualResponses.size() < n) r.IndividualResponses.resize(n);
    if (r.IndividualSigmas.size() < n) r.IndividualSigmas.resize(n);
    const int last = span(s);
    bool missing = false, failed = false;
    for (int pm = 1; pm <= s.pm.Count; ++pm) {
        if (!s.pm.Active[pm]) continue;
        const std::string number = std::to_string(pm);
        TResponse& lrf = r.IndividualResponses[static_cast<size_t>(pm)];
        const LrfFileRead read = readLrfFile(stem + number + ext, lrf);
        if (!reportRead(s, read)) return {};
        if (read.filledBins < last + 1) return tooShort(s);
        const std::string sigmaPath = stem + number + "SIGMA" + ext;
        TResponse& sigma = r.IndividualSigmas[static_cast<size_t>(pm)];
        bool valid = false;
        if (!fileExists(sigmaPath)) {
            missing = true;
        } else {
            const LrfFileRead sr = readLrfFile(sigmaPath, sigma);
            if (sr.ok() && sr.interpolated) s.host->message(kLrfInterpolated);
            // A sigma file that is too short is treated like an unreadable one, and only this PM
            // falls back to the square root.
            valid = sr.ok() && sr.filledBins >= last + 1;
            if (!valid) failed = true;
        }
        if (!valid) sqrtSigma(lrf, sigma, last);
    }
    // One message covers the whole set, and a failed file outranks a missing one: if PM 3 has no
    // sigma file and PM 7 has a bad one, the failure is reported.
    if (failed)
        s.host->message(
            "LRFs were loaded. The corresponding files with uncertainties were found, but I/O error was "
            "reported! "
            "Sigma is set to sqrt of LRF");
    else if (missing)
        s.host->message(
            "LRFs were loaded. The corresponding files with uncertainties were not found, sigma is set to "
            "sqrt of "
            "LRF");
    else
        s.host->message("LRFs were loaded together with the corresponding files with uncertainties (sigma)");
    return finishIterationLoad(s);
}

bool writeText(RunState& s, const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends exactly as they are in the text; text mode on Windows would
    // expand each LF again.
    std::ofstream f(path, std::ios::binary);
    if (f) f.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the last check brings out errors of buffered data, such as a full disk,
    // while they can still be reported.
    if (f) f.flush();
    if (!f) {
        s.host->message("Cannot write to file " + path);
        return false;
    }
    return true;
}

}  // namespace

void BuildIndividualLrfs(RunState& s) {
    BuildIndividualLrfs(s.lrf, s.pm, s.settings.exp.cbUseEstimatedGains);
}

LrfCommandOutcome LoadShapingLrf(RunState& s) {
    FileDialogRequest req;
    req.title = "Load response of the PMTs";
    req.filter = kShapingFilter;
    req.initialDir = expDataDialogFolder(s);
    const auto path = s.host->openFileDialog(req);
    // Cancelling returns the default outcome: not done, no changes.
    if (!path) return {};
    return LoadShapingLrfFrom(s, *path);
}

LrfCommandOutcome LoadShapingLrfFrom(RunState& s, const std::string& path) {
    const LrfFileRead r = readLrfFile(path, s.lrf.CommonResponse);
    if (!reportRead(s, r)) return {};
    // Turns the count of filled bins into a last index: 1501 bins give 1500, and an empty table
    // gives 0 rather than -1. It must be set before finishShapingLoad, which starts from this
    // value and shortens the span from there.
    s.lrf.ResponseMaxIndex = std::clamp(r.filledBins - 1, 0, kResponseLastBin);
    logLine(s, ">Response file: " + fs::path(path).filename().string());
    s.expView.eLRFfilename = path;
    return finishShapingLoad(s);
}

LrfCommandOutcome UseSimulatedShapingLrf(RunState& s) {
    // Nothing is read in this command: the table already in CommonResponse becomes the shaping
    // LRF, so it has to be ready. Otherwise the outcome asks the caller to show where one is
    // generated.
    if (!s.flags.LrfReady) {
        s.host->message(kResponseNotReady);
        LrfCommandOutcome o;
        o.showSimulationLrf = true;
        return o;
    }
    logLine(s, ">Response file: inherited from simulation module");
    s.expView.eLRFfilename = kInheritedLrf;
    return finishShapingLoad(s);
}

LrfCommandOutcome LoadIterationLrfs(RunState& s) {
    if (!ExperimentalModeOn(s)) return {};
    if (s.expView.lRespready == "No") {
        s.host->message(kFirstLoadShaping);
        return {};
    }
    FileDialogRequest req;
    req.title = s.lrf.UseIndividual ? "File name for the response of the 1st pmt should end with 1"
                                    : "Load PMT response";
    req.filter = kLrfDataFilter;
    req.initialDir = expDataDialogFolder(s);
    const auto path = s.host->openFileDialog(req);
    if (!path) return {};
    return LoadIterationLrfsFrom(s, *path);
}

LrfCommandOutcome LoadIterationLrfsFrom(RunState& s, const std::string& path) {
    // The dialog form makes the same two checks before it opens the dialog; they are repeated
    // because this form can be called directly with a path.
    if (!ExperimentalModeOn(s)) return {};
    if (s.expView.lRespready == "No") {
        s.host->message(kFirstLoadShaping);
        return {};
    }
    return s.lrf.UseIndividual ? loadIndividualIterationLrfs(s, path) : loadOneIterationLrf(s, path);
}

std::vector<std::string> SaveIterationLrfs(RunState& s) {
    FileDialogRequest req;
    req.title = s.lrf.UseIndividual ? "Template file name (no extension!). PMT # will be added automatically!"
                                    : "Save LRF";
    req.filter = kLrfDataFilter;
    req.defaultExt = "dat";
    req.initialDir = s.WorkDir;
    const auto path = s.host->saveFileDialog(req);
    if (!path) return {};
    return SaveIterationLrfsTo(s, *path);
}

std::vector<std::string> SaveIterationLrfsTo(RunState& s, const std::string& path) {
    const ResponseStore& r = s.lrf;
    const int last = span(s);
    // Built once, so all files of one save carry the same time and simulation number in their
    // headers.
    const std::string version = "> Program version: 062; Local date/time: " + formatDateTime(s.host->now()) +
                                "; Simulation #" + std::to_string(s.settings.sim.SimNumber);
    const std::string stem = pathWithoutExtension(path);
    std::vector<std::string> written;
    // Only files that were written completely are listed. After a failed write the callers stop
    // and return the list so far, so it may be shorter than the set asked for.
    auto save = [&](const std::string& file, const std::string& text) {
        if (!writeText(s, file, text)) return false;
        written.push_back(file);
        return true;
    };
    if (!r.UseIndividual) {
        if (!save(path,
                  lrfTableText(version, "> Light response function", kLrfFormatLine, r.CommonResponse, last)))
            return written;
        if (r.SigmaReady)
            save(stem + "SIGMA.dat",
                 lrfTableText(version, "> File of standard deviation. Correspondiong LRF filename: " + path,
                              kSigmaFormatLine, r.ResponseSigma, last));
        return written;
    }
    for (int pm = 1; pm <= s.pm.Count; ++pm) {
        // Inactive PMs get no file, nor does a PM whose number lies beyond the tables built so
        // far.
        if (!s.pm.Active[pm] || static_cast<size_t>(pm) >= r.IndividualResponses.size()) continue;
        const std::string number = std::to_string(pm);
        const std::string file = stem + number + ".dat";
        if (!save(file, lrfTableText(version, "> Light response function for PMT# " + number, kLrfFormatLine,
                                     r.IndividualResponses[static_cast<size_t>(pm)], last)))
            return written;
        if (r.SigmaReady && static_cast<size_t>(pm) < r.IndividualSigmas.size() &&
            !save(stem + number + "SIGMA.dat",
                  lrfTableText(version,
                               "> File of standard deviation for PMT# " + number +
                                   " Corresponding LRF filename: " + file,
                               kSigmaFormatLine, r.IndividualSigmas[static_cast<size_t>(pm)], last)))
            return written;
    }
    return written;
}

Changes ScaleLrfToAverageEnergy(RunState& s) {
    if (s.lrf.UseIndividual) return {};
    const auto& records = s.events.records;
    if (records.empty()) {
        s.host->message(kScaleNeedsData);
        return {};
    }
    double sum = 0.0;
    for (const TOneEvent& e : records) sum += e.Energy;
    const double average = sum / static_cast<double>(records.size());
    // A zero factor would wipe out the whole LRF.
    if (average == 0.0) {
        s.host->message(kZeroAverageEnergy);
        return {};
    }
    TResponse& L = s.lrf.CommonResponse;
    // With energies 0.8, 1.2 and 1.6 the average is 1.2, and a bin of 50 becomes 60. Bins beyond
    // the span are not scaled.
    for (int b = 0; b <= span(s); ++b) L.set(b, L[b] * average);
    return ResetProcessedData(s) | Change::Lrf;
}

Changes setLrfModel(RunState& s, bool individual) {
    ResponseStore& r = s.lrf;
    Changes c = Change::Lrf | Change::Settings | Change::Algorithms;
    // The sigmas belong to the model being left. While this is false, SaveIterationLrfsTo writes
    // no SIGMA files.
    r.SigmaReady = false;
    if (individual) {
        r.UseIndividual = true;
        c |= ResetProcessedData(s);
        // The per-PM tables are derived afresh from the common LRF, so individual LRFs loaded from
        // files earlier do not survive choosing this model again.
        BuildIndividualLrfs(s);
    } else {
        r.UseIndividual = false;
    }
    // Without a ready LRF there is nothing to derive sigmas and slopes from. UseIndividual is
    // already set by now, so both calls see the new model.
    if (s.flags.LrfReady) {
        ComputeSigmas(s);
        ComputeSlopes(s);
    }
    c |= ResetProcessedData(s);
    s.expView.bUndoIterationEnabled = false;
    return c;
}

}  // namespace zarp
