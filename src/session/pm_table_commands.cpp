/*
 * Carries out the PM table window's commands on the program state and returns for each a message
 * and the set of changes the window must refresh. The edits share one path: the geometry function
 * alters the table, then tableChanged drops the registered events and switches the arrangement to
 * the table. Loading a file takes its own path, because it applies the arrangement first and
 * clears the events only if the array really changed. Refusals return before the state is touched,
 * with a message and no changes.
 */
#include "session/pm_table_commands.h"

#include <filesystem>

#include "geometry/pm_layout.h"
#include "persistence/parameter_side_files.h"
#include "session/array_settings.h"
#include "session/field_commit.h"
#include "session/lrf_commands.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

constexpr const char* kPositionsFilter = "Data file|*.dat|All files|*.*";
constexpr Changes kTableShown = Change::DetectorView | Change::Settings | Change::Lrf | Change::Results;

// An edit of the table moves, adds, removes or renumbers PMs: the registered events were reconstructed
// on the array before it.
PmTableOutcome tableChanged(RunState& s) {
    clearRegisteredEvents(s);
    switchToPmTable(s);
    return {{}, kTableShown};
}

}  // namespace

FileDialogRequest pmPositionsLoadDialog(const RunState& s) {
    FileDialogRequest r;
    r.title = "Load PMT positions (every PMT - one line, first X then Y, in microns)";
    r.filter = kPositionsFilter;
    // With an error code, an unreadable folder makes the test false instead of throwing, so the
    // dialog falls back to the program folder.
    std::error_code ec;
    const fs::path data = fs::path(s.ProgramDir) / "Data";
    r.initialDir = fs::is_directory(data, ec) ? data.string() : s.ProgramDir;
    return r;
}

PmTableOutcome LoadPmPositions(RunState& s, const std::string& path) {
    const std::optional<std::string> text = readTextFile(path);
    if (!text) return {"Cannot open this file for reading!", {}};
    // The whole file is looked at first: a file the table cannot hold is refused as it is.
    const PmPositionsRead r = parsePmPositions(*text, kMaxPms);
    if (r.lines == 0) return {"File is empty!", {}};
    if (r.lines > kMaxPms && r.wellFormed) return {"Maximum number of PMTs is 140", {}};

    // Taken before the arrangement is applied, since that step can already alter the array the
    // events belong to.
    const ArrayFootprint before = arrayFootprintOf(s);
    s.settings.det.coPMTarrangement = kArrangementFromTable;
    ApplyArrangement(s);
    PmArray& pm = s.pm;
    // The PM arrays count from 1 while the centres read count from 0, so centres[0] goes to X[1]
    // and Y[1].
    for (size_t i = 0; i < r.centres.size(); ++i) {
        pm.X[i + 1] = r.centres[i].x;
        pm.Y[i + 1] = r.centres[i].y;
    }
    PmTableOutcome o{{}, kTableShown};
    if (!r.wellFormed)
        o.message = "Wrong format! Should be: every PMT record is a line, first X then Y, in microns)";
    else
        setPmCentres(pm, r.centres);
    pm.FromTable = true;
    InvalidateResponse(s);
    // Loading positions that give the same footprint keeps the registered events.
    if (arrayFootprintOf(s) != before) clearRegisteredEvents(s);
    return o;
}

PmTableOutcome LoadPmPositionsDialog(RunState& s) {
    const std::optional<std::string> path = s.host->openFileDialog(pmPositionsLoadDialog(s));
    if (!path) return {};
    return LoadPmPositions(s, *path);
}

PmTableOutcome SavePmPositionsDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Save PMT positions";
    r.filter = kPositionsFilter;
    const std::optional<std::string> path = s.host->saveFileDialog(r);
    if (!path) return {};
    if (!writeTextFile(*path, pmPositionsText(s.pm))) return {"No access to this file!", {}};
    return {};
}

void switchToPmTable(RunState& s) {
    s.settings.det.coPMTarrangement = kArrangementFromTable;
    s.pm.FromTable = true;
    // During start-up the results are left alone; the response is made stale in either case.
    if (!s.flags.StartingUp) InvalidateResults(s);
    InvalidateResponse(s);
}

PmTableOutcome ApplyPmGrid(RunState& s, const std::vector<PmCentre>& rows) {
    // When the table reports no changed centre, nothing is made stale and the events stay.
    if (!setPmCentres(s.pm, rows)) return {};
    return tableChanged(s);
}

PmTableOutcome AddPmCommand(RunState& s) {
    if (addPm(s.pm) == PmTableEdit::AtMaximum) return {"Maximum number of PMTs is 140", {}};
    // The new PM has no area response: the area dependence cannot stay on.
    s.settings.sim.cbApplyArea = false;
    return tableChanged(s);
}

PmTableOutcome RemovePmCommand(RunState& s, int row) {
    // The call itself removes the PM; the two refusals leave the events and the arrangement
    // untouched.
    switch (removePm(s.pm, row)) {
        case PmTableEdit::AtMinimum:
            return {"Minimum number of PMTs is two!", {}};
        case PmTableEdit::NoSelection:
            return {"Select a row first!", {}};
        default:
            return tableChanged(s);
    }
}

PmTableOutcome MovePmCommand(RunState& s, int from, int to) {
    // A row dropped on itself renumbers nothing, so the events need not be thrown away.
    if (from == to) return {};
    movePm(s.pm, from, to);
    return tableChanged(s);
}

PmTableOutcome InvertYCommand(RunState& s) {
    invertY(s.pm);
    return tableChanged(s);
}

PmTableOutcome SwapXYCommand(RunState& s) {
    swapXY(s.pm);
    return tableChanged(s);
}

PmOverlaps currentOverlaps(const RunState& s) {
    return checkOverlaps(s.pm, s.settings.det.cbPMTshape, s.settings.det.iPMTd);
}

}  // namespace zarp
