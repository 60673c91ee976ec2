#pragma once
// The LRF commands of the experimental-data page on the whole program state: the shaping LRF (from a
// file or taken over from the simulation), the LRFs loaded for the next iteration, "Save LRF(s)", the
// scale to an average energy of 1 and the choice between one LRF and one LRF per PM. The dialogs go
// through the host; every command also has a form that takes the path.

#include <string>
#include <vector>

#include "core/changes.h"
#include "session/run_state.h"

namespace zarp {

inline constexpr const char* kLrfDataFilter = "Data file (.dat)|*.dat|All files|*.*";
inline constexpr const char* kResponseNotReady = "Response is not ready!";
inline constexpr const char* kInheritedLrf = "Inherited from the simulation module";
inline constexpr const char* kFirstLoadShaping = "First load the shaping LRF!";
inline constexpr const char* kLrfTooShort =
    "Error: One of the LRFs has length shorter than the shaping response length!";
inline constexpr const char* kScaleNeedsData = "Data not ready: click \"Process data\" button";
inline constexpr const char* kZeroAverageEnergy = "Average enegry is 0! Scalling is not possible";

struct LrfCommandOutcome {
    bool done = false;  // the command changed the LRFs
    Changes changes;
    // "Use simulated" without a simulated LRF: the "  Single point  " tab of the simulation page and
    // the algorithms window are to be shown.
    bool showSimulationLrf = false;
};

// "Load from file" of the shaping LRF (bLoadResponse): the dialog, then the file.
LrfCommandOutcome LoadShapingLrf(RunState& s);
LrfCommandOutcome LoadShapingLrfFrom(RunState& s, const std::string& path);
// "Use simulated" (bUseSimulatedLRF): the LRF the simulation side generated becomes the shaping LRF.
LrfCommandOutcome UseSimulatedShapingLrf(RunState& s);

// "Load LRF(s)" (Button13): LRFs for the next iteration, with their sigma files when there are any;
// in individual mode `path` names the file of PM 1 (its name ends with 1). The span and the shaping
// LRF stay.
LrfCommandOutcome LoadIterationLrfs(RunState& s);
LrfCommandOutcome LoadIterationLrfsFrom(RunState& s, const std::string& path);

// "Save LRF(s)" (bSaveIterResponse): the LRF (or one file per active PM, the template name getting the
// PM number) and, once sigma tables exist, their SIGMA files. Returns the files written.
std::vector<std::string> SaveIterationLrfs(RunState& s);
std::vector<std::string> SaveIterationLrfsTo(RunState& s, const std::string& path);

// "Scale LRF to have average energy = 1" (bSetAvE1): the common LRF times the mean energy of the
// processed events, so that they come out with energy 1 when processed again.
Changes ScaleLrfToAverageEnergy(RunState& s);

// "One LRF for all PMs" (individual = false) / "Individual LRF for each PM" (individual = true).
Changes setLrfModel(RunState& s, bool individual);

// One LRF per PM from the common LRF, with the estimated gains when they are in use.
void BuildIndividualLrfs(RunState& s);

}  // namespace zarp
