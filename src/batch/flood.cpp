/*
 * Turns flood options and events into text and back, with no event loop and no random numbers of
 * its own. The parsers give nullopt with a reason in the caller's error string when the input is
 * not exactly what they expect. The line builders return one complete piece of text including its
 * CR LF, which the caller appends in event order. PM arrays and hits are counted from 1 and gains
 * from 0, so PM k uses gains[k - 1] throughout.
 */
#include "batch/flood.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "core/numeric.h"
#include "core/text_format.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

const char* const kEol = "\r\n";

// The shortest text that reads back as the same double.
std::string exact(double v) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308.
    // to_chars writes no closing zero, so the string is cut at r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool parseDouble(std::string_view s, double& v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "1.5x" fails. from_chars also reads "inf" and "nan",
    // which the last test refuses.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

FloodFiles floodFilesOf(const std::string& events) {
    const fs::path p(events);
    // Only the last extension goes: "out/run.v2.dat" has the stem "run.v2" and gives
    // "run.v2_pm.dat".
    const std::string stem = p.stem().string();
    FloodFiles f;
    f.events = p.filename().string();
    f.positions = stem + "_pm.dat";
    f.pmtMap = "PMTmap.dat";
    f.parameters = stem + ".ini";
    f.truth = stem + "_truth.dat";
    return f;
}

std::optional<FloodArea> parseFloodArea(const std::string& text, std::string& error) {
    double v[4];
    std::string_view rest(text);
    for (int i = 0; i < 4; ++i) {
        // The fourth piece takes all that is left, so a fifth number leaves a comma in it and
        // parseDouble refuses the text.
        const size_t comma = i < 3 ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos || !parseDouble(rest.substr(0, comma), v[i])) {
            error = "--area wants X0,Y0,X1,Y1 in um (four numbers), not \"" + text + "\"";
            return std::nullopt;
        }
        // After the last piece comma + 1 lies one past the end, and remove_prefix must not be
        // given more than the size.
        rest.remove_prefix(std::min(rest.size(), comma + 1));
    }
    // Equal edges are refused too, so an accepted area has a width and a height above zero.
    if (!(v[0] < v[2]) || !(v[1] < v[3])) {
        error = "--area " + text + ": X0 must be below X1 and Y0 below Y1";
        return std::nullopt;
    }
    return FloodArea{v[0], v[1], v[2], v[3]};
}

FloodArea arrayFloodArea(const PmArray& pm, double pmHalfSize) {
    // Without PMs there is no box to widen; the area is then one PM size around the origin.
    if (pm.Count < 1) return {-pmHalfSize, -pmHalfSize, pmHalfSize, pmHalfSize};
    // Starts from PM 1 instead of zeros, which would pull the origin into the box of an array
    // lying off centre. Centres from -30 to 30 with a half size of 12.5 give -42.5 to 42.5.
    FloodArea a{pm.X[1], pm.Y[1], pm.X[1], pm.Y[1]};
    for (int k = 2; k <= pm.Count; ++k) {
        a.x0 = std::min(a.x0, pm.X[k]);
        a.x1 = std::max(a.x1, pm.X[k]);
        a.y0 = std::min(a.y0, pm.Y[k]);
        a.y1 = std::max(a.y1, pm.Y[k]);
    }
    a.x0 -= pmHalfSize;
    a.y0 -= pmHalfSize;
    a.x1 += pmHalfSize;
    a.y1 += pmHalfSize;
    return a;
}

std::optional<std::vector<double>> readFloodGains(const std::string& path, int pmCount, std::string& error) {
    InputFile f;  // a line per PM
    std::string why;
    if (!f.open(path, kMiB, why)) {
        error = "Cannot read the gains file " + path + ": " + why;
        return std::nullopt;
    }
    std::vector<double> gains;
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        // Skipped lines count as well, so the number in an error is the line as an editor shows
        // it.
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        double g = 0.0;
        // parseDouble drops the blanks and the CR around the number. Written as a negated
        // comparison, the test refuses zero as well as negative gains.
        if (!parseDouble(line, g) || !(g > 0.0)) {
            error = path + ":" + std::to_string(number) + ": a gain is one positive number per line, not \"" +
                    line + "\"";
            return std::nullopt;
        }
        gains.push_back(g);
    }
    // Gains are matched to PMs by position alone, so one line too many or too few could shift them
    // unnoticed.
    if (static_cast<int>(gains.size()) != pmCount) {
        error = "The gains file " + path + " holds " + std::to_string(gains.size()) + " gains for " +
                std::to_string(pmCount) + " PMs";
        return std::nullopt;
    }
    return gains;
}

int64_t gainedHits(int32_t hits, double gain) {
    // 3 hits at a gain of 1.2 are 3.6 and become 4.
    return roundToInt(hits * gain);
}

std::string floodExperimentalHeader(int pmCount, bool energy) {
    std::string t =
        "> Flood data (one row = one event): PMT#1 ... PMT#" + std::to_string(pmCount) + " signals";
    if (energy) t += ", event energy";
    return t + kEol;
}

std::string floodExperimentalLine(const PmSignals& sg, const std::vector<double>& gains, bool energy,
                                  double eventEnergy) {
    std::string t;
    const int n = static_cast<int>(gains.size());
    for (int k = 1; k <= n; ++k) {
        if (k > 1) t += ' ';
        // Not rounded, unlike the logger line: 3 hits at a gain of 1.5 are written as 4.5.
        t += exact(sg.Hits[k] * gains[k - 1]);
    }
    if (energy) t += ' ' + exact(eventEnergy);
    return t + kEol;
}

std::string floodPmPositionsText(const PmArray& pm) {
    std::string t;
    for (int k = 1; k <= pm.Count; ++k) t += exact(pm.X[k]) + ' ' + exact(pm.Y[k]) + kEol;
    return t;
}

std::string floodLoggerLine(int32_t x, int32_t y, double recX, double recY, const PmSignals& sg,
                            const std::vector<double>& gains, bool energy, double eventEnergy) {
    std::string t =
        std::to_string(x) + ' ' + std::to_string(y) + ' ' + formatSci23(recX) + ' ' + formatSci23(recY) + ' ';
    const int n = static_cast<int>(gains.size());
    // Every count brings its own blank, which is why the energy follows without one. Without
    // energy the line ends in a blank before the CR LF.
    for (int k = 1; k <= n; ++k) t += std::to_string(gainedHits(sg.Hits[k], gains[k - 1])) + ' ';
    if (energy) t += formatSci23(eventEnergy);
    return t + kEol;
}

std::string floodTruthHeader(const std::string& eventsName, int64_t events, const FloodArea& area,
                             int32_t seed, const std::vector<double>& gains) {
    std::string t = "> Flood truth of " + eventsName + ": " + std::to_string(events) +
                    " events uniform over X " + exact(area.x0) + " .. " + exact(area.x1) + ", Y " +
                    exact(area.y0) + " .. " + exact(area.y1) + " um, seed " + std::to_string(seed) + kEol;
    t += "> Relative gains of PMT#1, 2, 3, ...:";
    for (double g : gains) t += ' ' + exact(g);
    t += kEol;
    t += std::string("> Format (one row = one event): Xtrue[um] Ytrue[um]") + kEol;
    return t;
}

std::string floodTruthLine(int32_t x, int32_t y) {
    return std::to_string(x) + ' ' + std::to_string(y) + kEol;
}

}  // namespace zarp
