/*
 * Takes a batch command from its options to a loaded program state and back to an output folder.
 * The usual order is startState, loadSetup, applyOverrides, loadDataSet and applyRange on one
 * RunState, then openOutput and, after the work, commitOutput. Steps that can fail say why on the
 * error stream and return an exit code, or false with the reason. Loads and field changes are
 * judged by the host's messageCount or the rule's own message as well as by their result, so a
 * value that was silently corrected or loaded with a complaint stops the command. The shard
 * helpers at the end find the input files of a merge.
 */
#include "batch/batch_support.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "reconstruction/cog.h"
#include "session/experimental_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/reconstruction_runs.h"
#include "session/session.h"

namespace zarp {

namespace fs = std::filesystem;

void say(BatchHost& h, const std::string& text) {
    h.err() << "zarp-batch: " << text << '\n' << std::flush;
}

void ProgressLine::update(int percent) {
    // begin sets lastPercent_ to -1, so 0% can still be printed; after that a percentage that
    // repeats or falls back is dropped. This also keeps a second update(100) from printing twice.
    if (quiet_ || percent <= lastPercent_) return;
    const uint64_t t = host_.tickMs();
    // lastMs_ starts at the begin time, so the first line comes a full second into the run at the
    // earliest. 100% is exempt, or a short run would end without its last line.
    if (percent < 100 && t - lastMs_ < 1000) return;
    lastMs_ = t;
    lastPercent_ = percent;
    const double seconds = (t - startMs_) / 1000.0;
    std::string line = what_ + ": " + std::to_string(percent) + "%";
    if (units_ > 0) {
        // The rate is worked out from the percentage: 5000 units at 40% are 2000 done, and after 4
        // s that gives 500 per second.
        const double done = units_ * percent / 100.0;
        char buf[64];
        // A run that ends within the first millisecond has no elapsed time to divide by.
        if (seconds > 0.0) {
            std::snprintf(buf, sizeof buf, ", %.0f %s/s", done / seconds, unit_.c_str());
            line += buf;
        }
    }
    if (percent > 0 && percent < 100) {
        // Assumes the rest goes at the speed so far: 30 s at 25% gives 30 * 75 / 25 = 90 s,
        // printed as 0:01:30. The 0.5 rounds to the nearest second, and the condition above keeps
        // 0 out of the division.
        const int64_t left = static_cast<int64_t>(seconds * (100 - percent) / percent + 0.5);
        char buf[64];
        std::snprintf(buf, sizeof buf, ", %" PRId64 ":%02" PRId64 ":%02" PRId64 " left", left / 3600,
                      left / 60 % 60, left % 60);
        line += buf;
    }
    say(host_, line);
}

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
    // With the error_code overload a path that cannot be examined counts as no file instead of
    // throwing.
    if (o.paramFile.empty() || !fs::is_regular_file(o.paramFile, ec)) {
        say(host, "No such parameter file: " + o.paramFile);
        return kExitFailed;
    }
    // Messages from earlier steps must not be blamed on this load.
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
    // The value is compared as well, because a rule may accept the field and still keep another
    // number: asking for 5000 and getting 1000 is refused even without a message.
    if (!c.message.empty() || !c.accepted || static_cast<int64_t>(c.value) != v) {
        if (!c.message.empty()) host.message(c.message);
        say(host, std::string(option) + " " + std::to_string(v) + ": not accepted");
        return false;
    }
    return true;
}

