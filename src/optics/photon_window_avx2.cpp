/*
 * Computes the arrival window's acceptance bits, landing points, region losses and PM places with
 * AVX2 vectors. Results pass from step to step through the ArrivalWindow: keptPositionsAvx2 marks
 * the start positions that keep a photon, plainArrivalsAvx2 writes points and search cells, and
 * regionLossesAvx2 and placesOnPmAvx2 read those, so both must run after it. The vector code is
 * compiled for AVX2 whatever the build's baseline, so a caller has to check the processor first.
 */
#include "optics/photon_window_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace zarp {

namespace {

// The number of the default stream at a state, state / 2^32, exactly as the scalar conversion.
__attribute__((target("avx2"), always_inline)) inline __m256d uniformOf(const uint32_t* states) {
    // AVX2 converts only signed 32-bit integers. Flipping the top bit lowers the value by 2^31 in
    // signed terms, and the addition in double puts it back without rounding: word 0xFFFFFFFF
    // becomes 2147483647, then 4294967295.
    const __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states)),
                                    _mm_set1_epi32(static_cast<int>(0x80000000u)));
    return _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(s), _mm256_set1_pd(2147483648.0)),
                         _mm256_set1_pd(0x1p-32));
}

// The shape tests of insidePmOfShape for the four places of each arrival point's cell at once.
template <int Shape>
__attribute__((target("avx2"))) void placesOnPm(const PhotonTables& t, int m, ArrivalWindow& w) {
    const PmSearchGrid& gr = t.grid;
    const __m256d hSq = _mm256_set1_pd(t.hSq), h = _mm256_set1_pd(t.h), hHalf = _mm256_set1_pd(t.h / 2);
    const __m256d hFlat = _mm256_set1_pd(0.866 * t.h), half = _mm256_set1_pd(0.5),
                  slope = _mm256_set1_pd(kHexSlope);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    for (int j = 0; j < m; ++j) {
        const int c = w.cell[j];
        // A crowded cell is left to the scalar search, photonDetectionInCell, during the walk.
        // Four places give a mask of at most 0x0F, so a tested cell cannot be mistaken for kSearch
        // (0xFF).
        if (gr.packed[c] == PmSearchGrid::kCrowded) {
            w.onPm[j] = ArrivalWindow::kSearch;
            continue;
        }
        const __m256d dx = _mm256_sub_pd(_mm256_set1_pd(w.x[j]), _mm256_loadu_pd(&gr.slotX[4 * c]));
        const __m256d dy = _mm256_sub_pd(_mm256_set1_pd(w.y[j]), _mm256_loadu_pd(&gr.slotY[4 * c]));
        __m256d in;
        if constexpr (Shape == 0) {
            in = _mm256_cmp_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), hSq, _CMP_LT_OQ);
        } else {
            const __m256d ax = _mm256_and_pd(dx, absMask), ay = _mm256_and_pd(dy, absMask);
            if constexpr (Shape == 1) {
                in = _mm256_and_pd(_mm256_cmp_pd(ax, h, _CMP_LT_OQ), _mm256_cmp_pd(ay, h, _CMP_LT_OQ));
            } else {
                // The absolute values fold the hexagon onto one quadrant, so a single slanted edge
                // is enough. It decides only where ay is not below h / 2; under that, the flat
                // side alone limits the point.
                const __m256d edge = _mm256_sub_pd(h, _mm256_mul_pd(_mm256_mul_pd(ax, half), slope));
                const __m256d upper =
                    _mm256_and_pd(_mm256_cmp_pd(ay, h, _CMP_LT_OQ), _mm256_cmp_pd(ay, edge, _CMP_LT_OQ));
                in = _mm256_and_pd(_mm256_cmp_pd(ax, hFlat, _CMP_LT_OQ),
                                   _mm256_or_pd(_mm256_cmp_pd(ay, hHalf, _CMP_LT_OQ), upper));
            }
        }
        // Bit l stands for the place whose number detectionOnPlaces takes from byte l of packed: a
        // mask of 5 means places 0 and 2 are tried, in that order.
        w.onPm[j] = static_cast<uint8_t>(_mm256_movemask_pd(in));
    }
}

}  // namespace

