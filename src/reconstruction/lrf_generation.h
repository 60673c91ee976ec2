#pragma once
// The LRF of a simulated detector computed from its optical model: the photocathode's solid angle
// seen from a point source, integrated over square elements bin by bin (1D) or cell by cell over the
// elementary sector (2D), and for SiPMs the expected number of fired pixels.

#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "geometry/pm_array.h"
#include "optics/expected_photoelectrons.h"
#include "optics/optics_inputs.h"
#include "reconstruction/alg_settings.h"
#include "reconstruction/response_store.h"

namespace zarp {

// What a generation reads and writes: the LRF store it fills, the PM table, the algorithm settings
// (span, element step, 2D mode), the optical model of the simulation, and what it reports back.
struct GenerationInputs {
    ResponseStore& lrf;
    const PmArray& pm;
    const AlgSettings& alg;
    OpticsInputs optics;  // detector, optical settings and tables, the chain's switches
    bool leastSquares;    // the least-squares method is selected: an extension says so in the memo
    bool& lrfReady;       // set when a generation completes; read for the memo line
    std::string& lrfLengthText;
    Host& host;
};

// The span of a new generation in bins (at most 4000).
//  extend: round(1.2 x currentSpan), the span of the LRF now;
//  userSpanUm given (the LRF span field triggered it): round(userSpanUm / 100);
//  "Active rings": round((Z / p + r + 1.05) x sqrt(2) x p / 100), Z = seSearchZone, p = iOFFPMT,
//  r = iNumRings; otherwise round((Dmax + 1.5 iPMTd) / 100), Dmax the largest distance between two
//  PM centres.
int GenerationSpanBins(const DetectorSettings& det, const AlgSettings& alg, const PmArray& pm,
                       int currentSpan, bool extend, std::optional<double> userSpanUm = std::nullopt);

// Photocathode elements of the integral: n = round(R / iAreaStep), side h = R / (n + 0.49), R the
// rounded PM radius; (2n + 1)^2 elements with centres (i h, j h), of which those inside the shape count.
struct ElementGrid {
    int n = 0;
    double h = 0.0;
    double R = 0.0;
};
ElementGrid elementGridFor(const DetectorSettings& det, const AlgSettings& alg);

// The prepared integral of one PM: element rows inside the shape and the optical options.
class ElementIntegral {
public:
    ElementIntegral(const OpticsInputs& in, const ElementGrid& grid);
    // Summed element weight h^2 z / d^3 (times the optical factors in use) for a point source at
    // (sx, sy) relative to the PM centre.
    double sum(double sx, double sy) const;
    // Photons-to-photoelectrons factor N eta / (4 x 3.14159).
    double scale() const { return scale_; }
    const SolidAngleOptions& options() const { return o_; }

private:
    double plainSum(double sx, double sy, std::vector<double>& a) const;
    SolidAngleOptions o_;
    bool plain_ = true;
    double z_ = 0.0;
    double scale_ = 0.0;
    std::vector<double> x_;           // element centre coordinates i h, i = -n..n
    std::vector<int> rowLo_, rowHi_;  // per row j (index j + n): inside elements i in [lo, hi]; lo > hi: none
};

enum class GenerationOutcome { Done, Stopped, NoMemory };

struct GenerationRequest {
    std::optional<double> userSpanUm;  // the LRF span field asked for this span
    int threads = 0;                   // 0: one per processor of the host
};

// Computes CommonResponse and ResponseSigma (1D) or Response2D (2D) from bin b0 to the new span.
// extend = false starts at bin 0 with a new span; extend = true keeps the bins and enlarges the span
// by 1.2. Sets LrfReady when done. "Stop" (GenerationStopRequested) ends it at once: the bins computed
// so far are kept, the span is cut back to what is complete, LrfReady keeps its value.
GenerationOutcome GenerateResponse(const GenerationInputs& in, bool extend,
                                   const GenerationRequest& request = {});

}  // namespace zarp
