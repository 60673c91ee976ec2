#include "session/experimental_commands.h"

#include <filesystem>
#include <system_error>

#include "core/numeric.h"
#include "core/text_format.h"
#include "expdata/conditioning.h"
#include "expdata/filters.h"
#include "geometry/pm_layout.h"
#include "session/alg_fields.h"
#include "session/array_settings.h"
#include "session/main_fields.h"
#include "session/parameter_session.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

constexpr const char* kDataFilter = "Data file|*.dat|All files|*.*";
constexpr const char* kWrongPositions =
    "Wrong format! Should be: every PMT record is a line, first X then Y, in microns)";
constexpr const char* kEventFileWrong = "Event file has wrong format! Aborting";
constexpr const char* kEventFileMissing = "Could not open the event file! Aborting";
constexpr const char* kNo2D = "2D response is not supported! Switching to 1D";

// Lines ending in CR LF as paragraphs of the experimental-data log.
void appendLog(RunState& s, const std::string& text) {
    RichLog::Block b;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t e = text.find("\r\n", start);
        if (e == std::string::npos) e = text.size();
        if (!first) b.newline();
        b.add(text.substr(start, e - start));
        first = false;
        start = e + 2;
    }
    s.expLog.append(b);
}

std::string bareName(const std::string& path) {
    return fs::path(path).filename().string();
}

bool canOpen(const std::string& path) {
    LineReader r;
    return r.open(path);
}

// The centres of a positions file become the PM table, every PM of it enabled and read out.
void takeCentres(RunState& s, const PmPositionsFile& f) {
    s.pm.Count = static_cast<int>(f.centres.size());
    for (int i = 1; i <= s.pm.Count; ++i) {
        s.pm.X[i] = f.centres[static_cast<size_t>(i - 1)].x;
        s.pm.Y[i] = f.centres[static_cast<size_t>(i - 1)].y;
        s.pm.Disabled[i] = false;
        s.pm.Active[i] = true;
    }
    s.pm.DisabledCount = 0;
    s.pm.FromTable = true;
    s.flags.GeneratedLayout = false;
}

void activateEnabledPms(RunState& s) {
    for (int i = 1; i <= s.pm.Count; ++i) s.pm.Active[i] = !s.pm.Disabled[i];
}

// The arrangement "From file/table", locked while data are loaded. `asUser`: chosen as the user
// would, with what the choice applies (area responses forgotten, active PMs selected).
void selectTableArrangement(RunState& s, bool asUser) {
    if (asUser) {
        setMainWindowChoice(s, "coPMTarrangement", kArrangementFromTable);
    } else {
        s.settings.det.coPMTarrangement = kArrangementFromTable;
        s.pm.FromTable = true;
    }
    s.expView.coPMTarrangementEnabled = false;
}

// Two-dimensional LRFs are not used with loaded data.
void force1D(RunState& s) {
    if (!s.settings.alg.cbForce2Dresponse && !s.lrf.Mode2D) return;
    s.host->message(kNo2D);
    SetForce1D(s, true);
}

void logFileError(RunState& s, const std::optional<EventFileError>& e) {
    if (e) appendLog(s, "Event file: " + e->describe() + "\r\n");
}

// What a data set makes usable, for experimental and simulated sets alike.
void enterDataSet(RunState& s) {
    auto& v = s.expView;
    v.bPerformIterationsEnabled = true;
    v.bShowHitsStatEnabled = true;
    v.eventRangeEnabled = true;
    v.eEventsLoaded = std::to_string(s.eventSet.EventCount);
    s.settings.exp.iPMTNum = 1;
    // Process data runs here in silent mode, with CoG, once it exists: it gives the CoG positions of
    // all events.
}

}  // namespace

std::string expDataDialogFolder(const RunState& s) {
    std::error_code ec;
    const fs::path data = fs::path(s.ProgramDir) / "Data";
    return fs::is_directory(data, ec) ? data.string() : s.ProgramDir;
}

