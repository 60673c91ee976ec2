#pragma once
// Settings of the "Reconstruction algorithms and Light Response Function" window: LRF dimensionality,
// the integration step of LRF generation, the maximum-likelihood search, the stretched-CoG factors
// and the least-squares fit.

#include <cstdint>

#include "core/text_value.h"

namespace zarp {

struct AlgSettings {
    bool cbForce1Dresponse = true;  // checked at start-up
    bool cbForce2Dresponse = false;
    int32_t iAreaStep = 100;            // um, photocathode integration step of LRF generation
    int32_t iStepForSave = 100;         // um, distance step of the 1D LRF file
    TextValue ePhiAngleSave{"0", 0.0};  // degrees, direction of the 1D file and plot in 2D mode
    int32_t seSearchZone = 8000;        // um, half-size of the ML search zone
    bool cbStartFromCoG = true;
    // "Contracting grid": a 4 x 4 grid that shrinks around its best node instead of the full coarse and
    // fine grids (off: the full grids, and in every parameter file without the key).
    bool cbContractingGrid = false;
    // Shown in red after the ML search enlarged the zone during a run; the next run start clears it.
    bool seSearchZoneRed = false;
    TextValue eStrechX{"1", 1.0};
    TextValue eStrechY{"1", 1.0};
    bool cbAutomaticStrech = false;
    // least squares
    int32_t iMaxNumberIterationsMLS = 1000;
    int32_t iMLSexitCriterium = 15;
    int32_t iLMSnormalStep = 1000;        // um, largest step of one iteration
    int32_t iIterationWithLargeStep = 0;  // first iterations allowed a 1000 um step
    int32_t iDerAvRange = 1000;           // um
    int32_t iPartialStepCap = 10000;      // um
    int cbxEnergyLS = 0;                  // 0 "Use ML analytic formula", 1 "Total least squares"
    int32_t iSigmaBackground = 0;
};

}  // namespace zarp
