#pragma once
// The user's own files in "Defaults": the persistence switches with the running simulation number
// ("UserDefaultConfig.ini") and the placement of every window ("WindowsData.ini").

#include <string>

#include <cstdint>

#include "core/host.h"
#include "core/window_placement.h"

namespace zarp {

inline constexpr const char* kUserDefaultsFile = "UserDefaultConfig.ini";
inline constexpr const char* kPlacementFile = "WindowsData.ini";

// What the defaults file holds: three menu switches and the simulation number.
struct UserDefaultFields {
    bool& Saveplacementonexit1;
    bool& Alwayssaveparametersonexit1;
    bool& Alwaysloadparametersonprogramstart1;
    int32_t& SimNumber;
    bool advanceSimNumber = false;  // results were saved under the current number
    // "Reproducible parallel streams", on a fifth line written only when on (null: not kept).
    bool* parallelStreams = nullptr;
};

// Text of the defaults file for today: three switches, then the date serial and the simulation number
// (one higher when results were saved under the current number), then "1" when parallel streams are on.
std::string userDefaultsText(const UserDefaultFields& d, const LocalDateTime& today);

// Applies a defaults file's text. Reading stops silently at the first error; what was read stays.
// The simulation number is restored only from a file written today.
void applyUserDefaults(const UserDefaultFields& d, const std::string& text, const LocalDateTime& today);

std::string placementText(const WindowPlacement& p);
// Parses a placement file: entries read get hasPosition (and hasSize for the detector view, whose
// size is restored; the PM table's size is read but not applied). Stops at the first error.
WindowPlacement parsePlacement(const std::string& text);

// File forms: folder is "Defaults" below the program folder; it is created when writing.
// Return false when the file could not be written (the caller reports it).
bool writeUserDefaults(const UserDefaultFields& d, const std::string& defaultsDir,
                       const LocalDateTime& today);
bool writePlacement(const WindowPlacement& p, const std::string& defaultsDir);
// Missing or unreadable files are ignored.
void readUserDefaults(const UserDefaultFields& d, const std::string& defaultsDir, const LocalDateTime& today);
WindowPlacement readPlacement(const std::string& defaultsDir);

// Every window to (0, 0); the PM table and the detector view also to 600 x 600.
WindowPlacement resetPlacement();

}  // namespace zarp
