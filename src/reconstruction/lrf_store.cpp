#include "reconstruction/lrf_store.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text_format.h"
#include "session/parameter_file.h"

namespace zarp {

namespace {

std::string headerLine(RunState& s) {
    return "> Program version: 062; Local date/time: " + formatDateTime(s.host->now()) + "; Simulation #" +
           std::to_string(s.settings.sim.SimNumber);
}

const double* tableOf(const ResponseStore& r, int pm) {
    if (r.UseIndividual && pm < static_cast<int>(r.IndividualResponses.size()) && pm > 0)
        return r.IndividualResponses[pm].data();
    return r.CommonResponse.data();
}

void insertMemoLine(ResponseStore& r, std::string line) {
    r.Memo1.insert(r.Memo1.begin(), std::move(line));
}

bool writeFile(RunState& s, const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    if (f) f << text;
    if (!f) {
        s.host->message("Cannot write to file " + path);
        return false;
    }
    return true;
}

std::optional<std::string> saveWithDialog(RunState& s, const std::string& title, const std::string& text) {
    FileDialogRequest req;
    req.title = title;
    req.filter = "Data file|*.dat|All files|*.*";
    req.defaultExt = "dat";
    req.initialDir = s.WorkDir;
    auto path = s.host->saveFileDialog(req);
    if (!path) return std::nullopt;
    if (!writeFile(s, *path, text)) return std::nullopt;
    s.flags.AdvanceSimNumber = true;
    std::string folder = *path;
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    saveParametersBesideResult(s, folder);
    return path;
}

}  // namespace

std::string responseModeText(bool mode2D, int pmShape) {
    if (!mode2D) return "1D-response (isotropic)";
    return sectorOf(pmShape) == SectorKind::Deg30 ? "2D-response, 30degrees elementary sector"
                                                  : "2D-response, 45degrees elementary sector";
}

PmFactorOptions reconstructionFactors(const RunState& s, bool loadedIndividual) {
    const auto& sim = s.settings.sim;
    PmFactorOptions o;
    o.area = sim.cbApplyArea && sim.cbKnowsArea;
    // Experimental gains take precedence over simulated ones once data processing supplies them.
    o.gain = sim.cbKnowsGains && sim.cbuseGains && !loadedIndividual;
    return o;
}

LrfLookup PrepareLookup(const RunState& s, PmFactorOptions factors) {
    LrfLookup k;
    const ResponseStore& r = s.lrf;
    k.maxIndex = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    k.maxU = k.maxIndex;
    k.mode2D = r.Mode2D;
    k.sector = sectorOf(s.settings.det.cbPMTshape);
    k.table2D = r.has2D() ? r.Response2D.data() : nullptr;
    k.host = s.host;
    for (int i = 0; i <= kMaxPms; ++i) {
        k.table[i] = tableOf(r, i);
        k.X[i] = s.pm.X[i];
        k.Y[i] = s.pm.Y[i];
        double f = 1.0;
        if (i > 0) {
            if (factors.area) f *= s.optics.AreaMean[i] == 0.0 ? 1e-10 : s.optics.AreaMean[i];
            if (factors.gain) f *= s.pm.Gain[i] == 0.0 ? 1e-10 : s.pm.Gain[i];
        }
        k.factor[i] = f;
    }
    return k;
}

double ExpectedSignal(const RunState& s, int pm, double x, double y, double energyFactor, LookupKind kind,
                      PmFactorOptions factors) {
    const LrfLookup k = PrepareLookup(s, factors);
    if ((kind == LookupKind::Angle2D || kind == LookupKind::Coords2D) && !k.table2D) return 0.0;
    return ExpectedSignal(k, pm, x, y, energyFactor, kind);
}

double foldedAngleDeg(double dx, double dy, SectorKind sector) {
    double phi;
    if (dx == 0.0)
        phi = dy >= 0.0 ? 90.0 : 270.0;
    else
        phi = std::fabs(std::atan(dy / dx)) * 180.0 / 3.14159265358979323846;
    const double full = sector == SectorKind::Deg30 ? 60.0 : 90.0;
    const double half = full / 2;
    double p = phi - full * std::trunc(phi / full);
    if (p >= full) p = 0.0;
    if (p > half) p = full - p;
    return p;
}

void sectorFoldFailed(Host& host) {
    host.fatal("Problem with 30degree symmetry in response calculations. Please report the bug!");
    std::abort();  // fatal() does not return; this keeps the promise if a host ever did
}

SectorCell FoldToSector(Host& host, double dx, double dy, SectorKind sector) {
    const FoldedOffset f = foldOffset(dx, dy, sector);
    if (f.row > f.column) sectorFoldFailed(host);
    return toSectorCell(f);
}

// ---- per-node lookups ---------------------------------------------------------------------------
// Every lane runs the operations of the single lookup in its order (the vector code is compiled for
// AVX2 alone, without fused multiply-adds, so nothing is contracted), and each value is the single
// lookup's to the last bit. The conditionals map onto min, max and ordered comparisons with their
// unordered (NaN) cases as in the scalar code: min(u, maxU) is u < maxU ? u : maxU, maxU for a NaN;
// the 45-degree fold's row min(c, a) is c < a ? c : a and its column max(a, c) is a > c ? a : c, which
// give a and c for a NaN as a >= c ? (c, a) : (a, c) does (and the same value where a == c); the
// 30-degree test a >= 1.73205 c is false for a NaN, which takes the rotated offset.

NodePms PrepareNodePms(const LrfLookup& k, const int* pms, int n) {
    NodePms p;
    n = std::clamp(n, 0, kMaxPms);
    p.count = n;
    p.table2D = k.table2D;
    p.maxU = k.maxU;
    p.sector = k.sector;
    p.host = k.host;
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

namespace {

constexpr double kRoundShift = 6755399441055744.0;  // roundEven's 1.5 x 2^52
constexpr double kLastBin = kResponseLastBin;
constexpr double kRowLength = kResponsePoints;

}  // namespace

#if defined(__SSE2__)

namespace {

inline __m128d select2(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// Bin to cell index as toSectorCell: round half to even, held at the last bin (a NaN too).
inline __m128d cellIndex2(__m128d row, __m128d column) {
    const __m128d hundredth = _mm_set1_pd(0.01), shift = _mm_set1_pd(kRoundShift);
    const __m128d last = _mm_set1_pd(kLastBin);
    const __m128d c = _mm_min_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(column, hundredth), shift), shift), last);
    const __m128d r = _mm_min_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(row, hundredth), shift), shift), last);
    return _mm_add_pd(_mm_mul_pd(r, _mm_set1_pd(kRowLength)), c);  // whole numbers below 2^24: exact
}

