#include "session/field_commit.h"

namespace zarp {

void settleResults(RunState& s, CommitOutcome& o) {
    if (!o.changes.has(Change::Results)) return;
    if (s.flags.StartingUp) {
        o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
        return;
    }
    InvalidateResults(s);
}

}  // namespace zarp
