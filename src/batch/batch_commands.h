#pragma once
// The sub-commands of the headless batch program on one program state each: repeated events at a
// source or at every point of a list (whole, or one shard of the run), the LRF generation, the merge
// of shard outputs, the default set-up and synthetic flood data sets. Each returns the process's exit code.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_host.h"
#include "batch/shard.h"

namespace zarp {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;      // the run, its set-up or its files failed
inline constexpr int kExitBadCommand = 2;  // the command line asks for something that cannot be run

struct BatchOptions {
    std::string programDir;  // where LIB is: the executable's folder
    std::string paramFile;
    std::string outDir = ".";
    std::optional<int32_t> events;
    std::optional<std::pair<int32_t, int32_t>> at;
    std::string pointsFile;
    std::optional<int32_t> threads;
    std::optional<int32_t> seed;
    std::string method;  // "cog", "ml", "ls" or empty
    bool parallelStreams = false;
    std::optional<ShardSpec> shard;
    std::vector<std::string> inputs;  // merge: shard files or folders holding them
    bool partial = false;             // merge: the shards so far into one shard file
    bool quiet = false;               // no progress lines
    // flood: events, area "X0,Y0,X1,Y1" (empty: the array's), gains file, energy column, format
    // ("experimental" or "logger") and the events file to write
    int64_t floodEvents = 0;
    std::string area;
    std::string gainsFile;
    bool energy = false;
    std::string format = "experimental";
    std::string outFile;
    // process: the data set (PM positions + events file, or a PM-hits log), the event range and
    // whether the events file carries the energy column
    std::string pmPositions;
    std::string eventsFile;
    std::string loggerFile;
    std::optional<int32_t> from, to;
    // scan: "Evaluate reconstruction" instead of the simulated scan; the grid step (iAreaStep)
    bool evaluate = false;
    std::optional<int32_t> step;
    // mask-run: the mask picture, the events to register, and whether the PM hits are logged
    std::string maskFile;
    int64_t maskEvents = 0;
    bool logHits = false;
    // iterate: the zero-iteration (shaping) LRF file and the number of cycles (iNumIter)
    std::string lrfFile;
    std::optional<int32_t> cycles;
};

// The positions of a points file: one "X Y" (integers, um) per line; empty lines and lines starting
// with "#" are skipped. nullopt with the reason in `error`.
std::optional<std::vector<std::pair<int32_t, int32_t>>> readPointsFile(const std::string& path,
                                                                       std::string& error);

// The folder of point k (1-based) of a points run below the output folder.
std::string pointFolderName(int32_t k);

// The partial result of a finished whole run at point `point` (its registered events are the last
// ones of the event list), and the summary file text ("SingleLocation.dat") of a complete one.
class RunState;
PointPartial partialOfRun(const RunState& s, int32_t point);
std::string summaryOfPartial(Host& host, const PointPartial& p);

int runSimulate(BatchHost& host, const BatchOptions& o);
int runGenerateLrf(BatchHost& host, const BatchOptions& o);
int runMerge(BatchHost& host, const BatchOptions& o);
int runDefaults(BatchHost& host, const BatchOptions& o);
// A flood data set of the set-up with its truth file (names and formats: batch/flood.h).
int runFlood(BatchHost& host, const BatchOptions& o);
// mask-run: "GENERATE neutrons" through the mask into the output folder: the registered events
// (mask_events.dat, "Save reconstruction"'s form) and, with --log-hits, the PM-hits log
// mask_hits.dat with PMTmap.dat and mask_hits.ini beside it.
int runMaskRun(BatchHost& host, const BatchOptions& o);
inline constexpr const char* kMaskEventsFile = "mask_events.dat";
inline constexpr const char* kMaskHitsFile = "mask_hits.dat";

}  // namespace zarp
