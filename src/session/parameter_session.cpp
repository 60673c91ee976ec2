/*
 * Moves a whole set-up between RunState and a parameter file: on a menu command, at exit and at
 * the next start. A menu load probes the file, leaves experimental mode, resets to start-up
 * values, reads the file through the hooks built here and then settles the derived state. That
 * order matters, because the reset replaces both the settings and the PM array, so what must
 * survive or be compared is taken beforehand. At exit the set-up is written to LAST2, which takes
 * the place of LAST only after a successful save.
 */
#include "session/parameter_session.h"

#include <filesystem>
#include <system_error>

#include "core/field_rules.h"
#include "geometry/detector_couplings.h"
#include "geometry/pm_layout.h"
#include "optics/pm_response.h"
#include "persistence/parameter_side_files.h"
#include "persistence/user_defaults.h"
#include "physics/photon_yield.h"
#include "reconstruction/cog.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/ml_search.h"
#include "session/alg_fields.h"
#include "session/array_settings.h"
#include "session/calc_fields.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/field_commit.h"
#include "session/main_fields.h"
#include "session/pm_response_commands.h"
#include "session/reconstruction_runs.h"
#include "session/yield_commands.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

const char* kParameterFilter = "Parameter file|*.ini|All files|*.*";

// Dialogs start in "Data" below the program folder when it exists.
std::string parameterDialogFolder(const RunState& s) {
    // The error_code overload makes a missing or unreachable folder count as "not a directory"
    // instead of throwing.
    std::error_code ec;
    fs::path data = fs::path(s.ProgramDir) / "Data";
    return fs::is_directory(data, ec) ? data.string() : s.ProgramDir;
}

// The two files are independent: a failed write is reported and the other is still attempted. The
// window placement is captured only when its menu switch is on.
void writeDefaultsOnExit(RunState& s) {
    const std::string dir = (fs::path(s.ProgramDir) / "Defaults").string();
    if (!writeUserDefaults(userDefaultFieldsOf(s), dir, s.host->now()))
        s.host->message("I/O error: cannot write file " + (fs::path(dir) / kUserDefaultsFile).string());
    if (s.settings.menu.Saveplacementonexit1 && !writePlacement(s.host->captureWindowPlacement(), dir))
        s.host->message("I/O error: cannot write file " + (fs::path(dir) / kPlacementFile).string());
}

}  // namespace

std::string lastDir(const RunState& s) {
    return (fs::path(s.ProgramDir) / "LAST").string();
}

// The hooks hold no state of their own; each works on the RunState passed to it, so a fresh set
// can be built for every load.
ParameterLoadHooks parameterLoadHooks() {
    ParameterLoadHooks h;
    h.applyArrangement = [](RunState& s) { ApplyArrangement(s); };
    h.rebuildArray = [](RunState& s) { updateArrayForRedraw(s); };
    h.commitWindowField = [](RunState& s, std::string_view control,
                             std::string_view text) -> std::optional<std::string> {
        // The algorithms window's area step has the name of a main-window field.
        const std::string_view name =
            control == "TAlgForm.iAreaStep" ? std::string_view("iAreaStep") : control;
        // The algorithm fields are tried first, under the mapped name; the calculation fields then
        // see the control name as it came. An empty message from a known field still means
        // "handled", and only nullopt tells the reader that neither window knows it.
        const CommitOutcome a = CommitAlgField(s, name, std::string(text));
        if (a.known) return a.message;
        const CommitOutcome c = commitCalcField(s, control, text);
        if (!c.known) return std::nullopt;
        return c.message;
    };
    // The setters without a message return an empty string, which marks the choice as handled;
    // nullopt is kept for controls not listed here.
    h.windowChoice = [](RunState& s, std::string_view control, int value) -> std::optional<std::string> {
        if (control == "coAlgorithmSelector") return SelectMethod(s, value).message;
        // The 2D switch refuses Least Squares silently, as its click does.
        if (control == "cbxEnergyLS") {
            SetEnergyLs(s, value);
            return std::string();
        }
        if (control == "cbStartFromCoG") {
            SetStartFromCoG(s, value != 0);
            return std::string();
        }
        if (control == "cbContractingGrid") {
            SetContractingGrid(s, value != 0);
            return std::string();
        }
        if (control == "cbForce1Dresponse") {
            SetForce1D(s, value != 0);
            return std::string();
        }
        if (control == "cbForce2Dresponse") {
            SetForce2D(s, value != 0);
            return std::string();
        }
        return std::nullopt;
    };
    h.loadAngular = [](RunState& s, const std::string& path) {
        if (!LoadAngular(s, path)) return false;
        // LoadAngular leaves the switch as it finds it, so the hook sets it and applies it once
        // the data are in. Setting it before the load would leave it on after a refused file.
        s.settings.sim.cbApplyAngular = true;  // cpActAngRespCopy mirrors it
        ApplyAngularSwitch(s);
        return true;
    };
    // Parses the file only to learn whether it is readable; the hook receives no RunState and
    // keeps none of the data.
    h.checkAreaFile = [](const std::string& path) {
        std::string error;
        return ReadAreaFile(path, error).has_value();
    };
    h.loadAreaFile = [](RunState& s, int pm, const std::string& path, double angle) {
        return LoadAreaFile(s, pm, path, angle);
    };
    // No switch is set here because LoadPhs turns the spectrum on itself.
    h.loadPhs = [](RunState& s, const std::string& path) { return LoadPhs(s, path); };
    return h;
}

