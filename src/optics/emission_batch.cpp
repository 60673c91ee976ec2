#include "optics/emission_batch.h"

#include <algorithm>
#include <bit>

#include "core/cpu_features.h"
#include "optics/photon_window_kernels.h"

namespace zarp {

namespace {

// The PMs of the places found for kept path j, in list order, until one detects the photon.
[[gnu::always_inline]] inline int detectionOnPlaces(const PhotonTables& t, PhotonEvent& ev, CountingLcg& g,
                                                    int j, const ArrivalWindow& w, const PhotonOptics& o) {
    const uint32_t packed = t.grid.packed[w.cell[j]];
    for (unsigned places = w.onPm[j]; places != 0; places &= places - 1) {
        const int k = static_cast<int>((packed >> (8 * std::countr_zero(places))) & 0xFFu);
        if (detectedBy(t, ev, g, k, w.x[j], w.y[j], w.sinT[j], o)) return k;
    }
    return 0;
}

}  // namespace

EmissionBatch::EmissionBatch(const PhotonTables& t, PhotonEvent& ev, Rng& g) : t_(t), ev_(ev), g_(g) {
    windowed_ = !t.wave.on && !g.UsePhilox && !g.UseRan2;
    if (windowed_) {
        bound_ = LcgKeepBound(t.optics.effDP);
        cur_ = g.LcgSeed;
    }
}

int32_t EmissionBatch::finish() {
    if (!finished_ && windowed_) g_.LcgSeed = cur_;
    finished_ = true;
    return detected_;
}

void EmissionBatch::fill() {
    size_ = ArrivalWindow::kPositions;
    i_ = 0;
    FillArrivalWindow(t_, t_.optics, x0_, y0_, cur_, bound_, size_, w_);
}

// The kept paths from index `from` on start at (x, y) now: the same steps as a window filled for
// that point, on the same states.
void EmissionBatch::moveKeptPaths(double x, double y, int from) {
    const int m = w_.count - from;
    if (m <= 0) return;
    const PhotonOptics& o = t_.optics;
    if (w_.plain) {
#if defined(__x86_64__)
        const int padded = (m + 3) & ~3;
        alignas(16) uint32_t phiState[ArrivalWindow::kPositions], uState[ArrivalWindow::kPositions];
        for (int j = 0; j < m; ++j) {
            const int p = positionOf(w_, from + j);
            phiState[j] = w_.state[p + 2];
            uState[j] = w_.state[p + 3];
        }
        for (int j = m; j < padded; ++j) phiState[j] = uState[j] = 0x80000000u;
        plainArrivalsAvx2(t_, o, x, y, phiState, uState, padded, moved_);
        if (t_.regionLimit) regionLossesAvx2(t_, padded, moved_);
        placesOnPmAvx2(t_, m, moved_);
        std::copy_n(moved_.x, m, w_.x + from);
        std::copy_n(moved_.y, m, w_.y + from);
        std::copy_n(moved_.sinT, m, w_.sinT + from);
        std::copy_n(moved_.cell, m, w_.cell + from);
        std::copy_n(moved_.onPm, m, w_.onPm + from);
        if (t_.regionLimit) std::copy_n(moved_.lost, m, w_.lost + from);
#endif
        return;
    }
    // Path by path: where the read-out region ends a path may change how many numbers it takes.
    for (int j = from; j < w_.count; ++j) {
        CountingLcg g{{w_.state[positionOf(w_, j) + 1]}};
        w_.lost[j] = !photonArrival(t_, g, x, y, o, w_.x[j], w_.y[j], w_.sinT[j]);
        w_.draws[j] = static_cast<uint8_t>(g.draws);
        w_.cell[j] = pmSearchCell(t_.grid, w_.x[j], w_.y[j]);
    }
}

// The walk of traceWindowed (optics/photon_window.cpp) for the n photons of the current point,
// resumed where the photons of the point before ended.
struct EmissionWalk {
    [[gnu::always_inline]] static inline void run(EmissionBatch& b, int32_t n) {
        const PhotonTables& t = b.t_;
        const PhotonOptics& o = t.optics;
        ArrivalWindow& w = b.w_;
        int i = b.i_;
        uint32_t cur = b.cur_;
        int32_t detected = 0;
        while (n > 0) {
            if (i >= b.size_) {
                b.cur_ = cur;
                b.fill();
                i = 0;
            }
            const int size = b.size_;
            const int j = firstKeptFrom(w, i);
            if (j == w.count) {
                // Every photon starting in [i, size) ends at its acceptance draw.
                const int rejected = size - i;
                if (rejected >= n) {
                    i += n;
                    cur = w.state[i];
                    break;
                }
                n -= rejected;
                i = size;
                cur = w.state[size];
                continue;
            }
            const int p = positionOf(w, j);
            if (p - i >= n) {  // the photons left all end at their acceptance draw
                i += n;
                cur = w.state[i];
                break;
            }
            n -= p - i + 1;
            i = p + 1 + (w.plain ? 2 : w.draws[j]);
            cur = w.state[i];
            if (!w.lost[j]) {
                CountingLcg g{{cur}};
                detected += (w.onPm[j] == ArrivalWindow::kSearch
                                 ? photonDetectionInCell(t, b.ev_, g, w.x[j], w.y[j], w.cell[j], w.sinT[j], o)
                                 : detectionOnPlaces(t, b.ev_, g, j, w, o)) != 0;
                i += g.draws;
                cur = g.seed;
            }
        }
        b.i_ = i;
        b.cur_ = cur;
        b.detected_ += detected;
    }
};

namespace {

void walkPlain(EmissionBatch& b, int32_t n) {
    EmissionWalk::run(b, n);
}
#if defined(__x86_64__)
__attribute__((target("popcnt"))) void walkPopcnt(EmissionBatch& b, int32_t n) {
    EmissionWalk::run(b, n);
}
#endif

}  // namespace

void EmissionBatch::add(double x, double y, int32_t n) {
    if (n <= 0) return;
    if (!windowed_) {
        detected_ += TracePhotons(t_, ev_, g_, x, y, n);
        return;
    }
    if (x != x0_ || y != y0_ || std::signbit(x) != std::signbit(x0_) ||
        std::signbit(y) != std::signbit(y0_)) {
        // The window's paths ahead of the position reached were set out from the point before.
        if (i_ < size_) moveKeptPaths(x, y, firstKeptFrom(w_, i_));
        x0_ = x;
        y0_ = y;
    }
#if defined(__x86_64__)
    if (hardwarePopcount()) return walkPopcnt(*this, n);
#endif
    walkPlain(*this, n);
}

}  // namespace zarp
