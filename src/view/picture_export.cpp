/*
 * Holds the steps of a picture export that come before and after the painting: format details,
 * output size, the questions to the user and the log line. The size in points is derived from the
 * exported pixels, so scale and resolution both affect a PDF page. The dialogs go through Host and
 * write accepted answers into the shared PictureExportSettings, where the next export finds them.
 */
#include "view/picture_export.h"

#include <filesystem>

#include "core/text_format.h"

namespace zarp {

PictureFormatInfo pictureFormatInfo(PictureFormat f) {
    switch (f) {
        case PictureFormat::Svg:
            return {"SVG", "svg", "SVG drawing|*.svg|All files|*.*"};
        case PictureFormat::Pdf:
            return {"PDF", "pdf", "PDF document|*.pdf|All files|*.*"};
        case PictureFormat::Png:
            // Png leaves the switch to reach the final return, which also serves as the fallback
            // for any value outside the enumeration.
            break;
    }
    return {"PNG", "png", "PNG picture|*.png|All files|*.*"};
}

int exportedPixels(int pixels, double scale) {
    const int64_t n = roundToInt(pixels * scale);
    return n < 1 ? 1 : static_cast<int>(n);
}

int exportedPoints(int pixels, const PictureExportSettings& e) {
    // 360 pixels at scale 2 become 720 exported pixels; at 300 dpi that is 172.8, so 173 points.
    const int64_t n = roundToInt(exportedPixels(pixels, e.scale) * 72.0 / e.dpi);
    return n < 1 ? 1 : static_cast<int>(n);
}

bool askPictureExportSize(Host& host, PictureExportSettings& e) {
    const std::string caption = "Size and resolution of exported pictures";
    const auto scale =
        host.inputNumber(caption, "Size against the picture on the screen (2 = twice as wide and high)",
                         formatGeneral(e.scale, 6));
    if (!scale) return false;
    bool changed = false;
    const auto s = parseReal(*scale);
    if (s && *s >= kMinExportScale && *s <= kMaxExportScale) {
        // Compared before the assignment, since re-entering the value in force must not count as a
        // change.
        changed = *s != e.scale;
        e.scale = *s;
    } else {
        host.message("The size should be a number from " + formatGeneral(kMinExportScale, 3) + " to " +
                     formatGeneral(kMaxExportScale, 3) + ". Keeping " + formatGeneral(e.scale, 6));
    }
    const auto dpi = host.inputNumber(caption, "Resolution, dots per inch", std::to_string(e.dpi));
    // A new scale has already been stored when the second box is cancelled, so the caller is still
    // told about it.
    if (!dpi) return changed;
    const auto d = parseInt(*dpi);
    if (d && *d >= kMinExportDpi && *d <= kMaxExportDpi) {
        // Keeps a change of scale on record even when the resolution stays the same.
        changed = changed || *d != e.dpi;
        e.dpi = *d;
    } else {
        host.message("The resolution should be a whole number of dots per inch from " +
                     std::to_string(kMinExportDpi) + " to " + std::to_string(kMaxExportDpi) + ". Keeping " +
                     std::to_string(e.dpi));
    }
    return changed;
}

std::optional<std::string> choosePictureExportPath(Host& host, const std::string& dayFolder,
                                                   const std::string& programFolder, PictureExportSettings& e,
                                                   const std::string& title, const std::string& filter,
                                                   const std::string& extension,
                                                   const std::string& baseName) {
    FileDialogRequest req;
    req.title = title;
    req.filter = filter;
    req.defaultExt = extension;
    req.fileName = baseName + "." + extension;
    req.initialDir = !e.folder.empty() ? e.folder : !dayFolder.empty() ? dayFolder : programFolder;
    auto path = host.saveFileDialog(req);
    // Cancelling leaves the remembered folder as it was.
    if (!path || path->empty()) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(*path).parent_path();
    // A bare file name has no parent path; storing that would wipe the remembered folder.
    if (!folder.empty()) e.folder = folder.string();
    return path;
}

void logExportedFile(RichLog& log, const std::string& what, const std::string& path) {
    RichLog::Block b;
    b.add(what + " saved to " + path).newline();
    log.insertAtTop(b);
}

}  // namespace zarp
