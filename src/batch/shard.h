#pragma once
// Shards of a repeated run: which events (or which points of a list) the i-th of n parts runs, the
// partial result of one part, its file, and the additive merge of the parts into the whole run.
// A partial result keeps every event's position and energy in event order and the integer sums of
// the PM signals, so the merged run has the same positions, sums and statistics as one run of all.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/pm_array.h"
#include "simulation/run_partial.h"
#include "simulation/run_records.h"

namespace zarp {

inline constexpr const char* kShardFileHeader = "ZARP shard";
inline constexpr int kShardFileVersion = 1;

struct ShardSpec {
    int index = 0;  // 0-based, as Slurm numbers the tasks of an array 0..n-1
    int count = 1;
};

// "i/n" with 0 <= i < n. nullopt with the reason in `error` otherwise.
std::optional<ShardSpec> parseShard(std::string_view text, std::string& error);

// The contiguous part [first, last] of the items 1..total that shard `s` runs; empty (last < first)
// when there are more shards than items.
struct ItemRange {
    int32_t first = 1, last = 0;
    bool empty() const { return last < first; }
    int32_t size() const { return empty() ? 0 : last - first + 1; }
};
ItemRange shardRange(int32_t total, const ShardSpec& s);

// The part of one source position's run that one shard computed (or several, merged), with what
// the run's summary says besides the positions.
struct PointPartial {
    int32_t point = 1;  // 1-based number of the position in the list (1 for a single source)
    int32_t sourceX = 0, sourceY = 0;
    int32_t simNumber = 1;
    int32_t totalEvents = 0;  // N of the whole run at this position
    RunStream stream;         // the run's streams: seed and run number are their keys
    bool distortion = false;  // the summary says whether distortion corrections were applied
    double kx = 1.0, ky = 1.0;
    int32_t pmCount = 0;
    RunPartial run;  // events run.first + 1 .. run.first + run.count

    int64_t firstEvent() const { return run.first + 1; }
    int64_t lastEvent() const { return run.first + run.count; }
};

// The output of one shard, or of several shards merged before the others have finished.
struct ShardFile {
    int count = 1;             // the run was cut into this many shards
    std::vector<int> indices;  // the shards it holds, ascending
    bool pointList = false;    // the run was over the points of a list (a folder per point)
    std::string setupDigest;   // of the set-up's parameter file without its time line: shards must agree
    // Per position, its contiguous blocks of events in event order.
    std::vector<PointPartial> points;
};

// Text of a shard file (LF lines; reals as exact hexadecimal floating-point numbers).
std::string shardFileText(const ShardFile& f);
// nullopt with the reason in `error` when `text` is not a complete shard file.
std::optional<ShardFile> parseShardFile(const std::string& text, std::string& error);

// "shard-<i>-of-<n>.zps"; several shards "shard-<i>+<j>+...-of-<n>.zps".
std::string shardFileName(const ShardFile& f);

// Adds `part` to `whole` (same position; the part's events must follow the whole's, simulated from
// the LRF span and search zone the whole's last event left). False with the reason in `error` when
// they do not belong together.
bool mergePartial(PointPartial& whole, const PointPartial& part, std::string& error);

// Shards of one run merged as far as they go: every shard at most once, the blocks of events that
// meet joined. The result merges with the remaining shards later like any shard. nullopt with the
// reason in `error` when they do not belong to one run.
std::optional<ShardFile> combineShards(std::vector<ShardFile> shards, std::string& error);

// Every position of the run from all its shards: each shard once, the events of every position
// complete. nullopt with the reason in `error` otherwise.
std::optional<std::vector<PointPartial>> mergeShards(std::vector<ShardFile> shards, std::string& error);

// A digest of the parameter file text with its "Local time" line and the number of threads left out
// (what may differ between the shards of one run): 16 hexadecimal digits.
std::string setupDigest(const std::string& parameterFileText);

}  // namespace zarp