// photonArrival without its optional steps, four photons per vector: the direction from the two
// numbers, the landing radius, the azimuth's cosine and sine, the arrival point. Every lane is
// formed by the same operations in the same order as the scalar step (no fused multiply-adds), so
// the points are the same to the last bit.
// phiState[j], uState[j]: the states of the azimuth and direction draws of photon j.
__attribute__((target("avx2"))) void plainArrivalsAvx2(const PhotonTables& t, const PhotonOptics& o,
                                                       double x0, double y0, const uint32_t* phiState,
                                                       const uint32_t* uState, int m, ArrivalWindow& w) {
    const PmSearchGrid& gr = t.grid;
    const __m256d gx0 = _mm256_set1_pd(gr.x0), gy0 = _mm256_set1_pd(gr.y0), inv = _mm256_set1_pd(gr.invCell);
    const __m256d lastX = _mm256_set1_pd(gr.lastX), lastY = _mm256_set1_pd(gr.lastY),
                  zero = _mm256_setzero_pd();
    const __m128i nx = _mm_set1_epi32(gr.nx);
    const __m256d tiny = _mm256_set1_pd(1e-7), one = _mm256_set1_pd(1.0);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d L = _mm256_set1_pd(t.L), LminusT = _mm256_set1_pd(t.LminusT), T = _mm256_set1_pd(t.T);
    const __m256d nn1 = _mm256_set1_pd(o.n * o.n - 1.0);
    const __m256d vx0 = _mm256_set1_pd(x0), vy0 = _mm256_set1_pd(y0);
    const __m256d steps = _mm256_set1_pd(AzimuthTable::kSteps), step = _mm256_set1_pd(kAzimuthStep);
    const __m256d sixth = _mm256_set1_pd(-1.0 / 6.0), fifth = _mm256_set1_pd(1.0 / 120.0);
    const __m256d halfNeg = _mm256_set1_pd(-0.5), quarter = _mm256_set1_pd(1.0 / 24.0);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));  // every lane of a gather
    // m has to be a multiple of four, since each pass stores four lanes: five photons come in
    // padded to eight. The window's 256 positions are a multiple of four too, so the padding stays
    // inside the arrays.
    for (int i = 0; i < m; i += 4) {
        const __m256d turn = uniformOf(phiState + i);
        __m256d u = uniformOf(uState + i);
        // u is the cosine of the angle and a divisor below. A word of 0 would give a division by
        // zero, so anything under 1e-7 is raised to 1e-7 before the sine is taken from it.
        u = _mm256_blendv_pd(u, tiny, _mm256_cmp_pd(_mm256_and_pd(u, absMask), tiny, _CMP_LT_OQ));
        const __m256d uu = _mm256_mul_pd(u, u);
        const __m256d sinT = _mm256_sqrt_pd(_mm256_sub_pd(one, uu));
        __m256d R;
        if (!t.refraction) {
            R = _mm256_mul_pd(L, _mm256_div_pd(sinT, u));
        } else {
            // R equals LminusT * sinT / u + T * sinT / root over a common denominator. root is the
            // square root of n^2 - sinT^2, so the stretch T is crossed at the refracted angle,
            // whose sine is sinT / n.
            const __m256d root = _mm256_sqrt_pd(_mm256_add_pd(nn1, uu));
            R = _mm256_mul_pd(sinT,
                              _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(LminusT, root), _mm256_mul_pd(T, u)),
                                            _mm256_mul_pd(u, root)));
        }
        // sinCosOfTurn
        const __m256d v = _mm256_mul_pd(turn, steps);
        const __m128i i4 = _mm256_cvttpd_epi32(v);
        const __m256d d = _mm256_mul_pd(_mm256_sub_pd(v, _mm256_cvtepi32_pd(i4)), step);
        const __m256d z = _mm256_mul_pd(d, d);
        const __m256d sinD = _mm256_add_pd(
            d, _mm256_mul_pd(_mm256_mul_pd(d, z), _mm256_add_pd(sixth, _mm256_mul_pd(z, fifth))));
        // This is cos d - 1, not cos d: the small correction is added to the table value last and
        // is not rounded against 1 beforehand.
        const __m256d cosDm1 = _mm256_mul_pd(z, _mm256_add_pd(halfNeg, _mm256_mul_pd(z, quarter)));
        const __m256d C = _mm256_mask_i32gather_pd(zero, kAzimuthTable.c, i4, all, 8);
        const __m256d S = _mm256_mask_i32gather_pd(zero, kAzimuthTable.s, i4, all, 8);
        const __m256d cosA =
            _mm256_add_pd(C, _mm256_sub_pd(_mm256_mul_pd(C, cosDm1), _mm256_mul_pd(S, sinD)));
        const __m256d sinA =
            _mm256_add_pd(S, _mm256_add_pd(_mm256_mul_pd(S, cosDm1), _mm256_mul_pd(C, sinD)));
        const __m256d x = _mm256_add_pd(vx0, _mm256_mul_pd(R, cosA));
        const __m256d y = _mm256_add_pd(vy0, _mm256_mul_pd(R, sinA));
        _mm256_store_pd(w.x + i, x);
        _mm256_store_pd(w.y + i, y);
        _mm256_store_pd(w.sinT + i, sinT);
        // pmSearchCell
        const __m256d fx =
            _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(x, gx0), inv), zero), lastX);
        const __m256d fy =
            _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(y, gy0), inv), zero), lastY);
        // The coordinates are clamped before the conversion, because a grazing photon can land
        // further out than a 32-bit index reaches; points outside the grid get a border cell. With
        // nx = 10, fx = 3.7 and fy = 2.2 give cell 2 * 10 + 3 = 23.
        const __m128i cell =
            _mm_add_epi32(_mm_mullo_epi32(_mm256_cvttpd_epi32(fy), nx), _mm256_cvttpd_epi32(fx));
        _mm_store_si128(reinterpret_cast<__m128i*>(w.cell + i), cell);
    }
}

