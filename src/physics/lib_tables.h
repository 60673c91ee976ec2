#pragma once
// The numeric tables of the LIB folder: columns of reals read after a few header lines, and the
// linear interpolation the physics modules do in them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zarp {

// One abscissa column and one value column, in file order.
struct LibTable {
    std::vector<double> x, y;
    size_t size() const { return x.size(); }
    bool empty() const { return x.empty(); }
};

// Reads a text table: `headerLines` lines skipped, then lines of at least `columns` reals separated
// by blanks (CR LF or LF line ends, blank lines ignored); column `xcol` and `ycol` (0-based) are
// kept, at most `maxLines` lines. Nothing (no table) when the file is missing, a line does not hold
// the numbers, or no line is left.
std::optional<LibTable> readLibTable(const std::string& path, int headerLines, int columns, int xcol,
                                     int ycol, size_t maxLines);

// The path of a LIB file of the program folder.
std::string libPath(const std::string& programDir, const std::string& file);

// Linear interpolation at x: between the first line whose abscissa is >= x and the line before it.
// Below the first line the first value, beyond the last line the last value.
double interpolateLib(const LibTable& t, double x);

// x within [first abscissa, last abscissa].
inline bool insideLib(const LibTable& t, double x) {
    return !t.empty() && x >= t.x.front() && x <= t.x.back();
}

}  // namespace zarp