template <SectorKind Sector>
void signals2DSse2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const __m128d vx = _mm_set1_pd(x), vy = _mm_set1_pd(y), ef = _mm_set1_pd(energyFactor);
    const __m128d sign = _mm_set1_pd(-0.0);
    const double* T = p.table2D;
    const int n = p.count;
    for (int i = 0; i < n; i += 2) {
        const __m128d a = _mm_andnot_pd(sign, _mm_sub_pd(_mm_load_pd(p.X + i), vx));
        const __m128d c = _mm_andnot_pd(sign, _mm_sub_pd(_mm_load_pd(p.Y + i), vy));
        __m128d row, column;
        if constexpr (Sector == SectorKind::Deg45) {
            row = _mm_min_pd(c, a);
            column = _mm_max_pd(a, c);
        } else {
            const __m128d half = _mm_set1_pd(0.5), cos30 = _mm_set1_pd(0.866);
            const __m128d inSector = _mm_cmpge_pd(a, _mm_mul_pd(_mm_set1_pd(1.73205), c));
            const __m128d rotRow = _mm_andnot_pd(sign, _mm_sub_pd(_mm_mul_pd(half, c), _mm_mul_pd(cos30, a)));
            const __m128d rotColumn = _mm_add_pd(_mm_mul_pd(half, a), _mm_mul_pd(cos30, c));
            row = select2(inSector, c, rotRow);
            column = select2(inSector, a, rotColumn);
            if (_mm_movemask_pd(_mm_cmpgt_pd(row, column))) [[unlikely]]
                sectorFoldFailed(*p.host);
        }
        const __m128i cell = _mm_cvttpd_epi32(cellIndex2(row, column));
        const __m128d v =
            _mm_set_pd(T[_mm_cvtsi128_si32(_mm_shuffle_epi32(cell, 1))], T[_mm_cvtsi128_si32(cell)]);
        const __m128d r = _mm_mul_pd(_mm_mul_pd(v, _mm_load_pd(p.factor + i)), ef);
        if (i + 2 <= n)
            _mm_storeu_pd(out + i, r);
        else
            _mm_store_sd(out + i, r);
    }
}

}  // namespace

