/*
 * Runs each sub-command as one straight sequence: options are checked, results are written into a
 * staging folder, and a commit at the end publishes them, so a failure on the way returns early
 * with nothing committed. Helpers that return an int give 0 to go on, and any other value is
 * passed up as the exit code. The host carries state shared between the steps: a message count,
 * reset before a run and tested after it, and a callback that moves the progress line. A sharded
 * simulation stores raw partial results, which the merge later turns into the same summary files
 * and folders that an unsharded run writes.
 */
#include "batch/batch_commands.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "batch/batch_support.h"
#include "batch/flood.h"
#include "batch/process_command.h"
#include "batch/scan_command.h"
#include "batch/staged_output.h"
#include "core/file_io.h"
#include "core/numeric.h"
#include "core/rng.h"
#include "geometry/active_pms.h"
#include "optics/photon_tracking.h"
#include "reconstruction/cog.h"
#include "session/array_settings.h"
#include "session/lrf_commands.h"
#include "session/main_fields.h"
#include "session/mask_run_commands.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/reconstruction_runs.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "session/run_state.h"
#include "session/session.h"
#include "session/simulation_commands.h"
#include "simulation/mask_run.h"
#include "simulation/run_partial.h"
#include "simulation/run_statistics.h"
#include "simulation/simulation_reports.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

struct Source {
    int32_t x, y;
};

// The sources of the run: the list's points, or the set-up's (or --at's) single source.
int sourcesOf(BatchHost& host, const RunState& s, const BatchOptions& o, std::vector<Source>& out) {
    // Without a points file there is exactly one source, read from the settings, so the overrides
    // must already be applied. The callers therefore loop over at least one source in either case.
    if (o.pointsFile.empty()) {
        out.push_back({s.settings.sim.iSH, s.settings.sim.iSV});
        return kExitOk;
    }
    std::string error;
    const auto pts = readPointsFile(o.pointsFile, error);
    if (!pts) {
        say(host, error);
        return kExitBadCommand;
    }
    for (const auto& [x, y] : *pts) out.push_back({x, y});
    return kExitOk;
}

// What a shard file says of the run at the current source besides its events.
PointPartial pointOf(const RunState& s, int32_t point) {
    // Leaves p.run for the caller to fill. Both callers come here after the run, when s.repeat
    // holds that run's stream and distortion factors.
    PointPartial p;
    const auto& sim = s.settings.sim;
    p.point = point;
    p.sourceX = sim.iSH;
    p.sourceY = sim.iSV;
    p.simNumber = sim.SimNumber;
    // The count of the whole run, not of the shard. The lower limit of 1 matches the one used for
    // simulating, so a setting of 0 is recorded as the one event that is run.
    p.totalEvents = std::max<int32_t>(1, sim.iNN);
    p.stream = s.repeat.stream;
    p.distortion = sim.cbApplyDistortionCorrection;
    p.kx = s.repeat.kx;
    p.ky = s.repeat.ky;
    p.pmCount = s.pm.Count;
    return p;
}

// The events first + 1 .. first + count of "SIMULATE N events" at the current source: the command's
// preparations (reconstruction, array and active PMs for the source, distortion factors), then only
// those events, in their reproducible streams. Every shard of a run prepares alike, so its events
// are those of the run in one piece.
bool simulateEventRange(RunState& s, int64_t first, int64_t count, RunPartial& part) {
    const SimulationHooks hooks;
    // EndRun below is paired with a begin that succeeded, so a failed begin returns at once.
    if (!BeginRepeatedRun(s, hooks)) return false;
    // The events' gauge runs from 0 % whatever stage the distortion factors ended in.
    s.repeat.progressStage = 0;
    RedrawDetector(s, hooks);
    // The total goes in beside the range because the events are placed within the whole run.
    // `first` counts the events before the range: for events 251 to 500 of 1000 it is 250, with a
    // count of 250. The result is kept so that EndRun also follows a range that failed.
    const bool ok = RepeatEventsRange(s, std::max<int32_t>(1, s.settings.sim.iNN), first, count, part, hooks);
    EndRun(s);
    return ok;
}

