#pragma once
// What the reconstruction of a simulated event reads and changes beside the event's own signals: the
// LRFs it may lengthen (with what a generation needs), the algorithm settings whose search zone may
// grow, and the run's switches.

#include <cstdint>

#include "reconstruction/alg_settings.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"

namespace zarp {

struct RecInputs {
    GenerationInputs generation;  // LRF store, PM table, optical model, host; the LRF extensions
    AlgSettings& alg;             // seSearchZone grows on a border maximum; start and fit switches
    bool reconstructEnergy;       // cbReconstructEnenrgy
    int32_t threads;              // iNumThreads: 2 and more guard the extensions and the zone
    bool simulationMode;          // false while experimental data are processed
    // A run of reproducible parallel streams: the drivers change nothing the other events read (LRF
    // span, search zone, LRF readiness). An event that would need such a change returns at once with
    // RecResult::needsRunChange, and the run redoes it alone, in event order, with the change allowed.
    bool deferRunChanges = false;

    // The lookup source and the known PM factors of the reconstruction.
    LookupSource lookupSource() const {
        return {generation.lrf, generation.pm, generation.optics.state, generation.optics.det.cbPMTshape,
                &generation.host};
    }
    int32_t iNE() const { return generation.optics.switches.iNE; }
};

}  // namespace zarp
