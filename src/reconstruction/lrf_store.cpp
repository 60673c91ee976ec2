/*
 * Turns response tables, PM centres, area means and gains into flat lookup structures, from which
 * expected signals are read and scaled. PrepareLookup resolves these per PM number; PrepareNodePms
 * copies the chosen PMs out of that result, and the per-node calls hand them to the widest form
 * the SIMD level allows. Both structures point into the store's tables, so they must be prepared
 * again once those are reallocated. Sigma and slope tables are derived from the same responses.
 */
#include "reconstruction/lrf_store.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/cpu_features.h"
#include "core/text_format.h"
#include "reconstruction/lrf_store_kernels.h"

namespace zarp {

namespace {

// PM 0 and numbers past the end of the individual list fall back to the common table, so every
// slot of a lookup gets a table.
const double* tableOf(const ResponseStore& r, int pm) {
    if (r.UseIndividual && pm < static_cast<int>(r.IndividualResponses.size()) && pm > 0)
        return r.IndividualResponses[pm].data();
    return r.CommonResponse.data();
}

}  // namespace

std::string responseModeText(bool mode2D, int pmShape) {
    if (!mode2D) return "1D-response (isotropic)";
    return sectorOf(pmShape) == SectorKind::Deg30 ? "2D-response, 30degrees elementary sector"
                                                  : "2D-response, 45degrees elementary sector";
}

PmFactorOptions reconstructionFactors(const ChainSwitches& sw, bool loadedIndividual) {
    PmFactorOptions o;
    o.area = sw.area && sw.knowsArea;
    // Experimental gains take precedence over simulated ones once data processing supplies them.
    o.gain = sw.knowsGains && sw.gains && !loadedIndividual;
    return o;
}

LrfLookup PrepareLookup(const LookupSource& src, PmFactorOptions factors) {
    LrfLookup k;
    const ResponseStore& r = src.lrf;
    const PmArray& pm = src.pm;
    // The clamp keeps bin b + 1 of the interpolation no further than the guard entry, whatever
    // span the store holds.
    k.maxIndex = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    k.maxU = k.maxIndex;
    k.mode2D = r.Mode2D;
    k.sector = sectorOf(src.pmShape);
    k.table2D = r.has2D() ? r.Response2D.data() : nullptr;
    k.host = src.host;
    for (int i = 0; i <= kMaxPms; ++i) {
        k.table[i] = tableOf(r, i);
        k.X[i] = pm.X[i];
        k.Y[i] = pm.Y[i];
        double f = 1.0;
        if (i > 0) {
            // A zero area or gain counts as 1e-10, so it does not make the factor exactly zero:
            // area 0 with gain 2 gives 2e-10. Slot 0 keeps the factor 1.
            if (factors.area) f *= src.optics.AreaMean[i] == 0.0 ? 1e-10 : src.optics.AreaMean[i];
            if (factors.gain) f *= pm.Gain[i] == 0.0 ? 1e-10 : pm.Gain[i];
        }
        k.factor[i] = f;
    }
    return k;
}

double ExpectedSignal(const LookupSource& src, int pm, double x, double y, double energyFactor,
                      LookupKind kind, PmFactorOptions factors) {
    const LrfLookup k = PrepareLookup(src, factors);
    // The prepared lookup reads table2D without a null test, so the 2D kinds have to stop here
    // when there is no table.
    if ((kind == LookupKind::Angle2D || kind == LookupKind::Coords2D) && !k.table2D) return 0.0;
    return ExpectedSignal(k, pm, x, y, energyFactor, kind);
}

// The absolute arctangent brings the offset into 0..90 degrees, and the part above half the period
// is mirrored back. For the 30-degree sector, 45 lies above 30 and becomes 60 - 45 = 15. A zero dx
// is handled apart to avoid the division; its 90 and 270 fold to the same angle, 0 or 30 by
// sector.
double foldedAngleDeg(double dx, double dy, SectorKind sector) {
    double phi;
    if (dx == 0.0)
        phi = dy >= 0.0 ? 90.0 : 270.0;
    else
        phi = std::fabs(std::atan(dy / dx)) * 180.0 / kPi;
    const double full = sector == SectorKind::Deg30 ? 60.0 : 90.0;
    const double half = full / 2;
    double p = phi - full * std::trunc(phi / full);
    if (p >= full) p = 0.0;
    if (p > half) p = full - p;
    return p;
}

void sectorFoldFailed(Host& host) {
    host.fatal("Problem with 30degree symmetry in response calculations. Please report the bug!");
}

SectorCell FoldToSector(Host& host, double dx, double dy, SectorKind sector) {
    const FoldedOffset f = foldOffset(dx, dy, sector);
    // Tested in micrometres, before rounding and the hold at the last bin can make a wrong order
    // look equal. In the 45-degree sector, offset (-260, 120) folds to row 120, column 260, which
    // is cell (1, 3).
    if (f.row > f.column) sectorFoldFailed(host);
    return toSectorCell(f);
}

// ---- per-node lookups ---------------------------------------------------------------------------

NodePms PrepareNodePms(const LrfLookup& k, const int* pms, int n) {
    NodePms p;
    n = std::clamp(n, 0, kMaxPms);
    p.count = n;
    p.table2D = k.table2D;
    p.maxU = k.maxU;
    p.sector = k.sector;
    p.host = k.host;
    // Five PMs give 8 slots, the last three repeating the fifth, so a whole vector never follows a
    // null table pointer. With n = 0 there are no slots and pms is not read.
    const int padded = (n + 3) / 4 * 4;
    for (int i = 0; i < padded; ++i) {
        const int pm = pms[i < n ? i : n - 1];
        p.X[i] = k.X[pm];
        p.Y[i] = k.Y[pm];
        p.factor[i] = k.factor[pm];
        p.table[i] = k.table[pm];
    }
    return p;
}

void ExpectedSignals1DScalar(const NodePms& p, double x, double y, double energyFactor, double* out) {
    for (int i = 0; i < p.count; ++i)
        out[i] = interpolated1DAt(p, p.table[i], p.X[i] - x, p.Y[i] - y) * p.factor[i] * energyFactor;
}

void ExpectedSignals2DScalar(const NodePms& p, double x, double y, double energyFactor, double* out) {
    for (int i = 0; i < p.count; ++i)
        out[i] = coords2DAt(p, p.X[i] - x, p.Y[i] - y) * p.factor[i] * energyFactor;
}

void ExpectedSignals1D(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const SimdLevel level = simdLevel();
#if defined(__x86_64__)
    // The preprocessor test decides whether this form is compiled in; the level decides at run
    // time whether it is used, widest first.
    if (level >= SimdLevel::Avx2) return ExpectedSignals1DAvx2(p, x, y, energyFactor, out);
#endif
#if defined(__SSE2__)
    if (level >= SimdLevel::Sse2) return ExpectedSignals1DSse2(p, x, y, energyFactor, out);
#endif
    ExpectedSignals1DScalar(p, x, y, energyFactor, out);
}

void ExpectedSignals2D(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const SimdLevel level = simdLevel();
#if defined(__x86_64__)
    if (level >= SimdLevel::Avx2) return ExpectedSignals2DAvx2(p, x, y, energyFactor, out);
#endif
#if defined(__SSE2__)
    if (level >= SimdLevel::Sse2) return ExpectedSignals2DSse2(p, x, y, energyFactor, out);
#endif
    ExpectedSignals2DScalar(p, x, y, energyFactor, out);
}

bool Ensure2DTable(ResponseStore& r) {
    if (r.has2D()) return true;
    try {
        // Zeros as fresh pages: nothing is written until the generation fills its cells.
        r.Response2D = LargeTable<double>(static_cast<size_t>(kResponsePoints) * kResponsePoints);
    } catch (const std::bad_alloc&) {
        // Leaves the store without a 2D table, so that a later call tries the allocation again.
        r.Response2D.clear();
        return false;
    }
    return true;
}

void ComputeSigmas(ResponseStore& r) {
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    auto sigmas = [last](const TResponse& L, TResponse& out) {
        // With 0.0 as the first argument of max, a NaN bin gives 0 just as a negative one does.
        // Bins above the span are not written.
        for (int i = 0; i <= last; ++i) out.set(i, std::sqrt(std::max(0.0, L[i])));
    };
    if (r.UseIndividual) {
        r.IndividualSigmas.resize(r.IndividualResponses.size());
        for (size_t k = 1; k < r.IndividualResponses.size(); ++k)
            sigmas(r.IndividualResponses[k], r.IndividualSigmas[k]);
    } else {
        sigmas(r.CommonResponse, r.ResponseSigma);
    }
    r.SigmaReady = true;
}

void ComputeSlopes(ResponseStore& r, const PmArray& pm, int32_t iDerAvRange) {
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    // K is the number of half-widths averaged: a range of 300 gives 3, and anything that rounds
    // below 1 gives 1.
    const int K = std::max<int>(1, static_cast<int>(roundToInt(iDerAvRange / 100.0)));
    auto slopes = [last, K](const TResponse& L, TResponse& out) {
        for (int i = 0; i <= last; ++i) {
            double sum = 0.0;
            for (int h = 1; h <= K; ++h) {
                // Near either end the pair is cut to the span and divided by its real width, so
                // the difference becomes one-sided. At bin 0 with h = 2 it is (L[2] - L[0]) / 2. A
                // table falling by 2 per bin gives -0.02 per micrometre for each h.
                const int lo = std::max(i - h, 0), hi = std::min(i + h, last);
                if (hi <= lo) continue;
                sum += (L[hi] - L[lo]) / (hi - lo) / 100.0;
            }
            const double slope = sum / K;
            out.set(i, slope == 0.0 ? -1e-10 : slope);
        }
    };
    if (r.UseIndividual) {
        r.IndividualSlopes.resize(r.IndividualResponses.size());
        // PMs count from 1, so entry 0 is passed over. Inactive PMs and those above pm.Count keep
        // the slopes they already had.
        for (size_t k = 1; k < r.IndividualResponses.size(); ++k)
            if (static_cast<int>(k) <= pm.Count && pm.Active[k])
                slopes(r.IndividualResponses[k], r.IndividualSlopes[k]);
    } else {
        slopes(r.CommonResponse, r.ResponseSlope);
    }
}

double valueByAngle(const ResponseStore& r, SectorKind sector, double u, double angleDeg, double pi) {
    if (!r.has2D()) return 0.0;
    // Passing the angle on as a unit vector lets any value, negative or above 360, fold exactly as
    // an offset does. The fold uses kPi, while the caller's pi enters just in the cell: 390
    // degrees at u = 10 folds to 30 and reads row 5, column 9.
    const double folded =
        foldedAngleDeg(std::cos(angleDeg * kPi / 180.0), std::sin(angleDeg * kPi / 180.0), sector);
    int row, column;
    angleCell(u, folded, pi, row, column);
    return r.at2D(row, column);
}

}  // namespace zarp