void ExpectedSignals1DSse2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const __m128d vx = _mm_set1_pd(x), vy = _mm_set1_pd(y), maxU = _mm_set1_pd(p.maxU);
    const __m128d hundredth = _mm_set1_pd(0.01), ef = _mm_set1_pd(energyFactor);
    const int n = p.count;
    for (int i = 0; i < n; i += 2) {
        const __m128d dx = _mm_sub_pd(_mm_load_pd(p.X + i), vx);
        const __m128d dy = _mm_sub_pd(_mm_load_pd(p.Y + i), vy);
        __m128d u = _mm_mul_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))), hundredth);
        u = _mm_min_pd(u, maxU);
        const __m128i b = _mm_cvttpd_epi32(u);
        // L(b) and L(b + 1) of each PM in one load.
        const __m128d q0 = _mm_loadu_pd(p.table[i] + _mm_cvtsi128_si32(b));
        const __m128d q1 = _mm_loadu_pd(p.table[i + 1] + _mm_cvtsi128_si32(_mm_shuffle_epi32(b, 1)));
        const __m128d lo = _mm_unpacklo_pd(q0, q1), hi = _mm_unpackhi_pd(q0, q1);
        const __m128d frac = _mm_sub_pd(u, _mm_cvtepi32_pd(b));
        const __m128d v = _mm_add_pd(lo, _mm_mul_pd(_mm_sub_pd(hi, lo), frac));
        const __m128d r = _mm_mul_pd(_mm_mul_pd(v, _mm_load_pd(p.factor + i)), ef);
        if (i + 2 <= n)
            _mm_storeu_pd(out + i, r);
        else
            _mm_store_sd(out + i, r);
    }
}

void ExpectedSignals2DSse2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    if (p.sector == SectorKind::Deg45)
        signals2DSse2<SectorKind::Deg45>(p, x, y, energyFactor, out);
    else
        signals2DSse2<SectorKind::Deg30>(p, x, y, energyFactor, out);
}

#endif  // __SSE2__

#if defined(__x86_64__)

namespace {

// Stores the first `lanes` (1 to 4) values of r: the last vector of a list whose length is not a
// multiple of four.
__attribute__((target("avx2"))) inline void storeLanes(double* out, __m256d r, int lanes) {
    const __m256i on = _mm256_cmpgt_epi64(_mm256_set1_epi64x(lanes), _mm256_set_epi64x(3, 2, 1, 0));
    _mm256_maskstore_pd(out, on, r);
}

// Two passes over the PMs: the cell indices of all of them first, then the table reads. Most reads
// miss the first-level cache (the cells of one PM at neighbouring coarse nodes are ten bins apart);
// with every address known before the first read the processor keeps many of them under way, instead
// of as many as fit its window between the arithmetic.
template <SectorKind Sector>
__attribute__((target("avx2"))) void signals2DAvx2(const NodePms& p, double x, double y, double energyFactor,
                                                   double* out) {
    const int n = p.count;
    alignas(32) int cells[NodePms::kCapacity];
    const __m256d vx = _mm256_set1_pd(x), vy = _mm256_set1_pd(y);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d hundredth = _mm256_set1_pd(0.01), shift = _mm256_set1_pd(kRoundShift);
    const __m256d last = _mm256_set1_pd(kLastBin), rowLength = _mm256_set1_pd(kRowLength);
    for (int i = 0; i < n; i += 4) {
        const __m256d a = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_load_pd(p.X + i), vx));
        const __m256d c = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_load_pd(p.Y + i), vy));
        __m256d row, column;
        if constexpr (Sector == SectorKind::Deg45) {
            row = _mm256_min_pd(c, a);
            column = _mm256_max_pd(a, c);
        } else {
            // Both candidates, then the one the comparison picks (false for a NaN: the rotated one).
            const __m256d half = _mm256_set1_pd(0.5), cos30 = _mm256_set1_pd(0.866);
            const __m256d inSector = _mm256_cmp_pd(a, _mm256_mul_pd(_mm256_set1_pd(1.73205), c), _CMP_GE_OQ);
            const __m256d rotRow =
                _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_mul_pd(half, c), _mm256_mul_pd(cos30, a)));
            const __m256d rotColumn = _mm256_add_pd(_mm256_mul_pd(half, a), _mm256_mul_pd(cos30, c));
            row = _mm256_blendv_pd(rotRow, c, inSector);
            column = _mm256_blendv_pd(rotColumn, a, inSector);
            if (_mm256_movemask_pd(_mm256_cmp_pd(row, column, _CMP_GT_OQ))) [[unlikely]]
                sectorFoldFailed(*p.host);
        }
        // toSectorCell: round half to even, held at the last bin (a NaN too).
        const __m256d cc =
            _mm256_min_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(column, hundredth), shift), shift), last);
        const __m256d rr =
            _mm256_min_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(row, hundredth), shift), shift), last);
        // Whole numbers below 2^24: the index in double is exact.
        _mm_store_si128(reinterpret_cast<__m128i*>(cells + i),
                        _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(rr, rowLength), cc)));
    }
    const double* T = p.table2D;
    const __m256d ef = _mm256_set1_pd(energyFactor);
    for (int i = 0; i < n; i += 4) {
        const __m128d v01 = _mm_loadh_pd(_mm_load_sd(T + cells[i]), T + cells[i + 1]);
        const __m128d v23 = _mm_loadh_pd(_mm_load_sd(T + cells[i + 2]), T + cells[i + 3]);
        const __m256d v = _mm256_insertf128_pd(_mm256_castpd128_pd256(v01), v23, 1);
        const __m256d r = _mm256_mul_pd(_mm256_mul_pd(v, _mm256_load_pd(p.factor + i)), ef);
        if (i + 4 <= n)
            _mm256_storeu_pd(out + i, r);
        else
            storeLanes(out + i, r, n - i);
    }
}

}  // namespace

