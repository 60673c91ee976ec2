#pragma once
// Lookups into the light response functions (1D interpolated or bin value, 2D by angle or by folded
// coordinates) and their per-node forms for the searches, the elementary-sector fold, sigma and slope
// tables.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/numeric.h"
#include "geometry/pm_array.h"
#include "optics/optics_inputs.h"
#include "reconstruction/response_store.h"

namespace zarp {

enum class LookupKind {
    Interpolated1D,  // L(b) + (L(b+1) - L(b)) (u - b)
    Bin1D,           // L(b)
    Angle2D,         // Response2D at the folded angle, no interpolation
    Coords2D,        // Response2D at the folded coordinates (FoldToSector)
};

// Elementary sector of the 2D LRF: 30 degrees for hexagonal PMs, 45 degrees otherwise.
enum class SectorKind { Deg45, Deg30 };
inline SectorKind sectorOf(int pmShape) {
    return pmShape == 2 ? SectorKind::Deg30 : SectorKind::Deg45;
}

// Text of the read-only mode field eRespMode.
std::string responseModeText(bool mode2D, int pmShape);
inline std::string responseModeText(const ResponseStore& r, int pmShape) {
    return responseModeText(r.Mode2D, pmShape);
}

// Which PM factors the reconstruction multiplies into the LRF value (the caller's variant).
struct PmFactorOptions {
    bool area = false;  // area sensitivity: area response simulated and known (cbApplyArea, cbKnowsArea)
    bool gain = false;  // gain: gains in use and known (cbuseGains, cbKnowsGains)
};
// The factors a simulation's reconstruction knows. loadedIndividual: loaded data with individual LRFs,
// whose tables already contain the gains.
PmFactorOptions reconstructionFactors(const ChainSwitches& sw, bool loadedIndividual = false);

// A bin count that never overflows an int for far or non-finite distances.
inline int binIndex(double u) {
    return u < 1e9 ? static_cast<int>(u) : 1000000000;
}

// Everything a lookup reads, prepared once before a search or a run: the table of each PM, its factor,
// its centre. Read-only and allocation-free to use.
struct LrfLookup {
    const double* table[kMaxPms + 1] = {};  // 1D table of each PM (common or individual)
    const double* table2D = nullptr;
    double factor[kMaxPms + 1] = {};
    double X[kMaxPms + 1] = {}, Y[kMaxPms + 1] = {};
    int maxIndex = 0;
    double maxU = 0.0;  // maxIndex as a real, for the range test of the interpolation
    bool mode2D = false;
    SectorKind sector = SectorKind::Deg45;
    Host* host = nullptr;  // for the internal-error stop of the 30-degree fold
};
// The LRFs, PM centres, area means and gains of a lookup; the host stops the program on an internal
// error.
struct LookupSource {
    const ResponseStore& lrf;
    const PmArray& pm;
    const OpticsState& optics;
    int pmShape;  // cbPMTshape: the elementary sector of the 2D table
    Host* host;
};
LrfLookup PrepareLookup(const LookupSource& src, PmFactorOptions factors);

// The 1D value at the real bin position u = d / 100. At b = ResponseMaxIndex (and beyond, which the
// callers exclude by their own span test) the value of the last bin is returned: bin b + 1 lies
// outside the span and, for a span of 4000 bins, outside the table.
inline double interpolate1D(const double* L, int maxIndex, double u) {
    if (!(u < static_cast<double>(maxIndex))) return L[maxIndex];
    const int b = static_cast<int>(u);
    return L[b] + (L[b + 1] - L[b]) * (u - b);
}
inline double binValue1D(const double* L, int maxIndex, double u) {
    const int b = binIndex(u);
    return L[b < maxIndex ? b : maxIndex];
}

// Angle in degrees of an offset, folded into the elementary sector (step by step as the table
// lookup by angle defines it).
double foldedAngleDeg(double dx, double dy, SectorKind sector);
// Angle (degrees, already folded) and real bin distance u to (row, column); pi as the caller uses it.
inline void angleCell(double u, double phiDeg, double pi, int& row, int& column) {
    const double a = phiDeg * pi / 180.0;
    const double c = roundEvenFast(u * std::cos(a)), r = roundEvenFast(u * std::sin(a));
    column = c < kResponseLastBin ? static_cast<int>(c) : kResponseLastBin;
    row = r < kResponseLastBin ? static_cast<int>(r) : kResponseLastBin;
    if (row < 0) row = 0;
    if (column < 0) column = 0;
}

struct SectorCell {
    int row = 0;
    int column = 0;
};
// The fold in micrometres: (row, column) before the conversion to bins.
struct FoldedOffset {
    double row = 0.0, column = 0.0;
};
inline FoldedOffset foldOffset(double dx, double dy, SectorKind sector) {
    const double a = std::fabs(dx), c = std::fabs(dy);
    if (sector == SectorKind::Deg45) return a >= c ? FoldedOffset{c, a} : FoldedOffset{a, c};
    if (a >= 1.73205 * c) return {c, a};
    // Rotate by -60 degrees and mirror back into the sector.
    return {std::fabs(0.5 * c - 0.866 * a), 0.5 * a + 0.866 * c};
}
// A folded row above its column cannot come out of a correct fold: the program stops.
[[noreturn]] void sectorFoldFailed(Host& host);
inline SectorCell toSectorCell(FoldedOffset f) {
    const double c = roundEvenFast(f.column * 0.01), r = roundEvenFast(f.row * 0.01);
    SectorCell cell;
    cell.column = c < kResponseLastBin ? static_cast<int>(c) : kResponseLastBin;
    cell.row = r < kResponseLastBin ? static_cast<int>(r) : kResponseLastBin;
    return cell;
}
// Folds an offset into the elementary sector and returns its Response2D cell; stops the program on a
// folded row above its column.
SectorCell FoldToSector(Host& host, double dx, double dy, SectorKind sector);

// The distance in bins. Multiplying by 0.01 instead of dividing by 100 gives the same bin for every
// whole multiple of 100 um and saves a division per lookup.
inline double binDistance(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy) * 0.01;
}

