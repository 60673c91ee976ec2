/*
 * Fills the area-scan maps of a run state and saves, loads and applies them. A simulated scan
 * visits the nodes one by one through repeated event runs; an evaluation hands the whole grid to
 * evaluateNodes with a response lookup. Both end in computeDisplacements, whose result the
 * correction command uses to move the recorded events. The commands share s.scan.maps, the
 * haveMaps flag and the view switches, so a simulated scan turns the switches off before it resets
 * the maps and on again only when it is complete. Once BeginRun has been called, every return path
 * has to pass EndRun.
 */
#include "session/area_scan_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "core/numeric.h"
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"
#include "session/engine_inputs.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "simulation/area_evaluation.h"
#include "simulation/area_scan_files.h"
#include "simulation/single_event.h"
#include "view/scan_layers.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataFilter = "Data file|*.dat|All files|*.*";
constexpr const char* kLoadFilter = "Data files|*.dat|Text files|*.txt|All files|*.*";

// Events per node run are below 2^27 (iNN and seCrossEvents stay below 134 million), so the node's
// five runs take disjoint ranges of event numbers.
constexpr int kEventBits = 27;

// The show and save controls of the maps.
void enableMapControls(RunState& s, bool resolution) {
    // A simulated scan passes true, an evaluation false: then the resolution and coefficient
    // controls stay off. haveMaps is the gate that scanMapReadout and CorrectWithField test, so
    // call this only with complete maps.
    ViewState& v = s.view;
    v.cbShowDistEnabled = true;
    v.cbShowResEnabled = resolution;
    v.cbShowCorrectedEnabled = true;
    v.saveDistortionMapEnabled = true;
    v.saveResolutionMapEnabled = resolution;
    v.bSaveDistCoeffEnabled = resolution;
    v.bSaveVectorsEnabled = true;
    s.scan.applyCorrectionEnabled = true;
    s.scan.haveMaps = true;
}

// With haveMaps off, the readout is empty and CorrectWithField refuses, so nothing reads maps that
// are being refilled. A stopped scan leaves this state in place.
void disableMapControls(RunState& s) {
    ViewState& v = s.view;
    v.cbShowDistEnabled = v.cbShowResEnabled = v.cbShowCorrectedEnabled = false;
    v.saveDistortionMapEnabled = v.saveResolutionMapEnabled = v.bSaveDistCoeffEnabled = false;
    v.bSaveVectorsEnabled = false;
    s.scan.applyCorrectionEnabled = false;
    s.scan.haveMaps = false;
}

void redraw(RunState& s, const AreaScanHooks& hooks) {
    RedrawDetector(s, hooks.sim);
}

// One run of n events at (x, y) into s.repeat; false when stopped.
bool runAt(RunState& s, const AreaScanHooks& hooks, int32_t n, double x, double y, uint64_t offset,
           bool anodesOff) {
    // The result is false both when RepeatEvents fails and when a stop was requested during a run
    // that finished, so the caller must not use s.repeat after false.
    RepeatOptions o;
    o.singlePoint = false;
    o.ownSource = true;
    o.sourceX = x;
    o.sourceY = y;
    o.anodesOff = anodesOff;
    o.streamOffset = offset;
    s.repeat.progressStage = 0;
    return RepeatEvents(s, n, hooks.sim, o) && !s.flags.StopRequested;
}