// One shard of the run: its events (or, with a points list, its points, each whole), the shard file
// and the set-up of every point beside it.
int simulateShard(BatchHost& host, RunState& s, const BatchOptions& o, const std::vector<Source>& sources) {
    StagedOutput out;
    // Opened before any event is simulated, so an unusable output folder ends the command before
    // the long part starts.
    if (int rc = openOutput(host, out, o)) return rc;
    const bool list = !o.pointsFile.empty();
    ShardFile file;
    file.count = o.shard->count;
    file.indices = {o.shard->index};
    file.pointList = list;
    // Of the set-up before any point's source is set: the same in every shard.
    file.setupDigest = setupDigest(parameterFileText(s));
    // Taken once before the loop, which overwrites SimNumber at every point; reading it inside
    // would add the offsets up.
    const int32_t base = s.settings.sim.SimNumber;
    const int32_t n = static_cast<int32_t>(sources.size());
    const int32_t events = std::max<int32_t>(1, s.settings.sim.iNN);
    // Only one thing is split between shards. With a list it is the points, and each is run with
    // all its events; without one, the single pass {1, 1} stays and the events are split further
    // down.
    const ItemRange range = list ? shardRange(n, *o.shard) : ItemRange{1, 1};
    ProgressLine progress(host, o.quiet);
    ItemRange ev;
    // The gauge follows the whole run; the line says how far this shard's part is.
    host.onProcessEvents = [&] {
        // Events of the whole run done so far, less those before this shard. With 1000 events, a
        // shard of 501 to 750 and a gauge at 60 %, that is 600 - 500 = 100 of 250, shown as 40 %.
        // The clamp holds the line at 0 while the gauge is still below the shard's first event,
        // and an empty shard shows 100 instead of dividing by zero.
        const double done = s.view.progressPercent / 100.0 * events - (ev.first - 1);
        progress.update(ev.size() > 0 ? static_cast<int>(std::clamp(done / ev.size(), 0.0, 1.0) * 100.0)
                                      : 100);
    };
    for (int32_t k = range.first; k <= range.last; ++k) {
        const Source& src = sources[k - 1];
        // Only listed points need setting; the single source came from these same settings.
        if (list && (!commitOverride(host, s, "point", "iSH", src.x) ||
                     !commitOverride(host, s, "point", "iSV", src.y))) {
            say(host,
                "point " + std::to_string(k) + " of " + o.pointsFile + " is outside the detector's reach");
            return kExitBadCommand;
        }
        // Point k is the k-th of the runs one after the other: its simulation number, run 1.
        s.settings.sim.SimNumber = base + k - 1;
        // With the number set outright above, a pending advance must not be added to it, hence the
        // cleared flag below. From a base of 7, point 3 gets number 9 whichever shard runs it.
        s.RunNumber = 1;
        s.flags.AdvanceSimNumber = false;
        // Assigned before the progress line begins and before the run, since the callback reads ev
        // by reference.
        ev = list ? ItemRange{1, events} : shardRange(events, *o.shard);
        progress.begin("simulate shard " + std::to_string(o.shard->index) + "/" +
                           std::to_string(o.shard->count) + (list ? " point " + std::to_string(k) : ""),
                       ev.size(), "events");
        // Reset for each point, so the test after the run sees this point's messages only.
        host.messageCount = 0;
        RunPartial part;
        if (!simulateEventRange(s, ev.first - 1, ev.size(), part)) {
            say(host, "the run did not complete; nothing written");
            return kExitFailed;
        }
        // A message counts as a failure even when the run reported success, because nobody is
        // there to judge it and the shard would be merged unseen.
        if (host.messageCount > 0) {
            say(host, "the run showed a message (above); nothing written");
            return kExitFailed;
        }
        // Built before the move of `part`, and numbered with k, the position in the full list, so
        // the merge can tell which point it is whatever shard it came from.
        PointPartial p = pointOf(s, k);
        p.run = std::move(part);
        file.points.push_back(std::move(p));
        const fs::path folder =
            list ? fs::path(out.stagingDir()) / pointFolderName(k) : fs::path(out.stagingDir());
        std::error_code ec;
        fs::create_directories(folder, ec);
        // An empty name returned means the set-up was not saved. A folder that could not be
        // created is not reported by itself; this save decides whether the point succeeded.
        if (saveParametersBesideResult(s, folder.string()).empty()) return kExitFailed;
    }
    // The callback refers to ev, events and progress, which end with this function.
    host.onProcessEvents = nullptr;
    RunState writer{host};
    const std::string name = shardFileName(file);
    if (!writeResultFile(writer, (fs::path(out.stagingDir()) / name).string(), shardFileText(file)))
        return kExitFailed;
    // The shard file last: a merge that finds it finds the set-up beside it.
    return commitOutput(host, out, {name});
}