// The interpolated 1D value at the offset (dx, dy) from a PM. Beyond the span (and for a NaN) the
// position is held at the last bin, where the fraction is 0; bin b + 1 is then at most the guard
// entry of the table. `t` is an LrfLookup or a NodePms (for maxU).
template <class Tables>
inline double interpolated1DAt(const Tables& t, const double* L, double dx, double dy) {
    double u = binDistance(dx, dy);
    u = u < t.maxU ? u : t.maxU;
    const int b = static_cast<int>(u);
    return L[b] + (L[b + 1] - L[b]) * (u - b);
}
// The 2D value at the folded coordinates of the offset (dx, dy). `t` is an LrfLookup or a NodePms
// (for table2D, sector and the host of the internal-error stop).
template <class Tables>
inline double coords2DAt(const Tables& t, double dx, double dy) {
    const FoldedOffset f = foldOffset(dx, dy, t.sector);
    if (f.row > f.column) [[unlikely]]
        sectorFoldFailed(*t.host);
    const SectorCell c = toSectorCell(f);
    return t.table2D[static_cast<size_t>(c.row) * kResponsePoints + c.column];
}

// The expected signal of PM `pm` for an event at (x, y): the LRF value of the kind asked for, times
// the prepared PM factor, times the event's energy factor.
inline double ExpectedSignal(const LrfLookup& k, int pm, double x, double y, double energyFactor,
                             LookupKind kind) {
    const double dx = k.X[pm] - x, dy = k.Y[pm] - y;
    double v;
    switch (kind) {
        case LookupKind::Interpolated1D:
            v = interpolated1DAt(k, k.table[pm], dx, dy);
            break;
        case LookupKind::Bin1D:
            v = binValue1D(k.table[pm], k.maxIndex, binDistance(dx, dy));
            break;
        case LookupKind::Angle2D: {
            int row, column;
            angleCell(binDistance(dx, dy), foldedAngleDeg(dx, dy, k.sector), kPi5Decimals, row, column);
            v = k.table2D[static_cast<size_t>(row) * kResponsePoints + column];
            break;
        }
        default:
            v = coords2DAt(k, dx, dy);
            break;
    }
    return v * k.factor[pm] * energyFactor;
}

