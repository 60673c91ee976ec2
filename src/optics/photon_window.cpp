#include "optics/photon_window.h"

#include <algorithm>
#include <bit>

#include "core/cpu_features.h"
#include "optics/photon_window_kernels.h"

namespace zarp {

namespace {

// Every kept photon takes exactly the two numbers of its direction: the read-out region of "Active
// rings" drops photons but draws nothing.
bool plainPath(const PhotonTables& t) {
    return !t.gridAngular && !t.fresnel && !t.phiTheta;
}

// photonDetectionInCell with the shape tests already made: the PMs of the places found, in list
// order (their numbering order), until one detects the photon.
template <class Gen>
[[gnu::always_inline]] inline int detectionOnPlaces(const PhotonTables& t, PhotonEvent& ev, Gen& g, int j,
                                                    const ArrivalWindow& w, const PhotonOptics& o) {
    const uint32_t packed = t.grid.packed[w.cell[j]];
    for (unsigned places = w.onPm[j]; places != 0; places &= places - 1) {
        const int k = static_cast<int>((packed >> (8 * std::countr_zero(places))) & 0xFFu);
        if (detectedBy(t, ev, g, k, w.x[j], w.y[j], w.sinT[j], o)) return k;
    }
    return 0;
}

// The counts of kept positions in the words before each word.
[[gnu::always_inline]] inline void keptCounts(ArrivalWindow& w) {
    w.below[0] = 0;
    for (int word = 0; word < ArrivalWindow::kPositions / 64; ++word)
        w.below[word + 1] = static_cast<int16_t>(w.below[word] + std::popcount(w.keptBits[word]));
}
#if defined(__x86_64__)
__attribute__((target("popcnt"))) void keptCountsPopcnt(ArrivalWindow& w) {
    keptCounts(w);
}
#endif

// Bit k set when state k + 1 <= bound (the photon starting at k is kept), k < size; the counts
// of the words before each word.
void keptPositions(ArrivalWindow& w, int size, uint32_t bound) {
    int k = 0;
#if defined(__x86_64__)
    if (simdLevel() >= SimdLevel::Avx2) k = keptPositionsAvx2(w, size, bound);
#endif
    for (; k < size; ++k) w.keptBits[k >> 6] |= static_cast<uint64_t>(w.state[k + 1] <= bound) << (k & 63);
#if defined(__x86_64__)
    if (hardwarePopcount()) return keptCountsPopcnt(w);
#endif
    keptCounts(w);
}

}  // namespace

bool ArrivalsVectorised(const PhotonTables& t) {
    return simdLevel() >= SimdLevel::Avx2 && plainPath(t);
}

namespace {

// The kept positions and the paths of a window whose words are in place; at(i) is the generator
// whose next number is draw i + 1 of the window.
template <class At>
[[gnu::always_inline]] inline void completeWindow(const PhotonTables& t, const PhotonOptics& o, double x0,
                                                  double y0, int64_t bound, int size, ArrivalWindow& w,
                                                  bool vectors, At at) {
    // The kept positions: the acceptance draw of a photon starting at k is state k + 1.
    std::fill_n(w.keptBits, ArrivalWindow::kPositions / 64, uint64_t{0});
    std::fill_n(w.below, ArrivalWindow::kPositions / 64 + 1, int16_t{0});
    int m = 0;
    if (bound >= 0xFFFFFFFFll) {
        m = size;  // pos[k] = k is implied (allKept)
    } else if (bound >= 0) {
        keptPositions(w, size, static_cast<uint32_t>(bound));
        for (int word = 0; word < ArrivalWindow::kPositions / 64; ++word)
            for (uint64_t bits = w.keptBits[word]; bits != 0; bits &= bits - 1)
                w.pos[m++] = static_cast<int16_t>(64 * word + std::countr_zero(bits));
    }
    w.count = m;
    w.allKept = m == size;
    w.plain = vectors && ArrivalsVectorised(t);

    if (w.plain) {
#if defined(__x86_64__)
        // Lanes past the end take the states that follow (the slack): finite paths, never read.
        const int padded = (m + 3) & ~3;
        if (m == size) {
            plainArrivalsAvx2(t, o, x0, y0, w.state + 2, w.state + 3, padded, w);
        } else {
            alignas(16) uint32_t phiState[ArrivalWindow::kPositions], uState[ArrivalWindow::kPositions];
            for (int j = 0; j < m; ++j) {
                phiState[j] = w.state[w.pos[j] + 2];  // (not allKept here)
                uState[j] = w.state[w.pos[j] + 3];
            }
            for (int j = m; j < padded; ++j) phiState[j] = uState[j] = 0x80000000u;
            plainArrivalsAvx2(t, o, x0, y0, phiState, uState, padded, w);
        }
        std::fill_n(w.draws, m, uint8_t{2});
        if (t.regionLimit)
            regionLossesAvx2(t, padded, w);
        else
            std::fill_n(w.lost, m, uint8_t{0});
        placesOnPmAvx2(t, m, w);
#endif
        return;
    }
    std::fill_n(w.onPm, m, ArrivalWindow::kSearch);
    for (int j = 0; j < m; ++j) {
        auto g = at(positionOf(w, j) + 1);
        w.lost[j] = !photonArrival(t, g, x0, y0, o, w.x[j], w.y[j], w.sinT[j]);
        w.draws[j] = static_cast<uint8_t>(g.draws);
        w.cell[j] = pmSearchCell(t.grid, w.x[j], w.y[j]);
    }
}

}  // namespace

void FillArrivalWindow(const PhotonTables& t, const PhotonOptics& o, double x0, double y0, uint32_t start,
                       int64_t bound, int size, ArrivalWindow& w, bool vectors) {
    // The states: the first few by jump-ahead, then eight interleaved chains, so that the
    // multiplications do not wait for one another.
    const int last = size + ArrivalWindow::kSlack;
    w.state[0] = start;
    for (int k = 1; k <= kLcgJumpSpan && k <= last; ++k) w.state[k] = start * kLcgJumps[k].a + kLcgJumps[k].c;
    const LcgJump step = kLcgJumps[kLcgJumpSpan];
    for (int k = kLcgJumpSpan + 1; k <= last; ++k) w.state[k] = w.state[k - kLcgJumpSpan] * step.a + step.c;
    completeWindow(t, o, x0, y0, bound, size, w, vectors, [&w](int i) { return CountingLcg{{w.state[i]}}; });
}

void FillArrivalWindow(const PhotonTables& t, const PhotonOptics& o, double x0, double y0,
                       const PhiloxStream& stream, uint64_t start, int64_t bound, int size, ArrivalWindow& w,
                       bool vectors) {
    const int last = size + ArrivalWindow::kSlack;
    w.state[0] = 0;  // no draw: the window starts at `start`
    stream.WordsAt(start, w.state + 1, last);
    completeWindow(t, o, x0, y0, bound, size, w, vectors, [&](int i) {
        return CountingWords{w.state, i, last, &stream, start};
    });
}

namespace {

// Where the next photon starts in the default stream: its state.
struct LcgWindowSource {
    uint32_t cur;
    void fill(const PhotonTables& t, const PhotonOptics& o, double x0, double y0, int64_t bound, int size,
              ArrivalWindow& w) {
        FillArrivalWindow(t, o, x0, y0, cur, bound, size, w);
    }
    // The generator whose next number is draw i + 1 of the window (i within it).
    CountingLcg at(const ArrivalWindow& w, int i, int) const { return {{w.state[i]}}; }
    // The next photon starts after draw i of the window (i within it), or where g stopped.
    void moveTo(const ArrivalWindow& w, int i) { cur = w.state[i]; }
    void moveAfter(int, const CountingLcg& g) { cur = g.seed; }
};

// Where the next photon starts in an event's Philox stream: its position.
struct PhiloxWindowSource {
    const PhiloxStream& stream;
    uint64_t cur;
    uint64_t base = 0;  // the position of the window's start
    void fill(const PhotonTables& t, const PhotonOptics& o, double x0, double y0, int64_t bound, int size,
              ArrivalWindow& w) {
        base = cur;
        FillArrivalWindow(t, o, x0, y0, stream, base, bound, size, w);
    }
    CountingWords at(const ArrivalWindow& w, int i, int size) const {
        return {w.state, i, size + ArrivalWindow::kSlack, &stream, base};
    }
    void moveTo(const ArrivalWindow&, int i) { cur = base + static_cast<uint64_t>(i); }
    void moveAfter(int i, const CountingWords&) { cur = base + static_cast<uint64_t>(i); }
};

// The walk through the windows. firstKeptFrom counts bits once per kept photon: the baseline target
// makes that a library call, so the walk is compiled a second time for processors with the
// instruction (the same operations otherwise).
template <class Source>
[[gnu::always_inline]] inline int32_t traceWindowed(const PhotonTables& t, PhotonEvent& ev, Source& src,
                                                    double x0, double y0, int32_t n, const PhotonOptics& o) {
    const int64_t bound = LcgKeepBound(o.effDP);
    ArrivalWindow w;
    int32_t detected = 0;
    while (n > 0) {
        // A photon takes at least one number and, when kept, at least three: the window need not
        // reach much beyond the photons left.
        const int64_t want = 4 * static_cast<int64_t>(n) + 8;
        const int size = static_cast<int>(std::min<int64_t>(ArrivalWindow::kPositions, want));
        src.fill(t, o, x0, y0, bound, size, w);
        int i = 0;  // numbers taken since the window's start
        while (n > 0) {
            // Kept positions before i hold numbers the photon before took. (The flags are the same
            // for the whole window: these jumps are predicted, and the common case spares the
            // loads on the chain from one photon to the next.)
            const int j = firstKeptFrom(w, i);
            if (j == w.count) {
                // Every photon starting in [i, size) ends at its acceptance draw.
                const int rejected = size - i;
                if (rejected >= n) {
                    src.moveTo(w, i + n);
                    n = 0;
                } else {
                    n -= rejected;
                    src.moveTo(w, size);
                }
                break;
            }
            const int p = positionOf(w, j);
            if (p - i >= n) {  // the photons left all end at their acceptance draw
                src.moveTo(w, i + n);
                n = 0;
                break;
            }
            n -= p - i + 1;
            i = p + 1 + (w.plain ? 2 : w.draws[j]);
            src.moveTo(w, i);
            if (!w.lost[j]) {
                auto g = src.at(w, i, size);
                detected += (w.onPm[j] == ArrivalWindow::kSearch
                                 ? photonDetectionInCell(t, ev, g, w.x[j], w.y[j], w.cell[j], w.sinT[j], o)
                                 : detectionOnPlaces(t, ev, g, j, w, o)) != 0;
                i += g.draws;
                src.moveAfter(i, g);
            }
            if (i >= size) break;  // the next photon starts beyond the window
        }
    }
    return detected;
}

#if defined(__x86_64__)
template <class Source>
__attribute__((target("popcnt"))) int32_t traceWindowedPopcnt(const PhotonTables& t, PhotonEvent& ev,
                                                              Source& src, double x0, double y0, int32_t n,
                                                              const PhotonOptics& o) {
    return traceWindowed(t, ev, src, x0, y0, n, o);
}
#endif

template <class Source>
int32_t traceWindowedOf(const PhotonTables& t, PhotonEvent& ev, Source& src, double x0, double y0, int32_t n,
                        const PhotonOptics& o) {
#if defined(__x86_64__)
    if (hardwarePopcount()) return traceWindowedPopcnt(t, ev, src, x0, y0, n, o);
#endif
    return traceWindowed(t, ev, src, x0, y0, n, o);
}

}  // namespace

int32_t TracePhotonsWindowed(const PhotonTables& t, PhotonEvent& ev, LcgStream& gen, double x0, double y0,
                             int32_t n, const PhotonOptics& o) {
    LcgWindowSource src{gen.seed};
    const int32_t detected = traceWindowedOf(t, ev, src, x0, y0, n, o);
    gen.seed = src.cur;
    return detected;
}

int32_t TracePhotonsWindowed(const PhotonTables& t, PhotonEvent& ev, PhiloxStream& gen, double x0, double y0,
                             int32_t n, const PhotonOptics& o) {
    PhiloxWindowSource src{gen, gen.Position()};
    const int32_t detected = traceWindowedOf(t, ev, src, x0, y0, n, o);
    gen.Seek(src.cur);
    return detected;
}

}  // namespace zarp