// Runs all points one after the other on the same state, so the generator and the simulation
// number carry on from each point to the next and the order of the list matters to the results.
// Unlike a shard, it writes a finished summary per point and no raw events.
int simulateWhole(BatchHost& host, RunState& s, const BatchOptions& o, const std::vector<Source>& sources) {
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    ProgressLine progress(host, o.quiet);
    // The gauge can be shown as it is, since each run here covers all its events.
    host.onProcessEvents = [&] { progress.update(s.view.progressPercent); };
    const bool list = !o.pointsFile.empty();
    const int32_t n = static_cast<int32_t>(sources.size());
    for (int32_t k = 1; k <= n; ++k) {
        const Source& src = sources[k - 1];
        if (list && (!commitOverride(host, s, "point", "iSH", src.x) ||
                     !commitOverride(host, s, "point", "iSV", src.y))) {
            say(host,
                "point " + std::to_string(k) + " of " + o.pointsFile + " is outside the detector's reach");
            return kExitBadCommand;
        }
        progress.begin(list ? "simulate point " + std::to_string(k) + "/" + std::to_string(n) : "simulate",
                       s.settings.sim.iNN, "events");
        // The simulation number moves on, and the run number starts again, before the run names its
        // stream.
        ApplyPendingSimNumberAdvance(s);
        host.messageCount = 0;
        if (!SimulateNEventsCommand(s)) {
            say(host, "the run did not complete; nothing written");
            return kExitFailed;
        }
        if (host.messageCount > 0) {
            say(host, "the run showed a message (above); nothing written");
            return kExitFailed;
        }
        // As the autosave of the window's run: the summary and the set-up beside it; the next run
        // has the next simulation number.
        const fs::path folder =
            list ? fs::path(out.stagingDir()) / pointFolderName(k) : fs::path(out.stagingDir());
        std::error_code ec;
        fs::create_directories(folder, ec);
        // Written before the advance flag is set, while the state still describes the run just
        // finished.
        if (!writeResultFile(s, (folder / kSingleLocationFile).string(), runSummaryText(s)))
            return kExitFailed;
        // Only marks the advance, which is carried out at the top of the next turn. A first point
        // run as number 7 is thus followed by number 8. The flag is already set when the set-up is
        // saved below.
        s.flags.AdvanceSimNumber = true;
        if (saveParametersBesideResult(s, folder.string()).empty()) return kExitFailed;
    }
    host.onProcessEvents = nullptr;
    return commitOutput(host, out);
}

}  // namespace

std::optional<std::vector<std::pair<int32_t, int32_t>>> readPointsFile(const std::string& path,
                                                                       std::string& error) {
    InputFile f;  // a line per point: a scan's points fit many times over
    std::string why;
    if (!f.open(path, 16 * kMiB, why)) {
        error = "Cannot read the points file " + path + ": " + why;
        return std::nullopt;
    }
    std::vector<std::pair<int32_t, int32_t>> pts;
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        // Skipped lines are counted too, so the number in an error message is the one an editor
        // shows.
        ++number;
        // A file with CRLF line ends keeps the '\r' after getline. Left in place, it would make an
        // empty line look filled, and the line would be refused as a bad point.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        long long x = 0, y = 0;
        std::string rest;
        // The wide type lets a value such as 3000000000 be read and then refused by the range test
        // instead of being wrapped into an int32. Reading a further word catches leftovers: "10 20
        // 30" is refused, and so is "10 20.5", where y takes 20 and ".5" remains. A remark after
        // the numbers is refused as well.
        if (!(in >> x >> y) || (in >> rest) || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN ||
            y > INT32_MAX) {
            error = path + ":" + std::to_string(number) + ": a point is two integers \"X Y\" (um), not \"" +
                    line + "\"";
            return std::nullopt;
        }
        pts.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    // A file of blank lines and remarks is an error, so a list that is returned has at least one
    // point.
    if (pts.empty()) {
        error = "The points file " + path + " has no points";
        return std::nullopt;
    }
    return pts;
}

