#pragma once
// The engine side of the PNG, SVG and PDF exports of the graph window and the detector view: the
// formats, the exported size and page, the input of size and resolution, the save dialog that
// remembers its folder, and the log line of a written file. The windows do the painting.

#include <optional>
#include <string>

#include "core/host.h"
#include "core/picture_export_settings.h"
#include "core/rich_log.h"

namespace zarp {

enum class PictureFormat { Png, Svg, Pdf };

struct PictureFormatInfo {
    const char* name;       // "PNG"
    const char* extension;  // "png", without the dot
    const char* filter;     // the save dialog's filter
};
PictureFormatInfo pictureFormatInfo(PictureFormat f);

// Limits of the export inputs: large enough for a poster, small enough to fit in memory.
inline constexpr double kMinExportScale = 0.5, kMaxExportScale = 8.0;
inline constexpr int kMinExportDpi = 36, kMaxExportDpi = 2400;

// Exported pixels of a picture side of `pixels`: Round(pixels x scale), at least 1.
int exportedPixels(int pixels, double scale);
// The printed length of that side on a PDF page, in whole points (1/72 inch) as PDF pages have them:
// Round(exported pixels x 72 / dpi), at least 1.
int exportedPoints(int pixels, const PictureExportSettings& e);

// "Size and resolution...": asks the scale and then the dots per inch. Input that is not a number in
// its range keeps the value in force and says so; a cancelled box leaves the rest unasked. True when
// something changed.
bool askPictureExportSize(Host& host, PictureExportSettings& e);

// The save dialog of an export, opening in the folder of the previous export (first time: the data
// folder of the day `dayFolder`, else the program folder `programFolder`) with `baseName` + extension
// proposed. A confirmed path's folder is remembered for the next export.
std::optional<std::string> choosePictureExportPath(Host& host, const std::string& dayFolder,
                                                   const std::string& programFolder, PictureExportSettings& e,
                                                   const std::string& title, const std::string& filter,
                                                   const std::string& extension, const std::string& baseName);

// One line at the top of the log: what was saved and where it went.
void logExportedFile(RichLog& log, const std::string& what, const std::string& path);

}  // namespace zarp
