#pragma once
// The whole-state commands of the event filters: the clicks of the spatial-filter, energy and
// chi-square tabs, the detector view's "Spatial filters" mode, the node tables, the filters file, and
// the layers the detector view draws for the filters.

#include <string>
#include <string_view>
#include <vector>

#include "core/changes.h"
#include "expdata/filters.h"
#include "session/run_state.h"
#include "view/filter_layers.h"

namespace zarp {

// What a filter command did: the windows to refresh (Change::ProcessedData when the processed events
// no longer match the filters) and which "Activate" box flashes red. Messages have been shown.
struct FilterCommandResult {
    Changes changes;
    bool flashFirst = false;
    bool flashSecond = false;
};

// The shape controls of one filter (rbAfterCoGRound, cbAfterCoGSquare, cbAfterCoGPolygon, and the
// ML ones): `on` is the box's new state.
FilterCommandResult FilterShapeClick(RunState& s, bool firstFilter, FilterShape shape, bool on);
// cbAfterCoGfilter / cbAfterMLfilter.
FilterCommandResult FilterActivateClick(RunState& s, bool firstFilter, bool on);
// bClearCoG / bClearML.
FilterCommandResult FilterClearClick(RunState& s, bool firstFilter);
// Button22 / Button23 ("Done").
FilterCommandResult FilterDoneClick(RunState& s, bool firstFilter);
// The "Define" speed buttons: the detector view goes to its "Spatial filters" mode (FilterDefine::None:
// the button released, the mode stays).
FilterCommandResult FilterDefineClick(RunState& s, FilterDefine d);
// A press (or drag) on the detector view in its "Spatial filters" mode, at (x, y) um.
FilterCommandResult FilterViewPointer(RunState& s, double x, double y, bool press);
// bCoGadd / Button1 ("Add node").
FilterCommandResult FilterAddNodeClick(RunState& s, bool firstFilter);
// A node table's cell left after editing; returns the text the cell shows.
std::string FilterNodeCellCommit(RunState& s, bool firstFilter, int row, int column, std::string_view text,
                                 std::string_view entryText, FilterCommandResult& result);
// cbEnergyFilter (always resets the processed events) and cbActivateErrorFilter (acts from the next
// processing on).
FilterCommandResult EnergyFilterClick(RunState& s, bool on);
FilterCommandResult ChiSquareFilterClick(RunState& s, bool on);
// bSetAsFixed and Button20: the fixed scales of the maps become the windows of the filters.
FilterCommandResult CopyEnergyScaleClick(RunState& s);
FilterCommandResult CopyChiSquareScaleClick(RunState& s);

// bSaveFilters: the save dialog, then the filters file. False when nothing was written.
bool SaveFiltersClick(RunState& s);
// bLoadFilters: the open dialog, then the file applied as the clicks would be.
FilterCommandResult LoadFiltersClick(RunState& s);
// The same without the dialog.
FilterCommandResult LoadFiltersFile(RunState& s, const std::string& path);
bool SaveFiltersFile(RunState& s, const std::string& path);

// The filters the detector view draws: an acting filter always; every shaped filter while the main
// window shows its spatial-filter tab; the one being defined in the view's "Spatial filters" mode.
std::vector<FilterLayer> filterLayers(const RunState& s);

}  // namespace zarp