// Pads to four digits and never cuts: 7 gives "point-0007" and 12345 gives "point-12345". The
// simulation and the merge both take their folder names from here, which keeps their layouts
// alike.
std::string pointFolderName(int32_t k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "point-%04d", k);
    return buf;
}

int runSimulate(BatchHost& host, const BatchOptions& o) {
    // Tested before the set-up is read, as it depends on the options alone.
    if (o.shard && !o.parallelStreams) {
        say(host,
            "--shard needs --parallel-streams: the classic generator is one stream through the whole run "
            "and cannot be split into parts that merge to the same result");
        return kExitBadCommand;
    }
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    // After the load, so that the command line wins over the file, and before the sources are
    // taken, because the single source is read from the overridden settings.
    if (int rc = applyOverrides(host, s, o)) return rc;
    std::vector<Source> sources;
    if (int rc = sourcesOf(host, s, o, sources)) return rc;
    if (o.shard) return simulateShard(host, s, o, sources);
    return simulateWhole(host, s, o, sources);
}

int runGenerateLrf(BatchHost& host, const BatchOptions& o) {
    if (o.shard) {
        say(host, "--shard applies to simulate only: the LRF generation is split over threads (--threads)");
        return kExitBadCommand;
    }
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    if (int rc = applyOverrides(host, s, o)) return rc;
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    ProgressLine progress(host, o.quiet);
    progress.begin("generate-lrf", 0, "");
    host.onProcessEvents = [&] { progress.update(s.lrf.GenerationProgress); };
    host.messageCount = 0;
    const GenerationOutcome g = GenerateLrfCommand(s, o.threads ? *o.threads : 0);
    host.onProcessEvents = nullptr;
    // All three must hold: the outcome, the flag that an LRF is ready, and no message shown. The
    // set-up alone could otherwise be saved next to an LRF that was not finished.
    if (g != GenerationOutcome::Done || !s.flags.LrfReady || host.messageCount > 0) {
        say(host, "the LRF generation did not complete; nothing written");
        return kExitFailed;
    }
    progress.update(100);
    // The files of "Save LRF" (and of "Save 2D array" in 2D mode), each with the set-up beside it.
    host.plannedPaths.push_back((fs::path(out.stagingDir()) / "LRF.dat").string());
    // The save is given no path; the one it is to use was put on the host just before. Each push
    // therefore belongs to the save that follows it, and the pairs must stay in this order.
    if (!SaveLrf1D(s)) return kExitFailed;
    if (s.lrf.Mode2D) {
        host.plannedPaths.push_back((fs::path(out.stagingDir()) / "LRF2D.dat").string());
        if (!SaveLrf2D(s)) return kExitFailed;
    }
    return commitOutput(host, out);
}

int runDefaults(BatchHost& host, const BatchOptions& o) {
    RunState s{host};
    startState(s, o);
    // No set-up is loaded here: the file holds the starting state plus whatever the command line
    // overrides.
    if (int rc = applyOverrides(host, s, o)) return rc;
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    // The parameter file option only lends its name and is not read: "cfg/my.ini" is written as
    // "my.ini" in the output folder.
    const std::string name = o.paramFile.empty() ? "defaults.ini" : fs::path(o.paramFile).filename().string();
    if (!saveParameterFile(s, (fs::path(out.stagingDir()) / name).string())) return kExitFailed;
    return commitOutput(host, out);
}

