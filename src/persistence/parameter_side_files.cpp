/*
 * Turns PM centres, gains, disabled marks and area placements into text and back, and copies data
 * files into a folder. The text builders only return strings, ready for writeTextFile. The readers
 * fetch a whole file with readTextFile and parse it into local variables, so a malformed file is
 * turned down before the PmArray is touched. PM numbers start at 1 while the parsed vectors start
 * at 0, and pm.Count must already be set for the builders and readDisabled, which use it as their
 * upper bound.
 */
#include "persistence/parameter_side_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/text_format.h"
#include "geometry/pm_table.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

const char* kEol = "\r\n";

// Whitespace-separated tokens of a line.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> t;
    std::istringstream in(line);
    for (std::string w; in >> w;) t.push_back(w);
    return t;
}

// Expects a line from splitLines, which has already taken off the CR; a CR left at the end would
// make an empty line count as filled.
bool blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

std::string bareName(std::string_view path) {
    // Both separators are tried on every platform, so "C:\data\a.dat" and "data/a.dat" both give
    // "a.dat". A path that ends in a separator gives an empty name.
    const size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<std::string> sideFilePath(const std::string& folder, std::string_view name) {
    const std::string bare = bareName(name);
    // A NUL inside the name is refused because system calls end a path there and would open a
    // different, shorter name.
    if (bare.empty() || bare == "." || bare == ".." || bare.find('\0') != std::string::npos)
        return std::nullopt;
    return (fs::path(folder) / bare).string();
}

bool writeTextFile(const std::string& path, const std::string& text, std::string* reason) {
    SavedFile f;
    std::string error;
    bool ok = false;
    if (f.open(path, error)) {
        f.out().write(text.data(), static_cast<std::streamsize>(text.size()));
        ok = f.commit(error);
    }
    // `reason` is written on failure only, so the caller's string keeps its content after a
    // successful save.
    if (!ok && reason) *reason = error;
    return ok;
}

std::optional<std::string> readTextFile(const std::string& path, uint64_t limit) {
    std::string error;
    return readRegularFile(path, limit, error);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop ends once `start` reaches the end of the text, so "a\r\nb\r\n" gives two lines and
    // no empty third one. Empty lines in between are kept, and a last line without an end still
    // counts.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool copyIntoFolder(const std::string& source, const std::string& folder, std::string* reason) {
    std::error_code ec;
    // This message stays in place when source and target are the same entry but not a regular
    // file; the other branches put in their own.
    std::string error = "not a regular file";
    bool ok = false;
    const fs::path target = fs::path(folder) / bareName(source);
    InputFile in;
    SavedFile out;
    // The same-file test has to come before the branch that opens the output, since a file must
    // not be replaced while it is its own source.
    if (source.empty()) {
        error = "no file";
    } else if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) {
        ok = fs::is_regular_file(source, ec);
    } else if (in.open(source, UINT64_MAX, error) && out.open(target.string(), error)) {
        char block[64 * 1024];
        while (in.read(block, sizeof block) || in.gcount() > 0) out.out().write(block, in.gcount());
        // A short last block also ends the stream in a failed state, so bad() is what tells a read
        // error from the normal end. After a read error commit is skipped and the incomplete copy
        // does not replace the target.
        ok = !in.bad() && out.commit(error);
        if (in.bad()) error = "read error in " + source;
    }
    if (!ok && reason) *reason = error;
    return ok;
}

std::string pmCentresText(const PmArray& pm) {
    return pmPositionsText(pm);
}

bool readPmCentres(PmArray& pm, const std::string& path, int count) {
    if (count < 1 || count > kMaxPms) return false;
    auto text = readTextFile(path);
    if (!text) return false;
    const PmPositionsRead r = parsePmPositions(*text, count);
    // Too few centres end the read here, before setPmCentres changes anything.
    if (static_cast<int>(r.centres.size()) != count) return false;
    setPmCentres(pm, r.centres);
    return true;
}

