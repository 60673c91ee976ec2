#pragma once
// Uncompressed Windows bitmaps of rendered pictures.

#include <cstdint>
#include <string>

namespace zarp {

// Writes a width x height picture given as 0xRRGGBB pixels, row by row from the top, as a 24-bit
// uncompressed BMP (BITMAPINFOHEADER, bottom-up rows padded to 4 bytes, 96 dpi). Returns false when the
// picture is empty or the file cannot be written; no partial file is left behind.
bool writeBmp(const std::string& path, int width, int height, const uint32_t* rgb);

}  // namespace zarp