int runFlood(BatchHost& host, const BatchOptions& o) {
    if (o.floodEvents < 1) {
        say(host, "--events wants the number of flood events, 1 or more");
        return kExitBadCommand;
    }
    const fs::path eventsPath(o.outFile);
    std::error_code ec;
    // A path ending in a separator has no file name, and an existing folder cannot be the events
    // file. The error_code form does not throw, and a path that does not exist yet passes.
    if (o.outFile.empty() || !eventsPath.has_filename() || fs::is_directory(eventsPath, ec)) {
        say(host, "--out wants the events file to write, not \"" + o.outFile + "\"");
        return kExitBadCommand;
    }
    // Parsed before the set-up is loaded so that a mistyped area fails early; the default has to
    // wait until the PM positions are known.
    std::optional<FloodArea> given;
    if (!o.area.empty()) {
        std::string error;
        given = parseFloodArea(o.area, error);
        if (!given) {
            say(host, error);
            return kExitBadCommand;
        }
    }
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    if (int rc = applyOverrides(host, s, o)) return rc;
    // The array as the detector view shows it after the load.
    updateArrayForRedraw(s);
    // Read after the array has been updated, because the gains, the header and the gains file
    // check all depend on this count.
    const int pmCount = s.pm.Count;
    if (pmCount < 1) {
        say(host, "the set-up has no PMs");
        return kExitFailed;
    }
    // One gain per PM, 1.0 unless a gains file replaces the whole list.
    std::vector<double> gains(pmCount, 1.0);
    if (!o.gainsFile.empty()) {
        std::string error;
        auto g = readFloodGains(o.gainsFile, pmCount, error);
        if (!g) {
            say(host, error);
            return kExitBadCommand;
        }
        gains = std::move(*g);
    }
    const FloodArea area = given ? *given : arrayFloodArea(s.pm, s.settings.det.PmHalfSize());
    const bool logger = o.format == "logger";
    if (!logger && o.format != "experimental") {
        say(host, "--format wants experimental or logger, not \"" + o.format + "\"");
        return kExitBadCommand;
    }

    // The output folder is taken from the options, so a copy is pointed at the folder of the
    // events file: "data/flood.dat" gives "data", and a bare "flood.dat" gives ".".
    BatchOptions where = o;
    where.outDir = eventsPath.has_parent_path() ? eventsPath.parent_path().string() : ".";
    StagedOutput out;
    if (int rc = openOutput(host, out, where)) return rc;
    const FloodFiles names = floodFilesOf(o.outFile);
    const fs::path staging(out.stagingDir());
    // Binary mode keeps line ends from being translated, so the bytes do not depend on the
    // platform.
    std::ofstream events(staging / names.events, std::ios::binary);
    std::ofstream truth(staging / names.truth, std::ios::binary);
    if (!events || !truth) {
        say(host, "cannot write into " + out.stagingDir());
        return kExitFailed;
    }
    events << (logger ? maskLoggerHeader() : floodExperimentalHeader(pmCount, o.energy));
    truth << floodTruthHeader(names.events, o.floodEvents, area, s.settings.sim.seSeed, gains);

    // Every event is the one "SIMULATE one event" gives at its point, up to the centre of gravity: the
    // flood is there to be reconstructed afterwards, so no LRF is made for it. The points and the
    // events draw from the program's one generator, point before event, so a seed makes the same file.
    const auto& sim = s.settings.sim;
    EventSetup setup;
    PrepareEventSetup(s, setup, true);
    EventContext ctx = MakeEventContext(s, setup);
    // Without this, and without drift, the active PMs from the preparation above serve for every
    // event. The flags are read once, before the loop.
    const bool perEventActive = s.flags.SimulationMode && s.flags.GeneratedLayout;
    ProgressLine progress(host, o.quiet);
    progress.begin("flood", o.floodEvents, "events");
    host.messageCount = 0;
    for (int64_t i = 1; i <= o.floodEvents; ++i) {
        // A uniform number of 0.25 in an area from -100 to 300 gives x = 0. The draw for x comes
        // before the one for y; changing that order gives different points for the same seed.
        const double x = area.x0 + s.rng.Uniform() * (area.x1 - area.x0);
        const double y = area.y0 + s.rng.Uniform() * (area.y1 - area.y0);
        // The event point on the 1 um grid of the source fields.
        ctx.sourceX = static_cast<double>(roundToInt(x));
        ctx.sourceY = static_cast<double>(roundToInt(y));
        // The context is reused for all events, so the marks of the previous one are cleared.
        ctx.mark = false;
        ctx.captured = false;
        if (sim.cbDrift) {
            // The capture step moves the point (and picks the event's active PMs).
            if (!CaptureEventPoint(s, setup, ctx)) {
                say(host, "the capture step failed (above); nothing written");
                return kExitFailed;
            }
        } else if (perEventActive) {
            // The selection is stored in s.pm, while the photon tracking works on setup.photons.
            // The active PMs and the main PM are therefore carried over for each event, and the
            // search grid is rebuilt last, from the updated values.
            SelectActive(s.pm, s.settings.det, ctx.sourceX, ctx.sourceY);
            setup.photons.active = s.pm.Active;
            setup.photons.mainX = s.pm.MainPmX;
            setup.photons.mainY = s.pm.MainPmY;
            BuildPmSearchGrid(setup.photons);
        }
        // The true point is where the light starts, before any snap to the anode strips.
        const auto tx = static_cast<int32_t>(roundToInt(ctx.sourceX));
        const auto ty = static_cast<int32_t>(roundToInt(ctx.sourceY));
        if (!SimulateEvent(s, ctx)) {
            say(host, "the event chain stopped; nothing written");
            return kExitFailed;
        }
        const PmSignals& sg = *ctx.photon.signals;
        // Photons relative to the set-up's iNE: 900 with an iNE of 1000 gives 0.9. The cast avoids
        // integer division, and an iNE of 0 gives 0 instead of a division by zero.
        const double energy = setup.iNE > 0 ? static_cast<double>(sg.Photons) / setup.iNE : 0.0;
        events << (logger ? floodLoggerLine(tx, ty, ctx.result.x, ctx.result.y, sg, gains, o.energy, energy)
                          : floodExperimentalLine(sg, gains, o.energy, energy));
        // Written in the same turn as the event line, so the n-th point of the truth file belongs
        // to the n-th event.
        truth << floodTruthLine(tx, ty);
        // The product is formed in 64 bits, so large event counts do not overflow it; event 50 of
        // 200 gives 25.
        progress.update(static_cast<int>(i * 100 / o.floodEvents));
    }
    if (host.messageCount > 0) {
        say(host, "the run showed a message (above); nothing written");
        return kExitFailed;
    }
    // Closing flushes what is still buffered. A stream keeps its error state, so the test below
    // also catches a write that failed anywhere in the loop, such as on a full disk, before
    // anything is committed.
    events.close();
    truth.close();
    if (!events || !truth) {
        say(host, "cannot write the flood files into " + out.stagingDir());
        return kExitFailed;
    }
    RunState writer{host};
    // The companions depend on the format: a PMT map and the parameters for the logger form, a PM
    // positions file for the experimental one.
    if (logger) {
        if (!writeResultFile(writer, (staging / names.pmtMap).string(), pmtMapText(s.pm))) return kExitFailed;
        // The set-up of the run under the events file's name, as the logger leaves it for the loader.
        if (!saveParameterFile(s, (staging / names.parameters).string())) return kExitFailed;
    } else if (!writeResultFile(writer, (staging / names.positions).string(), floodPmPositionsText(s.pm))) {
        return kExitFailed;
    }
    // The events file last: a reader waiting for it finds its companions in place.
    return commitOutput(host, out, {names.events});
}

