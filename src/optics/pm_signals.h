#pragma once
// The signals of the current event: photons reaching each PM, photoelectrons and amplitudes.

#include <array>
#include <cstdint>

#include "geometry/pm_array.h"

namespace zarp {

// The signals of the current event.
struct PmSignals {
    std::array<int32_t, kMaxPms + 1> Hits{};
    std::array<int32_t, kMaxPms + 1> Pe{};
    std::array<double, kMaxPms + 1> Amplitude{};
    int32_t Photons = 0;
    double SumWeight = 0.0;

    void clear() {
        Hits.fill(0);
        Pe.fill(0);
        Amplitude.fill(0.0);
        Photons = 0;
        SumWeight = 0.0;
    }
};

}  // namespace zarp
