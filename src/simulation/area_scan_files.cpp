/*
 * Turns the maps of an area scan into the text of four kinds of map file and parses two of them,
 * correction fields and resolution data, back into maps. It works on strings only; opening and
 * saving files is left to the caller. Writers and readers are tied by line position: each reader
 * finds its data at fixed line numbers, so a header line added or dropped in a writer must be
 * matched in its reader. Resolution and coefficient files share one node range and one set of
 * range lines, while the other two cover the whole grid.
 */
#include "simulation/area_scan_files.h"

#include <sstream>
#include <vector>

#include "core/text_format.h"

namespace zarp {

namespace {

constexpr const char* kEol = "\r\n";

std::string num(int64_t v) {
    return std::to_string(v);
}

// The node range of the resolution and coefficient files.
struct Range {
    // Map cells counted from 0, both ends included; an end below its start makes the writing loops
    // produce no rows.
    int a0, a1, b0, b1;
};
Range fileRange(const AreaMaps& m) {
    const ScanGrid& g = m.grid;
    // With 5 nodes along X this gives columns 1 to 3, leaving out the outer ones, whose resolution
    // was set to 0.
    if (m.innerResolution) return {1, g.nx() - 2, 1, g.ny() - 2};
    return {0, g.nx() - 1, 0, g.ny() - 1};
}

// The "from - to", grid step and format lines shared by the resolution and coefficient files.
std::string rangeLines(const AreaMaps& m) {
    const ScanGrid& g = m.grid;
    const Range r = fileRange(m);
    const int64_t s = g.step;
    std::string t;
    // The 64-bit step makes the product 64-bit. With i0 = -3, a0 = 1 and a step of 1000 the first
    // bound is -2000.
    t += "> X from - to (in um): " + num((g.i0 + r.a0) * s) + " " + num((g.i0 + r.a1) * s) + kEol;
    t += "> Y from - to (in um): " + num((g.j0 + r.b0) * s) + " " + num((g.j0 + r.b1) * s) + kEol;
    t += "> Grid step: " + num(s) + kEol;
    t += std::string("> Format:     (X1,Y1)  (X2,Y1) ...") + kEol;
    t += std::string(">             (X1,Y2)  (X2,Y2) ...") + kEol;
    return t;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        // getline cuts at the LF and leaves the CR, which would otherwise defeat the exact title
        // and scale comparisons. Text with bare LF ends reads the same.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The integer after the ":" of a line.
std::optional<int32_t> afterColon(const std::string& line) {
    const size_t c = line.find(':');
    if (c == std::string::npos) return std::nullopt;
    size_t b = c + 1;
    while (b < line.size() && line[b] == ' ') ++b;
    size_t e = line.size();
    while (e > b && line[e - 1] == ' ') --e;
    return parseInt(std::string_view(line).substr(b, e - b));
}

// Whitespace-separated integers of a line; nothing if one is not an integer.
std::optional<std::vector<int32_t>> integersOf(const std::string& line) {
    std::vector<int32_t> v;
    std::istringstream in(line);
    std::string w;
    // Extraction skips leading, trailing and repeated blanks, so the rows of both writers parse
    // alike. An empty line gives an empty vector, not nothing, hence the size checks in the
    // callers.
    while (in >> w) {
        const auto x = parseInt(w);
        if (!x) return std::nullopt;
        v.push_back(*x);
    }
    return v;
}

}  // namespace

std::string resolutionFileText(const AreaMaps& m, bool y, const MapFileHeader& h) {
    std::string t = h.firstLine + kEol;
    t += std::string("> ") + (y ? "Y" : "X") + "-resolution data" + kEol;
    t += std::string("> Parameter file name:") + kEol;
    t += "> " + num(h.simNumber) + ".ini" + kEol;
    t += rangeLines(m);
    const Range r = fileRange(m);
    const auto& res = y ? m.resY : m.resX;
    for (int b = r.b0; b <= r.b1; ++b) {
        for (int a = r.a0; a <= r.a1; ++a) t += num(res[m.at(a, b)]) + " ";
        t += kEol;
    }
    return t;
}

std::string reconstructionFileText(const AreaMaps& m, const MapFileHeader& h) {
    const ScanGrid& g = m.grid;
    const int64_t s = g.step;
    std::string t = h.firstLine + kEol;
    t += "> X from - to (in um): " + num(g.i0 * s) + " " + num(g.i1 * s) + kEol;
    t += "> Y from - to (in um): " + num(g.j0 * s) + " " + num(g.j1 * s) + kEol;
    t += "> Grid step: " + num(s) + kEol;
    t += std::string("> Format: Xreconstructed  Yreconstructed") + kEol;
    // Walks across the storage order: on a 2 x 2 grid the map indices come out as 0, 2, 1, 3.
    for (int a = 0; a < g.nx(); ++a)
        for (int b = 0; b < g.ny(); ++b) t += num(m.recX[m.at(a, b)]) + " " + num(m.recY[m.at(a, b)]) + kEol;
    return t;
}

std::string distortionCoefficientFileText(const AreaMaps& m, bool y, const MapFileHeader& h) {
    std::string t = h.firstLine + kEol;
    t += rangeLines(m);
    const Range r = fileRange(m);
    const auto& coef = y ? m.coefY : m.coefX;
    for (int b = r.b0; b <= r.b1; ++b) {
        // No separator is added here, so the spacing between columns is whatever formatSci23 puts
        // into its result.
        for (int a = r.a0; a <= r.a1; ++a) t += formatSci23(coef[m.at(a, b)]);
        t += kEol;
    }
    return t;
}

std::string correctionFieldFileText(const AreaMaps& m, const MapFileHeader& h) {
    const ScanGrid& g = m.grid;
    std::string t = std::string(kCorrectionFieldTitle) + kEol;
    // The header line without its "> ".
    const std::string first = h.firstLine.rfind("> ", 0) == 0 ? h.firstLine.substr(2) : h.firstLine;
    t += first + kEol;
    t += std::string("Parameter file name:") + kEol;
    t += num(h.simNumber) + ".ini" + kEol;
    // Writes one map over the full grid and closes it with an empty line, which the reader steps
    // over.
    auto block = [&](const std::vector<int32_t>& v) {
        for (int b = 0; b < g.ny(); ++b) {
            for (int a = 0; a < g.nx(); ++a) t += " " + num(v[m.at(a, b)]);
            t += kEol;
        }
        t += kEol;
    };
    if (g.largeScale) {
        t += std::string("Large scale") + kEol;
        t += "Grid step: " + num(g.step) + kEol;
        t += "X start index: " + num(g.i0) + kEol;
        t += "X stop index: " + num(g.i1) + kEol;
        t += "Y start index: " + num(g.j0) + kEol;
        t += "Y stop index: " + num(g.j1) + kEol;
        // The order of the blocks is part of the format, since nothing in the file labels them.
        block(m.recX);
        block(m.recY);
        block(m.mainPm);
    } else {
        t += std::string("Small scale") + kEol;
        t += "Grid step: " + num(g.step) + kEol;
        // One number is enough because a small grid runs from -n to n on both axes; the reader
        // rebuilds all four bounds from it.
        t += "Start/stop pixel index (+/-): " + num(g.i1) + kEol;
        block(m.recX);
        block(m.recY);
    }
    return t;
}

std::optional<LoadedCorrectionField> readCorrectionField(const std::string& text, bool largeScale,
                                                         std::string& error) {
    const auto lines = splitLines(text);
    if (lines.empty() || lines[0] != kCorrectionFieldTitle) {
        error = "Wrong file format";
        return std::nullopt;
    }
    LoadedCorrectionField f;
    if (lines.size() > 3) f.parameterFile = lines[3];
    const std::string scale = lines.size() > 4 ? lines[4] : std::string();
    if (scale != (largeScale ? "Large scale" : "Small scale")) {
        error = "File is not compatible with the current mode!";
        return std::nullopt;
    }
    // Step and four indices, or step and one half-width. They start at line index 5, so the blocks
    // begin at index 10 or 7.
    const int numbers = largeScale ? 5 : 2;
    std::vector<int32_t> v;
    for (int i = 0; i < numbers; ++i) {
        const size_t l = 5 + static_cast<size_t>(i);
        const auto x = l < lines.size() ? afterColon(lines[l]) : std::nullopt;
        if (!x) {
            error = "Wrong file format";
            return std::nullopt;
        }
        v.push_back(*x);
    }
    ScanGrid g;
    g.step = v[0] < 1 ? 1 : v[0];
    g.largeScale = largeScale;
    if (largeScale) {
        g.i0 = v[1], g.i1 = v[2], g.j0 = v[3], g.j1 = v[4];
    } else {
        g.i0 = g.j0 = -v[1];
        g.i1 = g.j1 = v[1];
    }
    // A reversed range counts as 0 nodes and fails here too. On the small scale n = 75 gives 151
    // nodes and passes, 76 gives 153 and fails. The check comes before reset sizes the maps from
    // the file's numbers.
    if (g.nx() < 1 || g.ny() < 1 || g.nx() > kMaxScanNodes || g.ny() > kMaxScanNodes) {
        error = "Wrong file format";
        return std::nullopt;
    }
    // Must come before the blocks are read, as they write into maps already sized. It also leaves
    // the main PM at 1 for small-scale files, which have no such block.
    f.maps.reset(g);
    size_t l = 5 + static_cast<size_t>(numbers);
    auto block = [&](std::vector<int32_t>& out) {
        // The line counter is shared between calls, so each block continues after the last. With 3
        // rows on the large scale, X takes indices 10 to 12 and Y starts at 14.
        for (int b = 0; b < g.ny(); ++b, ++l) {
            const auto row = l < lines.size() ? integersOf(lines[l]) : std::nullopt;
            if (!row || static_cast<int>(row->size()) != g.nx()) return false;
            for (int a = 0; a < g.nx(); ++a) out[f.maps.at(a, b)] = (*row)[a];
        }
        ++l;  // the empty line after the block
        return true;
    };
    // Evaluation from left to right, stopping at the first failure, keeps the reads in file order.
    if (!block(f.maps.recX) || !block(f.maps.recY) || (largeScale && !block(f.maps.mainPm))) {
        error = "Wrong file format";
        return std::nullopt;
    }
    return f;
}

std::optional<ResolutionFileHead> readResolutionHead(const std::string& text) {
    const auto lines = splitLines(text);
    if (lines.size() < 4) return std::nullopt;
    ResolutionFileHead h;
    if (lines[1] == "> X-resolution data")
        h.y = false;
    else if (lines[1] == "> Y-resolution data")
        h.y = true;
    else
        return std::nullopt;
    h.parameterFile = lines[3].rfind("> ", 0) == 0 ? lines[3].substr(2) : lines[3];
    return h;
}

// The caller must have set the grid and sized the maps beforehand, since nothing is resized here.
// Both axes are cleared although one is filled, and after a false return the rows read so far stay
// in the map.
bool readResolutionValues(const std::string& text, bool y, bool inner, AreaMaps& m) {
    const auto lines = splitLines(text);
    std::fill(m.resX.begin(), m.resX.end(), 0);
    std::fill(m.resY.begin(), m.resY.end(), 0);
    auto& res = y ? m.resY : m.resX;
    const ScanGrid& g = m.grid;
    const int a0 = inner ? 1 : 0, a1 = inner ? g.nx() - 2 : g.nx() - 1;
    const int b0 = inner ? 1 : 0, b1 = inner ? g.ny() - 2 : g.ny() - 1;
    // The first line, three lines naming the data and parameter file, and five range lines take
    // indices 0 to 8.
    size_t l = 9;
    for (int b = b0; b <= b1; ++b, ++l) {
        const auto row = l < lines.size() ? integersOf(lines[l]) : std::nullopt;
        // Extra values at the end of a row are ignored, unlike in the correction field, where the
        // count must match exactly.
        if (!row || static_cast<int>(row->size()) < a1 - a0 + 1) return false;
        // For an inner file the first value of a row belongs to map column 1, hence the shift by
        // a0.
        for (int a = a0; a <= a1; ++a) res[m.at(a, b)] = (*row)[a - a0];
    }
    // Set only once every row is in, so that writing the maps again covers the same nodes as the
    // file.
    m.innerResolution = inner;
    return true;
}

}  // namespace zarp
