#pragma once
// The snapshot taken before a run of adaptive iterations: the PM gains and every LRF with its sigma
// table, written as text below "tmp/UNDO" of the program folder, so that "Undo last iteration(s)"
// (and a stopped run) can put them back. The tables are plain value lists here; the caller copies
// them from and into its LRF store.

#include <string>
#include <vector>

namespace zarp {

inline constexpr const char* kUndoDeleteFailed =
    "Failed to delete \"tmp\\UNDO\" directory, please remove manually";

// What the snapshot holds. With one LRF for all PMs `lrf` / `sigma` have one table each and `pms` is
// empty; with individual LRFs they run parallel to `pms`, the active PM numbers. Every table holds at
// least last + 1 values; `gains` holds the N gains of PMs 1..N.
struct UndoTables {
    std::vector<double> gains;
    bool individual = false;
    std::vector<int> pms;
    std::vector<std::vector<double>> lrf, sigma;
    int last = 0;  // ResponseMaxIndex
};

// The folder of the snapshot below the program folder.
std::string undoFolder(const std::string& programDir);

enum class SnapshotStatus { Taken, DeleteFailed, WriteFailed };

// Removes an old snapshot and writes this one. The 15 digits of the 23-character form give back every
// value of the LRF tables once it is rounded to their 40-bit significand again; gains are written the
// same way.
SnapshotStatus TakeUndoSnapshot(const std::string& programDir, const UndoTables& t);

// Reads the snapshot into `t` (its `individual`, `pms`, `last` and the size of `gains` say what to
// read). Returns 0 or the failure code: 1 no folder, 2/3 gains open/read, 4/5 an LRF open/read,
// 6/7 the common sigma open/read, 44/55 a per-PM sigma open/read. On failure `t` may hold part of
// the values; the caller keeps its own state then.
int ReadUndoSnapshot(const std::string& programDir, UndoTables& t);

inline std::string undoFailedMessage(int code) {
    return "Undo failed with error code " + std::to_string(code);
}
inline constexpr const char* kUndoDone = ">UNDO command has been successfully performed\r\n";

}  // namespace zarp