// The additional steps at node (x, y): the local stretch in X and in Y from the means of runs of M
// events at +-L, with the node on its anode line and the snapping suspended when anodes are on.
bool stepsStretch(RunState& s, const AreaScanHooks& hooks, int node, double x, double y, double& fx,
                  double& fy) {
    // Four runs are made in the order +X, -X, +Y, -Y; the first two give meanX, the last two
    // meanY. Each overwrites s.repeat, so the mean is taken at once. On false, fx and fy are left
    // untouched.
    const auto& det = s.settings.det;
    const double l = s.settings.dc.seAreaCross;
    const int32_t m = std::max<int32_t>(1, s.settings.dc.seCrossEvents);
    const bool anodes = det.cbAnodes && det.iAnodePitch > 0;
    // Only the centre is snapped, across the anode lines: X for orientation 0, otherwise Y. The
    // source then stands exactly L to either side, because runAt gets anodesOff; snapping the
    // shifted positions again would change the step length. x and y are copies, so the caller's
    // node stays where it was.
    if (anodes) {
        if (det.lbAnodesOrientation == 0)
            x = SnapToAnode(x, det.iAnodePitch, det.iAnodeOffset);
        else
            y = SnapToAnode(y, det.iAnodePitch, det.iAnodeOffset);
    }
    double mean[4];
    const double at[4][2] = {{x + l, y}, {x - l, y}, {x, y + l}, {x, y - l}};
    for (int k = 0; k < 4; ++k) {
        // Steps 1 to 4 are used here because step 0 belongs to the node's main run.
        if (!runAt(s, hooks, m, at[k][0], at[k][1], nodeStreamOffset(node, k + 1), anodes)) return false;
        mean[k] = k < 2 ? s.repeat.meanX : s.repeat.meanY;
    }
    fx = stretchFromSteps(mean[0], mean[1], l);
    fy = stretchFromSteps(mean[2], mean[3], l);
    return true;
}

std::string headerLine(const RunState& s, const LocalDateTime& now) {
    return resultHeaderLine(now, s.settings.sim.SimNumber);
}

MapFileHeader mapHeader(const RunState& s, const LocalDateTime& now) {
    return {headerLine(s, now), s.settings.sim.SimNumber};
}

std::optional<std::string> readWhole(const std::string& path) {
    // A correction field or resolution data of a scan: a line per grid point, the finest grid a
    // scan makes far below this size.
    std::string why;
    // The reason in `why` is dropped; the loaders show their own message for an empty result.
    return readRegularFile(path, 64 * kMiB, why);
}

// A save button: the dialog in the dated data folder, the file and the parameter file beside it.
std::optional<std::string> saveWithDialog(RunState& s, const std::string& title, const std::string& name,
                                          const std::function<std::string(const LocalDateTime&)>& text) {
    // Without a dated folder no dialog opens. The text is built only after a path has been chosen,
    // so a cancelled dialog costs no formatting and the header carries the time of saving. A
    // returned path means that the result file was written; the outcome of the parameter file does
    // not change it.
    const std::string day = prepareDatedFolder(s);
    if (day.empty()) return std::nullopt;
    const auto path = s.host->saveFileDialog({title, kDataFilter, day, "dat", name});
    if (!path) return std::nullopt;
    if (!writeResultFile(s, *path, text(s.host->now()))) return std::nullopt;
    saveParametersBesideResult(s, fs::path(*path).parent_path().string());
    return path;
}

}  // namespace

std::string scanMapReadout(const RunState& s, double x, double y) {
    const AreaScanState& sc = s.scan;
    const auto& dc = s.settings.dc;
    // No text while a run is going on, since the maps may be half filled then, nor when neither
    // map is shown.
    if (!s.detView.mainOnArea || s.detView.mainOnDetSetup || !sc.haveMaps || sc.maps.empty() ||
        s.flags.RunInProgress || !(dc.cbShowRes || dc.cbShowDist))
        return {};
    const AreaMaps& m = sc.maps;
    const ScanGrid& g = m.grid;
    // k is the flat node number, the index into all the map arrays; it is negative when the point
    // belongs to no node.
    const int k =
        scanNodeAt(ScanLayerGrid{g.nx(), g.ny(), g.nodeX(0), g.nodeY(0), static_cast<double>(g.step)}, x, y);
    if (k < 0) return {};
    return scanReadout(m.resX[k], m.resY[k], m.dispX[k], m.dispY[k]);
}

// For these arrangements the grid comes from iMSsize and not from the selected area, and neither
// scan command computes nodes for them.
bool smallScaleArray(const RunState& s) {
    const int a = s.settings.det.coPMTarrangement;
    return a == kArrangement4 || a == kArrangement7 || a == kArrangement9;
}

