/*
 * Builds a complete BMP in memory, headers first and pixel rows after them, and passes the whole
 * buffer to saveFile in one call. The two helpers append each number low byte first, so the result
 * does not depend on the machine's byte order.
 */
#include "view/bmp_writer.h"

#include <cstdio>
#include <vector>

#include "core/file_io.h"

namespace zarp {

namespace {

void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool writeBmp(const std::string& path, int width, int height, const uint32_t* rgb) {
    if (width <= 0 || height <= 0 || rgb == nullptr) return false;
    // Three bytes per pixel, rounded up to a multiple of 4: width 5 gives 15, and (15 + 3) with
    // its low two bits cleared is 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    const uint32_t headerBytes = 14 + 40;
    constexpr uint32_t kPixelsPerMetre = 3780;  // 96 dpi

    std::vector<unsigned char> out;
    out.reserve(headerBytes + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, headerBytes + pixelBytes);
    put32(out, 0);
    // The pixel data starts right after the two headers, at byte 54.
    put32(out, headerBytes);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));  // positive height: bottom-up rows
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, pixelBytes);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* src = rgb + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            // The low byte of 0xRRGGBB is blue, and BMP stores blue, green, red.
            out.push_back(static_cast<unsigned char>(src[x] & 0xFF));
            out.push_back(static_cast<unsigned char>((src[x] >> 8) & 0xFF));
            out.push_back(static_cast<unsigned char>((src[x] >> 16) & 0xFF));
        }
        // Fills up to rowBytes; width 5 needs one zero byte.
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }

    // An empty result from saveFile counts as success.
    return saveFile(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size())).empty();
}

}  // namespace zarp
