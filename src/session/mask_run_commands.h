#pragma once
// The neutron mask on the whole program state: loading, placing and removing it (the "Neutron Mask"
// window), and the commands of the page "    Neutron mask   ": "GENERATE neutrons", "Clear events",
// the PM-hits logger, "Bin and save" and "Save reconstruction".

#include <optional>
#include <string>

#include "session/run_state.h"
#include "session/simulation_commands.h"

namespace zarp {

// "LOAD mask file": asks for the picture, loads and places it. False when nothing was loaded.
bool LoadMaskCommand(RunState& s, const SimulationHooks& hooks = {});
bool LoadMaskFrom(RunState& s, const std::string& path, const SimulationHooks& hooks = {});
// After a change of angle, scale, centre or the outside rule: the picture placed again; the
// registered mask events no longer match it and are cleared.
bool PlaceMaskCommand(RunState& s, const SimulationHooks& hooks = {});
// A mask the set-up names (a parameter file) has its picture read now; false, after the message,
// when it cannot be read (the mask is then not loaded).
bool EnsureMaskPicture(RunState& s);
// "Delete mask".
void RemoveMaskCommand(RunState& s, const SimulationHooks& hooks = {});

// Text of the registered-event counter: during a run below 100000 as an integer, after it below
// 10000, otherwise with 4 (during) or 3 (after) significant digits.
std::string registeredCountText(int64_t count, bool running);

// "GENERATE neutrons": registers seNum events of neutrons that pass the mask. False when it did not
// run or ended early (stopped, a generation stopped, or a mask that passes nothing).
bool GenerateNeutronsCommand(RunState& s, const SimulationHooks& hooks = {});

// "Clear events".
void ClearMaskEvents(RunState& s, const SimulationHooks& hooks = {});

// The PM-hits logger: "Start" asks for the file and writes its header, the run's parameter file
// under its name with ".ini" and PMTmap.dat beside it; "Stop" closes it.
bool StartMaskLogger(RunState& s);
bool StartMaskLoggerAt(RunState& s, const std::string& path);
void StopMaskLogger(RunState& s);

// "Bin and save" and "Save reconstruction"; each returns the file written, if any.
std::optional<std::string> BinAndSaveMaskEvents(RunState& s);
std::optional<std::string> SaveMaskReconstruction(RunState& s);

// Enabled states of the page's buttons.
bool generateNeutronsEnabled(const RunState& s);
bool binAndSaveEnabled(const RunState& s);

}  // namespace zarp
