/*
 * Loads, places and removes the mask picture, sends neutrons through it to generate events, and
 * writes those events to files. A run needs a mask and adds its events to s.events, which the two
 * save commands read afterwards. The flag s.maskRun.eventsExist ties the events to the current
 * mask: a further run with the same mask appends to them, while loading or placing a mask drops
 * them and makes the next run start from nothing. An optional logger, started beforehand, receives
 * a line for each event during the run.
 */
#include "session/mask_run_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/text_format.h"
#include "geometry/active_pms.h"
#include "physics/capture_drift.h"
#include "session/experimental_commands.h"
#include "session/parameter_file.h"
#include "session/result_files.h"
#include "simulation/run_statistics.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

FileDialogRequest dataFileDialog(const std::string& title, const std::string& folder) {
    FileDialogRequest r;
    r.title = title;
    r.filter = "Data file|*.dat|All files|*.*";
    r.defaultExt = "dat";
    r.initialDir = folder;
    return r;
}

// Events are cleared only if a mask run made them, so records from another source survive a new
// placement. The flag is reset here because ClearMaskEvents does not touch it.
void forgetMaskEvents(RunState& s, const SimulationHooks& hooks) {
    if (s.maskRun.eventsExist) ClearMaskEvents(s, hooks);
    s.maskRun.eventsExist = false;
}

}  // namespace

bool LoadMaskFrom(RunState& s, const std::string& path, const SimulationHooks& hooks) {
    bool converted = false;
    std::string message;
    const bool ok = LoadMask(s.mask, s.settings.mask, path, converted, message);
    if (converted) s.host->message(kMaskConverted);
    // The message is shown on success as well as on failure. A failed load returns just after it
    // and keeps the existing events.
    if (!message.empty()) s.host->message(message);
    if (!ok) return false;
    forgetMaskEvents(s, hooks);
    RedrawDetector(s, hooks);
    return true;
}

bool LoadMaskCommand(RunState& s, const SimulationHooks& hooks) {
    FileDialogRequest r;
    r.title = "Load mask file (bmp only)";
    r.filter = "BMP files|*.bmp";
    r.defaultExt = "bmp";
    const auto path = s.host->openFileDialog(r);
    if (!path) return false;
    return LoadMaskFrom(s, *path, hooks);
}

bool PlaceMaskCommand(RunState& s, const SimulationHooks& hooks) {
    if (s.mask.image.empty()) return false;
    std::string message;
    const bool ok = PlaceMask(s.mask, s.settings.mask, message);
    if (!ok) s.host->message(message);
    // Done even when the placement failed, since the settings have already changed and the old
    // events no longer belong to them.
    forgetMaskEvents(s, hooks);
    RedrawDetector(s, hooks);
    return ok;
}

void RemoveMaskCommand(RunState& s, const SimulationHooks& hooks) {
    RemoveMask(s.mask, s.settings.mask);
    // Called directly because ClearMaskEvents returns before its own call while ExperimentalModeOn
    // holds. Otherwise the hook runs twice.
    if (hooks.resetProcessedData) hooks.resetProcessedData();
    ClearMaskEvents(s, hooks);
    s.maskRun.eventsExist = false;
    RedrawDetector(s, hooks);
}

// Counts are written in full up to a limit and with fewer significant digits from there on. During
// a run 99999 is still exact and 100000 gets four digits; after the run 9999 is exact and 10000
// gets three. A count such as 12345 is therefore exact while running and shortened at the end.
std::string registeredCountText(int64_t count, bool running) {
    const int64_t limit = running ? 100000 : 10000;
    if (count < limit) return std::to_string(count);
    return formatGeneral(static_cast<double>(count), running ? 4 : 3);
}

bool generateNeutronsEnabled(const RunState& s) {
    return s.settings.mask.MaskLoaded && !s.flags.RunInProgress;
}

bool binAndSaveEnabled(const RunState& s) {
    return s.maskRun.binSaveEnabled && s.settings.mask.MaskLoaded;
}

