#pragma once
// Settings of the "Neutron capture and electron drift" window: the neutron beam (monochromatic
// parallel or point source, or an event file) and the drift of the primary electrons.

#include <cstdint>
#include <string>

#include "core/text_value.h"

namespace zarp {

struct DriftSettings {
    bool cbMonochromNeutrons = true;   // exclusive with cbFromEventFile
    TextValue eNeutrWave{"1.8", 1.8};  // Angstrom
    int pcMonoType = 0;  // 0 "  Parallel beam of neutrons   ", 1 "     Point source of neutrons    "
    TextValue eTanX{"0", 0.0};
    TextValue eTanY{"0", 0.0};
    int32_t iDeltaX = 0, iDeltaY = 0;  // um, point-source position
    TextValue eSourceDistance{"10000", 10000.0};
    int cbDistUnits = 0;  // 0 "um", 1 "mm", 2 "m"
    bool cbFromEventFile = false;
    std::string EventFileName;              // full path of the neutron event file in use
    int32_t iCurNIndex = 1;                 // record of the event file used next
    TextValue eDriftSpeed{"13", 13.0};      // cm/us
    TextValue eDtrans{"0.00012", 0.00012};  // cm^2/us
};

}  // namespace zarp