uint64_t nodeStreamOffset(int node, int step) {
    // Node 2, step 3 gives 13 << 27 = 1744830464. The cast comes before the arithmetic because 32
    // bits with sign are already exceeded at node 3, step 1 (16 << 27 = 2^31). The offset depends
    // on the node's number in the whole grid, so a part of a scan gets the same offsets as the
    // full scan.
    return (static_cast<uint64_t>(node) * 5 + static_cast<uint64_t>(step)) << kEventBits;
}

std::optional<ScanGrid> simulatedScanGrid(const RunState& s, std::string& error) {
    const auto& sim = s.settings.sim;
    // Small arrays need no selected area and leave `error` alone; for the others an empty result
    // comes with its text in `error`.
    if (smallScaleArray(s)) return smallScaleGrid(s.settings.dc.iMSsize, sim.iAreaStep);
    if (!s.scan.areaSelected) {
        error = "Please select the area: Click and hold a mouse button then drag";
        return std::nullopt;
    }
    const bool gridNodes = sim.cbApplyDistortionCorrection && s.settings.dc.lbAreaDist == 0;
    return largeScaleGrid(sim.iXfrom, sim.iXto, sim.iYfrom, sim.iYto, sim.iAreaStep, gridNodes, error);
}

void finishScanMaps(RunState& s) {
    // Needs the results of all nodes, which is why a partial scan returns without calling it.
    // Coefficients from grid nodes are worked out here, after the scan; those from additional
    // steps are already in the maps.
    AreaMaps& m = s.scan.maps;
    const bool gridNodes = s.settings.sim.cbApplyDistortionCorrection && s.settings.dc.lbAreaDist == 0;
    // 8. A node no rule fits is an error of the program, not of the user's set-up.
    if (gridNodes && !smallScaleArray(s)) {
        if (const auto error = distortionFromGridNodes(m)) s.host->fatal(*error);
    }
    // 9., 10.
    computeDisplacements(m);
}

