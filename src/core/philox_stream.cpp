#include "core/philox_stream.h"

#include <cstring>

#include "core/cpu_features.h"

namespace zarp {

#if defined(__x86_64__)
// Groups of eight blocks from `first` on; returns the blocks done.
int philoxBlocksAvx2(const r123::Philox4x32::key_type& key, uint32_t eventLo, uint32_t eventHi,
                     uint64_t first, int blocks, uint32_t* out);
#endif

void PhiloxBlocks(const r123::Philox4x32::key_type& key, uint32_t eventLo, uint32_t eventHi, uint64_t first,
                  int blocks, uint32_t* out) {
    int b = 0;
#if defined(__x86_64__)
    if (simdLevel() >= SimdLevel::Avx2) b = philoxBlocksAvx2(key, eventLo, eventHi, first, blocks, out);
#endif
    const r123::Philox4x32 philox;
    for (; b < blocks; ++b) {
        const uint64_t c = first + static_cast<uint64_t>(b);
        const r123::Philox4x32::ctr_type w =
            philox({{static_cast<uint32_t>(c), static_cast<uint32_t>(c >> 32), eventLo, eventHi}}, key);
        for (int i = 0; i < 4; ++i) out[4 * b + i] = w[i];
    }
}

void PhiloxStream::WordsAt(uint64_t pos, uint32_t* out, int n) const {
    // The whole blocks that cover the words, computed in groups of four blocks (the spare words of
    // the first and last blocks are cheaper drawn than sorted out), then the words wanted.
    constexpr int kChunk = 1024;  // words per pass
    alignas(32) uint32_t words[kChunk + 32];
    while (n > 0) {
        const int skip = static_cast<int>(pos & 3);
        const int take = n < kChunk ? n : kChunk;
        const int blocks = ((skip + take + 15) / 16) * 4;
        PhiloxBlocks(key_, eventLo_, eventHi_, pos >> 2, blocks, words);
        std::memcpy(out, words + skip, sizeof(uint32_t) * static_cast<size_t>(take));
        out += take;
        pos += static_cast<uint64_t>(take);
        n -= take;
    }
}

}  // namespace zarp
