#pragma once
// The PM table window's commands on the program state: PM positions files, the edits of the grid,
// the mirrors, and the switch to "From file/table" that every edit makes.

#include <string>
#include <vector>

#include "core/changes.h"
#include "geometry/pm_table.h"
#include "session/run_state.h"

namespace zarp {

// What a command did, for the window to show.
struct PmTableOutcome {
    std::string message;  // modal message, empty for none
    Changes changes;
};

// The open dialog of "Load PM positions" (the main window's and the table window's): its title,
// filter and the folder "Data" below the program's folder, or the program's folder without one.
FileDialogRequest pmPositionsLoadDialog(const RunState& s);
// Loads a PM positions file: arrangement "From file/table" applied, then the centres line by line;
// a bad line stops the load with the format message and leaves the number of PMs as it was. An
// unreadable, empty or too long file changes nothing.
PmTableOutcome LoadPmPositions(RunState& s, const std::string& path);
// Asks for the file and loads it; cancelled: nothing.
PmTableOutcome LoadPmPositionsDialog(RunState& s);
// "Save PMT positions": asks for the file and writes the table.
PmTableOutcome SavePmPositionsDialog(RunState& s);

// The centres now come from the table: arrangement "From file/table", the generated-layout controls
// disabled, the results and the LRF stale.
void switchToPmTable(RunState& s);

// The grid applied: every row's centre into the table; a changed centre switches to the table.
PmTableOutcome ApplyPmGrid(RunState& s, const std::vector<PmCentre>& rows);
// "Add one PMT", "Remove selected PMT" (row 0: none selected), a dragged row, the two mirrors.
PmTableOutcome AddPmCommand(RunState& s);
PmTableOutcome RemovePmCommand(RunState& s, int row);
PmTableOutcome MovePmCommand(RunState& s, int from, int to);
PmTableOutcome InvertYCommand(RunState& s);
PmTableOutcome SwapXYCommand(RunState& s);

// The overlap check of the current table, shape and size.
PmOverlaps currentOverlaps(const RunState& s);

}  // namespace zarp