void ClearMaskEvents(RunState& s, const SimulationHooks& hooks) {
    // Experimental records are not the mask's to delete, so nothing below happens to them.
    if (ExperimentalModeOn(s)) return;
    if (hooks.resetProcessedData) hooks.resetProcessedData();
    s.events.records.clear();
    // Asks for the memory back as well, since clear keeps the capacity of a long run.
    s.events.records.shrink_to_fit();
    if (s.ScreenBins.created) std::fill(s.ScreenBins.counts.begin(), s.ScreenBins.counts.end(), 0);
    s.maskRun.binSaveEnabled = false;
    s.RegisteredCount = 0;
    s.maskRun.registeredText = "0";
}

bool EnsureMaskPicture(RunState& s) {
    MaskSettings& m = s.settings.mask;
    // Without a mask the answer is false, and with a picture in memory it is true. Only a mask
    // that is marked as loaded but has no picture goes on to read the file.
    if (!m.MaskLoaded || !s.mask.image.empty()) return m.MaskLoaded;
    // A parameter file names the picture; it is read when first needed.
    bool converted = false;
    std::string message;
    const bool ok = LoadMask(s.mask, m, m.MaskFile, converted, message);
    if (!ok) {
        // Taking the mark away also disables the controls that depend on it and keeps the next run
        // from trying the same file again.
        m.MaskLoaded = false;
        s.host->message(message);
    }
    return ok;
}