std::string gainsText(const PmArray& pm) {
    std::string t = std::to_string(pm.Count) + kEol;
    for (int i = 1; i <= pm.Count; ++i) t += std::to_string(i) + " " + formatSci23(pm.Gain[i]) + kEol;
    return t;
}

GainsRead readGains(PmArray& pm, const std::string& path) {
    auto text = readTextFile(path);
    if (!text) return GainsRead::Failed;
    auto lines = splitLines(*text);
    size_t k = 0;
    while (k < lines.size() && blank(lines[k])) ++k;
    if (k == lines.size()) return GainsRead::Failed;
    auto n = parseInt(lines[k]);
    if (!n) return GainsRead::Failed;
    // A count that is an integer but outside 1..kMaxPms has its own result; text that is no
    // integer gives Failed.
    if (*n < 1 || *n > kMaxPms) return GainsRead::BadCount;
    std::vector<double> g;
    // Starts on the line after the count and stops once *n gains are in, so whatever follows them
    // is not looked at.
    for (++k; k < lines.size() && static_cast<int>(g.size()) < *n; ++k) {
        if (blank(lines[k])) continue;
        auto t = tokens(lines[k]);
        if (t.size() < 2 || !parseInt(t[0])) return GainsRead::Failed;
        auto v = parseReal(t[1]);
        if (!v || !pmGainInRange(*v)) return GainsRead::Failed;
        g.push_back(*v);
    }
    if (static_cast<int>(g.size()) != *n) return GainsRead::Failed;
    // Runs only when all *n values have passed; g[0] belongs to PM 1.
    for (int i = 1; i <= *n; ++i) pm.Gain[i] = g[i - 1];
    return GainsRead::Ok;
}

std::string disabledText(const PmArray& pm) {
    std::string t;
    for (int i = 1; i <= pm.Count; ++i)
        if (pm.Disabled[i]) t += std::to_string(i) + kEol;
    return t;
}

bool readDisabled(PmArray& pm, const std::string& path) {
    auto text = readTextFile(path);
    if (!text) return false;
    // The numbers are collected first, so a bad line near the end cannot leave half of the list
    // applied.
    std::vector<int> numbers;
    for (const std::string& line : splitLines(*text)) {
        if (blank(line)) continue;
        auto n = parseInt(line);
        if (!n) return false;
        numbers.push_back(*n);
    }
    // PMs already disabled are skipped, which keeps DisabledCount right when a number is repeated:
    // "3", "3" adds one. Marks are only added here, never cleared.
    for (int n : numbers)
        if (n >= 1 && n <= pm.Count && !pm.Disabled[n]) pm.Disabled[n] = true, ++pm.DisabledCount;
    return true;
}

std::string areaListText(const std::vector<std::string>& files) {
    std::string t;
    for (const std::string& f : files) t += bareName(f) + kEol;
    return t;
}

std::string areaPlacementText(const PmArray& pm, const std::vector<int>& fileIndex) {
    std::string t;
    for (int i = 1; i <= pm.Count; ++i) {
        // `fileIndex` is indexed by PM number, so its entry 0 is not used; PMs beyond its end get
        // -1.
        const int index = static_cast<size_t>(i) < fileIndex.size() ? fileIndex[i] : -1;
        t += std::to_string(index) + " " + formatSci23(pm.AreaAngle[i]) + kEol;
    }
    return t;
}

std::optional<std::vector<AreaPlacement>> readAreaPlacement(const std::string& path, int count) {
    auto text = readTextFile(path);
    if (!text) return std::nullopt;
    std::vector<AreaPlacement> out;
    for (const std::string& line : splitLines(*text)) {
        // Tested before the line is parsed, so lines after the first `count` entries may hold
        // anything.
        if (static_cast<int>(out.size()) == count) break;
        if (blank(line)) continue;
        auto t = tokens(line);
        if (t.size() < 2) return std::nullopt;
        auto i = parseInt(t[0]);
        auto a = parseReal(t[1]);
        if (!i || !a) return std::nullopt;
        out.push_back({*i, *a});
    }
    if (static_cast<int>(out.size()) != count) return std::nullopt;
    return out;
}

}  // namespace zarp