// The region test of photonArrival with the same comparisons (a NaN point is kept, as there).
__attribute__((target("avx2"))) void regionLossesAvx2(const PhotonTables& t, int m, ArrivalWindow& w) {
    const __m256d mainX = _mm256_set1_pd(t.mainX), mainY = _mm256_set1_pd(t.mainY);
    const __m256d reach = _mm256_set1_pd(t.regionReach),
                  reachSq = _mm256_set1_pd(t.regionReach * t.regionReach);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    for (int i = 0; i < m; i += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_load_pd(w.x + i), mainX);
        const __m256d dy = _mm256_sub_pd(_mm256_load_pd(w.y + i), mainY);
        __m256d out;
        if (t.regionSquare) {
            out = _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(dx, absMask), reach, _CMP_GT_OQ),
                               _mm256_cmp_pd(_mm256_and_pd(dy, absMask), reach, _CMP_GT_OQ));
        } else {
            out = _mm256_cmp_pd(reachSq, _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                _CMP_LT_OQ);
        }
        const int bits = _mm256_movemask_pd(out);
        for (int l = 0; l < 4; ++l) w.lost[i + l] = static_cast<uint8_t>((bits >> l) & 1);
    }
}

// Each pass tests one photon against four places, so m needs no padding here. Any shape other than
// 0 and 1 is tested as the hexagon.
void placesOnPmAvx2(const PhotonTables& t, int m, ArrivalWindow& w) {
    if (t.shape == 0)
        placesOnPm<0>(t, m, w);
    else if (t.shape == 1)
        placesOnPm<1>(t, m, w);
    else
        placesOnPm<2>(t, m, w);
}

// The kept bits of whole groups of eight positions; returns the positions done.
__attribute__((target("avx2"))) int keptPositionsAvx2(ArrivalWindow& w, int size, uint32_t bound) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(bound));
    int k = 0;
    for (; k + 8 <= size; k += 8) {
        const __m256i st = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.state + k + 1));
        // AVX2 has no unsigned comparison, and a signed one would take a state of 0xFFFFFFFF for
        // -1 and keep it. The minimum equals the state just when the state is not above the bound.
        const __m256i kept = _mm256_cmpeq_epi32(_mm256_min_epu32(st, b), st);  // st <= bound
        const uint64_t bits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(kept)));
        // k is a multiple of eight, so a group never straddles two words: k = 72 goes to word 1,
        // shifted by 8. The bits are ORed in, so the words must be zero beforehand, as
        // completeWindow leaves them.
        w.keptBits[k >> 6] |= bits << (k & 63);
    }
    return k;
}

}  // namespace zarp

#endif  // __x86_64__
