#include "batch/batch_commands.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "batch/staged_output.h"
#include "core/rng.h"
#include "reconstruction/cog.h"
#include "session/lrf_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "session/run_state.h"
#include "session/session.h"
#include "simulation/run_statistics.h"
#include "simulation/simulation_reports.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

void say(BatchHost& h, const std::string& text) {
    h.err() << "zarp-batch: " << text << '\n' << std::flush;
}

// One line per update that a log file can hold: percentage, rate and time left, at most one a
// second (and the last one).
class ProgressLine {
public:
    ProgressLine(BatchHost& host, bool quiet) : host_(host), quiet_(quiet) {}

    void begin(std::string what, int64_t units, std::string unit) {
        what_ = std::move(what);
        units_ = units;
        unit_ = std::move(unit);
        startMs_ = host_.tickMs();
        lastMs_ = startMs_;
        lastPercent_ = -1;
    }

    void update(int percent) {
        if (quiet_ || percent <= lastPercent_) return;
        const uint64_t t = host_.tickMs();
        if (percent < 100 && t - lastMs_ < 1000) return;
        lastMs_ = t;
        lastPercent_ = percent;
        const double seconds = (t - startMs_) / 1000.0;
        std::string line = what_ + ": " + std::to_string(percent) + "%";
        if (units_ > 0) {
            const double done = units_ * percent / 100.0;
            char buf[64];
            if (seconds > 0.0) {
                std::snprintf(buf, sizeof buf, ", %.0f %s/s", done / seconds, unit_.c_str());
                line += buf;
            }
        }
        if (percent > 0 && percent < 100) {
            const int64_t left = static_cast<int64_t>(seconds * (100 - percent) / percent + 0.5);
            char buf[64];
            std::snprintf(buf, sizeof buf, ", %" PRId64 ":%02" PRId64 ":%02" PRId64 " left", left / 3600,
                          left / 60 % 60, left % 60);
            line += buf;
        }
        say(host_, line);
    }

private:
    BatchHost& host_;
    bool quiet_;
    std::string what_, unit_;
    int64_t units_ = 0;
    uint64_t startMs_ = 0, lastMs_ = 0;
    int lastPercent_ = -1;
};

// A program state as a freshly started program has it, with no user defaults and no set-up of the
// last exit: the batch run depends on its parameter file only.
void startState(RunState& s, const BatchOptions& o) {
    initialiseMainWindowState(s, o.programDir);
    s.settings.menu.Autosafe2 = false;
    // The start seed a new program draws; a parameter file's seed replaces it.
    s.settings.sim.seSeed = StartupSeed(s.rng, s.host->utcNow());
    resetSetupToStartupDefaults(s);
    // "SIMULATE N events" is pressed on the single-point page.
    s.detView.mainOnSingle = true;
}

int loadSetup(BatchHost& host, RunState& s, const BatchOptions& o) {
    std::error_code ec;
    if (o.paramFile.empty() || !fs::is_regular_file(o.paramFile, ec)) {
        say(host, "No such parameter file: " + o.paramFile);
        return kExitFailed;
    }
    host.messageCount = 0;
    if (!loadParametersFromPath(s, o.paramFile)) return kExitFailed;
    if (host.messageCount > 0) {
        say(host, "The parameter file " + o.paramFile + " did not load as it is written (see above)");
        return kExitFailed;
    }
    return kExitOk;
}

// A value of the command line through the main window's rule for its field; the rule's message
// (the value was refused or corrected) makes it a bad command line.
bool commitOverride(BatchHost& host, RunState& s, const char* option, const char* control, int64_t v) {
    const CommitOutcome c = commitField(s, control, std::to_string(v));
    if (!c.message.empty() || !c.accepted || static_cast<int64_t>(c.value) != v) {
        if (!c.message.empty()) host.message(c.message);
        say(host, std::string(option) + " " + std::to_string(v) + ": not accepted");
        return false;
    }
    return true;
}

