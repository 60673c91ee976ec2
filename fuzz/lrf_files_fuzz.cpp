// The LRF text files of experimental-data processing: whatever table a file gives, its "Save LRF(s)"
// text reads back to the same table.
#include <algorithm>

#include "fuzz_support.h"
#include "reconstruction/lrf_files.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TResponse table, back;
    const LrfFileRead r = parseLrfText({reinterpret_cast<const char*>(data), size}, table);
    if (!r.ok() || r.filledBins < 1) return 0;
    const int last = std::min(r.filledBins - 1, kResponseLastBin);
    (void)spanBeforeFirstZero(table, last);
    const std::string text = lrfTableText("> version", "> title", kLrfFormatLine, table, last);
    const LrfFileRead again = parseLrfText(text, back);
    if (!again.ok()) fuzz::finding("a saved LRF does not read back");
    for (int i = 0; i <= last; ++i)
        if (back[i] != table[i])
            fuzz::finding("a saved LRF reads back to other values at bin " + std::to_string(i));
    return 0;
}