// ---- reset and exit -----------------------------------------------------------------------------

Changes ResetProcessedData(RunState& s, bool silent) {
    // Outside experimental-data mode there are no processed data: the registered events of the
    // simulation runs are theirs.
    if (!ExperimentalModeOn(s)) return {};
    s.events.records.clear();
    s.RegisteredCount = 0;
    ProcessState& ps = s.process;
    ps.EventMapMode = 0;
    ps.map.valid = false;
    ps.RecDataAvailable = false;
    ps.cbPlotReconstruction = ps.cbPlotEnergy = ps.cbPlotIterError = false;
    ps.iScreenBinsEnabled = false;
    // The gain estimation can no longer use the energies of the processed events.
    ps.cbUseEnergyEstimation = false;
    ps.cbUseEnergyEstimationEnabled = false;
    Changes c = Change::Settings;
    if (!silent) c |= Change::DetectorView;
    return c;
}

void ResetExperimentalMode(RunState& s) {
    auto& exp = s.settings.exp;
    // 1. Every PM back in, with unit gains and no cut-off.
    for (int i = 1; i <= s.pm.Count; ++i) {
        s.pm.Disabled[i] = false;
        s.pm.Active[i] = true;
        s.pm.EstimatedGain[i] = 1.0;
        s.pm.CutOff[i] = kNoCutOff;
        s.pm.Gain[i] = 1.0;
    }
    s.pm.DisabledCount = 0;
    // 2. Cut-offs off, the sum window open, the default range end (no change handlers run).
    exp.cbEnableCutOffs = false;
    exp.cbSumCutOffs = false;
    exp.eMinSum = TextValue{"0", 0.0};
    exp.eMaxSum = TextValue{"1e10", kNoCutOff};
    exp.euseEventsTo = TextValue{std::to_string(kDefaultEventsTo), kDefaultEventsTo};
    // The gain switches and displays of the gains tab and the photoelectron conversion (step 5).
    resetConditioning(exp, s.pm);
    // 3.
    setAutomaticArrayData(exp, true);
    s.eventSet.EventCount = 0;
    s.eventSet.FileName.clear();
    s.expView.eEventsLoaded = "0";
    // 4. The shaping LRF is forgotten; one LRF for all PMs.
    s.expView.lRespready = "No";
    s.lrf.UseIndividual = false;
    s.expView.eLRFfilename.clear();
    s.expView.eMaxIndex = "??";
    // 5. The energy filter and both spatial filters off.
    resetFiltersForExperimentalMode(s.settings.filters);
    // 6.
    if (ExperimentalModeOn(s)) ResetProcessedData(s);
    // 7.
    s.eventSet.PmPositionsLoaded = false;
    s.eventSet.Simulated = false;
    s.flags.SimulationMode = true;
}

Changes ExitExpMode(RunState& s) {
    auto& exp = s.settings.exp;
    auto& v = s.expView;
    exp.cbLoadExperimental = false;
    exp.cbLoadSimulated = false;
    ResetExperimentalMode(s);
    // The source boxes are both off: either source can be loaded again.
    v.bLoadFromMaskSimEnabled = true;
    v.bloadPMTplacementEnabled = true;
    v.bLoadExpDataEnabled = false;
    v.cbShowSimGainsEnabled = false;
    v.bCompareRSgainsEnabled = false;
    v.bCompareRAgainsEnabled = false;
    v.eventRangeEnabled = false;
    // The regular array again: "N by M  PMTs", chosen as the user would.
    v.coPMTarrangementEnabled = true;
    s.flags.GeneratedLayout = true;
    s.pm.FromTable = false;
    setMainWindowChoice(s, "coPMTarrangement", kArrangementNbyM);
    s.flags.SimulationMode = true;
    s.eventSet.Simulated = false;
    v.iWeightSmoothingFWHMEnabled = false;
    exp.eLoadedExpData.clear();
    v.bOverlayActualEnabled = false;
    return Change::Settings | Change::DetectorView | Change::Algorithms;
}