int applyOverrides(BatchHost& host, RunState& s, const BatchOptions& o) {
    // An option that was not given leaves the value of the parameter file. The first refusal ends
    // the function, and overrides already made stay in s, so the caller has to give up the state.
    if (o.events && !commitOverride(host, s, "--events", "iNN", *o.events)) return kExitBadCommand;
    if (o.at && (!commitOverride(host, s, "--at", "iSH", o.at->first) ||
                 !commitOverride(host, s, "--at", "iSV", o.at->second)))
        return kExitBadCommand;
    if (o.threads && !commitOverride(host, s, "--threads", "iNumThreads", *o.threads)) return kExitBadCommand;
    if (o.seed && !commitOverride(host, s, "--seed", "seSeed", *o.seed)) return kExitBadCommand;
    if (o.parallelStreams) setChoice(s, "cbParallelStreams", 1);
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
        // Passed on without failing the command. It does raise messageCount, so a later step that
        // tests the counter has to clear it first.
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

int commitOutput(BatchHost& host, StagedOutput& out, const std::vector<std::string>& last) {
    std::string error;
    // The exit code of the whole command hangs on this call: results count as written only once
    // the commit has succeeded.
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
    // The stream operator reads through f's buffer, so f's own state tells whether the open
    // worked. An empty file sets the fail bit on ss only and comes back as ok with an empty text.
    ok = static_cast<bool>(f) || f.eof();
    return ss.str();
}

bool inputsHoldShards(const std::vector<std::string>& inputs, const std::string& ext) {
    if (inputs.empty()) return false;
    std::error_code ec;
    // The first input alone decides the kind of merge; the others are checked in shardFilesOf.
    const fs::path first = inputs.front();
    if (fs::is_directory(first, ec)) {
        for (const auto& e : fs::directory_iterator(first, ec))
            if (e.path().extension() == ext) return true;
        return false;
    }
    // Judged by the name only; whether the file exists is found out when the shards are collected.
    return first.extension() == ext;
}

std::vector<fs::path> shardFilesOf(const std::vector<std::string>& inputs, const std::string& ext,
                                   std::string& error) {
    // Files come in the order of the inputs, and within a folder in the unspecified order of the
    // directory, so a merge has to sort them itself. A file reached twice, by name and through its
    // folder, is listed twice.
    std::vector<fs::path> files;
    for (const std::string& in : inputs) {
        std::error_code ec;
        if (fs::is_directory(in, ec)) {
            // Remembered per folder, so that an empty folder is noticed even when earlier inputs
            // gave files.
            const size_t before = files.size();
            for (const auto& e : fs::directory_iterator(in, ec))
                if (e.path().extension() == ext && e.is_regular_file(ec)) files.push_back(e.path());
            if (files.size() == before) {
                error = "no shard file in " + in;
                // The files found so far are dropped as well: callers take an empty list as the
                // sign of failure.
                return {};
            }
        } else if (fs::path(in).extension() == ext && fs::is_regular_file(in, ec)) {
            files.emplace_back(in);
        } else {
            error = "no such shard file or folder: " + in;
            return {};
        }
    }
    return files;
}

namespace {

// The lines of the file a load leaves in the log (where a broken file broke), on stderr.
void sayNewLog(BatchHost& host, const RunState& s, size_t before) {
    const std::string text = s.expLog.plainText();
    // The log is compared by length: what lies beyond the old size is taken as new, and a log that
    // has not grown gives no output.
    if (text.size() <= before) return;
    std::istringstream in(text.substr(before));
    std::string line;
    while (std::getline(in, line)) {
        // getline cuts at LF only, so the CR of a CR LF line end is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) say(host, line);
    }
}

}  // namespace

int loadDataSet(BatchHost& host, RunState& s, const BatchOptions& o) {
    // Has to be measured before the load, as it marks where this load's own lines begin.
    const size_t logBefore = s.expLog.plainText().size();
    host.messageCount = 0;
    bool done = false;
    if (!o.loggerFile.empty()) {
        done = LoadSimulatedEventsFrom(s, o.loggerFile).done;
    } else {
        // Written in both cases: without --energy the choice is set to 0, whatever the parameter
        // file had chosen.
        setInputDataChoice(s, "cbExpDataHaveEnergy", o.energy ? 1 : 0);
        // The events are not tried when the positions fail.
        done = LoadPmPositionsFrom(s, o.pmPositions).done && LoadExperimentalEventsFrom(s, o.eventsFile).done;
    }
    if (!done || host.messageCount > 0) {
        sayNewLog(host, s, logBefore);
        say(host, "the data set did not load (see above); nothing written");
        return kExitFailed;
    }
    return kExitOk;
}

// --from / --to through the fields of the input tab; the range starts at event 1 and ends with the
// file when one of them is not given.
int applyRange(BatchHost& host, RunState& s, const BatchOptions& o) {
    if (!o.from && !o.to) return kExitOk;
    setInputDataChoice(s, "cbuseFirstEvents", 1);
    // Needs the data set in s already, because the count is the default end of the range and
    // appears in the error text. With 5000 events, --from 100 alone gives 100 to 5000.
    const int32_t count = s.eventSet.EventCount;
    const int32_t from = o.from.value_or(1), to = o.to.value_or(count);
    // "to" first when the range moves up, so that from <= to holds at every step.
    const auto commit = [&](const char* field, const char* option, int32_t v) {
        // Cleared for each field, so a refusal is put down to the right option. The rule's message
        // goes through host.message below and raises the counter, which makes any message a
        // refusal.
        host.messageCount = 0;
        const CommitOutcome c = commitInputDataField(s, field, std::to_string(v));
        if (!c.message.empty()) host.message(c.message);
        if (!c.accepted || host.messageCount > 0 || static_cast<int64_t>(c.value) != v) {
            say(host, std::string(option) + " " + std::to_string(v) + ": not accepted (the set holds " +
                          std::to_string(count) + " events)");
            return false;
        }
        return true;
    };
    if (!commit("euseEventsTo", "--to", to) || !commit("eUseEventsFrom", "--from", from))
        return kExitBadCommand;
    return kExitOk;
}

int checkDataSetOptions(BatchHost& host, const BatchOptions& o, const std::string& command) {
    const bool experimental = !o.pmPositions.empty() || !o.eventsFile.empty();
    // The two sides are equal when both kinds of data set are named or neither is. The second part
    // catches a positions file without events, or the reverse.
    if (experimental == !o.loggerFile.empty() ||
        (experimental && (o.pmPositions.empty() || o.eventsFile.empty()))) {
        say(host, command + ": give --pm-positions FILE with --events-file FILE, or --logger-file FILE");
        return kExitBadCommand;
    }
    if (!o.loggerFile.empty() && o.energy) {
        say(host, command + ": --energy applies to experimental events files (a PM-hits log says itself)");
        return kExitBadCommand;
    }
    return kExitOk;
}

}  // namespace zarp