// Two passes as well: the square roots of all PMs first, then the table reads. With both in one loop
// the roots' long latency sits in every chain from a PM's centre to its value, and the processor's
// window holds too few such chains to keep the root unit busy.
__attribute__((target("avx2"))) void ExpectedSignals1DAvx2(const NodePms& p, double x, double y,
                                                           double energyFactor, double* out) {
    const int n = p.count;
    alignas(32) int bin[NodePms::kCapacity];
    alignas(32) double frac[NodePms::kCapacity];
    const __m256d vx = _mm256_set1_pd(x), vy = _mm256_set1_pd(y), maxU = _mm256_set1_pd(p.maxU);
    const __m256d hundredth = _mm256_set1_pd(0.01);
    for (int i = 0; i < n; i += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_load_pd(p.X + i), vx);
        const __m256d dy = _mm256_sub_pd(_mm256_load_pd(p.Y + i), vy);
        __m256d u = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))),
                                  hundredth);
        u = _mm256_min_pd(u, maxU);
        const __m128i b = _mm256_cvttpd_epi32(u);
        _mm_store_si128(reinterpret_cast<__m128i*>(bin + i), b);
        _mm256_store_pd(frac + i, _mm256_sub_pd(u, _mm256_cvtepi32_pd(b)));
    }
    const __m256d ef = _mm256_set1_pd(energyFactor);
    for (int i = 0; i < n; i += 4) {
        // L(b) and L(b + 1) of each PM in one load, then regrouped into the b and the b + 1 vector.
        const __m128d q0 = _mm_loadu_pd(p.table[i] + bin[i]);
        const __m128d q1 = _mm_loadu_pd(p.table[i + 1] + bin[i + 1]);
        const __m128d q2 = _mm_loadu_pd(p.table[i + 2] + bin[i + 2]);
        const __m128d q3 = _mm_loadu_pd(p.table[i + 3] + bin[i + 3]);
        const __m256d q02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(q0), q2, 1);
        const __m256d q13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(q1), q3, 1);
        const __m256d lo = _mm256_unpacklo_pd(q02, q13), hi = _mm256_unpackhi_pd(q02, q13);
        const __m256d v = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(hi, lo), _mm256_load_pd(frac + i)));
        const __m256d r = _mm256_mul_pd(_mm256_mul_pd(v, _mm256_load_pd(p.factor + i)), ef);
        if (i + 4 <= n)
            _mm256_storeu_pd(out + i, r);
        else
            storeLanes(out + i, r, n - i);
    }
}

void ExpectedSignals2DAvx2(const NodePms& p, double x, double y, double energyFactor, double* out) {
    if (p.sector == SectorKind::Deg45)
        signals2DAvx2<SectorKind::Deg45>(p, x, y, energyFactor, out);
    else
        signals2DAvx2<SectorKind::Deg30>(p, x, y, energyFactor, out);
}

#endif  // __x86_64__