// Returns true only for a finished scan or part; a refusal, a failed preparation and a stop all
// give false. A part leaves its nodes' raw results in the maps, with the map controls off and
// elapsedMs at -1.
bool SimulateAreaCommand(RunState& s, const AreaScanHooks& hooks, const std::optional<ScanPart>& part) {
    auto& sim = s.settings.sim;
    const auto& dc = s.settings.dc;
    const auto& det = s.settings.det;
    if (!s.canStartRun()) return false;
    const bool distortion = sim.cbApplyDistortionCorrection;
    // With the correction on, lbAreaDist chooses the source of the coefficients: 0 takes them from
    // the grid nodes after the scan, 1 from four more runs at each node. Any other value makes
    // neither.
    const bool gridNodes = distortion && dc.lbAreaDist == 0;
    // "Yes" answers "Stop simulation?" and therefore leaves. The question comes before any state
    // changes, so earlier results survive it; a step of 1000 is not questioned.
    const bool steps = distortion && dc.lbAreaDist == 1;
    // 1.
    if (gridNodes && sim.iAreaStep >= 1001 &&
        s.host->askYesNo("WARNING! Large grid step - use \"Individual\" mode unless you really know what "
                         "you are doing. Stop simulation?"))
        return false;
    // 2.
    if (hooks.sim.resetProcessedData) hooks.sim.resetProcessedData();
    const bool experimentalData = !s.flags.SimulationMode;
    BeginRun(s, 2);
    // A stopped scan leaves StopRequested set, and runAt would then report a stop at the first
    // node.
    s.flags.StopRequested = false;
    s.detView.clearResults();
    // A failure here still leaves the previous maps and their controls as they were; only the
    // displayed results are cleared.
    if (!PrepareReconstruction(s, hooks.sim, experimentalData)) {
        EndRun(s);
        return false;
    }
    // 3.
    const int32_t n = std::max<int32_t>(1, sim.iNN);
    // From here on a refused or stopped scan ends with the controls off. elapsedMs keeps -1 until
    // a whole scan has completed.
    disableMapControls(s);
    s.scan.elapsedMs = -1;
    // 4.
    const bool large = !smallScaleArray(s);
    std::string error;
    const std::optional<ScanGrid> g = simulatedScanGrid(s, error);
    if (!g) {
        s.host->message(error);
        EndRun(s);
        return false;
    }
    const ScanGrid grid = *g;
    AreaMaps& m = s.scan.maps;
    m.reset(grid);
    // 5., 6.
    ApplyPendingSimNumberAdvance(s);
    // Set once for the scan; the runs within it are told apart by the streamOffset that runAt
    // passes.
    s.repeat.stream = {sim.cbParallelStreams, s.rng.UseRan2, sim.seSeed, s.RunNumber};
    const uint64_t startedMs = s.host->tickMs();
    // 7. Small arrays: the maps stay as cleared. A part runs its own nodes only.
    const int total = large ? grid.nodes() : 0;
    // The part is cut to the grid. With 100 nodes, first = 90 and count = 20 run nodes 90 to 99;
    // first = 120 gives first = end = 100, an empty range.
    const int first = part ? std::clamp(part->first, 0, total) : 0;
    const int end = part ? std::clamp(part->first + part->count, first, total) : total;
    s.scan.nodesStarted = 0;
    bool stopped = false;
    for (int node = first; node < end && !stopped; ++node) {
        // Nodes are numbered along X first: with nx = 5, node 7 is a = 2, b = 1.
        const int a = node % grid.nx(), b = node / grid.nx();
        const double x = grid.nodeX(a), y = grid.nodeY(b);
        // In rings mode the active PMs depend on the position, so they are selected anew for each
        // node before its events run.
        if (det.RingsMode()) {
            SelectActive(s.pm, det, x, y);
            m.mainPm[node] = s.pm.MainPm;
        }
        // Counts from 1, so that 0 can mean that no scan is running.
        s.scan.nodesStarted = node + 1;
        if (hooks.markNode) hooks.markNode(x, y);
        if (!runAt(s, hooks, n, x, y, nodeStreamOffset(node, 0), false)) {
            stopped = true;
            break;
        }
        // Everything needed from the main run is copied now, because stepsStretch makes its own
        // runs into the same s.repeat.
        m.recX[node] = static_cast<int32_t>(roundToInt(s.repeat.meanX));
        m.recY[node] = static_cast<int32_t>(roundToInt(s.repeat.meanY));
        m.resX[node] = fwhmOf(s.repeat.sigmaX);
        m.resY[node] = fwhmOf(s.repeat.sigmaY);
        m.events[node] = s.repeat.events;
        if (steps) {
            double fx = 1.0, fy = 1.0;
            if (!stepsStretch(s, hooks, node, x, y, fx, fy)) {
                stopped = true;
                break;
            }
            // The spread was measured in distorted coordinates, so both resolutions are corrected
            // once with this node's own coefficients.
            m.coefX[node] = distortionCoefficient(fx);
            m.coefY[node] = distortionCoefficient(fy);
            m.resX[node] = correctedResolution(m.resX[node], m.coefX[node]);
            m.resY[node] = correctedResolution(m.resY[node], m.coefY[node]);
        }
        // Progress counts the nodes of this part only: with first = 50 and end = 150, node 74
        // gives 25 percent.
        s.view.areaProgressPercent = static_cast<int>(roundToInt(100.0 * (node + 1 - first) / (end - first)));
        // Lets the host deliver a stop request between nodes. One that arrives after the last node
        // still makes the whole scan count as stopped.
        s.host->processEvents();
        if (s.flags.StopRequested) stopped = true;
    }
    s.scan.nodesStarted = 0;
    if (stopped) {
        // Also covers a run that failed without a request, so callers can rely on the flag after
        // any break in the loop.
        s.flags.StopRequested = true;
        EndRun(s);
        redraw(s, hooks);
        return false;
    }
    if (part) {
        // The merge of the parts takes the steps that need every node.
        AdvanceRunCounters(s);
        EndRun(s);
        return true;
    }
    // 8.-10.
    finishScanMaps(s);
    enableMapControls(s, true);
    // Covers the nodes and the final map steps, but not the automatic saving below.
    s.scan.elapsedMs = static_cast<int64_t>(s.host->tickMs() - startedMs);
    // 11.
    if (s.settings.menu.Autosafe2) {
        // An empty folder name at either stage skips the saving, and the scan still counts as
        // done.
        const std::string day = prepareDatedFolder(s);
        const std::string folder = day.empty() ? std::string() : createResultFolder(s, day);
        if (!folder.empty()) writeAreaMaps(s, folder);
    }
    // 12.
    AdvanceRunCounters(s);
    EndRun(s);
    redraw(s, hooks);
    return true;
}