// ---- PM positions -------------------------------------------------------------------------------

ExpCommandOutcome LoadPmPositions(RunState& s) {
    FileDialogRequest r;
    r.title = "Load PMT positions (every PMT - one line, first X then Y, in microns)";
    r.filter = kDataFilter;
    r.initialDir = expDataDialogFolder(s);
    const auto path = s.host->openFileDialog(r);
    if (!path) return {};
    return LoadPmPositionsFrom(s, *path);
}

ExpCommandOutcome LoadPmPositionsFrom(RunState& s, const std::string& path) {
    ExpCommandOutcome o;
    const PmPositionsFile f = readPmPositions(path);
    if (f.status == PmPositionsFile::Status::CannotOpen) {
        s.host->message("Cannot open this file for reading!");
        return o;
    }
    if (f.status == PmPositionsFile::Status::Empty) {
        s.host->message("File is empty!");
        return o;
    }
    // 2. A new array: everything of the previous data set goes.
    ResetExperimentalMode(s);
    selectTableArrangement(s, true);
    setMainWindowChoice(s, "lbActiveMode", 1);
    s.expView.cbShowSimGainsEnabled = false;
    o.changes = Change::Settings | Change::DetectorView;
    // 3.
    if (f.status == PmPositionsFile::Status::WrongFormat) {
        s.host->message(kWrongPositions);
        if (f.error) appendLog(s, "PMT position file: " + f.error->describe() + "\r\n");
        return o;
    }
    takeCentres(s, f);
    // 4. Experimental-data mode: the array is the file's, the simulation commands rest. (The source
    // box first: unchecking the simulated source would reset the mode.)
    setInputDataChoice(s, "cbLoadExperimental", 1);
    s.eventSet.PmPositionsLoaded = true;
    s.flags.SimulationMode = false;
    s.expView.bLoadExpDataEnabled = true;
    s.expView.iWeightSmoothingFWHMEnabled = true;
    // 5. PMs must not overlap at the step found.
    EvaluateArrayGeometryCommand(s);
    const std::optional<double> step = parseReal(s.settings.exp.eStep.text);
    if (step && *step <= s.settings.det.iPMTd)
        s.settings.det.iPMTd = static_cast<int32_t>(roundToInt(*step - 1000.0));
    // 6.
    activateEnabledPms(s);
    // 7.
    appendLog(s, ">PMT position file: " + bareName(path) + "\r\n");
    // 8. No LRF of this array yet.
    s.lrf.CommonResponse.clear();
    s.expView.lRespready = "No";
    s.expView.cbResponseReady = false;
    s.settings.sim.cbKnowsGains = true;
    s.settings.sim.cbReconstructEnenrgy = true;
    o.hideResponseWindows = true;
    selectTableArrangement(s, false);
    o.done = true;
    o.changes |= Change::Lrf | Change::Algorithms;
    return o;
}

// ---- experimental events ------------------------------------------------------------------------

ExpCommandOutcome LoadExperimentalEvents(RunState& s) {
    s.expView.eventsProgressPercent = 0;
    s.detView.mode = ViewMode::Navigation;
    FileDialogRequest r;
    r.title = "Load experimental data";
    r.filter = kDataFilter;
    r.initialDir = expDataDialogFolder(s);
    const auto path = s.host->openFileDialog(r);
    if (!path) return {};
    return LoadExperimentalEventsFrom(s, *path);
}