void resetSetupToStartupDefaults(RunState& s) {
    // These three are copied out first because the next assignment overwrites the whole settings
    // block. The seed is kept along with the menu switches and the simulation number.
    const MenuSettings menu = s.settings.menu;
    const int32_t simNumber = s.settings.sim.SimNumber;
    const int32_t seed = s.settings.sim.seSeed;
    s.settings = RunSettings{};
    s.settings.menu = menu;
    s.settings.sim.SimNumber = simNumber;
    s.settings.sim.seSeed = seed;
    s.pm = PmArray{};
    s.signals.clear();
    s.detView.seMagni = DetectorViewState::kDefaultMagni;
    s.flags.GeneratedLayout = true;
    s.flags.SimulationMode = true;
    s.flags.LrfReady = false;
    s.AngularNorm = 1.0;
    // The generator boxes are back at "Use default generator": so is the generator in force, or a
    // set-up saved afterwards would name a generator other than the one its runs used.
    s.rng.UseRan2 = false;
    // The start-up arrangement, applied as start-up applies it.
    const bool starting = s.flags.StartingUp;
    // StartingUp is raised only around the arrangement and the steps derived from it, then put
    // back to its earlier value, so a call made during the real start-up does not end that phase
    // early.
    s.flags.StartingUp = true;
    s.settings.det.coPMTarrangement = kArrangement4;
    ApplyArrangement(s);
    updateSipmPixels(s.settings.det);
    UpdateDerived(s);
    SetForce1D(s, true);
    s.flags.StartingUp = starting;
}

// Both parameter-file dialogs: same filter, extension and starting folder.
static FileDialogRequest parameterDialog(const RunState& s, const char* title) {
    FileDialogRequest r;
    r.title = title;
    r.filter = kParameterFilter;
    r.defaultExt = "ini";
    r.initialDir = parameterDialogFolder(s);
    return r;
}

// False covers a cancelled dialog as well as a failed write; only the failed write shows a
// message.
bool saveParametersFromMenu(RunState& s) {
    auto path = s.host->saveFileDialog(parameterDialog(s, "Save parameter file"));
    if (!path) return false;
    return saveParameterFile(s, *path);
}

bool loadParametersFromPath(RunState& s, const std::string& path) {
    // Refuse an unreadable or foreign file before anything is reset: the set-up in force stays.
    std::string why;
    switch (probeParameterFile(path, &why)) {
        case ParameterLoad::CannotOpen:
            s.host->message("I/O error: cannot read file " + path + ": " + why);
            return false;
        case ParameterLoad::NotParameterFile:
            s.host->message("Not a parameter file!");
            return false;
        case ParameterLoad::Loaded:
            break;
    }
    if (ExperimentalModeOn(s)) ExitExpMode(s);
    // Must be taken before the reset, which empties the PM array; settleArray needs the old array
    // to tell whether the loaded one differs from it.
    const ArrayFootprint arrayBefore = arrayFootprintOf(s);
    resetSetupToStartupDefaults(s);
    if (loadParameterFile(s, path, parameterLoadHooks()) != ParameterLoad::Loaded) return false;
    CommitOutcome arrayChange;
    settleArray(s, arrayBefore, arrayChange);  // the events of another array go
    // Derived state: the planes in order (the window distance), then area response switched on when
    // every enabled PM has its map.
    commitField(s, "iMStoWind", std::to_string(s.settings.det.iMStoWind));
    // SiPMs (cbxPMsi of 1) have no area response, so the switch stays untouched for them. Going
    // through setChoice applies the rules of the control instead of just setting the flag.
    if (s.pm.allEnabledHaveAreaMaps() && s.settings.det.cbxPMsi != 1) {
        setChoice(s, "cbApplyArea", 1);
    }
    InvalidateResults(s);
    return true;
}

bool loadParametersFromMenu(RunState& s) {
    auto path = s.host->openFileDialog(parameterDialog(s, "Load parameter file"));
    if (!path) return false;
    return loadParametersFromPath(s, *path);
}

void saveParametersAndExit(RunState& s) {
    s.flags.CloseRequested = true;
    std::error_code ec;
    const fs::path last2 = fs::path(s.ProgramDir) / "LAST2";
    const fs::path last = lastDir(s);
    if (fs::exists(last2, ec)) {
        fs::remove_all(last2, ec);
        if (ec) s.host->message("Failed to delete LAST2 directory!");
    }
    // The error code is not looked at here: without the folder the parameter file cannot be
    // written, and the save below reports that and returns false.
    fs::create_directories(last2, ec);
    const bool saved = saveParameterFile(s, (last2 / kLastParametersFile).string());
    // The open neutron event file is closed here once event files are read.
    if (saved) {
        if (fs::exists(last, ec)) {
            // LAST has to go before the rename, since a directory cannot be renamed onto one that
            // still holds files.
            fs::remove_all(last, ec);
            if (ec) s.host->message("Failed to delete old LAST directory!");
        }
        fs::rename(last2, last, ec);
        if (ec) s.host->message("I/O error: cannot rename " + last2.string() + " to " + last.string());
    }
    writeDefaultsOnExit(s);
}

bool offerLastParameters(RunState& s) {
    const fs::path file = fs::path(lastDir(s)) / kLastParametersFile;
    std::error_code ec;
    // A first start without a kept set-up ends here silently, before the user is asked anything.
    if (!fs::is_directory(lastDir(s), ec) || !readTextFile(file.string())) return false;
    if (!s.settings.menu.Alwaysloadparametersonprogramstart1 && !s.host->askYesNo("Load last save?"))
        return false;
    // Reads over the settings in force without the reset that loadParametersFromPath does, so it
    // relies on being called while they still have their start-up values.
    return loadParameterFile(s, file.string(), parameterLoadHooks()) == ParameterLoad::Loaded;
}

}  // namespace zarp
