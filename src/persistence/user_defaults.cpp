/*
 * Keeps two small text files in the defaults folder: the program's switches with a dated
 * simulation number, and the window placements. Building and parsing the text is separate from the
 * file access, which the read and write functions at the end add. Parsing is lenient: it stops at
 * the first line it cannot use and keeps what it took before that. The line order is therefore the
 * format, and each writer must stay in step with its parser.
 */
#include "persistence/user_defaults.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/file_io.h"
#include "core/sim_number.h"
#include "core/text_format.h"

namespace zarp {

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

std::optional<std::string> readFile(const std::filesystem::path& p) {
    // The defaults and window places are a few kilobytes.
    std::string why;
    return readRegularFile(p.string(), kMiB, why);
}

// A failure to create the folder is not reported by itself; it shows when saveFile then cannot
// write. An empty string from saveFile means success.
bool writeFile(const std::filesystem::path& p, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    return saveFile(p.string(), text).empty();
}

// Windows whose line holds a size as well.
bool lineHasSize(int line) {
    // Line numbers count from 0. placementText and parsePlacement both ask here, so the written
    // and the expected number of values per line agree.
    return line == 1 || line == 2;
}

}  // namespace

std::string userDefaultsText(const UserDefaultFields& m, const LocalDateTime& today) {
    // The advance is made on a copy: with 41 in use the file gets 42, while m.SimNumber stays 41.
    // At kMaxSimNumber the number is written unchanged.
    int32_t sim = m.SimNumber;
    if (m.advanceSimNumber && sim < kMaxSimNumber) ++sim;
    std::string t;
    t += m.Saveplacementonexit1 ? "1\r\n" : "0\r\n";
    t += m.Alwayssaveparametersonexit1 ? "1\r\n" : "0\r\n";
    t += m.Alwaysloadparametersonprogramstart1 ? "1\r\n" : "0\r\n";
    // The date goes with the number so that applyUserDefaults can tell whether the number was
    // saved on the same day.
    t += formatSci23(static_cast<double>(dateSerial(today))) + " " + std::to_string(sim) + "\r\n";
    // A file of the classic stream keeps its four lines.
    if (m.parallelStreams && *m.parallelStreams) t += "1\r\n";
    return t;
}

void applyUserDefaults(const UserDefaultFields& m, const std::string& text, const LocalDateTime& today) {
    auto lines = splitLines(text);
    // The fields can be written through a const UserDefaultFields because they refer to variables
    // held elsewhere; a change made here is seen there at once.
    bool* switches[3] = {&m.Saveplacementonexit1, &m.Alwayssaveparametersonexit1,
                         &m.Alwaysloadparametersonprogramstart1};
    // Each switch is set as soon as its line is read, so a bad second line still leaves the first
    // one applied. An integer other than 1 means off.
    for (int i = 0; i < 3; ++i) {
        if (i >= static_cast<int>(lines.size())) return;
        auto w = words(lines[i]);
        if (w.empty()) return;
        auto v = parseInt(w[0]);
        if (!v) return;
        *switches[i] = *v == 1;
    }
    if (lines.size() < 4) return;
    auto w = words(lines[3]);
    if (w.size() < 2) return;
    auto date = parseReal(w[0]);
    auto num = parseInt(w[1]);
    if (!date || !num) return;
    // A serial no day can have is not today.
    const auto day = checkedTruncToInt(std::floor(*date), INT64_MIN, INT64_MAX);
    // On another day, or with a number out of range, m.SimNumber keeps its value. The date is
    // floored first, so a serial with a time fraction still matches its day.
    if (day && *day == dateSerial(today) && *num >= 1 && *num <= kMaxSimNumber) m.SimNumber = *num;
    // With only four lines the stream switch is left as it was, not set to off; a caller that
    // wants off as the default must set it before the call.
    if (!m.parallelStreams || lines.size() < 5) return;
    w = words(lines[4]);
    if (w.empty()) return;
    if (auto v = parseInt(w[0])) *m.parallelStreams = *v == 1;
}

std::string placementText(const WindowPlacement& p) {
    std::string t;
    for (int i = 0; i < kPlacementLines; ++i) {
        t += std::to_string(p[i].left) + " " + std::to_string(p[i].top);
        if (lineHasSize(i)) t += " " + std::to_string(p[i].width) + " " + std::to_string(p[i].height);
        t += "\r\n";
    }
    return t;
}

WindowPlacement parsePlacement(const std::string& text) {
    WindowPlacement p{};
    auto lines = splitLines(text);
    for (int i = 0; i < kPlacementLines && i < static_cast<int>(lines.size()); ++i) {
        auto w = words(lines[i]);
        size_t need = lineHasSize(i) ? 4 : 2;
        if (w.size() < need) break;
        std::vector<int> v;
        // The break leaves only this inner loop, so the size test after it is what ends the
        // parsing when a value is not an integer.
        for (size_t k = 0; k < need; ++k) {
            auto n = parseInt(w[k]);
            if (!n) break;
            v.push_back(*n);
        }
        if (v.size() < need) break;
        // Reached only when the whole line has parsed. Windows from the first bad or absent line
        // on keep zeros and hasPosition false.
        p[i].left = v[0];
        p[i].top = v[1];
        p[i].hasPosition = true;
        if (lineHasSize(i)) {
            p[i].width = v[2];
            p[i].height = v[3];
            // Width and height are stored for both lines that hold a size, but only the TLSform
            // entry is marked as having one.
            p[i].hasSize = (i == static_cast<int>(WindowId::TLSform));
        }
    }
    return p;
}

bool writeUserDefaults(const UserDefaultFields& d, const std::string& defaultsDir,
                       const LocalDateTime& today) {
    return writeFile(std::filesystem::path(defaultsDir) / kUserDefaultsFile, userDefaultsText(d, today));
}

bool writePlacement(const WindowPlacement& p, const std::string& defaultsDir) {
    return writeFile(std::filesystem::path(defaultsDir) / kPlacementFile, placementText(p));
}

void readUserDefaults(const UserDefaultFields& d, const std::string& defaultsDir,
                      const LocalDateTime& today) {
    // Without a readable file the fields keep the values they had before the call.
    if (auto t = readFile(std::filesystem::path(defaultsDir) / kUserDefaultsFile))
        applyUserDefaults(d, *t, today);
}

WindowPlacement readPlacement(const std::string& defaultsDir) {
    if (auto t = readFile(std::filesystem::path(defaultsDir) / kPlacementFile)) return parsePlacement(*t);
    // hasPosition is false in every entry here, which sets this result apart from resetPlacement,
    // where it is true throughout.
    return WindowPlacement{};
}

WindowPlacement resetPlacement() {
    WindowPlacement p{};
    // Left and top stay 0 from the initialisation; the flag makes 0, 0 count as a real position.
    for (auto& w : p) w.hasPosition = true;
    for (WindowId id : {WindowId::TPMTform, WindowId::TLSform}) {
        auto& w = p[static_cast<int>(id)];
        w.width = w.height = 600;
        w.hasSize = true;
    }
    return p;
}

}  // namespace zarp
