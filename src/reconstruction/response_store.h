#pragma once
// The light response functions held by the program: radial tables of 4001 bins of 100 um, the
// two-dimensional table of one elementary sector, the per-PM lists, and the value format they are
// stored in. The operations on them live in reconstruction/lrf_store.

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/large_table_allocator.h"
#include "geometry/pm_array.h"

namespace zarp {

inline constexpr int kResponsePoints = 4001;                  // LRF bins of 100 um
inline constexpr int kResponseLastBin = kResponsePoints - 1;  // 4000
inline constexpr double kResponseBinUm = 100.0;

// The tables keep the precision and range of the 48-bit real they were designed around: a 40-bit
// significand (39 stored bits and the implicit one) and binary exponents -128 .. +126. Every stored
// value goes through this rounding; arithmetic on the values is done in double. Magnitudes below the
// smallest such number become 0, magnitudes above the largest are held at the largest (the format has
// no infinity), a NaN becomes 0.
inline double roundToReal48(double x) {
    if (!(x == x) || x == 0.0) return 0.0;
    int e = 0;
    const double m = std::frexp(x, &e);  // |m| in [0.5, 1): x = 1.f x 2^(e - 1)
    if (e - 1 < -128) return 0.0;
    constexpr double kMax = 1.7014118346015974e38;  // (2 - 2^-39) x 2^126
    if (std::isinf(x) || e - 1 > 126) return x < 0 ? -kMax : kMax;
    const double r = std::ldexp(std::nearbyint(std::ldexp(m, 40)), e - 40);
    if (std::fabs(r) > kMax) return x < 0 ? -kMax : kMax;
    return r;
}

// One LRF (or its square root, its slope, an iteration accumulator): 4001 values, bins 0..4000.
class TResponse {
public:
    double operator[](int i) const { return v_[static_cast<size_t>(i)]; }
    void set(int i, double x) { v_[static_cast<size_t>(i)] = roundToReal48(x); }
    void clear() { v_.fill(0.0); }
    bool operator==(const TResponse& o) const { return v_ == o.v_; }
    const double* data() const { return v_.data(); }

private:
    // One guard entry past bin 4000, always 0: the interpolation at the last bin may read bin b + 1
    // and multiply it by a zero fraction.
    std::array<double, kResponsePoints + 1> v_{};
};

// The program-wide LRF state. Whether the tables are valid for the current settings is the run flag
// RunFlags::LrfReady (one flag for the whole program).
struct ResponseStore {
    TResponse CommonResponse;
    TResponse ResponseSigma;
    TResponse ResponseSlope;
    // The shaping LRF of experimental data: a copy of CommonResponse when it was loaded or taken
    // over from the simulation.
    TResponse ShapingLrf;
    // Rows of 4001 values (row = smaller folded offset component, column = larger one, 100 um bins);
    // empty until a 2D generation needs it, then kept until the program ends.
    LargeTable<double> Response2D;
    // Indexed by PM number: entry k belongs to PM k, entry 0 is unused (as in the PM table).
    std::vector<TResponse> IndividualResponses = std::vector<TResponse>(1);
    std::vector<TResponse> IndividualSigmas = std::vector<TResponse>(1);
    std::vector<TResponse> IndividualSlopes = std::vector<TResponse>(1);
    int ResponseMaxIndex = 0;
    bool Mode2D = false;
    bool UseIndividual = false;
    bool SigmaReady = false;
    // "Stop" of the LRF generation; set by the window thread, read by the generation workers.
    std::atomic<bool> GenerationStopRequested{false};
    bool GenerationRunning = false;  // a generation is under way (the algorithms window shows itself)
    int GenerationProgress = 0;      // percent shown by the generation gauge
    std::vector<std::string> Memo1;  // the LRF panel's memo, top line first

    bool has2D() const { return !Response2D.empty(); }
    double at2D(int row, int column) const {
        return Response2D[static_cast<size_t>(row) * kResponsePoints + static_cast<size_t>(column)];
    }
    void set2D(int row, int column, double x) {
        Response2D[static_cast<size_t>(row) * kResponsePoints + static_cast<size_t>(column)] =
            roundToReal48(x);
    }
};

}  // namespace zarp
