#pragma once
// Baseline JPEG files of rendered pictures (graph exports, detector views).

#include <cstdint>
#include <string>

namespace zarp {

// Writes a width x height picture given as 0xRRGGBB pixels, row by row from the top, as a baseline
// JPEG with the library's standard settings and the given quality (1..100). Returns false when the
// picture is empty, the file cannot be created or the encoder fails; no partial file is left behind.
bool writeJpeg(const std::string& path, int width, int height, const uint32_t* rgb, int quality = 75);

}  // namespace zarp