bool EvaluateReconstructionCommand(RunState& s, const AreaScanHooks& hooks) {
    auto& sim = s.settings.sim;
    const auto& dc = s.settings.dc;
    if (!s.canStartRun()) return false;
    // 1.
    const bool large = !smallScaleArray(s);
    // A double keeps the fraction in the limit test: a span of 30100 with step 200 is 150.5 and is
    // refused, where integer division would give 150 and pass. The lower bound of 1 prevents a
    // division by zero.
    const double step = std::max<int32_t>(1, sim.iAreaStep);
    if (large && ((sim.iXto - sim.iXfrom) / step > 150 || (sim.iYto - sim.iYfrom) / step > 150)) {
        s.host->message("Too large area for the selected grid step!");
        return false;
    }
    if (!large && dc.iMSsize / step > 150) {
        s.host->message("Too large MS size for the selected grid step!");
        return false;
    }
    // 2.
    if (hooks.sim.resetProcessedData) hooks.sim.resetProcessedData();
    const int method = sim.coAlgorithmSelector;
    double sx = 1.0, sy = 1.0;
    if (!s.flags.LrfReady || method == kStretchedCoG) {
        BeginRun(s, 3);
        s.flags.StopRequested = false;
        s.lrf.GenerationStopRequested = false;
        // A valid LRF is not generated again; this block is then entered for the stretch alone. A
        // generation has to report Done and also leave LrfReady set.
        bool ok =
            s.flags.LrfReady || (GenerateResponse(s, false) == GenerationOutcome::Done && s.flags.LrfReady);
        if (ok && method == kStretchedCoG) {
            const SilentCogEvent silent = [&s](double x, double y, double& cogX, double& cogY) {
                return SimulateSilentCogEvent(s, x, y, cogX, cogY);
            };
            ok = PrepareStretch(StretchEvaluationOf(s), method, silent, hooks.sim.stretchProgress);
        }
        // Closes the run for success and failure alike, before the result is tested.
        EndRun(s);
        if (!ok) return false;
    }
    if (method == kStretchedCoG) {
        // Read only after PrepareStretch has succeeded; the other methods keep a factor of 1.
        sx = s.settings.alg.eStrechX.value;
        sy = s.settings.alg.eStrechY.value;
    }
    // 3.
    ScanGrid grid;
    if (large) {
        std::string error;
        const auto g =
            largeScaleGrid(sim.iXfrom, sim.iXto, sim.iYfrom, sim.iYto, sim.iAreaStep, false, error);
        if (!g) {
            s.host->message(error);
            return false;
        }
        grid = *g;
    } else {
        grid = smallScaleGrid(dc.iMSsize, sim.iAreaStep);
    }
    AreaMaps& m = s.scan.maps;
    // For a small array the maps stay as this reset leaves them, since only the large branch
    // evaluates nodes.
    m.reset(grid);
    if (large) {
        // A node beyond the span lengthens the LRF, and every node is evaluated again with it: the
        // maps come from one LRF, whatever the order of the nodes or the number of threads.
        const ChainSwitches sw = chainSwitchesOf(s);
        // A factor is requested only where its effect is switched on and the matching "knows"
        // switch is off.
        const PmFactorOptions factors{sw.area && !sw.knowsArea, sw.gains && !sw.knowsGains};
        for (;;) {
            // Built anew in each pass, because GenerateResponse at the end of the loop replaces
            // the response it is made from.
            const LrfLookup lookup = PrepareLookup(recInputsOf(s).lookupSource(), factors);
            EvaluationInputs in{s.pm, s.settings.det, lookup};
            in.by2D = s.lrf.Mode2D && lookup.table2D != nullptr;
            in.sx = sx;
            in.sy = sy;
            in.threads = std::max<int32_t>(1, sim.iNumThreads);
            // The index returned must stay at least 3 below the end of the response: with
            // ResponseMaxIndex = 500, 497 ends the loop and 498 asks for a longer one.
            if (evaluateNodes(in, m) <= s.lrf.ResponseMaxIndex - 3) break;
            // Bounds the loop: once the response has reached its last permitted bin, it cannot be
            // lengthened and the evaluation gives up.
            if (s.lrf.ResponseMaxIndex >= kResponseLastBin) {
                s.host->message("Limit for response file length has been reached!");
                return false;
            }
            BeginRun(s, 3);
            s.lrf.GenerationStopRequested = false;
            const bool ok = GenerateResponse(s, true) == GenerationOutcome::Done;
            EndRun(s);
            if (!ok) return false;
        }
    }
    // 4., 5.
    computeDisplacements(m);
    // An evaluation offers no resolution map, so the display is switched to the distortion to
    // match.
    enableMapControls(s, false);
    auto& dcw = s.settings.dc;
    dcw.cbShowDist = true;
    dcw.cbShowRes = false;
    redraw(s, hooks);
    return true;
}

