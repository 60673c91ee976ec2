/*
 * Writes a series as a text table and hands out numbered paths for picture exports. The table
 * export passes a kind check, then the save dialog, then the write, and tells the user of a
 * refusal or a failed write. The picture side only reserves a path and advances the caller's
 * counter; no picture is written here.
 */
#include "view/graph_export.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/sim_number.h"
#include "core/text_format.h"

namespace zarp {

std::string cannotCreateFileMessage(const std::string& path) {
    return "Cannot create file \"" + path + "\"";
}

bool writeGraphAscii(const std::string& path, const GraphSeries& series) {
    std::string text;
    // Two numbers of 23 characters, a blank and CR LF make 49 bytes a line, so the text need not
    // grow while it is built.
    text.reserve(static_cast<size_t>(series.count()) * 49);
    for (int i = 0; i < series.count(); ++i) {
        text += formatSci23(series.x[static_cast<size_t>(i)]);
        text += ' ';
        text += formatSci23(series.y[static_cast<size_t>(i)]);
        text += "\r\n";
    }
    return saveFile(path, text).empty();
}

bool exportGraphAscii(Host& host, std::string_view kind, const GraphSeries& series) {
    if (!graphAsciiExportAllowed(kind)) {
        host.message("Not possible to save for this graph type");
        return false;
    }
    FileDialogRequest req;
    req.title = "Save graph data in an ASCII file";
    req.filter = "Data file|*.dat|All files|*.*";
    req.defaultExt = "dat";
    auto path = host.saveFileDialog(req);
    // A cancelled dialog gives false without a message.
    if (!path || path->empty()) return false;
    if (!writeGraphAscii(*path, series)) {
        host.message(cannotCreateFileMessage(*path));
        return false;
    }
    return true;
}

std::optional<std::string> reserveGraphImagePath(const std::string& programDir, int32_t& simNumber,
                                                 Host& host, const std::string& ext) {
    // The path takes the number before the step: 7 yields graph7 and leaves 8, even when the
    // folder then fails.
    const int32_t n = simNumber;
    // The simulation number stays in its range 1..100000000 (the detector view's export does the same).
    simNumber = n < kMaxSimNumber ? n + 1 : kMaxSimNumber;
    const std::filesystem::path dir = std::filesystem::path(programDir) / "tmp";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / ("graph" + std::to_string(n) + ext)).string();
    if (ec || !std::filesystem::is_directory(dir)) {
        host.message(cannotCreateFileMessage(path));
        return std::nullopt;
    }
    return path;
}

}  // namespace zarp
