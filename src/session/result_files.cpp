/*
 * Builds the text of the result files in memory and writes them to disk, by default below the
 * dated data folder. The text builders only read the run state. The two save commands check that
 * their result is still valid, ask for a path, build the text and write it. Only after a
 * successful write do they flag the simulation number to advance and store the parameters beside
 * the result. Failures are shown through the host and come back as an empty string, false or no
 * value.
 */
#include "session/result_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/file_io.h"
#include "core/text_format.h"
#include "session/parameter_file.h"
#include "simulation/simulation_reports.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

// Two C strings cannot be joined with +, so the builders below wrap a bare literal in std::string
// before adding this.
const char* const kEol = "\r\n";

std::string num(int64_t v) {
    return std::to_string(v);
}

void ioError(RunState& s, const std::string& path, const std::string& why = {}) {
    s.host->message("I/O error: cannot write file " + path + (why.empty() ? "" : ": " + why));
}

// Empty when the folder is there, else the message with the system's reason.
std::string makeDir(const fs::path& p) {
    // With an error code, is_directory returns false instead of throwing, so an unreadable path
    // also goes on to createFolder, whose text becomes the reason.
    std::error_code ec;
    if (fs::is_directory(p, ec)) return {};
    return createFolder(p.string());
}

}  // namespace

std::string resultHeaderLine(const LocalDateTime& now, int32_t simNumber) {
    return "> Program version: 062; Local date/time: " + formatDateTime(now) + "; Simulation #" +
           num(simNumber);
}

std::string pmtHitsFileText(const RunState& s, const LocalDateTime& now) {
    std::string t;
    t += resultHeaderLine(now, s.settings.sim.SimNumber) + kEol;
    t += std::string("> Distribution of PMT hits") + kEol;
    t += std::string("> Source X and Y: (um)") + kEol;
    t += "> " + num(s.settings.sim.iSH) + " " + num(s.settings.sim.iSV) + kEol;
    t += std::string("> ") + kEol;
    t += std::string("> Format: PMTcenter-X PMTcenter-Y Num_hits") + kEol;
    // PM entries count from 1 to Count inclusive, and disabled PMs get a row too, so row k is PM
    // k.
    for (int k = 1; k <= s.pm.Count; ++k)
        t += formatSci23(s.pm.X[k]) + " " + formatSci23(s.pm.Y[k]) + " " + num(s.signals.Hits[k]) + kEol;
    return t;
}

std::string runSummaryText(const RunState& s) {
    const auto& sim = s.settings.sim;
    const RepeatRunStats& r = s.repeat;
    std::string t;
    t += "Simulation # " + num(sim.SimNumber) + kEol;
    // A run of parallel streams names its stream, so that it can be made again; the classic file
    // keeps its layout.
    if (r.stream.parallel) t += "> Random stream: " + runStreamText(r.stream) + kEol;
    t += std::string("> Source X and Y: (um)") + kEol;
    t += "> " + num(sim.iSH) + " " + num(sim.iSV) + kEol;
    t += std::string("> ") + kEol;
    t += std::string("> Averaged reconstructed position:") + kEol;
    t += "> " + num(roundToInt(r.meanX)) + " " + num(roundToInt(r.meanY)) + kEol;
    t += std::string("> ") + kEol;
    t += std::string("> Standard deviations:") + kEol;
    t += "> " + num(roundToInt(r.sigmaX)) + " " + num(roundToInt(r.sigmaY)) + kEol;
    t += std::string("> ") + kEol;
    t += std::string("> Spatial resolution (assuming Gaussian distribution!):") + kEol;
    t += std::string(sim.cbApplyDistortionCorrection
                         ? "> (and taking into account the distortion corrections)"
                         : "> (and NOT taking into account the distortion corrections)") +
         kEol;
    t += "> " + num(r.fwhmX) + " " + num(r.fwhmY) + kEol;
    t += std::string("> ") + kEol;
    t += "> Reconstructed positions for " + num(r.events) + " neutrons X, Y in um:" + kEol;
    // Events count from 0, unlike the PMs. The value of r.events must not exceed the size of RunX
    // and RunY, and 0 leaves the heading without rows.
    for (int i = 0; i < r.events; ++i) t += formatSci23(s.RunX[i]) + " " + formatSci23(s.RunY[i]) + kEol;
    return t;
}

std::string registeredEventsText(const RunState& s) {
    std::string t = std::string("> X[um] Y[um] Energy") + kEol;
    for (const TOneEvent& e : s.events.records)
        t += formatSci23(e.X) + " " + formatSci23(e.Y) + " " + formatSci23(e.Energy) + kEol;
    return t;
}

