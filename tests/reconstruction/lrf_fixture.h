#pragma once
// Hand-made LRFs and PM layouts for the reconstruction tests: a point-source-like radial response
// L(d) = peak (z / sqrt(d^2 + z^2))^3 tabulated in 100 um bins, with its sigma and slope tables.

#include <cmath>
#include <utility>
#include <vector>

#include "reconstruction/lrf_store.h"
#include "session/engine_inputs.h"
#include "session/run_state.h"
#include "support/test_host.h"

namespace zarp::testing_lrf {

inline double radialResponse(double d, double peak, double z) {
    const double c = z / std::sqrt(d * d + z * z);
    return peak * c * c * c;
}

struct LrfWorld {
    TestHost host;
    RunState s{host};

    // PMs at the given centres, all active.
    void setPms(const std::vector<std::pair<double, double>>& centres) {
        s.pm.Count = static_cast<int>(centres.size());
        for (int i = 1; i <= kMaxPms; ++i) s.pm.Active[i] = false;
        for (int i = 1; i <= s.pm.Count; ++i) {
            s.pm.X[i] = centres[i - 1].first;
            s.pm.Y[i] = centres[i - 1].second;
            s.pm.Active[i] = true;
        }
    }
    // The "4 PMTs" array: 2 x 2 at a pitch of 39000 um.
    void fourPms() { setPms({{-19500, -19500}, {19500, -19500}, {-19500, 19500}, {19500, 19500}}); }
    // The "64 PMTs" array: 8 x 8 at a pitch of 6125 um.
    void sixtyFourPms() {
        std::vector<std::pair<double, double>> c;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) c.push_back({(i - 3.5) * 6125.0, (j - 3.5) * 6125.0});
        setPms(c);
    }

    // The common 1D LRF over `span` bins with its sigma and slope tables; the LRF is ready.
    void setLrf(int span, double peak = 1000.0, double z = 20000.0) {
        for (int b = 0; b <= kResponseLastBin; ++b)
            s.lrf.CommonResponse.set(b, b <= span ? radialResponse(b * 100.0, peak, z) : 0.0);
        s.lrf.ResponseMaxIndex = span;
        s.lrf.Mode2D = false;
        s.flags.LrfReady = true;
        ComputeSigmas(s);
        ComputeSlopes(s);
    }

    // Expected signal of PM k (interpolated 1D, no PM factors) for an event at (x, y), scaled.
    double expected(int k, double x, double y, double scale = 1.0) const {
        const LrfLookup lk = PrepareLookup(s, PmFactorOptions{});
        return ExpectedSignal(lk, k, x, y, scale, LookupKind::Interpolated1D);
    }
    // Noise-free integer signals of an event at (x, y) into Hits and a by-PM array.
    std::vector<double> signalsAt(double x, double y, double scale) {
        std::vector<double> sig(kMaxPms + 1, 0.0);
        for (int k = 1; k <= s.pm.Count; ++k) {
            sig[k] = std::nearbyint(expected(k, x, y, scale));
            s.signals.Hits[k] = static_cast<int32_t>(sig[k]);
        }
        return sig;
    }
};

}  // namespace zarp::testing_lrf
