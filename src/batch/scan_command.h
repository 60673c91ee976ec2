#pragma once
// The "scan" sub-command: "SIMULATE over area" (or, with --evaluate, "Evaluate reconstruction") of
// the set-up's area, writing the map files of the scan's autosave with the set-up beside them. A
// shard simulates one contiguous part of the grid's nodes; the merge puts the nodes together and takes
// the steps that need all of them (the distortion from the grid nodes, the displacements), giving the
// maps of the scan in one piece.

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_commands.h"
#include "batch/batch_host.h"
#include "simulation/area_scan.h"
#include "simulation/run_partial.h"

namespace zarp {

inline constexpr const char* kScanShardHeader = "ZARP scan shard";

// The nodes one shard simulated, with the values of the maps the node loop fills.
struct ScanShard {
    int index = 0, count = 1;
    ScanGrid grid;
    int first = 0, nodes = 0;  // nodes [first, first + nodes) of the grid
    std::string setupDigest;
    RunLevelState start, end;  // the search zone and LRF before the first node and after the last
    std::vector<int32_t> recX, recY, resX, resY, mainPm;
    std::vector<double> coefX, coefY;
};

// "scan-shard-<i>-of-<n>.zas".
std::string scanShardFileName(const ScanShard& p);
std::string scanShardText(const ScanShard& p);
std::optional<ScanShard> parseScanShard(const std::string& text, std::string& error);
// The maps of the whole grid from all of its shards, each once, each starting from the state the one
// before it ended in. nullopt with the reason in `error` otherwise.
std::optional<AreaMaps> mergeScanShards(std::vector<ScanShard> shards, std::string& error);

int runScan(BatchHost& host, const BatchOptions& o);

// The inputs of a merge are scan shards (folders holding .zas files, or .zas files).
bool isScanMerge(const std::vector<std::string>& inputs);
int runMergeScan(BatchHost& host, const BatchOptions& o);

}  // namespace zarp