PointPartial partialOfRun(const RunState& s, int32_t point) {
    PointPartial p = pointOf(s, point);
    RunPartial& r = p.run;
    // Marks a part that starts at the run's first event, since a whole run has nothing before it.
    r.first = 0;
    r.maximumLikelihood = s.settings.sim.coAlgorithmSelector == kMaximumLikelihood;
    // Both ends get the state as it is now, after the run.
    r.start = r.end = runLevelStateOf(s);
    const int32_t n = s.repeat.events;
    const size_t records = s.events.records.size();
    // The PM signals of single events are not taken from the event list. Cleared signals add
    // nothing to the sums, which are set from the run's own totals below.
    PmSignals none;
    none.clear();
    // RunX and RunY start with this run, but the records may begin with earlier ones, so they are
    // indexed from the end: with 1500 records and 500 events, event 0 is record 1000 and event 499
    // is record 1499. The list must hold at least n records.
    for (int32_t i = 0; i < n; ++i)
        addRunEvent(r, s.RunX[i], s.RunY[i], s.events.records[records - n + i].Energy, none, 0);
    // PMs are numbered from 1, so the last one is pmCount itself.
    for (int k = 1; k <= p.pmCount; ++k) {
        r.sumHits[k] = s.repeat.SumHits[k];
        r.sumPe[k] = s.repeat.SumPe[k];
    }
    return p;
}