// Returns true only when the run reached its end; a stop, an error or a mask that lets nothing
// through gives false. The picture is read last among the starting conditions, so a run that
// cannot start reads no file. After BeginRun each way out must pass EndRun, which is why the loop
// leaves with break and never with return.
bool GenerateNeutronsCommand(RunState& s, const SimulationHooks& hooks) {
    auto& sim = s.settings.sim;
    auto& drift = s.settings.drift;
    MaskRunState& mr = s.maskRun;
    // 1.
    if (!s.settings.mask.MaskLoaded || !s.canStartRun() || !EnsureMaskPicture(s)) return false;
    const bool experimentalData = !s.flags.SimulationMode;
    BeginRun(s, 5);
    if (hooks.flashVerbosity) hooks.flashVerbosity();
    // A stop left over from an earlier run would otherwise end this one at its first check.
    s.flags.StopRequested = false;
    mr.progress = 0;
    mr.passedNothing = false;
    mr.lastAttempts = 0;
    // 2.
    if (!PrepareReconstruction(s, hooks, experimentalData)) {
        EndRun(s);
        return false;
    }
    // 3.
    s.settings.det.cbLoadArea = false;
    // Only the first run after a mask change starts empty. Later runs keep the records, the screen
    // bins and the count, and add to them.
    if (!mr.eventsExist) ClearMaskEvents(s, hooks);
    // Set before the first neutron, so that a later mask change also clears the events of a run
    // that was stopped early.
    mr.eventsExist = true;
    ApplyPendingSimNumberAdvance(s);
    // 4. The neutrons: uniform over the mask's box, or from a point source through it.
    const bool capture = sim.cbDrift;
    const MaskBox& box = s.mask.box;
    // The point source needs both the capture option and a nonzero pcMonoType. In the other cases
    // neutrons are drawn uniformly.
    const MaskSource source =
        capture && drift.pcMonoType != 0
            ? PointMaskSource(box, drift.iDeltaX, drift.iDeltaY,
                              SourceDistanceUm(drift.eSourceDistance.value, drift.cbDistUnits))
            : UniformMaskSource(box);
    // 5.
    s.events.created = true;
    ensureScreenBins(s.ScreenBins, s.detView);

    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    EventContext ctx = MakeEventContext(s, setup);
    // Active PMs are chosen anew for each event only for a simulated, generated layout without
    // capture; otherwise the set prepared above stays for the whole run.
    const bool perEventActive = !capture && s.flags.SimulationMode && s.flags.GeneratedLayout;
    const bool withEnergy = sim.cbIncludeEnergy;
    // Divides the energies below, so a value of zero or less is replaced by 1.
    const double iNE = setup.iNE > 0 ? setup.iNE : 1;
    // With the neutron event file the run reads the records left from the current one.
    const auto& det = s.settings.det;
    NeutronEventFile* file = nullptr;
    if (capture && drift.cbFromEventFile) {
        if (!EnsureEventFile(s)) {
            EndRun(s);
            return false;
        }
        file = &s.physics.eventFile;
    }
    // With 1000 records and the current index at 401, 600 are left. The total is at least 1
    // because the progress is divided by it.
    const int32_t total =
        file ? std::max<int32_t>(1, file->count() - file->index() + 1) : std::max<int32_t>(1, sim.seNum);
    // Unlike the total, this may be 0, and then the loop is not entered. With a file it counts
    // records; without one it counts registered events, so seNum is the number of events wanted
    // and not of neutrons tried.
    int32_t budget = file ? std::max<int32_t>(0, file->count() - file->index() + 1) : total;
    int64_t attempts = 0, sinceEvent = 0;
    bool completed = true;

    // Pending window events must be processed before the flag is read, because the request to stop
    // arrives through them.
    auto stopAsked = [&] {
        s.host->processEvents();
        return s.flags.StopRequested;
    };
    // 6.
    while (budget > 0) {
        // a.
        MaskNeutron n;
        std::optional<NeutronRecord> record;
        if (file) {
            // Running out of records is a normal end, so completed stays true.
            record = file->current();
            if (!record) break;
            n = {static_cast<double>(record->x), static_cast<double>(record->y)};
        } else {
            n = DrawMaskNeutron(source, *ctx.rng);
        }
        ++attempts;
        ++sinceEvent;
        // b. The event point on the 1 um grid, tested at the pixel of the neutron.
        const double x = static_cast<double>(roundToInt(n.x)), y = static_cast<double>(roundToInt(n.y));
        // The mask is tested at the unrounded position, while the event itself starts from the
        // rounded one.
        bool passes = s.mask.passes(n.x, n.y);
        if (passes && file) {
            // A neutron of the file is captured with the probability of its path through the gas.
            std::string message;
            const auto path = MeanFreePathAt(s.physics.capture, record->wave, det.eHe3pressure.value,
                                             det.eGasTemperature.value, message);
            if (!path) {
                s.host->message(message);
                completed = false;
                break;
            }
            const double u = ctx.rng->Uniform();
            // The chance of capture is 1 - exp(-length / mean free path). For a length of two mean
            // free paths it is about 0.865, so a draw of 0.9 lets the neutron through uncaptured
            // and 0.5 captures it.
            if (u > 1.0 - std::exp(-SlantLength(det.DriftGap(), record->tx, record->ty) / *path))
                passes = false;
        }
        if (!passes && file) {
            // e. The record is used whatever became of its neutron.
            file->next();
            // The setting follows the file's position, so that the field shows the record reached.
            drift.iCurNIndex = file->index();
            --budget;
        } else if (passes) {
            // c.
            ctx.sourceX = x;
            ctx.sourceY = y;
            ctx.mark = false;
            ctx.captured = false;
            // May move the source point held in ctx, which is why the capture point is read from
            // ctx afterwards and not from x and y.
            if (capture && !CaptureEventPoint(s, setup, ctx)) {
                completed = false;
                break;
            }
            if (perEventActive) {
                SelectActiveForEvent(s.pm, s.settings.det, x, y);
                // The search grid is rebuilt only when the active set or the main PM differs from
                // the last event's, as neighbouring events often share both.
                if (setup.photons.active != s.pm.Active || setup.photons.mainX != s.pm.MainPmX ||
                    setup.photons.mainY != s.pm.MainPmY) {
                    setup.photons.active = s.pm.Active;
                    setup.photons.mainX = s.pm.MainPmX;
                    setup.photons.mainY = s.pm.MainPmY;
                    BuildPmSearchGrid(setup.photons);
                }
            }
            // The capture point before the anodes and the diffusion move the light.
            const auto captureX = static_cast<int32_t>(roundToInt(ctx.sourceX));
            const auto captureY = static_cast<int32_t>(roundToInt(ctx.sourceY));
            if (!SimulateEvent(s, ctx)) {
                // A failed event ends the run in the same way as a stop by the user. Events
                // registered before it are kept.
                s.flags.StopRequested = true;
                completed = false;
                break;
            }
            if (ctx.zoneEnlarged && hooks.showAlgorithmsWindow) {
                // Reset first, so that the window is shown once for each enlargement and not for
                // each later event.
                ctx.zoneEnlarged = false;
                hooks.showAlgorithmsWindow();
            }
            const RecResult& r = ctx.result;
            const double energy = static_cast<double>(r.energy) / iNE;
            if (mr.logger) {
                mr.loggerLine.clear();
                appendMaskLoggerLine(mr.loggerLine, captureX, captureY, r.x, r.y, *ctx.photon.signals,
                                     s.pm.Count, withEnergy,
                                     static_cast<double>(ctx.photon.signals->Photons) / iNE);
                mr.logger->write(mr.loggerLine.data(), static_cast<std::streamsize>(mr.loggerLine.size()));
                // Flushed for each event, so the log is complete up to the last one if the program
                // ends during a run.
                mr.logger->flush();
            }
            s.events.records.emplace_back(0, r.x, r.y, energy, 0.0, 0.0);
            countInScreenBins(s.ScreenBins, s.detView, r.x, r.y);
            ++s.RegisteredCount;
            --budget;
            // Restarts the count of neutrons in a row without an event, which the limit further
            // down looks at.
            sinceEvent = 0;
            // d.
            if (s.RegisteredCount % kMaskRunCheckEvery == 0) {
                mr.registeredText = registeredCountText(s.RegisteredCount, true);
                if (sim.tbDisplayVerbosity >= 2) RedrawDetector(s, hooks);
                // With a total of 500 and a budget of 200 left, the progress is 100 * 300 / 500 =
                // 60.
                mr.progress = static_cast<int>(roundToInt(100.0 * (total - budget) / total));
                if (stopAsked()) {
                    completed = false;
                    break;
                }
            }
        } else if (!file && sinceEvent >= kMaskAttemptsWithoutEvent) {
            // Without a file only registered events lower the budget, so a mask with no opening in
            // reach would keep the loop going for ever. The message waits until the loop has
            // ended.
            mr.passedNothing = true;
            completed = false;
            break;
        }
        // f.
        if (attempts % kMaskRunCheckEvery == 0 && stopAsked()) {
            // This check counts attempts, not events, so the run still answers a stop when hardly
            // any neutron passes.
            completed = false;
            break;
        }
    }
    // 7.
    if (file && file->index() > file->count()) drift.iCurNIndex = file->select(1);
    mr.lastAttempts = attempts;
    if (mr.passedNothing) s.host->message(kMaskPassesNothing);
    // Changes the count to the shorter form used after a run.
    mr.registeredText = registeredCountText(s.RegisteredCount, false);
    mr.progress = 0;
    EndRun(s);
    // Depends on the records, not on completion, so a stopped run can be saved too.
    mr.binSaveEnabled = !s.events.records.empty();
    RedrawDetector(s, hooks);
    return completed;
}