ExpCommandOutcome LoadExperimentalEventsFrom(RunState& s, const std::string& path) {
    ExpCommandOutcome o;
    if (!s.eventSet.PmPositionsLoaded) return o;
    s.detView.mode = ViewMode::Navigation;
    o.changes = Change::Settings;
    // 1.
    if (!canOpen(path)) {
        s.host->message(kEventFileMissing);
        return o;
    }
    BeginRun(s, 20);
    // 2.
    const std::optional<int32_t> header = scanHeaderLines(path);
    if (!header) {
        s.host->message("Wrong format!");
        EndRun(s);
        return o;
    }
    // 3. The counter shows the running count on silver.
    auto& v = s.expView;
    v.eEventsLoadedCounting = true;
    EventLineShape shape;
    shape.pmCount = s.pm.Count;
    const EventCountResult c = countEvents(path, *header, shape, [&](int32_t n) {
        v.eEventsLoaded = std::to_string(n);
        s.host->processEvents();
    });
    v.eEventsLoadedCounting = false;
    if (!c.ok) {
        s.host->message(kEventFileWrong);
        logFileError(s, c.error);
        v.eEventsLoaded = "0";
        EndRun(s);
        return o;
    }
    // 4.
    EventSet& set = s.eventSet;
    set.EventCount = c.count;
    set.HeaderLines = *header;
    set.Simulated = false;
    set.FileName = path;
    set.MaxSignal = c.maxSignal;
    auto& exp = s.settings.exp;
    if (c.count < kDefaultEventsTo) exp.euseEventsTo = TextValue{std::to_string(c.count), double(c.count)};
    // 5.
    force1D(s);
    // 6.
    EndRun(s);
    enterDataSet(s);
    appendLog(s, ">Experimental data file: " + bareName(path) + "\r\n");
    // 8.
    o.showReconstructTab = true;
    o.showLogWindow = true;
    exp.eLoadedExpData = path;
    o.done = true;
    o.changes |= Change::DetectorView | Change::Algorithms;
    return o;
}

// ---- simulated events ---------------------------------------------------------------------------

ExpCommandOutcome LoadSimulatedEvents(RunState& s) {
    if (!s.settings.exp.cbLoadSimulated) setInputDataChoice(s, "cbLoadSimulated", 1);
    s.detView.mode = ViewMode::Navigation;
    FileDialogRequest r;
    r.title =
        "Load neutron mask simulation log data (uniform illumination of the detector is needed for correct "
        "operation!)";
    r.filter = kDataFilter;
    const auto path = s.host->openFileDialog(r);
    if (!path) return {};
    return LoadSimulatedEventsFrom(s, *path);
}

