#pragma once
// Exports of the graph window: the main series as an ASCII table, and the file names and folder of
// the picture exports.

#include <optional>
#include <string>
#include <string_view>

#include <cstdint>

#include "core/host.h"
#include "view/graph_model.h"

namespace zarp {

// One line per point: X, a blank, Y, CR LF; both in the 23-character scientific form. No header.
bool writeGraphAscii(const std::string& path, const GraphSeries& series);

// "Save data (4000 points max)": refused for "Scatter Spread"; otherwise the save dialog, then the
// file. Returns true when a file was written; a write failure is reported.
bool exportGraphAscii(Host& host, std::string_view kind, const GraphSeries& series);

// The next picture export "tmp/graph" + N + ext below the program folder (the folder is created);
// the simulation number moves on to N + 1. Nothing (and a message) when the folder cannot be made.
std::optional<std::string> reserveGraphImagePath(const std::string& programDir, int32_t& simNumber,
                                                 Host& host, const std::string& ext);

// The message of a file that cannot be written.
std::string cannotCreateFileMessage(const std::string& path);

}  // namespace zarp
