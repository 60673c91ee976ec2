/*
 * Brings dependent data back in line after a command has changed the state. The array and response
 * steps compare a snapshot from before the change with the present state, do nothing when they are
 * equal, and otherwise add their changes to the outcome.
 */
#include "session/field_commit.h"

#include <algorithm>

#include "session/lrf_commands.h"

namespace zarp {

void settleResults(RunState& s, CommitOutcome& o) {
    if (!o.changes.has(Change::Results)) return;
    if (s.flags.StartingUp) {
        // Masks out the Results bit alone, so the other changes still reach the windows.
        o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
        return;
    }
    InvalidateResults(s);
}

ArrayFootprint arrayFootprintOf(const RunState& s) {
    ArrayFootprint f;
    f.count = s.pm.Count;
    // PM tables count from 1: element 0 is skipped, and a Count of 3 copies X[1] to X[3].
    f.x.assign(s.pm.X.begin() + 1, s.pm.X.begin() + 1 + s.pm.Count);
    f.y.assign(s.pm.Y.begin() + 1, s.pm.Y.begin() + 1 + s.pm.Count);
    f.size = s.settings.det.iPMTd;
    f.shape = s.settings.det.cbPMTshape;
    f.kind = s.settings.det.cbxPMsi;
    f.columns = s.settings.det.iNhor;
    f.rows = s.settings.det.iNvert;
    f.packing = s.settings.det.lbCellType;
    f.pitch = s.settings.det.iOFFPMT;
    return f;
}

void clearRegisteredEvents(RunState& s) {
    s.events.records.clear();
    s.events.records.shrink_to_fit();
    if (s.ScreenBins.created) std::fill(s.ScreenBins.counts.begin(), s.ScreenBins.counts.end(), 0);
    s.detView.screenBinsStale = true;
    s.detView.clearResults();
    s.RegisteredCount = 0;
}

void settleArray(RunState& s, const ArrayFootprint& before, CommitOutcome& o) {
    if (arrayFootprintOf(s) == before) return;
    clearRegisteredEvents(s);
    // During start-up or parameter loading the events still go, but nothing is invalidated here.
    if (!s.flags.StartingUp && !s.flags.LoadingParameters) InvalidateResults(s);
    o.changes |= Change::Results | Change::DetectorView;
}

void settleResponse(RunState& s, const LrfInputs& before, CommitOutcome& o) {
    if (lrfInputsOf(s) == before) return;
    InvalidateResponse(s);
    o.changes |= Change::Lrf;
}

}  // namespace zarp