bool NodeLookupHasAvx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

namespace {

using NodeLookup = void (*)(const NodePms&, double, double, double, double*);
struct NodeLookups {
    NodeLookup oneD, twoD;
};
NodeLookups chooseNodeLookups() {
#if defined(__x86_64__)
    if (NodeLookupHasAvx2()) return {ExpectedSignals1DAvx2, ExpectedSignals2DAvx2};
#endif
#if defined(__SSE2__)
    return {ExpectedSignals1DSse2, ExpectedSignals2DSse2};
#else
    return {ExpectedSignals1DScalar, ExpectedSignals2DScalar};
#endif
}
// Chosen once when the program starts (no lookup runs before main).
const NodeLookups kNodeLookups = chooseNodeLookups();

}  // namespace

void ExpectedSignals1D(const NodePms& p, double x, double y, double energyFactor, double* out) {
    kNodeLookups.oneD(p, x, y, energyFactor, out);
}

void ExpectedSignals2D(const NodePms& p, double x, double y, double energyFactor, double* out) {
    kNodeLookups.twoD(p, x, y, energyFactor, out);
}

void InvalidateResponse(RunState& s) {
    s.flags.LrfReady = false;
}

bool Ensure2DTable(ResponseStore& r) {
    if (r.has2D()) return true;
    try {
        r.Response2D.assign(static_cast<size_t>(kResponsePoints) * kResponsePoints, 0.0);
    } catch (const std::bad_alloc&) {
        r.Response2D.clear();
        r.Response2D.shrink_to_fit();
        return false;
    }
    return true;
}