bool StartMaskLoggerAt(RunState& s, const std::string& path) {
    MaskRunState& mr = s.maskRun;
    // The old log is closed before the new one is opened, as both may have the same path and
    // opening truncates the file.
    StopMaskLogger(s);
    auto f = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*f) {
        s.host->message("Failed to open log file to write");
        mr.loggerFile.clear();
        return false;
    }
    *f << maskLoggerHeader();
    f->flush();
    mr.logger = std::move(f);
    mr.loggerFile = path;
    // The set-up of the run under the log's name, and the PM centres beside it: what "Load events" of
    // a simulated data set reads back.
    saveParameterFile(s, fs::path(path).replace_extension(".ini").string());
    // The map has a fixed name, so logs kept in one folder share it and the latest start
    // overwrites it. The parameter file follows the log's name: hits.dat gets hits.ini.
    const std::string map = (fs::path(path).parent_path() / kPmtMapFile).string();
    std::ofstream m(map, std::ios::binary | std::ios::trunc);
    if (m) m << pmtMapText(s.pm);
    // A missing map is reported but does not stop the logging, which is already open at this
    // point.
    if (!m) s.host->message("Failed to create PMT map file");
    return true;
}

bool StartMaskLogger(RunState& s) {
    const std::string folder = prepareDatedFolder(s);
    if (folder.empty()) return false;
    const auto path = s.host->saveFileDialog(dataFileDialog("Save PMT hits", folder));
    if (!path) return false;
    return StartMaskLoggerAt(s, *path);
}

