#pragma once
// Photon batches of the default generator when the PM search draws random numbers (angular or area
// response, amplitude spectrum). How many numbers a photon takes then depends on whether it lands on
// a photocathode, so photon by photon every path waits for the square roots and divisions of the one
// before and for the hard-to-predict outcome of its search. But where a photon lands depends only on
// the position in the stream at which it starts: the paths of the photons that could start at each
// of the next positions are computed side by side first (most of them independent of one another,
// four at a time where the processor allows), and the photons then walk through that table, each
// taking its start position from where the one before stopped. Same draws, hits, amplitudes and
// fired pixels as photon-by-photon tracking. The window holds the numbers of the stream as 32-bit
// words (a number is its word over 2^32): the default stream's states, or the words of an event's
// Philox stream, so both streams share the paths and the kernels.

#include <bit>
#include <cstdint>

#include "optics/photon_tracking.h"

namespace zarp {

// The default stream with a count of the numbers taken.
struct CountingLcg : LcgStream {
    int draws = 0;
    double Uniform() {
        ++draws;
        return LcgStream::Uniform();
    }
};

// The Philox words of a window as a generator with a count of the numbers taken: draw k of the
// window is words[k] while k <= last, and beyond the window the stream's word at start + k - 1.
struct CountingWords {
    const uint32_t* words;
    int taken;  // numbers of the window taken before this generator's first
    int last;
    const PhiloxStream* stream;
    uint64_t start;  // the stream position of draw 1
    int draws = 0;
    double Uniform() {
        const int k = taken + ++draws;
        const uint32_t v = k <= last ? words[k] : stream->WordAt(start + static_cast<uint64_t>(k - 1));
        return static_cast<double>(v) * 0x1p-32;
    }
};

struct ArrivalWindow {
    static constexpr int kPositions = 256;
    // States kept past the last position: the arrival draws of a photon kept at the last position.
    static constexpr int kSlack = 8;

    // state[k]: the word of draw k from the window's start. The default stream: its state after k
    // draws (state[0] the start); the Philox stream: its word at the start position + k - 1.
    uint32_t state[kPositions + kSlack + 1];
    // The positions whose acceptance draw keeps the photon, ascending, with the photon's path.
    int count = 0;
    bool allKept = false;  // every position kept: pos[k] = k
    // Every path takes exactly two numbers after its acceptance draw; only the read-out region of
    // "Active rings" may lose it (lost).
    bool plain = false;
    int16_t pos[kPositions];
    // Bit k of keptBits[k / 64]: position k is kept; below[w]: kept positions in the words before w.
    uint64_t keptBits[kPositions / 64];
    int16_t below[kPositions / 64 + 1];
    uint8_t draws[kPositions];  // numbers the path takes after the acceptance draw
    uint8_t lost[kPositions];   // lost on the way (grid, window, read-out region, Phi-Theta filter)
    alignas(32) double x[kPositions];
    alignas(32) double y[kPositions];
    alignas(32) double sinT[kPositions];
    alignas(16) int32_t cell[kPositions];  // the PM search cell of the arrival point
    // The places of the cell's list whose (active) PM contains the arrival point, one bit each;
    // kSearch where the photon is to be searched for in the plain way.
    static constexpr uint8_t kSearch = 0xFF;
    uint8_t onPm[kPositions];
};

// The position of the j-th kept photon.
[[gnu::always_inline]] inline int positionOf(const ArrivalWindow& w, int j) {
    return w.allKept ? j : w.pos[j];
}

// The index into pos of the first kept position at or after k (count when none), k <= size.
[[gnu::always_inline]] inline int firstKeptFrom(const ArrivalWindow& w, int k) {
    if (w.allKept) return k;
    const int word = k >> 6;
    if (word >= ArrivalWindow::kPositions / 64) return w.count;
    const uint64_t before = (uint64_t{1} << (k & 63)) - 1;
    return w.below[word] + std::popcount(w.keptBits[word] & before);
}

// The paths of the photons from (x0, y0) that could start at the first `size` positions after the
// state `start` (size <= kPositions); bound is LcgKeepBound of the acceptance probability. With
// vectors false each path is traced on its own even where ArrivalsVectorised (the same paths).
void FillArrivalWindow(const PhotonTables& t, const PhotonOptics& o, double x0, double y0, uint32_t start,
                       int64_t bound, int size, ArrivalWindow& w, bool vectors = true);
// The same for an event's Philox stream from its position `start`: the words drawn by one fill
// (PhiloxStream::WordsAt), the paths as for the default stream.
void FillArrivalWindow(const PhotonTables& t, const PhotonOptics& o, double x0, double y0,
                       const PhiloxStream& stream, uint64_t start, int64_t bound, int size, ArrivalWindow& w,
                       bool vectors = true);

// Whether the paths are computed four at a time: no step of the path that draws beyond the direction
// (angle-dependent grid, window losses, Phi-Theta filter; the read-out region of "Active rings" only
// drops photons and is tested in the vectors too), and a SIMD level with four-wide vectors (AVX2).
// Otherwise each path is traced on its own.
bool ArrivalsVectorised(const PhotonTables& t);

}  // namespace zarp
