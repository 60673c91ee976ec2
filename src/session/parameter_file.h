#pragma once
// The parameter file: the whole detector, simulation and reconstruction set-up as key and value
// lines, with its side files and copies of the data files it refers to, all in one folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/run_state.h"

namespace zarp {

inline constexpr const char* kParameterFileHeader = "ZARP config file";
inline constexpr const char* kParameterFileVersion = "062";
inline constexpr const char* kParameterSeparator = "-------------------------";
inline constexpr const char* kLastParametersFile = "LastSavedParameters.ini";

// What the reader needs from the subsystems above the settings model: the PM array rules and the
// commits of satellite-window fields. The session supplies them; an empty hook is skipped.
struct ParameterLoadHooks {
    // "ArrayConfiguration" was read: apply the selected arrangement (rebuilds the PM table).
    std::function<void(RunState&)> applyArrangement;
    // The array settings were read: rebuild the generated centres and the active PMs.
    std::function<void(RunState&)> rebuildArray;
    // A field of a satellite window with its own commit rule: returns the message to show (empty
    // for none), or nullopt when the hook does not know the field.
    std::function<std::optional<std::string>(RunState&, std::string_view control, std::string_view text)>
        commitWindowField;
    // A choice whose window applies rules of its own (the method selector, the LRF dimension):
    // returns the message to show (empty for none), or nullopt when the hook does not know it.
    std::function<std::optional<std::string>(RunState&, std::string_view control, int value)> windowChoice;
    // Loaders of the PM response data. Each shows its own message when it refuses a file. Without a
    // loader the file must merely be present, and its name is kept for the next save.
    std::function<bool(RunState&, const std::string& path)> loadAngular;  // success switches it on
    std::function<bool(const std::string& path)> checkAreaFile;           // readable area data
    std::function<bool(RunState&, int pm, const std::string& path, double angle)> loadAreaFile;
    std::function<bool(RunState&, const std::string& path)> loadPhs;  // success switches it on
};

// The parameter file's text for the current set-up (header time from the host's clock). The names of
// referenced data files are written bare; nothing is written to disk.
std::string parameterFileText(RunState& s);

// Writes the parameter file at `path` and its side files and data-file copies into its folder.
// Every failed side file or copy is reported by its message and the save goes on. Returns false when
// the parameter file itself could not be written (reported).
bool saveParameterFile(RunState& s, const std::string& path);

enum class ParameterLoad { Loaded, NotParameterFile, CannotOpen };

// The most a parameter file may hold: ours are a few kilobytes, and the lines of a file of this size
// still fit in a few dozen megabytes while they are read.
inline constexpr uint64_t kParameterFileLimit = uint64_t{256} << 10;

// Whether `path` can be read as a parameter file (header and version), without reading it into the
// settings and without a message: Loaded when it can. CannotOpen puts the reason in `reason`.
ParameterLoad probeParameterFile(const std::string& path, std::string* reason = nullptr);

// Reads a parameter file into the settings, its folder being the data folder of every side file and
// data file. "Not a parameter file!" (and nothing changes) when the header is not ours.
ParameterLoad loadParameterFile(RunState& s, const std::string& path, const ParameterLoadHooks& hooks = {});

// Beside a saved result: `SimNumber` + ".ini" in `folder`, and the simulation number moves on before
// the next run. Returns the path written (empty when the file could not be written).
std::string saveParametersBesideResult(RunState& s, const std::string& folder);

// The "PMTcenterPositions.dat" numbering of earlier program versions (below 59): positions column by
// column. Returns the X, Y of old PM numbers 1.. in order.
struct OldPosition {
    double x, y;
};
std::vector<OldPosition> oldNumberingPositions(const DetectorSettings& d);

}  // namespace zarp