int applyOverrides(BatchHost& host, RunState& s, const BatchOptions& o) {
    if (o.events && !commitOverride(host, s, "--events", "iNN", *o.events)) return kExitBadCommand;
    if (o.at && (!commitOverride(host, s, "--at", "iSH", o.at->first) ||
                 !commitOverride(host, s, "--at", "iSV", o.at->second)))
        return kExitBadCommand;
    if (o.threads && !commitOverride(host, s, "--threads", "iNumThreads", *o.threads)) return kExitBadCommand;
    if (o.seed && !commitOverride(host, s, "--seed", "seSeed", *o.seed)) return kExitBadCommand;
    if (!o.method.empty()) {
        const int m = o.method == "cog"  ? kCenterOfGravity
                      : o.method == "ml" ? kMaximumLikelihood
                      : o.method == "ls" ? kLeastSquares
                                         : -1;
        if (m < 0) {
            say(host, "--method wants cog, ml or ls, not \"" + o.method + "\"");
            return kExitBadCommand;
        }
        // Least squares in 2D mode switches the LRF to 1D and says so, as the window does.
        const MethodChoice c = SelectMethod(s, m);
        if (!c.message.empty()) host.message(c.message);
    }
    return kExitOk;
}

int openOutput(BatchHost& host, StagedOutput& out, const BatchOptions& o) {
    std::string error;
    if (!out.open(o.outDir, error)) {
        say(host, error);
        return kExitFailed;
    }
    return kExitOk;
}

int commitOutput(BatchHost& host, StagedOutput& out, const std::vector<std::string>& last = {}) {
    std::string error;
    if (!out.commit(error, last)) {
        say(host, error);
        return kExitFailed;
    }
    return kExitOk;
}

std::string readWholeFile(const std::string& path, bool& ok) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    ok = static_cast<bool>(f) || f.eof();
    return ss.str();
}

struct Source {
    int32_t x, y;
};

// The sources of the run: the list's points, or the set-up's (or --at's) single source.
int sourcesOf(BatchHost& host, const RunState& s, const BatchOptions& o, std::vector<Source>& out) {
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

int simulateWhole(BatchHost& host, RunState& s, const BatchOptions& o, const std::vector<Source>& sources) {
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    ProgressLine progress(host, o.quiet);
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
        if (!writeResultFile(s, (folder / kSingleLocationFile).string(), runSummaryText(s)))
            return kExitFailed;
        s.flags.AdvanceSimNumber = true;
        if (saveParametersBesideResult(s, folder.string()).empty()) return kExitFailed;
    }
    host.onProcessEvents = nullptr;
    return commitOutput(host, out);
}

}  // namespace

std::optional<std::vector<std::pair<int32_t, int32_t>>> readPointsFile(const std::string& path,
                                                                       std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = "Cannot read the points file " + path;
        return std::nullopt;
    }
    std::vector<std::pair<int32_t, int32_t>> pts;
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        long long x = 0, y = 0;
        std::string rest;
        if (!(in >> x >> y) || (in >> rest) || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN ||
            y > INT32_MAX) {
            error = path + ":" + std::to_string(number) + ": a point is two integers \"X Y\" (um), not \"" +
                    line + "\"";
            return std::nullopt;
        }
        pts.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    if (pts.empty()) {
        error = "The points file " + path + " has no points";
        return std::nullopt;
    }
    return pts;
}

std::string pointFolderName(int32_t k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "point-%04d", k);
    return buf;
}

int runSimulate(BatchHost& host, const BatchOptions& o) {
    if (o.shard && !o.parallelStreams) {
        say(host,
            "--shard needs --parallel-streams: the classic generator is one stream through the whole run "
            "and cannot be split into parts that merge to the same result");
        return kExitBadCommand;
    }
    if (o.parallelStreams) {
        say(host, "--parallel-streams: this build has no reproducible parallel streams yet");
        return kExitBadCommand;
    }
    RunState s{host};
    startState(s, o);
    if (int rc = loadSetup(host, s, o)) return rc;
    if (int rc = applyOverrides(host, s, o)) return rc;
    std::vector<Source> sources;
    if (int rc = sourcesOf(host, s, o, sources)) return rc;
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
    if (g != GenerationOutcome::Done || !s.flags.LrfReady || host.messageCount > 0) {
        say(host, "the LRF generation did not complete; nothing written");
        return kExitFailed;
    }
    progress.update(100);
    // The files of "Save LRF" (and of "Save 2D array" in 2D mode), each with the set-up beside it.
    host.plannedPaths.push_back((fs::path(out.stagingDir()) / "LRF.dat").string());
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
    if (int rc = applyOverrides(host, s, o)) return rc;
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    const std::string name = o.paramFile.empty() ? "defaults.ini" : fs::path(o.paramFile).filename().string();
    if (!saveParameterFile(s, (fs::path(out.stagingDir()) / name).string())) return kExitFailed;
    return commitOutput(host, out);
}

