#pragma once
// The program's session: what the engine does when the main window is created, the start-up
// sequence after all windows exist, and the ways out of the program. It sits above every subsystem
// because start-up and shutdown touch all of them.

#include <string>

#include "session/run_state.h"

namespace zarp {

// Steps of main-window creation that set state: the first log line, the pixel count and size, the
// program folder.
void initialiseMainWindowState(RunState& s, const std::string& programDir);

// The start-up sequence. Runs with the start-up flag set. Returns false when the dated data folder
// could not be created (the message has been shown): the set-up is complete, but there is no
// automatic log.
bool runStartupSequence(RunState& s);

// "autolog" + N + ".rtf" in `dir` with the smallest N from 1 that names no existing file.
std::string nextAutoLogPath(const std::string& dir);

// Folder paths below the program folder.
std::string defaultsDir(const RunState& s);
std::string dataDayDir(const RunState& s);  // Data/<dd-mmm-yyyy> for today

// Exit paths. "No saves, just exit": the caller ends the program afterwards.
void exitWithoutSaving(RunState& s);
// The close box: false while a run owns the program (the window stays open). With "Always save
// parameters on exit" or a Yes to "Remember parameters?" the set-up is kept in "LAST" as "Safe
// parameters and exit" does; otherwise writes the user defaults and, when "Always save placement of
// windows on exit" is checked, the placement.
bool closeMainWindow(RunState& s);

// "Settings" menu.
void saveWindowPlacementNow(RunState& s);
void resetWindowPositions(RunState& s);

// "Save log": a save dialog in today's data folder, then the log as rich text.
void saveLogAs(RunState& s);

// "Check available CPU cores (including virtual)".
void showProcessorCount(RunState& s);

// "All gains to 1".
void setAllGainsToUnity(RunState& s);

}  // namespace zarp
