#pragma once
// What one simulated event reads beyond its own context: the PM table, the reconstruction's LRFs and
// settings, the signals the least-squares and maximum-likelihood searches read, and the display
// switches of the reconstructed point's mark.

#include <cstdint>

#include "reconstruction/rec_inputs.h"

namespace zarp {

struct EventInputs {
    RecInputs rec;             // PM table, LRFs, algorithm settings (stretch factors), host
    const PmSignals& signals;  // the signals the LS and ML searches start from
    const int& verbosity;      // tbDisplayVerbosity, read per event: it may change while a run goes on
    const bool& mainOnSingle;  // the detector view shows single events
};

}  // namespace zarp