bool CorrectWithField(const RunState& s, double& x, double& y) {
    if (!s.scan.haveMaps || s.scan.maps.empty()) return false;
    return correctPosition(s.scan.maps, x, y);
}

// Replaces the stored positions in place, so there is no way back to the uncorrected ones from
// here.
bool ApplyCorrectionFieldCommand(RunState& s, const AreaScanHooks& hooks) {
    if (!s.canStartRun()) return false;
    if (s.events.records.empty()) {
        s.host->message("There are no events to process!");
        return false;
    }
    BeginRun(s, 4);
    int64_t failed = 0;
    for (TOneEvent& e : s.events.records) {
        // Works on copies, so an event gets either both corrected coordinates or the failure
        // position in both, never a mixture.
        double x = e.X, y = e.Y;
        if (CorrectWithField(s, x, y)) {
            e.X = x;
            e.Y = y;
        } else {
            e.X = e.Y = kCorrectionFailedPosition;
            ++failed;
        }
    }
    s.scan.Edit21 = std::to_string(failed);
    s.RegisteredCount = 0;
    // A second pass would shift positions that are already corrected. New or newly loaded maps
    // enable the command again.
    s.scan.applyCorrectionEnabled = false;
    // Existing bins were filled from the old positions; when none have been created there is
    // nothing to rebuild.
    if (s.ScreenBins.created) rebuildScreenBins(s.ScreenBins, s.detView, s.events);
    EndRun(s);
    redraw(s, hooks);
    return true;
}

std::string resolutionMapText(const RunState& s, bool y, const LocalDateTime& now) {
    return resolutionFileText(s.scan.maps, y, mapHeader(s, now));
}
std::string reconstructionMapText(const RunState& s, const LocalDateTime& now) {
    return reconstructionFileText(s.scan.maps, mapHeader(s, now));
}
std::string distortionCoefficientMapText(const RunState& s, bool y, const LocalDateTime& now) {
    return distortionCoefficientFileText(s.scan.maps, y, mapHeader(s, now));
}
std::string correctionFieldText(const RunState& s, const LocalDateTime& now) {
    return correctionFieldFileText(s.scan.maps, mapHeader(s, now));
}

