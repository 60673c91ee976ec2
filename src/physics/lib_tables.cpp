/*
 * Reads blank-separated number tables into two parallel columns and interpolates in them.
 * readLibTable checks each line it keeps and gives no table at all on the first bad one, so
 * interpolateLib can rely on x and y having equal length.
 */
#include "physics/lib_tables.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/text_format.h"

namespace zarp {

namespace {

// The blank-separated words of a line (tabs count as blanks; a trailing CR is dropped).
std::vector<std::string_view> words(std::string_view line) {
    // The views point into the text of line, so they must be used before the next getline
    // overwrites it.
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

}  // namespace

std::optional<LibTable> readLibTable(const std::string& path, int headerLines, int columns, int xcol,
                                     int ycol, size_t maxLines) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::string line;
    for (int i = 0; i < headerLines; ++i)
        if (!std::getline(f, line)) return std::nullopt;
    LibTable t;
    // The size is tested first, so lines beyond maxLines are neither read nor checked.
    while (t.size() < maxLines && std::getline(f, line)) {
        const auto w = words(line);
        if (w.empty()) continue;
        if (static_cast<int>(w.size()) < columns) return std::nullopt;
        const auto x = parseReal(w[xcol]);
        const auto y = parseReal(w[ycol]);
        if (!x || !y) return std::nullopt;
        t.x.push_back(*x);
        t.y.push_back(*y);
    }
    if (t.empty()) return std::nullopt;
    return t;
}

std::string libPath(const std::string& programDir, const std::string& file) {
    return (std::filesystem::path(programDir) / "LIB" / file).string();
}

double interpolateLib(const LibTable& t, double x) {
    if (t.empty()) return 0.0;
    // The binary search needs the abscissas in ascending order.
    const auto it = std::lower_bound(t.x.begin(), t.x.end(), x);
    if (it == t.x.begin()) return t.y.front();
    if (it == t.x.end()) return t.y.back();
    const size_t j = static_cast<size_t>(it - t.x.begin());
    const double x0 = t.x[j - 1], x1 = t.x[j];
    if (x1 == x0) return t.y[j];
    // With lines (10, 1) and (20, 3), x = 15 finds j = 1 and gives 1 + 2 x 5 / 10 = 2.
    return t.y[j - 1] + (t.y[j] - t.y[j - 1]) * (x - x0) / (x1 - x0);
}

}  // namespace zarp
