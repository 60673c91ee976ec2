#pragma once
// The parameter file in the program's life: the menu commands "Save parameters" and "Load
// parameters", the set-up kept in "LAST" at exit and offered at the next start.

#include <string>

#include "session/parameter_file.h"
#include "session/run_state.h"

namespace zarp {

// The reader's hooks into the PM array rules and the satellite windows' commits.
ParameterLoadHooks parameterLoadHooks();

// Every setting back to its start-up value, as before a load from the menu. The menu switches and
// the simulation number are the user's and stay.
void resetSetupToStartupDefaults(RunState& s);

// "Save parameters": the save dialog, then the file with its side files. True when written.
bool saveParametersFromMenu(RunState& s);
// "Load parameters": the open dialog; leaves experimental-data mode, resets to the start-up
// defaults, reads the file and brings the derived state up to date. True when a file was read.
bool loadParametersFromMenu(RunState& s);
// Reads `path` as the menu does after its dialog.
bool loadParametersFromPath(RunState& s, const std::string& path);

// "Safe parameters and exit": the set-up into "LAST" (written as "LAST2", then renamed), the user
// defaults and, when that switch is on, the window placement. The caller ends the program.
void saveParametersAndExit(RunState& s);

// Start-up: the set-up of the last exit, loaded when "Always load parameters on program start" is
// checked or the user answers Yes to "Load last save?". True when it was loaded.
bool offerLastParameters(RunState& s);

// Folders of the kept set-up below the program folder.
std::string lastDir(const RunState& s);

}  // namespace zarp