bool writeAreaMaps(RunState& s, const std::string& folder) {
    // One time for the whole set, so the headers of all the files agree.
    const LocalDateTime now = s.host->now();
    const fs::path f(folder);
    const std::pair<const char*, std::string> files[] = {
        {"X-res.dat", resolutionMapText(s, false, now)},
        {"Y-res.dat", resolutionMapText(s, true, now)},
        {"Reconstruction-XY.dat", reconstructionMapText(s, now)},
        {"DistortionCoefficient-X.dat", distortionCoefficientMapText(s, false, now)},
        {"DistortionCoefficient-Y.dat", distortionCoefficientMapText(s, true, now)},
        {"CorrectionField.dat", correctionFieldText(s, now)},
    };
    // The first failed write ends the saving; files written before it remain in the folder.
    for (const auto& [name, text] : files)
        if (!writeResultFile(s, (f / name).string(), text)) return false;
    // The parameter file belongs to the set: loadResolutionDataFrom cannot rebuild the grid
    // without it.
    return !saveParametersBesideResult(s, folder).empty();
}

std::optional<std::string> SaveResolutionMap(RunState& s) {
    // Entry 1 of the list means Y, any other X; loadResolutionDataFrom sets the same list to the
    // axis it has read.
    const bool y = s.settings.dc.ListBox3 == 1;
    return saveWithDialog(s, "Save area simulation data", "",
                          [&](const LocalDateTime& now) { return resolutionMapText(s, y, now); });
}
std::optional<std::string> SaveReconstructionMap(RunState& s) {
    return saveWithDialog(s, "Save reconstruction", "",
                          [&](const LocalDateTime& now) { return reconstructionMapText(s, now); });
}
std::optional<std::string> SaveDistortionCoefficients(RunState& s) {
    const bool y = s.settings.dc.ListBox3 == 1;
    return saveWithDialog(s, "Save distortion coefficients", "",
                          [&](const LocalDateTime& now) { return distortionCoefficientMapText(s, y, now); });
}
std::optional<std::string> SaveCorrectionField(RunState& s) {
    return saveWithDialog(s, "Save correction field", "CorrectionField",
                          [&](const LocalDateTime& now) { return correctionFieldText(s, now); });
}

bool loadCorrectionFieldFrom(RunState& s, const std::string& path) {
    // The maps are replaced only after the text has been read completely, so a malformed file
    // leaves the old ones. Parameters loaded on the way are not taken back.
    const auto text = readWhole(path);
    if (!text) {
        s.host->message("Cannot open the file!");
        return false;
    }
    if (text->rfind(kCorrectionFieldTitle, 0) != 0) {
        s.host->message("Wrong file format");
        return false;
    }
    std::string error;
    // Line 4 names the set-up the field was made with; with cbLoadConfigToo it comes first, so that
    // the scale is checked against its array.
    if (s.settings.dc.cbLoadConfigToo) {
        // This first read only serves to find the name. It can fail because the present array has
        // the other scale, and then the fourth line is taken straight from the text, without its
        // carriage return.
        const auto head = readCorrectionField(*text, !smallScaleArray(s), error);
        std::string name;
        if (head)
            name = head->parameterFile;
        else {
            std::istringstream in(*text);
            for (int i = 0; i < 4 && std::getline(in, name); ++i) {
            }
            if (!name.empty() && name.back() == '\r') name.pop_back();
        }
        // Only the file name is used, so the parameter file is looked for beside the map, whatever
        // folder the line mentions.
        const fs::path ini = fs::path(path).parent_path() / fs::path(name).filename();
        if (!fs::is_regular_file(ini) || !loadParametersFromPath(s, ini.string())) {
            s.host->message("Cannot open the associated parameter file!");
            return false;
        }
    }
    // Determined again here, because the parameters just loaded may have changed the arrangement.
    const bool large = !smallScaleArray(s);
    auto f = readCorrectionField(*text, large, error);
    if (!f) {
        s.host->message(error);
        return false;
    }
    auto& sim = s.settings.sim;
    const ScanGrid& g = f->maps.grid;
    // The settings follow the loaded grid, so that the area and the maps agree: i0 = -5 with step
    // 200 gives iXfrom = -1000. Small arrays take over the step alone. g refers into f, so this
    // has to precede the move below.
    sim.iAreaStep = g.step;
    if (large) {
        sim.iXfrom = g.i0 * g.step;
        sim.iXto = g.i1 * g.step;
        sim.iYfrom = g.j0 * g.step;
        sim.iYto = g.j1 * g.step;
        s.scan.areaSelected = true;
    }
    s.scan.maps = std::move(f->maps);
    computeDisplacements(s.scan.maps);
    s.scan.eCorrFileName = path;
    s.settings.dc.cbShowDist = true;
    s.settings.dc.cbShowRes = false;
    s.view.cbShowDistEnabled = true;
    s.view.cbShowCorrectedEnabled = true;
    s.scan.applyCorrectionEnabled = true;
    s.scan.haveMaps = true;
    return true;
}

