#pragma once
// The result files of the single-point runs: the PM hits of one event, the reconstruction data and
// run summary of a repeated run, the dated data folder and the autosave result folder.

#include <functional>
#include <optional>
#include <string>

#include "session/run_state.h"

namespace zarp {

inline constexpr const char* kDataNotReady = "Data not ready or parameters were already changed!";
inline constexpr const char* kSingleLocationFile = "SingleLocation.dat";

// "> Program version: 062; Local date/time: <dd-mmm-yyyy hh:mm:ss>; Simulation #<N>"
std::string resultHeaderLine(const LocalDateTime& now, int32_t simNumber);

// The "Save PMT hits" file: header, source, format line and X, Y, hits of every PM (CR LF lines).
std::string pmtHitsFileText(const RunState& s, const LocalDateTime& now);

// The run file of a repeated run. summary: the summary of this source location (SingleLocation.dat
// and "Save reconstruction data" with "Clear events" checked); otherwise every registered event.
std::string runSummaryText(const RunState& s);
std::string registeredEventsText(const RunState& s);

// Data/<dd-mmm-yyyy> below the program folder, created when missing. Empty (after a message) when it
// cannot be created.
std::string prepareDatedFolder(RunState& s);

// "#" + N + "--" + date, or "#" + N + "_" + n + "--" + date with the smallest n >= 1 for which
// `exists` is false.
std::string resultFolderName(int32_t simNumber, const std::string& date,
                             const std::function<bool(const std::string&)>& exists);

// Creates the autosave result folder in `datedFolder` and returns its path; empty after a message when
// it cannot be created.
std::string createResultFolder(RunState& s, const std::string& datedFolder);

// Writes `text` to `path` as it is (the texts carry their CR LF). False after the I/O message.
bool writeResultFile(RunState& s, const std::string& path, const std::string& text);

// "Save PMT hits". Returns the file written, if any.
std::optional<std::string> SavePmtHits(RunState& s);

// "Save reconstruction data" (WriteRunFile in the mode chosen by "Clear events"). Returns the file
// written, if any.
std::optional<std::string> SaveReconstructionData(RunState& s);

}  // namespace zarp
