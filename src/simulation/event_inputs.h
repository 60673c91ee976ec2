#pragma once
// What one simulated event reads beyond its own context: the PM table, the reconstruction's LRFs and
// settings, the run state's signals, and the display switches of the reconstructed point's mark.

#include <cstdint>

#include "reconstruction/rec_inputs.h"

namespace zarp {

struct EventInputs {
    RecInputs rec;  // PM table, LRFs, algorithm settings (stretch factors), host
    // The run state's signals. The event itself, its LS and ML searches included, works on the
    // signals of its own context.
    const PmSignals& signals;
    const int& verbosity;      // tbDisplayVerbosity, read per event: it may change while a run goes on
    const bool& mainOnSingle;  // the detector view shows single events
};

}  // namespace zarp