bool LoadCorrectionField(RunState& s) {
    const auto path =
        s.host->openFileDialog({"Load vector correction field", kLoadFilter,
                                (fs::path(s.ProgramDir) / "Data").string(), "dat", "CorrectionField.dat"});
    // A cancelled dialog gives false without a message.
    return path && loadCorrectionFieldFrom(s, *path);
}

bool loadResolutionDataFrom(RunState& s, const std::string& path) {
    const auto text = readWhole(path);
    if (!text) {
        s.host->message("Cannot open the file!");
        return false;
    }
    const auto head = readResolutionHead(*text);
    if (!head) {
        s.host->message("Unexpected format of the file");
        return false;
    }
    // Here the parameter file is required, because the grid is derived from the settings it
    // restores and not from the resolution file.
    const fs::path ini = fs::path(path).parent_path() / fs::path(head->parameterFile).filename();
    if (!fs::is_regular_file(ini) || !loadParametersFromPath(s, ini.string())) {
        s.host->message("Cannot open the associated parameter file!");
        return false;
    }
    const auto& sim = s.settings.sim;
    ScanGrid grid;
    if (!smallScaleArray(s)) {
        std::string error;
        const auto g =
            largeScaleGrid(sim.iXfrom, sim.iXto, sim.iYfrom, sim.iYto, sim.iAreaStep, false, error);
        if (!g) {
            s.host->message("Unexpected format of the file");
            return false;
        }
        grid = *g;
    } else {
        grid = smallScaleGrid(s.settings.dc.iMSsize, sim.iAreaStep);
    }
    AreaMaps& m = s.scan.maps;
    // Maps on the same grid are kept, so the X and Y files of one scan can be loaded one after the
    // other into the same maps. Any difference in limits or step clears them first.
    if (m.empty() || m.grid.i0 != grid.i0 || m.grid.i1 != grid.i1 || m.grid.j0 != grid.j0 ||
        m.grid.j1 != grid.j1 || m.grid.step != grid.step)
        m.reset(grid);
    if (!readResolutionValues(*text, head->y, false, m)) {
        s.host->message("Unexpected format of the file");
        return false;
    }
    // Shows the axis that was just loaded and turns off the distortion view, for which this file
    // brings no data.
    s.settings.dc.ListBox3 = head->y ? 1 : 0;
    s.settings.dc.cbShowRes = true;
    s.settings.dc.cbShowDist = false;
    s.view.cbShowResEnabled = true;
    s.scan.haveMaps = true;
    return true;
}

bool LoadResolutionData(RunState& s) {
    const auto path = s.host->openFileDialog({"Load resolution data for visualisation", kLoadFilter,
                                              (fs::path(s.ProgramDir) / "Data").string(), "dat", ""});
    return path && loadResolutionDataFrom(s, *path);
}

}  // namespace zarp