std::string summaryOfPartial(Host& host, const PointPartial& p) {
    // A scratch state filled with just the values the summary needs. The text then comes from the
    // same function as for an unsharded run, which keeps the two files alike in form.
    RunState s{host};
    auto& sim = s.settings.sim;
    sim.SimNumber = p.simNumber;
    sim.iSH = p.sourceX;
    sim.iSV = p.sourceY;
    sim.iNN = p.totalEvents;
    sim.cbApplyDistortionCorrection = p.distortion;
    RepeatRunStats& st = s.repeat;
    // The state's position arrays have a fixed capacity, so at most kMaxEventsPerLocation
    // positions are copied. The mean and sigma are still taken from the full partial result, not
    // from this cut list.
    const int32_t stored = static_cast<int32_t>(std::min<int64_t>(p.run.count, kMaxEventsPerLocation));
    std::copy(p.run.x.begin(), p.run.x.begin() + stored, s.RunX.begin());
    std::copy(p.run.y.begin(), p.run.y.begin() + stored, s.RunY.begin());
    st.events = stored;
    // The statistics of the whole run as the run itself takes them.
    const MeanSigma m = runPartialStatistics(p.run);
    st.meanX = m.meanX;
    st.meanY = m.meanY;
    st.sigmaX = m.sigmaX;
    st.sigmaY = m.sigmaY;
    st.kx = p.kx;
    st.ky = p.ky;
    st.fwhmX = static_cast<int32_t>(resolutionOf(st.sigmaX, p.distortion, st.kx));
    st.fwhmY = static_cast<int32_t>(resolutionOf(st.sigmaY, p.distortion, st.ky));
    st.stream = p.stream;
    return runSummaryText(s);
}

int runMerge(BatchHost& host, const BatchOptions& o) {
    if (o.inputs.empty()) {
        say(host, "merge: name the shard folders (or shard files) to merge");
        return kExitBadCommand;
    }
    // Outputs of the other two kinds are recognised from the inputs and handed over; everything
    // below deals with simulation shards.
    if (isProcessMerge(o.inputs)) return runMergeProcess(host, o);
    if (isScanMerge(o.inputs)) return runMergeScan(host, o);
    // Every shard file of the folders given, with the folder it came from.
    std::vector<ShardFile> shards;
    std::vector<std::pair<int, fs::path>> folders;
    for (const std::string& in : o.inputs) {
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(in, ec)) {
            // Looks only at the folder's own entries, not into its point folders. A folder that
            // cannot be listed yields no files and ends in the message below.
            for (const auto& e : fs::directory_iterator(in, ec))
                if (e.path().extension() == ".zps") files.push_back(e.path());
            if (files.empty()) {
                say(host, "merge: no shard file in " + in);
                return kExitFailed;
            }
        } else if (fs::is_regular_file(in, ec)) {
            // A file named outright is taken whatever its extension; parsing decides whether it is
            // a shard.
            files.push_back(in);
        } else {
            say(host, "merge: no such shard file or folder: " + in);
            return kExitFailed;
        }
        for (const fs::path& f : files) {
            bool ok = false;
            const std::string text = readWholeFile(f.string(), ok);
            std::string error;
            auto shard = ok ? parseShardFile(text, error) : std::nullopt;
            if (!shard) {
                say(host, "merge: " + f.string() + ": " + (ok ? error : "cannot be read"));
                return kExitFailed;
            }
            // The index is read before the shard is moved away in the next step. It gives the
            // order in which side files are chosen later.
            folders.emplace_back(shard->indices.front(), f.parent_path());
            shards.push_back(std::move(*shard));
        }
    }
    // Read now because the shards are moved into the merge below.
    const bool list = shards[0].pointList;
    std::string error;
    std::optional<ShardFile> partial;
    std::optional<std::vector<PointPartial>> points;
    if (o.partial)
        partial = combineShards(std::move(shards), error);
    else
        points = mergeShards(std::move(shards), error);
    // Only the branch taken can have filled its result, so both being empty means that it failed
    // and left its reason in `error`.
    if (!partial && !points) {
        say(host, "merge: " + error);
        return kExitFailed;
    }
    StagedOutput out;
    // Opened once the shards have proved to fit together, so a mismatch never gets as far as the
    // output folder.
    if (int rc = openOutput(host, out, o)) return rc;
    // The set-up and its side files beside the results, as each shard wrote them: the first shard's
    // where several wrote the same file.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Two shard files from one folder list it twice; the second pass finds its files already
    // copied and skips them.
    for (const auto& [index, folder] : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), folder, ec);
            // Tests the first part of the relative path, so everything below such a folder would
            // be skipped too; stopping the recursion spares the walk through it.
            if (!rel.empty() && rel.begin()->string().rfind(".zarp-batch-", 0) == 0) {
                it.disable_recursion_pending();
                continue;
            }
            // Shard files and per-shard summaries cover only part of the result and are left out.
            // A full merge writes its own summaries further down.
            if (!it->is_regular_file(ec) || it->path().extension() == ".zps" ||
                it->path().filename() == kSingleLocationFile)
                continue;
            const fs::path target = fs::path(out.stagingDir()) / rel;
            // First come, first kept: with the folders sorted by index, a file present in shards 1
            // and 2 is taken from shard 1.
            if (fs::exists(target, ec)) continue;
            // The relative path may include a point folder that does not exist yet in the staging
            // folder.
            fs::create_directories(target.parent_path(), ec);
            fs::copy_file(it->path(), target, ec);
            if (ec) {
                say(host, "merge: cannot copy " + it->path().string() + ": " + ec.message());
                return kExitFailed;
            }
        }
    }
    RunState writer{host};
    if (partial) {
        // The shards so far as one shard file, to be merged with the others later.
        const std::string name = shardFileName(*partial);
        if (!writeResultFile(writer, (fs::path(out.stagingDir()) / name).string(), shardFileText(*partial)))
            return kExitFailed;
        return commitOutput(host, out, {name});
    }
    // Folders are named by the point's own number, not by its place in this vector. Without a list
    // the single summary goes straight into the output folder, as in an unsharded run.
    for (const PointPartial& p : *points) {
        const fs::path folder =
            list ? fs::path(out.stagingDir()) / pointFolderName(p.point) : fs::path(out.stagingDir());
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!writeResultFile(writer, (folder / kSingleLocationFile).string(), summaryOfPartial(host, p)))
            return kExitFailed;
    }
    return commitOutput(host, out);
}

