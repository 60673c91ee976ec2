#include "session/field_commit.h"

#include "session/lrf_commands.h"

namespace zarp {

void settleResults(RunState& s, CommitOutcome& o) {
    if (!o.changes.has(Change::Results)) return;
    if (s.flags.StartingUp) {
        o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
        return;
    }
    InvalidateResults(s);
}

void settleResponse(RunState& s, const LrfInputs& before, CommitOutcome& o) {
    if (lrfInputsOf(s) == before) return;
    InvalidateResponse(s);
    o.changes |= Change::Lrf;
}

}  // namespace zarp
