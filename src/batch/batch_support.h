#pragma once
// What the sub-commands of the batch program share: messages on stderr, the progress line, a program
// state as a fresh start has it with the set-up of a parameter file, the command line's overrides
// through the window's field rules, and the staged output folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_commands.h"
#include "batch/batch_host.h"
#include "batch/staged_output.h"
#include "session/run_state.h"

namespace zarp {

// "zarp-batch: " + text on stderr.
void say(BatchHost& h, const std::string& text);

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

    void update(int percent);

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
void startState(RunState& s, const BatchOptions& o);
// The parameter file of the options into `s`; a message while loading fails the command.
int loadSetup(BatchHost& host, RunState& s, const BatchOptions& o);
// A value of the command line through the main window's rule for its field; the rule's message
// (the value was refused or corrected) makes it a bad command line.
bool commitOverride(BatchHost& host, RunState& s, const char* option, const char* control, int64_t v);
// --events, --at, --threads, --seed, --parallel-streams and --method.
int applyOverrides(BatchHost& host, RunState& s, const BatchOptions& o);
int openOutput(BatchHost& host, StagedOutput& out, const BatchOptions& o);
// `last`: files renamed into place after every other one.
int commitOutput(BatchHost& host, StagedOutput& out, const std::vector<std::string>& last = {});
std::string readWholeFile(const std::string& path, bool& ok);

// The data set of the options into `s`: "Load PM positions" + "Load events" of an experimental
// events file (with --energy, its energy column), or the load of a PM-hits log; a message fails it.
int loadDataSet(BatchHost& host, RunState& s, const BatchOptions& o);
// The data-set options name one data set (and --energy only with an experimental events file).
int checkDataSetOptions(BatchHost& host, const BatchOptions& o, const std::string& command);
// --from / --to through the fields of the input tab; the range starts at event 1 and ends with the
// file when one of them is not given.
int applyRange(BatchHost& host, RunState& s, const BatchOptions& o);

// The merge's inputs name shard files with the extension `ext` (".zpr"): the first input is such a
// file, or a folder holding one.
bool inputsHoldShards(const std::vector<std::string>& inputs, const std::string& ext);
// Every shard file of the inputs (the files named, and those with the extension in the folders
// named); empty with the reason in `error` when an input is neither or a folder holds none.
std::vector<std::filesystem::path> shardFilesOf(const std::vector<std::string>& inputs,
                                                const std::string& ext, std::string& error);

}  // namespace zarp
