#pragma once
// Mean photoelectrons of the PMs of a PMT array for a point source in the MSGC plane, from the
// solid angle of each photocathode weighted by the same response factors as the photon tracking:
// the direct element integral and, with the output window, the refraction integral.

#include <cstdint>
#include <optional>

#include "geometry/pm_array.h"
#include "optics/optics_inputs.h"

namespace zarp {

// Everything the solid-angle integrals read, prepared once before a loop over PMs or source points.
// Lengths in micrometres. The tables are borrowed, not owned: they must outlive the options.
struct SolidAngleOptions {
    double L = 16000.0;       // source plane to photocathode plane (iPMTtoMS)
    double T = 5000.0;        // output window thickness (iWindowThickness)
    double n = 1.45;          // refractive index of the window
    bool refraction = false;  // cbOutWin: use the refraction integral

    int shape = 0;       // 0 round, 1 square, 2 hexagonal
    double h = 18000.0;  // half size of the photocathode
    double hSq = 18000.0 * 18000.0;

    // Direct integral: (2 b + 1)^2 square elements of side e = h / (b + 0.49) centred on the PM.
    int b = 180;
    double e = 18000.0 / 180.49;
    // Refraction integral: side of its cells in the window entry plane (100 um for the expected
    // photoelectrons; the LRF generation takes the rounded element side of its area step).
    double cell = 100.0;

    // Angular response table (1-based, 1001 entries, indexed round(sin(theta) * 1000 + 1)) or
    // nullptr when the angular factor is not applied. The refraction integral uses it only when
    // angularInRefraction is set as well.
    const double* angular = nullptr;
    bool angularInRefraction = false;

    // Window losses per element: Fresnel transmission (squared with the gas gap, cbGap) times
    // exp(-mu d), d the path in the window in mm. Without the gap the window sits on the
    // photocathode, which then sees the refracted angle (the angular factor of the refraction
    // integral reads it there).
    bool fresnel = false;
    bool gap = true;
    double mu = 0.0;

    // Drift grid seen at an angle: factor max(0, (1 - g)(1 - g / cos(theta))), g = 1 - sqrt(Tg).
    bool gridAngular = false;
    double g = 0.0;
};

// Options of "Show expected photo-electrons" from the run state: element step round(h / 100),
// angular factor when the angular response is on (in the refraction integral only when the
// reconstruction knows about it, cbKnowsAngle), grid and window losses as simulated.
SolidAngleOptions expectedPeOptions(const OpticsInputs& in);

// Fresnel transmission of the window for an incidence with cosine cosTheta (squared with the gas
// gap) times the bulk absorption over the path in the window.
double windowTransmission(const SolidAngleOptions& o, double cosTheta);

// Solid angle (sr) of one photocathode seen from a source at (sx, sy) relative to the PM centre,
// weighted by the angular, window and grid factors of `o` and, when `area` is given, by the PM's
// 61 x 61 area map. Without refraction: the direct element integral. With refraction: the integral
// over the cells (side o.cell) of the window entry plane whose refracted rays land on the photocathode.
double PmSolidAngle(const SolidAngleOptions& o, const AreaMap* area, double sx, double sy);

// The two integrals separately (PmSolidAngle picks one by o.refraction).
double DirectSolidAngle(const SolidAngleOptions& o, const AreaMap* area, double sx, double sy);
double RefractionSolidAngle(const SolidAngleOptions& o, double sx, double sy);

// Expected photoelectrons of PM k (1..Count) for a source at (x0, y0) in the MSGC plane with the
// options `o`: round(Omega * iNE * EffDP * 0.25 / 3.1416) with EffDP of ModelDetectionProbability,
// Omega including the PM's mean area sensitivity when the area response is applied and known (cbApplyArea,
// cbKnowsArea); times Gain[k] and rounded again when gains are used and known (cbuseGains, cbKnowsGains) and
// the gain is not 0.
int32_t ExpectedPeOfPm(const OpticsInputs& in, const PmArray& pm, const SolidAngleOptions& o, int k,
                       double x0, double y0);

// "Show expected photo-electrons" for a PMT array and a source at (x0, y0): fills pm.ExpectedPe of
// every active PM (0 for the others) and returns their sum (nothing for a SiPM array, whose
// expectation comes from the LRF).
std::optional<int64_t> ExpectedPhotoelectronsAt(const OpticsInputs& in, PmArray& pm, double x0, double y0);

}  // namespace zarp
