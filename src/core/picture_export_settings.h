#pragma once
// How a window exports its picture as PNG, SVG or PDF: the size against the picture on the screen,
// the resolution written into the file, and the folder the last export went to.

#include <string>

namespace zarp {

struct PictureExportSettings {
    // Exported pixels per picture pixel: 2 gives a picture twice as wide and high as the window's.
    double scale = 2.0;
    // Dots per inch: the printed size is the exported pixels over this (192 prints the picture at
    // scale 2 as large as a 96 dpi screen shows it).
    int dpi = 192;
    // Where the next save dialog opens; empty until a first export (then the data folder).
    std::string folder;
};

}  // namespace zarp
