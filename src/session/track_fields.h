#pragma once
// The "Proton and triton energy deposition" window in the engine: its fields (one table of rules),
// its switches, the stopping-power tables it reloads, and its three displays.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// The edit fields in the order of the window: eLongP, eLongT, eLatP, eLatT, iEvNum, iContrast.
const std::vector<std::string>& trackFields();
std::string trackFieldText(const RunState& s, std::string_view control);
CommitOutcome commitTrackField(RunState& s, std::string_view control, std::string_view typed);

// Check boxes and the unit choice: cbCF4stopping, cbIncludeHe3stopping, cbLongitudinalStruggling,
// cbLateralStruggling, coStragglingUnits. He-3 stopping reloads the tables; a file error keeps it
// off with the message.
CommitOutcome setTrackChoice(RunState& s, std::string_view control, int value);
bool trackControlEnabled(const RunState& s, std::string_view control);
// Label of the straggling unit: "um bar" or "um".
const char* stragglingUnitLabel(const RunState& s);

// A close request commits the fields in order; the window may close only if none needed a reset.
struct TrackCloseOutcome {
    bool mayClose = true;
    std::vector<CommitOutcome> commits;
};
TrackCloseOutcome commitTrackFieldsForClose(RunState& s, const std::vector<std::string>& texts);

// The displays. The first two go to the graph window; each returns the message to show, empty when
// drawn.
std::string ShowEnergyDeposition(RunState& s);
std::string ShowCentroids(RunState& s);
// The footprint picture and the average track lengths; empty grey levels when there are no tables.
Footprint ShowFootprint(RunState& s);
// "Show proton and triton footprint": the picture kept for the information window "Sim". False, with
// the message to show (empty when reading the tables showed its own), when there is no picture.
bool ShowFootprintCommand(RunState& s, std::string& message);
// The two lines under the picture: the average proton and triton track lengths.
std::vector<std::string> footprintTexts(const Footprint& f);

}  // namespace zarp
