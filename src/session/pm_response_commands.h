#pragma once
// The PM detection response commands of the windows on the program state: loading the angular
// response, area maps, gains, the single-photoelectron spectrum and the Phi-Theta filter, placing
// area files on the PMs, and the dark-count settings. Loaders report problems through the host and
// leave the previous data in force; a change marks the LRFs or the results stale.

#include <optional>
#include <string>
#include <utility>

#include "optics/pm_response.h"
#include "session/run_state.h"

namespace zarp {

// Reads an angular response file (first 1001 lines) and, when valid, makes it the one in force:
// coefficients over the first, AngularNorm, table, enabled option, LRFs not ready. False (after a
// message) when refused.
bool LoadAngular(RunState& s, const std::string& path);
// "Load": the open dialog, then LoadAngular.
bool LoadAngularDialog(RunState& s);

// After the angular option was switched: norm in force, LRFs not ready, results stale, expected
// photoelectrons refreshed when shown.
void ApplyAngularSwitch(RunState& s);

bool ShowAngular(RunState& s);

// Loads the file as PM k's area response (rotated by `angle`). False after a message when refused.
bool LoadAreaFile(RunState& s, int k, const std::string& path, double angle = 0.0);

// "Position PMTs": every PM without area data gets one of the listed files at random, rotated at
// random when "Rotate PMTs" is checked. False after a message when nothing can be placed.
bool PlaceAreaFiles(RunState& s);

// "Add PMT": the file is checked and appended to the list, or refused with the panel's message.
bool AddAreaFileToList(RunState& s, const std::string& path);
bool AddAreaFileDialog(RunState& s);
// Double click on an entry: it leaves the list and every PM loses its area data.
void RemoveAreaListEntry(RunState& s, int index);
// "Clean all": every PM loses its area data; area response off.
void CleanAreaAssignments(RunState& s);
// A click on PM `pmNumber` with list entry `index` selected: the PM gets that file (rotated at random
// with "Rotate PMTs"). Nothing happens for a disabled PM, no PM, no selection or a SiPM array.
bool AssignAreaFileAt(RunState& s, int pmNumber, int index);
// The area map cell of PM k under the point (dx, dy) from its centre; nothing when it has no map.
std::optional<double> AreaValueAt(const RunState& s, int k, double dx, double dy);

// "Compensate area response".
void CompensateArea(RunState& s);

// The array changed: area maps, files and means are forgotten and the option is switched off.
void ForgetAreaData(RunState& s);

// True when every enabled PM has area data.
bool AllPmsHaveArea(const RunState& s);

// Centre of gravity of PM k's area map over its photocathode, in micrometres; nothing when its
// weight is 0.
std::optional<std::pair<double, double>> AreaCentroid(const RunState& s, int k);

bool LoadGains(RunState& s, const std::string& path);
bool LoadGainsDialog(RunState& s);
void GainsToUnity(RunState& s);

bool LoadPhs(RunState& s, const std::string& path);
bool LoadPhsDialog(RunState& s);
// No spectrum loaded: the table, its file name and the switch go (a set-up read from a file that
// names no spectrum).
void ForgetPhs(RunState& s);

bool TestPhs(RunState& s);

bool LoadPhiThetaFilter(RunState& s, const std::string& path);
// The command behind it: the typed elevation is checked, then the row goes to the graph window.
// Returns the message to show, empty when the row was drawn.
std::string ShowPhiThetaFilter(RunState& s, const std::string& typedTheta);

// The same from the calculator's stored fields (an unreadable field counts as 0, as its commit makes it).
double DarkCountProbability(const RunState& s);

// After a dark-count field changed: results stale and, for SiPMs, LRFs not ready.
void DarkCountSettingsChanged(RunState& s);

}  // namespace zarp
