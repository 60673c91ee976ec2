#pragma once
// The array settings of the main window and what a change of each one does to the PM table: the
// predefined arrangements, the size coupling of PM size and pitch, and the reset of every PM when
// the array shape changes.

#include <string_view>

#include "session/run_state.h"

namespace zarp {

// Applies the entry of coPMTarrangement: for a predefined layout writes its preset, makes the PMs
// photomultipliers, forgets area responses and the angular response, resets the view zoom and mode
// and rebuilds the centres. "N by M  PMTs" only gives the array controls back; "From file/table"
// keeps the table's centres.
void ApplyArrangement(RunState& s);

// iPMTd was committed: widen the pitch so that PMs do not overlap.
void coupleAfterSizeCommit(RunState& s);
// iOFFPMT was committed: shrink the PMs so that they fit the pitch.
void coupleAfterPitchCommit(RunState& s);

// iNhor, iNvert or lbCellType changed: rebuild and give every PM its start state (enabled, no area
// file, unit gain); the area response options are switched off.
void resetPmsAfterArrayChange(RunState& s);

// The array settings whose commit or choice needs geometry work.
bool isArraySetting(std::string_view control);

// Called by the main window after a commit or choice of `control` was stored (`changed`: the value
// differs from the previous one). Applies the rules above; the caller redraws the detector view.
void onArraySettingChanged(RunState& s, std::string_view control, bool changed);

// The geometry step of every detector-view redraw: while the layout is generated (or a parameter file
// is being read) rebuild the centres and select the active PMs for the source position.
void updateArrayForRedraw(RunState& s);

// The regular-array and ring controls (packing, numbers of PMs, pitch, read-out pattern, rings) are
// disabled while the centres come from the PM table.
bool arrayControlEnabled(const RunState& s, std::string_view control);

// The caption of the iPMTd field: "Active diameter:" for round PMs, "Active size:" otherwise.
const char* pmSizeCaption(int shape);

}  // namespace zarp