// The PMs a search looks up at every node, prepared once per search: each PM's centre, factor and
// table side by side, so that the per-node forms load four PMs with one vector load instead of
// gathering them by PM number. The arrays are padded to whole vectors of four with copies of the last
// PM (valid values whose results are never stored).
struct NodePms {
    static constexpr int kCapacity = (kMaxPms + 3) / 4 * 4;
    int count = 0;
    alignas(32) double X[kCapacity] = {};
    alignas(32) double Y[kCapacity] = {};
    alignas(32) double factor[kCapacity] = {};
    alignas(32) const double* table[kCapacity] = {};  // 1D table of each PM
    const double* table2D = nullptr;
    double maxU = 0.0;
    SectorKind sector = SectorKind::Deg45;
    Host* host = nullptr;  // for the internal-error stop of the 30-degree fold
};
// pms: PM numbers (1..), n of them (at most kMaxPms).
NodePms PrepareNodePms(const LrfLookup& k, const int* pms, int n);

// The per-node forms: out[i] = ExpectedSignal(k, pms[i], x, y, energyFactor, kind) for the PMs of
// PrepareNodePms(k, pms, n), bit for bit, with the widest vectors of the SIMD level (cpu_features).
// Interpolated1D and Coords2D (which needs the 2D table and stops the program on a folded row above
// its column, as the single lookup does).
void ExpectedSignals1D(const NodePms& p, double x, double y, double energyFactor, double* out);
void ExpectedSignals2D(const NodePms& p, double x, double y, double energyFactor, double* out);

// The one-off form: prepares and looks up.
double ExpectedSignal(const LookupSource& src, int pm, double x, double y, double energyFactor,
                      LookupKind kind, PmFactorOptions factors);

// The settings an LRF is computed from: the planes the light crosses, the PM's size and shape, the
// light and its detection, the optical switches, the PMT/SiPM choice with its dark counts, and the
// LRF's own layout. A command that leaves any of them different from before makes the LRF not ready.
struct LrfInputs {
    int32_t iPMTtoMS = 0, iWindowThickness = 0, iMStoWind = 0, iMSGCtoGrid = 0;
    int32_t iPMTd = 0;
    int cbPMTshape = 0, cbxPMsi = 0;
    int32_t sipmPixelsSide = 0;  // iPixelsSide of a SiPM array (the LRF counts fired pixels)
    double edarkCountProbability = 0;
    int32_t iNE = 0;
    double eEffDP = 0;
    bool cbApplyAngular = false, cbKnowsAngle = false, cbOutWin = false, cbWaveRes = false;
    bool cbForce1Dresponse = false, cbForce2Dresponse = false, Mode2D = false;
    friend bool operator==(const LrfInputs&, const LrfInputs&) = default;
};

// The 2D table, allocated on first use. False when the memory cannot be obtained (the caller reports).
bool Ensure2DTable(ResponseStore& r);

// sqrt of the LRF for bins 0..ResponseMaxIndex (common table, or every PM's in individual mode);
// sets the sigma-ready flag.
void ComputeSigmas(ResponseStore& r);
// Averaged radial derivative per micrometre over +-round(iDerAvRange / 100) bins (at least 1). Terms
// without a neighbouring bin (hi <= lo, e.g. a span of 0 bins) are skipped; a slope of exactly 0 is
// stored as -1e-10.
void ComputeSlopes(ResponseStore& r, const PmArray& pm, int32_t iDerAvRange);

// The 2D value by angle along `angleDeg` at bin distance u, with pi as the caller uses it.
double valueByAngle(const ResponseStore& r, SectorKind sector, double u, double angleDeg, double pi);

}  // namespace zarp
