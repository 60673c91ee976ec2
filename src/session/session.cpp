#include "session/session.h"

#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/text_format.h"
#include "geometry/detector_couplings.h"
#include "persistence/user_defaults.h"
#include "physics/photon_yield.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/main_fields.h"
#include "session/parameter_session.h"
#include "session/yield_commands.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

// Writing errors are reported as the system reports them.
void reportWriteError(RunState& s, const fs::path& p) {
    s.host->message("I/O error: cannot write file " + p.string());
}

void writeDefaults(RunState& s) {
    if (!writeUserDefaults(userDefaultFieldsOf(s), defaultsDir(s), s.host->now()))
        reportWriteError(s, fs::path(defaultsDir(s)) / kUserDefaultsFile);
}

void writePlacementFile(RunState& s) {
    if (!writePlacement(s.host->captureWindowPlacement(), defaultsDir(s)))
        reportWriteError(s, fs::path(defaultsDir(s)) / kPlacementFile);
}

}  // namespace

std::string defaultsDir(const RunState& s) {
    return (fs::path(s.ProgramDir) / "Defaults").string();
}

std::string dataDayDir(const RunState& s) {
    return (fs::path(s.ProgramDir) / "Data" / formatDate(s.host->now())).string();
}

void initialiseMainWindowState(RunState& s, const std::string& programDir) {
    s.pm.Count = 4;
    RichLog::Block b;
    b.add("Single point simulation log; Initiated on " + formatDateTime(s.host->now())).newline();
    s.log.insertAtTop(b);
    updateSipmPixels(s.settings.det);
    s.ProgramDir = programDir;
}

std::string nextAutoLogPath(const std::string& dir) {
    for (int n = 1;; ++n) {
        fs::path p = fs::path(dir) / ("autolog" + std::to_string(n) + ".rtf");
        std::error_code ec;
        if (!fs::exists(p, ec)) return p.string();
    }
}