std::string prepareDatedFolder(RunState& s) {
    // The date is read at each call, so a save after midnight goes to the new day's folder,
    // whatever WorkDir holds.
    const fs::path day = fs::path(s.ProgramDir) / "Data" / formatDate(s.host->now());
    if (const std::string why = makeDir(day); !why.empty()) {
        s.host->message(why);
        return {};
    }
    return day.string();
}

// The disk is reached only through `exists`, and the search ends at the first name it reports
// free. For simulation 12 with "#12--" and "#12_1--" of that date taken, the result is "#12_2--"
// plus the date.
std::string resultFolderName(int32_t simNumber, const std::string& date,
                             const std::function<bool(const std::string&)>& exists) {
    const std::string plain = "#" + num(simNumber) + "--" + date;
    if (!exists(plain)) return plain;
    for (int64_t n = 1;; ++n) {
        const std::string name = "#" + num(simNumber) + "_" + num(n) + "--" + date;
        if (!exists(name)) return name;
    }
}

std::string createResultFolder(RunState& s, const std::string& datedFolder) {
    // The caller has to rule out an empty datedFolder, which prepareDatedFolder returns on
    // failure: the new folder would then be relative to the process's current folder.
    const fs::path base(datedFolder);
    const std::string name =
        resultFolderName(s.settings.sim.SimNumber, formatDate(s.host->now()), [&](const std::string& n) {
            // A failed look-up counts as "not there", so the name is accepted and makeDir then
            // tries to create it.
            std::error_code ec;
            return fs::exists(base / n, ec);
        });
    const fs::path p = base / name;
    if (const std::string why = makeDir(p); !why.empty()) {
        s.host->message(why);
        return {};
    }
    return p.string();
}

bool writeResultFile(RunState& s, const std::string& path, const std::string& text) {
    if (const std::string why = saveFile(path, text); !why.empty()) {
        ioError(s, path, why);
        return false;
    }
    return true;
}

namespace {

// Gives no value when the folder cannot be created, after prepareDatedFolder has shown the reason,
// or when the dialog returns none. The folder is only where the dialog starts; the user may choose
// a path elsewhere.
std::optional<std::string> askResultPath(RunState& s, const std::string& title) {
    const std::string folder = prepareDatedFolder(s);
    if (folder.empty()) return std::nullopt;
    FileDialogRequest r;
    r.title = title;
    r.filter = "Data file|*.dat|All files|*.*";
    r.defaultExt = "dat";
    r.initialDir = folder;
    return s.host->saveFileDialog(r);
}

// The file is saved under this simulation number: the number moves on before the next run, and the
// set-up that produced the result is written beside it.
void afterResultSaved(RunState& s, const std::string& path) {
    // Only a flag is set here. SimNumber itself changes in ApplyPendingSimNumberAdvance, so the
    // parameters stored next, and further saves of the same result, still carry the number of this
    // run.
    s.flags.AdvanceSimNumber = true;
    saveParametersBesideResult(s, fs::path(path).parent_path().string());
}

}  // namespace

std::optional<std::string> SavePmtHits(RunState& s) {
    // BeginRun and InvalidateResults both clear this flag, so hits from before a new run or a
    // change that invalidates results are refused.
    if (!s.flags.SingleResultShown) {
        s.host->message(kDataNotReady);
        return std::nullopt;
    }
    const auto path = askResultPath(s, "Save PMT hits");
    if (!path) return std::nullopt;
    if (!writeResultFile(s, *path, pmtHitsFileText(s, s.host->now()))) return std::nullopt;
    afterResultSaved(s, *path);
    return path;
}

std::optional<std::string> SaveReconstructionData(RunState& s) {
    if (!s.flags.RepeatResultShown) {
        s.host->message(kDataNotReady);
        return std::nullopt;
    }
    const auto path = askResultPath(s, "Save reconstruction data");
    if (!path) return std::nullopt;
    std::string text;
    if (s.settings.sim.cbResetEvents) {
        text = runSummaryText(s);
    } else if (s.events.records.empty()) {
        // Returning here leaves the chosen path unwritten and the simulation number where it is.
        s.host->message("No events to save!");
        return std::nullopt;
    } else {
        text = registeredEventsText(s);
    }
    if (!writeResultFile(s, *path, text)) return std::nullopt;
    afterResultSaved(s, *path);
    return path;
}

}  // namespace zarp
