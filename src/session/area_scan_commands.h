#pragma once
// The area scan on the whole program state: "SIMULATE over area" (a repeated-event series at every
// node of the grid, with the distortion from the grid nodes or from additional steps), "Evaluate
// reconstruction" (the node positions from the noise-free expected signals), the correction field
// and "Apply correction field", and the save and load commands of the maps.
//
// Every command runs without windows: the hooks are optional (the batch program passes none).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "session/run_state.h"
#include "session/simulation_commands.h"

namespace zarp {

struct AreaScanHooks {
    SimulationHooks sim;
    // The node about to be simulated, marked on the detector view (a filled 5 x 5 pixel square).
    std::function<void(double x, double y)> markNode;
};

// The 4, 7 and 9 PM arrays: the maps use the symmetric small-scale range.
bool smallScaleArray(const RunState& s);

// The stream offset of node `node` (0-based, rows of Y outer) and run `step` within it (0 the node's
// own series, 1..4 the additional steps +x, -x, +y, -y) in reproducible parallel streams: every
// node and step draws numbers of its own, whatever the thread count.
uint64_t nodeStreamOffset(int node, int step);

// The nodes [first, first + count) of the scan's grid, in node order: a shard of the batch program.
struct ScanPart {
    int first = 0;
    int count = 0;
};

// The grid "SIMULATE over area" runs over with the settings as they are (with a border of nodes for
// the distortion from the grid nodes); nullopt with the message in `error`.
std::optional<ScanGrid> simulatedScanGrid(const RunState& s, std::string& error);

// "SIMULATE over area". True when the scan ran to its end. With a part, only its nodes are simulated
// and the maps are left as they are after the node loop: the steps that need every node are the
// merge's (finishScanMaps), and there is no autosave.
bool SimulateAreaCommand(RunState& s, const AreaScanHooks& hooks = {},
                         const std::optional<ScanPart>& part = std::nullopt);

// The steps of the scan after its node loop: the distortion from the grid nodes (in that mode) and
// the displacement maps.
void finishScanMaps(RunState& s);

// "Evaluate reconstruction". True when the maps were computed.
bool EvaluateReconstructionCommand(RunState& s, const AreaScanHooks& hooks = {});

// The correction of one position by the maps in force (for cbShowCorrected and the batch program).
bool CorrectWithField(const RunState& s, double& x, double& y);

// What the detector view's caption adds for the point (x, y) um over the scan's maps shown on the
// area page: the node's resolutions and displacements ("  ResX: .. ResY ..  DistX: .. DistY: .."), or
// nothing off the grid, without maps, while a run goes on or when neither map is shown.
std::string scanMapReadout(const RunState& s, double x, double y);

// "Apply correction field". True when the events were corrected.
bool ApplyCorrectionFieldCommand(RunState& s, const AreaScanHooks& hooks = {});

// The file texts of the maps in force, headed with the time of `now` and the simulation number.
std::string resolutionMapText(const RunState& s, bool y, const LocalDateTime& now);
std::string reconstructionMapText(const RunState& s, const LocalDateTime& now);
std::string distortionCoefficientMapText(const RunState& s, bool y, const LocalDateTime& now);
std::string correctionFieldText(const RunState& s, const LocalDateTime& now);

// Writes every map of a scan into `folder` under its autosave name ("X-res.dat", "Y-res.dat",
// "Reconstruction-XY.dat", "DistortionCoefficient-X.dat", "DistortionCoefficient-Y.dat",
// "CorrectionField.dat") and the parameter file beside them. False after an I/O message.
bool writeAreaMaps(RunState& s, const std::string& folder);

// The save buttons: a dialog in the dated data folder, the file, the parameter file beside it.
// Return the path written.
std::optional<std::string> SaveResolutionMap(RunState& s);
std::optional<std::string> SaveReconstructionMap(RunState& s);
std::optional<std::string> SaveDistortionCoefficients(RunState& s);
std::optional<std::string> SaveCorrectionField(RunState& s);

// "Load correction field" from `path` (the dialog's answer), and the button with its dialog.
bool loadCorrectionFieldFrom(RunState& s, const std::string& path);
bool LoadCorrectionField(RunState& s);
// "Load resolution data" from `path`, and the button with its dialog.
bool loadResolutionDataFrom(RunState& s, const std::string& path);
bool LoadResolutionData(RunState& s);

}  // namespace zarp