PointPartial partialOfRun(const RunState& s, int32_t point) {
    PointPartial p;
    const auto& sim = s.settings.sim;
    p.point = point;
    p.sourceX = sim.iSH;
    p.sourceY = sim.iSV;
    p.simNumber = sim.SimNumber;
    p.runNumber = s.RunNumber;
    p.totalEvents = s.repeat.events;
    p.distortion = sim.cbApplyDistortionCorrection;
    p.kx = s.repeat.kx;
    p.ky = s.repeat.ky;
    p.firstEvent = 1;
    p.x.assign(s.RunX.begin(), s.RunX.begin() + s.repeat.events);
    p.y.assign(s.RunY.begin(), s.RunY.begin() + s.repeat.events);
    p.energy.reserve(p.x.size());
    const size_t n = s.events.records.size();
    for (size_t i = n - p.x.size(); i < n; ++i) p.energy.push_back(s.events.records[i].Energy);
    p.pmCount = s.pm.Count;
    for (int k = 1; k <= p.pmCount; ++k) {
        p.sumHits[k] = s.repeat.SumHits[k];
        p.sumPe[k] = s.repeat.SumPe[k];
    }
    return p;
}

std::string summaryOfPartial(Host& host, const PointPartial& p) {
    RunState s{host};
    auto& sim = s.settings.sim;
    sim.SimNumber = p.simNumber;
    sim.iSH = p.sourceX;
    sim.iSV = p.sourceY;
    sim.iNN = p.totalEvents;
    sim.cbApplyDistortionCorrection = p.distortion;
    const int32_t n = static_cast<int32_t>(p.x.size());
    std::copy(p.x.begin(), p.x.end(), s.RunX.begin());
    std::copy(p.y.begin(), p.y.end(), s.RunY.begin());
    RepeatRunStats& st = s.repeat;
    st.events = n;
    // The statistics of the whole run as the run itself takes them, from the positions in order.
    const MeanSigma m = meanAndSigma(s.RunX.data(), s.RunY.data(), n);
    st.meanX = m.meanX;
    st.meanY = m.meanY;
    st.sigmaX = m.sigmaX;
    st.sigmaY = m.sigmaY;
    st.kx = p.kx;
    st.ky = p.ky;
    st.fwhmX = static_cast<int32_t>(resolutionOf(st.sigmaX, p.distortion, st.kx));
    st.fwhmY = static_cast<int32_t>(resolutionOf(st.sigmaY, p.distortion, st.ky));
    return runSummaryText(s);
}

int runMerge(BatchHost& host, const BatchOptions& o) {
    if (o.inputs.empty()) {
        say(host, "merge: name the shard folders (or shard files) to merge");
        return kExitBadCommand;
    }
    // Every shard file of the folders given, with the folder it came from.
    std::vector<ShardFile> shards;
    std::vector<std::pair<int, fs::path>> folders;
    for (const std::string& in : o.inputs) {
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(in, ec)) {
            for (const auto& e : fs::directory_iterator(in, ec))
                if (e.path().extension() == ".zps") files.push_back(e.path());
            if (files.empty()) {
                say(host, "merge: no shard file in " + in);
                return kExitFailed;
            }
        } else if (fs::is_regular_file(in, ec)) {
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
            folders.emplace_back(shard->indices.front(), f.parent_path());
            shards.push_back(std::move(*shard));
        }
    }
    const bool list = shards[0].pointList;
    std::string error;
    std::optional<ShardFile> partial;
    std::optional<std::vector<PointPartial>> points;
    if (o.partial)
        partial = combineShards(std::move(shards), error);
    else
        points = mergeShards(std::move(shards), error);
    if (!partial && !points) {
        say(host, "merge: " + error);
        return kExitFailed;
    }
    StagedOutput out;
    if (int rc = openOutput(host, out, o)) return rc;
    // The set-up and its side files beside the results, as each shard wrote them: the first shard's
    // where several wrote the same file.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, folder] : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), folder, ec);
            if (!rel.empty() && rel.begin()->string().rfind(".zarp-batch-", 0) == 0) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file(ec) || it->path().extension() == ".zps" ||
                it->path().filename() == kSingleLocationFile)
                continue;
            const fs::path target = fs::path(out.stagingDir()) / rel;
            if (fs::exists(target, ec)) continue;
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

}  // namespace zarp