ExpCommandOutcome LoadSimulatedEventsFrom(RunState& s, const std::string& path) {
    ExpCommandOutcome o;
    o.changes = Change::Settings;
    EventSet& set = s.eventSet;
    if (!s.settings.exp.cbLoadSimulated) setInputDataChoice(s, "cbLoadSimulated", 1);
    s.detView.mode = ViewMode::Navigation;
    // 1. The PM centres of the run.
    const fs::path folder = fs::path(path).parent_path();
    const PmPositionsFile map = readPmtMap((folder / "PMTmap.dat").string());
    if (map.status == PmPositionsFile::Status::CannotOpen) {
        s.host->message("Cannot open \"PMTmap.dat\" file with positions of PMT centers!");
        set.PmPositionsLoaded = false;
        return o;
    }
    if (map.status != PmPositionsFile::Status::Loaded) {
        s.host->message(kWrongPositions);
        if (map.error) appendLog(s, "PMTmap.dat: " + map.error->describe() + "\r\n");
        set.PmPositionsLoaded = false;
        return o;
    }
    // 2. The set-up of the run, read as a parameter file with the log's folder as its data folder.
    const std::string ini = fs::path(path).replace_extension(".ini").string();
    if (!canOpen(ini)) {
        s.host->message("The corresponding ini file was not found! Aborting");
        return o;
    }
    set.PmPositionsLoaded = true;
    loadParameterFile(s, ini, parameterLoadHooks());
    o.changes |= Change::ParameterFile;
    // 3.
    if (s.settings.det.lbActiveMode == 0) {
        s.host->message("Active rings mode is not supported! Aborting");
        set.PmPositionsLoaded = false;
        return o;
    }
    // 4. The array of the run is the one of PMTmap.dat; the gas of the run with what follows from it.
    force1D(s);
    takeCentres(s, map);
    for (const char* field : {"iCF4P", "eGasTemperature", "eHe3pressure", "iMStoWind"})
        commitField(s, field, fieldText(s, field));
    activateEnabledPms(s);
    o.changes |= Change::DetectorView | Change::Schematic;
    // 5.
    if (!canOpen(path)) {
        s.host->message(kEventFileMissing);
        set.PmPositionsLoaded = false;
        return o;
    }
    EventLineShape shape;
    shape.pmCount = s.pm.Count;
    shape.simulated = true;
    shape.integerHits = true;
    const EventCountResult c =
        countEvents(path, kSimulatedHeaderLines, shape, [&](int32_t) { s.host->processEvents(); });
    if (!c.ok) {
        s.host->message(kEventFileWrong);
        logFileError(s, c.error);
        set.PmPositionsLoaded = false;
        return o;
    }
    // 6. The data set; the range end stays as it is.
    auto& exp = s.settings.exp;
    auto& v = s.expView;
    exp.eLoadedExpData = path;
    s.flags.SimulationMode = false;
    set.HeaderLines = kSimulatedHeaderLines;
    set.EventCount = c.count;
    set.FileName = path;
    set.Simulated = true;
    set.MaxSignal = 0.0;  // the unconverted-signal warning is for experimental files
    o.showExpPage = true;
    v.iWeightSmoothingFWHMEnabled = true;
    v.cbResponseReady = false;
    s.settings.sim.cbKnowsGains = true;
    s.settings.sim.cbReconstructEnenrgy = true;
    o.hideResponseWindows = true;
    o.hideAlgorithmsWindow = true;
    v.bCompareRSgainsEnabled = true;
    // 7.
    EvaluateArrayGeometryCommand(s);
    enterDataSet(s);
    // 8.
    v.bSetGainFactAsMCEnabled = true;
    selectTableArrangement(s, false);
    o.showReconstructTab = true;
    o.showLogWindow = true;
    v.bOverlayActualEnabled = true;
    o.done = true;
    o.changes |= Change::Algorithms | Change::Lrf;
    return o;
}

// ---- geometry -----------------------------------------------------------------------------------

void EvaluateArrayGeometryCommand(RunState& s) {
    const ArrayGeometry g = EvaluateArrayGeometry(s.pm, s.settings.exp.eTolerance.value);
    appendLog(s, arrayGeometryReport(g));
    showArrayGeometry(s.settings.exp, g);
}

// ---- fields and boxes ---------------------------------------------------------------------------

CommitOutcome commitInputDataField(RunState& s, std::string_view c, std::string_view typed) {
    auto& exp = s.settings.exp;
    if (c == "eUseEventsFrom") return commitEventsFrom(exp, s.eventSet.EventCount, typed);
    if (c == "euseEventsTo") return commitEventsTo(exp, s.eventSet.EventCount, typed);
    if (c == "eTolerance") return commitTolerance(exp, typed);
    if (c == "eStep") return commitStep(exp, typed);
    CommitOutcome o;
    o.known = false;
    return o;
}

std::string inputDataFieldText(const RunState& s, std::string_view c) {
    const auto& exp = s.settings.exp;
    if (c == "eUseEventsFrom") return exp.eUseEventsFrom.text;
    if (c == "euseEventsTo") return exp.euseEventsTo.text;
    if (c == "eTolerance") return exp.eTolerance.text;
    if (c == "eStep") return exp.eStep.text;
    if (c == "eEventsLoaded") return s.expView.eEventsLoaded;
    if (c == "eLoadedExpData") return exp.eLoadedExpData;
    return {};
}