void StopMaskLogger(RunState& s) {
    // Destroying the stream closes the file. The run tests this pointer for each event, so no more
    // lines are written.
    s.maskRun.logger.reset();
}

namespace {

// The folders come first because the dialog opens in the result folder. An empty name from either
// step, or a cancelled dialog, gives no path, and the callers then write nothing.
std::optional<std::string> askMaskResultPath(RunState& s, const std::string& title) {
    const std::string day = prepareDatedFolder(s);
    if (day.empty()) return std::nullopt;
    const std::string folder = createResultFolder(s, day);
    if (folder.empty()) return std::nullopt;
    return s.host->saveFileDialog(dataFileDialog(title, folder));
}

bool writeMaskResult(RunState& s, const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    // Tested after the write, so one message covers a file that did not open and a write that
    // failed.
    if (!f) {
        s.host->message("Cannot open this file for save!");
        return false;
    }
    f.close();
    // The set-up goes beside the data under the simulation number: with SimNumber 12 it is 12.ini,
    // whatever name was chosen for the data.
    const std::string ini =
        (fs::path(path).parent_path() / (std::to_string(s.settings.sim.SimNumber) + ".ini")).string();
    saveParameterFile(s, ini);
    // Only marks the number for advancing; GenerateNeutronsCommand applies this when the next run
    // starts. Saving the same events twice therefore does not change the number here.
    s.flags.AdvanceSimNumber = true;
    return true;
}

}  // namespace

std::optional<std::string> BinAndSaveMaskEvents(RunState& s) {
    if (!s.events.created || s.events.records.empty()) {
        s.host->message("No events to save!");
        return std::nullopt;
    }
    const auto path = askMaskResultPath(s, "Save binned mask simulation data");
    if (!path) return std::nullopt;
    const auto& sim = s.settings.sim;
    // Bins with the bounds and bin size as they are at the moment of saving, so the same events
    // can be saved again with other bounds without a new run.
    const MaskBinning b = BinMaskEvents(s.events.records, sim.iAXfrom, sim.iAYfrom, sim.iAXto, sim.iAYto,
                                        sim.eMaskBinSave.value);
    if (!writeMaskResult(s, *path, binnedMaskText(b))) return std::nullopt;
    return path;
}

// Writes the records themselves without bins, so the bounds and bin size of the window play no
// part here.
std::optional<std::string> SaveMaskReconstruction(RunState& s) {
    if (s.events.records.empty()) {
        s.host->message("No events to save!");
        return std::nullopt;
    }
    const auto path = askMaskResultPath(s, "Save reconstruction data");
    if (!path) return std::nullopt;
    if (!writeMaskResult(s, *path, maskReconstructionText(s.events.records))) return std::nullopt;
    return path;
}

}  // namespace zarp
