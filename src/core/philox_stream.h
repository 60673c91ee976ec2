#pragma once
// The counter-based random stream of one event: Philox4x32-10 (Random123) keyed by the run seed and
// the run number, its counter the event number and the block of four numbers within the event. Any
// number of any event is a pure function of (seed, run, event, position), so events can be simulated
// on any thread in any order and draw exactly the same numbers.

#include <Random123/philox.h>

#include <cmath>
#include <cstdint>

namespace zarp {

// The words of `blocks` consecutive blocks of one event, from block `first` on, four to a block in
// order: Philox4x32-10 of the counters (b low, b high, eventLo, eventHi) under `key`. Eight blocks
// side by side where the SIMD level has AVX2 (philox_stream_avx2.cpp), the rest one by one; the
// same words as Random123's Philox4x32 on every level.
void PhiloxBlocks(const r123::Philox4x32::key_type& key, uint32_t eventLo, uint32_t eventHi, uint64_t first,
                  int blocks, uint32_t* out);

// Marsaglia's polar method on any uniform source; the second deviate of each accepted pair is
// discarded, so every call draws at least two numbers and the stream stays in the order the
// simulation expects.
template <class Gen>
[[gnu::always_inline]] inline double PolarGaussian(Gen& g, double sigma, double mean) {
    double a, s;
    do {
        a = 2.0 * g.Uniform() - 1.0;
        const double b = 2.0 * g.Uniform() - 1.0;
        s = a * a + b * b;
    } while (s >= 1.0 || s == 0.0);
    return mean + sigma * a * std::sqrt(-2.0 * std::log(s) / s);
}

class PhiloxStream {
public:
    using Counter = r123::Philox4x32::ctr_type;
    using Key = r123::Philox4x32::key_type;

    PhiloxStream() = default;
    PhiloxStream(uint32_t seed, uint32_t run, uint64_t event)
        : key_{{seed, run}},
          eventLo_(static_cast<uint32_t>(event)),
          eventHi_(static_cast<uint32_t>(event >> 32)) {}

    // The four 32-bit words of block b of the event: Philox4x32-10 of the counter
    // (b low, b high, event low, event high) under the key (seed, run).
    Counter Block(uint64_t b) const {
        const Counter c{{static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), eventLo_, eventHi_}};
        return r123::Philox4x32()(c, key_);
    }

    // The next 32-bit word of the stream.
    uint32_t Word() {
        if ((pos_ & 3) == 0) words_ = Block(pos_ >> 2);
        return words_[pos_++ & 3];
    }

    // The next number in [0, 1): one word over 2^32, exact in a double. That is the resolution and
    // the set of values of the default generator, so a comparison "U > p" can be made on the word as
    // for the default stream.
    double Uniform() { return static_cast<double>(Word()) * 0x1p-32; }

    double Gaussian(double sigma, double mean) { return PolarGaussian(*this, sigma, mean); }

    // The next n words at once, block after block (the blocks do not depend on one another, so the
    // processor computes several side by side).
    void Words(uint32_t* out, int n) {
        int i = 0;
        while (i < n && (pos_ & 3) != 0) out[i++] = Word();
        for (; i + 4 <= n; i += 4, pos_ += 4) {
            const Counter w = Block(pos_ >> 2);
            out[i] = w[0], out[i + 1] = w[1], out[i + 2] = w[2], out[i + 3] = w[3];
        }
        while (i < n) out[i++] = Word();
    }

    // The word at position `pos` of the event, and the n words from position `pos` on (whole blocks
    // through PhiloxBlocks); the stream's own position is left as it is.
    uint32_t WordAt(uint64_t pos) const { return Block(pos >> 2)[pos & 3]; }
    void WordsAt(uint64_t pos, uint32_t* out, int n) const;

    // Numbers drawn since the start of the event; Seek moves there (the next draw is number `draws`).
    // A position counts numbers, so it reaches the first 2^62 blocks, far more than an event draws.
    uint64_t Position() const { return pos_; }
    void Seek(uint64_t draws) {
        pos_ = draws;
        if ((pos_ & 3) != 0) words_ = Block(pos_ >> 2);
    }

private:
    Key key_{{0u, 0u}};
    uint32_t eventLo_ = 0, eventHi_ = 0;
    uint64_t pos_ = 0;  // draws taken; words_ holds block pos_ / 4 when pos_ is not a multiple of 4
    Counter words_{{0u, 0u, 0u, 0u}};
};

}  // namespace zarp