Changes setInputDataChoice(RunState& s, std::string_view c, int value) {
    auto& exp = s.settings.exp;
    auto& v = s.expView;
    const bool on = value != 0;
    if (c == "cbLoadExperimental") {
        const bool was = exp.cbLoadExperimental;
        exp.cbLoadExperimental = on;
        if (on) {
            // Unchecking the other source is a change of it, with its own consequences.
            if (exp.cbLoadSimulated) setInputDataChoice(s, "cbLoadSimulated", 0);
            v.bLoadFromMaskSimEnabled = false;
        } else if (was) {
            v.bLoadFromMaskSimEnabled = true;
            v.bCompareRAgainsEnabled = false;
            // The measured gains of the post-processing tab are forgotten here once it exists.
        }
        return Change::Settings;
    }
    if (c == "cbLoadSimulated") {
        const bool was = exp.cbLoadSimulated;
        exp.cbLoadSimulated = on;
        if (was == on) return Change::Settings;
        if (on && exp.cbLoadExperimental) setInputDataChoice(s, "cbLoadExperimental", 0);
        ResetExperimentalMode(s);
        if (on) {
            v.bloadPMTplacementEnabled = false;
            v.bLoadExpDataEnabled = false;
            v.cbShowSimGainsEnabled = true;
            v.bSetGainFactAsMCEnabled = true;
        } else {
            v.bLoadFromMaskSimEnabled = true;
            v.bloadPMTplacementEnabled = true;
            v.bLoadExpDataEnabled = s.eventSet.PmPositionsLoaded && !s.eventSet.Simulated;
            v.cbShowSimGainsEnabled = false;
            v.bCompareRSgainsEnabled = false;
        }
        return Change::Settings | Change::DetectorView;
    }
    if (c == "cbExpDataHaveEnergy") {
        exp.cbExpDataHaveEnergy = on;
        // "Energy from input file" of the gain estimation follows the box once that window exists.
        v.energyComparisonEnabled = on;
        v.bShowLoadedEnSpectrumVisible = on;
        return Change::Settings | ResetProcessedData(s);
    }
    if (c == "cbuseFirstEvents") {
        exp.cbuseFirstEvents = on;
        return Change::Settings;
    }
    if (c == "cbAutomaticArrayData") {
        setAutomaticArrayData(exp, on);
        return Change::Settings;
    }
    if (c == "cbLoadedArraySymmetry") {
        exp.cbLoadedArraySymmetry = std::clamp(value, 0, 2);
        return Change::Settings;
    }
    return {};
}

int inputDataChoice(const RunState& s, std::string_view c) {
    const auto& exp = s.settings.exp;
    if (c == "cbLoadExperimental") return exp.cbLoadExperimental;
    if (c == "cbLoadSimulated") return exp.cbLoadSimulated;
    if (c == "cbExpDataHaveEnergy") return exp.cbExpDataHaveEnergy;
    if (c == "cbuseFirstEvents") return exp.cbuseFirstEvents;
    if (c == "cbAutomaticArrayData") return exp.cbAutomaticArrayData;
    if (c == "cbLoadedArraySymmetry") return exp.cbLoadedArraySymmetry;
    return 0;
}

bool inputDataControlEnabled(const RunState& s, std::string_view c) {
    const auto& v = s.expView;
    if (c == "bloadPMTplacement") return v.bloadPMTplacementEnabled;
    if (c == "bLoadExpData") return v.bLoadExpDataEnabled;
    if (c == "bLoadFromMaskSim") return v.bLoadFromMaskSimEnabled;
    if (c == "cbuseFirstEvents" || c == "eUseEventsFrom" || c == "euseEventsTo") return v.eventRangeEnabled;
    if (c == "eStep" || c == "cbLoadedArraySymmetry") return !s.settings.exp.cbAutomaticArrayData;
    if (c == "eEventsLoaded") return v.eEventsLoadedCounting;
    return true;
}

}  // namespace zarp