void ComputeSigmas(RunState& s) {
    ResponseStore& r = s.lrf;
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    auto sigmas = [last](const TResponse& L, TResponse& out) {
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

void ComputeSlopes(RunState& s) {
    ResponseStore& r = s.lrf;
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    const int K = std::max<int>(1, static_cast<int>(roundToInt(s.settings.alg.iDerAvRange / 100.0)));
    auto slopes = [last, K](const TResponse& L, TResponse& out) {
        for (int i = 0; i <= last; ++i) {
            double sum = 0.0;
            for (int h = 1; h <= K; ++h) {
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
        for (size_t k = 1; k < r.IndividualResponses.size(); ++k)
            if (static_cast<int>(k) <= s.pm.Count && s.pm.Active[k])
                slopes(r.IndividualResponses[k], r.IndividualSlopes[k]);
    } else {
        slopes(r.CommonResponse, r.ResponseSlope);
    }
}

double valueByAngle(const ResponseStore& r, SectorKind sector, double u, double angleDeg, double pi) {
    if (!r.has2D()) return 0.0;
    const double folded = foldedAngleDeg(std::cos(angleDeg * 3.14159265358979323846 / 180.0),
                                         std::sin(angleDeg * 3.14159265358979323846 / 180.0), sector);
    int row, column;
    angleCell(u, folded, pi, row, column);
    return r.at2D(row, column);
}

std::string lrf1DFileText(RunState& s) {
    const ResponseStore& r = s.lrf;
    const int step = std::max(1, s.settings.alg.iStepForSave);
    const int64_t n = static_cast<int64_t>(r.ResponseMaxIndex) * 100 / step;
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
    std::string t = headerLine(s) + "\r\n";
    t += "> Light response function (LRF)\r\n";
    t += "> Number of points: " + std::to_string(n) + "\r\n";
    t += "> Format: Distance[um] Response [expected number of photons]\r\n";
    for (int64_t j = 0; j < n; ++j) {
        const int64_t dist = j * step;
        double v;
        if (r.Mode2D) {
            v = valueByAngle(r, sector, dist / 100.0, s.settings.alg.ePhiAngleSave.value, 3.1416);
        } else {
            const int64_t b = std::clamp<int64_t>(roundToInt(dist / 100.0), 0, kResponseLastBin);
            v = r.CommonResponse[static_cast<int>(b)];
        }
        t += std::to_string(dist) + " " + formatSci23(v) + "\r\n";
    }
    return t;
}

std::string lrf2DFileText(RunState& s) {
    const ResponseStore& r = s.lrf;
    std::string t = headerLine(s) + "\r\n";
    t += "> PMT response vs distance look-up table\r\n";
    t += "> Y:rows, X:columns, step 100 um \r\n";
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    for (int row = 0; row <= last; ++row) {
        for (int col = 0; col <= last; ++col) t += formatSci23(r.has2D() ? r.at2D(row, col) : 0.0);
        t += "\r\n";
    }
    return t;
}

std::optional<std::string> SaveLrf1D(RunState& s) {
    if (!s.flags.LrfReady) return std::nullopt;
    return saveWithDialog(s, "Save look-up table of the PMT response vs distance", lrf1DFileText(s));
}

std::optional<std::string> SaveLrf2D(RunState& s) {
    if (!s.flags.LrfReady || !s.lrf.Mode2D) return std::nullopt;
    return saveWithDialog(s, "Save 2D response array", lrf2DFileText(s));
}

void PlotLrf(RunState& s) {
    if (!s.flags.LrfReady || !s.graph.plotter) return;
    const ResponseStore& r = s.lrf;
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
    std::vector<double> X(last + 1), Y(last + 1);
    double ymax = 0.0;
    for (int b = 0; b <= last; ++b) {
        X[b] = b * 100.0;
        Y[b] = r.Mode2D
                   ? valueByAngle(r, sector, b, s.settings.alg.ePhiAngleSave.value, 3.14159265358979323846)
                   : r.CommonResponse[b];
        ymax = std::max(ymax, Y[b]);
    }
    if (ymax == 0.0) ymax = 1.0;
    s.graph.plotter->DrawArrays(X, Y, last + 1, 0.0, last * 100.0, 0.0, ymax, "Distance, um", "Response");
    s.graph.plotter->showGraph();
}

void ShowLrfAtOffset(RunState& s, const std::string& eX, const std::string& eY, const std::string& eR,
                     const std::string& ePhi) {
    ResponseStore& r = s.lrf;
    const double R = parseReal(eR).value_or(0.0);
    const double phi = parseReal(ePhi).value_or(0.0);
    const std::string where = "   X=" + eX + " Y=" + eY + " (R=" + eR + " Phi=" + ePhi + ")";
    if (!r.Mode2D) {
        if (R < 0 || truncToInt(R / 100) > r.ResponseMaxIndex) {
            insertMemoLine(
                r, "Too large R: Response is calculated until " + std::to_string(r.ResponseMaxIndex * 100));
            return;
        }
        const double v = interpolate1D(r.CommonResponse.data(), r.ResponseMaxIndex, R / 100.0);
        insertMemoLine(r, where);
        insertMemoLine(r, "Response(1D): " + formatGeneral(v, 10) + " for");
        return;
    }
    if (R < 0 || !(r.ResponseMaxIndex >= R / 100)) {
        insertMemoLine(
            r, "Too large R: Response is calculated until " + std::to_string(r.ResponseMaxIndex * 100));
        return;
    }
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
    const double folded = foldedAngleDeg(std::cos(phi * 3.14159265358979323846 / 180.0),
                                         std::sin(phi * 3.14159265358979323846 / 180.0), sector);
    const double v = valueByAngle(r, sector, R / 100.0, phi, 3.14159);
    insertMemoLine(r, "  Equivalent angle: " + formatGeneral(folded, 10));
    insertMemoLine(r, where);
    insertMemoLine(r, "Response(2D):" + formatGeneral(v, 10) + " for");
}

std::optional<std::vector<ExpectedHit>> ExpectedHitsUsingLrf(RunState& s) {
    const ResponseStore& r = s.lrf;
    const auto& sim = s.settings.sim;
    PmFactorOptions f;
    f.area = sim.cbApplyArea;
    f.gain = sim.cbuseGains;
    const LrfLookup k = PrepareLookup(s, f);
    std::vector<ExpectedHit> hits;
    for (int i = 1; i <= s.pm.Count; ++i) {
        if (!s.pm.Active[i]) continue;
        const double dx = s.pm.X[i] - sim.iSH, dy = s.pm.Y[i] - sim.iSV;
        const double u = std::sqrt(dx * dx + dy * dy) / 100.0;
        if (binIndex(u) > r.ResponseMaxIndex) {
            s.host->message("Too short response file limits");
            return std::nullopt;
        }
        double v;
        if (r.Mode2D && k.table2D)
            v = ExpectedSignal(k, i, sim.iSH, sim.iSV, 1.0, LookupKind::Angle2D);
        else
            v = ExpectedSignal(k, i, sim.iSH, sim.iSV, 1.0, LookupKind::Interpolated1D);
        hits.push_back({i, roundToInt(v)});
    }
    return hits;
}

}  // namespace zarp
