#pragma once
// The "process" sub-command: a loaded data set (experimental events with their PM positions, or a
// PM-hits log of a simulation) processed as "Process data" does, and the reconstruction data file of
// "Save reconstruction data" written with the set-up beside it. A shard processes one contiguous part
// of the event range; the merge joins the parts in event order into the file a whole run writes.

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_commands.h"
#include "batch/batch_host.h"

namespace zarp {

inline constexpr const char* kReconstructionDataFile = "ReconstructionData.dat";
inline constexpr const char* kProcessShardHeader = "ZARP process shard";

// One shard of a processing run: its part of the events and the records it accepted (the lines of
// the reconstruction data file below its header).
struct ProcessShard {
    int index = 0, count = 1;
    int32_t from = 1, to = 0;            // this shard's events
    int32_t rangeFrom = 1, rangeTo = 0;  // the whole run's
    std::string setupDigest;
    std::string records;
};

// "process-shard-<i>-of-<n>.zpr".
std::string processShardFileName(const ProcessShard& p);
std::string processShardText(const ProcessShard& p);
std::optional<ProcessShard> parseProcessShard(const std::string& text, std::string& error);
// The reconstruction data file of the whole run from all of its shards (each once). nullopt with
// the reason in `error` when they are not the complete set of one run.
std::optional<std::string> mergeProcessShards(std::vector<ProcessShard> shards, std::string& error);

int runProcess(BatchHost& host, const BatchOptions& o);

// The inputs of a merge are process shards (folders holding .zpr files, or .zpr files).
bool isProcessMerge(const std::vector<std::string>& inputs);
// The merge of process shards: the reconstruction data file and the first shard's set-up.
int runMergeProcess(BatchHost& host, const BatchOptions& o);

}  // namespace zarp
