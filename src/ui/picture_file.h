#pragma once
// Writes a window's picture as a PNG, SVG or PDF file by running the window's own painting on the
// file's paint device, with the picture's pixels scaled to the exported size.

#include <QPainter>
#include <QString>
#include <functional>
#include <string>

#include "core/picture_export_settings.h"
#include "view/picture_export.h"

namespace zarp {

// `paint(p, scale)` draws the width x height picture with `scale` device pixels per picture pixel.
// PNG: the scaled picture in pixels, with the resolution in its header. SVG: a drawing of the scaled
// size, texts as text. PDF: one page of the printed size, fonts embedded. False when the file cannot
// be written.
bool writePictureFile(const std::string& path, PictureFormat format, int width, int height,
                      const PictureExportSettings& e, const QString& title,
                      const std::function<void(QPainter&, double)>& paint);

}  // namespace zarp