bool runStartupSequence(RunState& s) {
    s.flags.StartingUp = true;
    auto& set = s.settings;
    std::error_code ec;

    // 1. The user's defaults and the window placement.
    if (fs::is_directory(defaultsDir(s), ec)) {
        readUserDefaults(userDefaultFieldsOf(s), defaultsDir(s), s.host->now());
        s.host->applyWindowPlacement(readPlacement(defaultsDir(s)));
    }
    // 2. Experimental-data mode is left.
    if (ExperimentalModeOn(s)) ExitExpMode(s);
    s.flags.SimulationMode = true;

    // 3.
    if (s.host->screenHeight() < 900)
        s.host->message("Current screen resolution is below the minimum requirement!");

    // 4. The "4 PMTs" arrangement; run and result flags cleared.
    set.det.coPMTarrangement = 1;
    s.pm.FromTable = false;
    s.flags.RunInProgress = s.flags.StopRequested = s.flags.EditPending = false;
    s.flags.SingleResultShown = s.flags.RepeatResultShown = false;
    s.flags.LrfReady = false;
    s.flags.AdvanceSimNumber = false;
    s.flags.GeneratedLayout = true;
    ApplyArrangement(s);
    // 5. The random generators: a start seed drawn from the UTC time of day, shown in seSeed.
    set.sim.seSeed = StartupSeed(s.rng, s.host->utcNow());

    // 6. Auxiliary settings back to their start values.
    s.view.lrfLengthText = "0";
    set.det.lbAnodesOrientation = 0;
    set.sim.cbShowCorrected = false;
    set.sim.coAlgorithmSelector = 0;
    for (int i = 0; i <= kMaxPms; ++i) s.pm.Disabled[i] = false;
    s.pm.DisabledCount = 0;
    set.sim.eEffDP = TextValue{"0.05", 0.05};

    // 7. Default optics: no waveshifters.
    set.det.cbWaveshifterDetConf = false;

    // 8. Every PM entry.
    s.pm.resetAll();
    s.signals.clear();

    // 9. PM type "PMT"; no proton and triton tracks.
    updateSipmPixels(set.det);
    set.det.cbxPMsi = 0;
    set.sim.cbProtTrit = false;
    // All primary electrons reach the MSGC until the user says otherwise; the drift model's electron
    // numbers follow.
    set.calc.eCollectionFactor = TextValue{"1", 1.0};
    UpdateDerived(s);

    // 10. Round photocathodes.
    set.det.cbPMTshape = 0;

    // 11. The experimental-data page: no events, the default range, one LRF and none ready.
    set.exp.cbuseFirstEvents = false;
    set.exp.eUseEventsFrom = TextValue{"1", 1.0};
    set.exp.euseEventsTo = TextValue{std::to_string(kDefaultEventsTo), kDefaultEventsTo};
    s.expView.eEventsLoaded = "0";
    s.expView.lRespready = "No";
    s.lrf.UseIndividual = false;

    // 12. "4 PMTs" again.
    set.det.coPMTarrangement = 1;
    ApplyArrangement(s);

    // 13. The set-up of the last exit.
    offerLastParameters(s);

    // 14. The dated data folder becomes the work folder of this program run and the automatic log is
    // named there. Every path is built from it or from the program folder: the process's current folder
    // is never changed, since the batch program and worker threads share it.
    fs::path day = dataDayDir(s);
    fs::create_directories(day, ec);
    const bool dataFolder = !ec && fs::is_directory(day);
    if (!dataFolder) {
        // The program runs on without its automatic log; the set-up is completed all the same.
        s.host->message("Cannot create folder " + day.string() + ": " + (ec ? ec.message() : "not a folder"));
    } else {
        s.WorkDir = day.string();
        s.AutoLog = nextAutoLogPath(s.WorkDir);
        // The log of this program run claims its file at once, so a second start the same day gets
        // the next number.
        if (!s.log.saveRtf(s.AutoLog)) reportWriteError(s, s.AutoLog);
    }

    // 15. The gas-cell planes in order.
    s.flags.StartingUp = false;
    commitField(s, "iMStoWind", std::to_string(set.det.iMStoWind));

    // 16. Area responses for every enabled PM switch the area dependence on.
    if (s.flags.SimulationMode && s.pm.allEnabledHaveAreaMaps()) set.sim.cbApplyArea = true;
    // 17.
    InvalidateResults(s);
    s.flags.GeometryCorrected = false;
    return dataFolder;
}

void exitWithoutSaving(RunState& s) {
    s.flags.CloseRequested = true;
    writeDefaults(s);
}

bool closeMainWindow(RunState& s) {
    if (s.flags.RunInProgress) return false;
    s.flags.CloseRequested = true;
    if (s.settings.menu.Alwayssaveparametersonexit1 || s.host->askYesNo("Remember parameters?")) {
        saveParametersAndExit(s);
        return true;
    }
    writeDefaults(s);
    if (s.settings.menu.Saveplacementonexit1) writePlacementFile(s);
    return true;
}

void saveWindowPlacementNow(RunState& s) {
    writePlacementFile(s);
}

void resetWindowPositions(RunState& s) {
    s.host->applyWindowPlacement(resetPlacement());
}

void saveLogAs(RunState& s) {
    fs::path day = dataDayDir(s);
    std::error_code ec;
    fs::create_directories(day, ec);
    FileDialogRequest r;
    r.title = "Save log text";
    r.filter = "Rich text|*.rtf|All files|*.*";
    r.defaultExt = "rtf";
    r.initialDir = day.string();
    auto path = s.host->saveFileDialog(r);
    if (!path) return;
    // A file the user names is saved as every other save is; the automatic log, rewritten after
    // every run, keeps its writing in place.
    if (const std::string why = saveFile(*path, s.log.toRtf()); !why.empty())
        s.host->message("I/O error: cannot write file " + *path + ": " + why);
}

void showProcessorCount(RunState& s) {
    s.settings.sim.eCPUcores = std::to_string(s.host->processorCount());
}

void setAllGainsToUnity(RunState& s) {
    for (int i = 0; i <= kMaxPms; ++i) s.pm.Gain[i] = 1.0;
    InvalidateResults(s);
}

}  // namespace zarp