int runMaskRun(BatchHost& host, const BatchOptions& o) {
    // The upper limit keeps the count below the int32 maximum of 2147483647.
    if (o.maskEvents < 1 || o.maskEvents > 2000000000) {
        say(host, "--events wants the number of events to register, 1 or more");
        return kExitBadCommand;
    }
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    // --events is the mask run's own count (seNum), not the repeated run's.
    BatchOptions rest = o;
    rest.events.reset();
    if (int rc = applyOverrides(host, s, rest)) return rc;
    if (!commitOverride(host, s, "--events", "seNum", o.maskEvents)) return kExitBadCommand;
    updateArrayForRedraw(s);
    // Loaded before the output is opened, so an unusable picture ends the command without touching
    // the output folder.
    if (!LoadMaskFrom(s, o.maskFile)) {
        say(host, "cannot use the mask picture " + o.maskFile);
        return kExitFailed;
    }
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    const fs::path staging(out.stagingDir());
    // Started before the run so that the log covers it from the first event.
    if (o.logHits && !StartMaskLoggerAt(s, (staging / kMaskHitsFile).string())) return kExitFailed;
    const bool done = GenerateNeutronsCommand(s);
    // Called before the result is tested, so the log is ended for a failed run as well, and in any
    // case before the commit.
    StopMaskLogger(s);
    // A run that stops early is a failure even if events were registered: with 400 of 1000, the
    // counts are reported and nothing is committed.
    if (!done) {
        say(host, "the mask run ended with " + std::to_string(s.RegisteredCount) + " of " +
                      std::to_string(o.maskEvents) + " events");
        return kExitFailed;
    }
    if (!writeResultFile(s, (staging / kMaskEventsFile).string(), maskReconstructionText(s.events.records)))
        return kExitFailed;
    if (!o.quiet)
        say(host, "mask run: " + std::to_string(s.RegisteredCount) + " events registered of " +
                      std::to_string(s.maskRun.lastAttempts) + " neutrons");
    return commitOutput(host, out);
}

}  // namespace zarp
