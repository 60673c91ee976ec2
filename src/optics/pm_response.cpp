/*
 * Turns measured PM response data into lookup tables and plots. Text lines become number pairs
 * through responseFileTokens and readResponsePairs; BuildAngularTable and BuildPhsTable work on
 * such pair lists and leave their results in OpticsState, where the plot functions read them, so a
 * table has to be built before it is plotted. Area data take a separate path: ReadAreaFile gives a
 * grid, MapAreaData resamples it onto a fixed map and AreaMeanOf averages that map. Dark counts
 * and ADC limits are short formulas at the end.
 */
#include "optics/pm_response.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "core/text_format.h"
#include "geometry/photocathode.h"

namespace zarp {

// Runs of separators yield no empty tokens. The comma separates too, so a decimal comma splits a
// number: "0,95" gives "0" and "95".
std::vector<std::string> responseFileTokens(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
            if (!cur.empty()) out.push_back(std::move(cur)), cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

bool blankResponseLine(const std::string& line) {
    return responseFileTokens(line).empty();
}

// Appends to out and returns false at the first line that does not begin with two numbers, leaving
// the earlier pairs in out. maxLines 0 means no limit; otherwise a further non-blank line ends the
// reading with true and sets tooMany. With maxLines 2 and an empty out, a third data line is never
// parsed.
bool readResponsePairs(std::istream& in, size_t maxLines, std::vector<std::pair<double, double>>& out,
                       bool* tooMany) {
    std::string line;
    if (tooMany) *tooMany = false;
    while (std::getline(in, line)) {
        if (blankResponseLine(line)) continue;
        if (maxLines && out.size() == maxLines) {
            if (tooMany) *tooMany = true;
            return true;
        }
        const auto tok = responseFileTokens(line);
        if (tok.size() < 2) return false;
        const auto a = parseReal(tok[0]), b = parseReal(tok[1]);
        if (!a || !b) return false;
        out.emplace_back(*a, *b);
    }
    return true;
}

// ---- angular response ----------------------------------------------------------------------------

std::string AngularDataProblem(const std::vector<std::pair<double, double>>& p) {
    if (p.empty()) return "No data in the file.";
    std::string reason;
    // Later tests overwrite reason, so the last one that fails is reported. Equal neighbouring
    // angles pass, as BuildAngularTable handles them.
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].first < p[i - 1].first) reason = "Reducing angles were found.";
    if (p.front().first != 0.0) reason = "Data do not starts with 0 degrees.";
    if (p.back().first != 90.0) reason = "Data do not end with 90 degrees.";
    if (p.front().second == 0.0) reason = "0 sensitivity at 0 degrees.";
    return reason;
}

// Entry i holds the sensitivity at the angle whose sine is (i - 1) / 1000, so 30 degrees falls on
// entry 501. Interpolation is linear in the angle, not in the sine: between 1.0 at 0 and 0.8 at 30
// degrees, entry 251 (sine 0.25, 14.48 degrees) gets about 0.903. Empty data leave the table as it
// was.
void BuildAngularTable(OpticsState& o) {
    constexpr double kDeg = kPi / 180.0;
    const auto& d = o.AngularData;
    if (d.empty()) return;
    if (d.size() == 1) {
        std::fill(o.AngularTable.begin() + 1, o.AngularTable.end(), d[0].second);
        return;
    }
    for (size_t p = 0; p + 1 < d.size(); ++p) {
        const double a1 = d[p].first * kDeg, v1 = d[p].second;
        const double a2 = d[p + 1].first * kDeg, v2 = d[p + 1].second;
        const int from = std::max(1, static_cast<int>(roundToInt(std::sin(a1) * 1000.0 + 1.0)));
        const int to = std::min(kAngularPoints, static_cast<int>(roundToInt(std::sin(a2) * 1000.0)) + 1);
        for (int i = from; i <= to; ++i) {
            // The end entries take the file's values directly. Testing them first also keeps the
            // first coefficient in entry 1 when 0 degrees is repeated.
            if (i == 1)
                o.AngularTable[i] = d.front().second;
            else if (i == kAngularPoints)
                o.AngularTable[i] = d.back().second;
            else if (a2 == a1)  // repeated angle: the later coefficient holds
                o.AngularTable[i] = v2;
            else
                o.AngularTable[i] = v1 + (std::asin((i - 1) / 1000.0) - a1) * (v2 - v1) / (a2 - a1);
        }
    }
}

double AngularNorm(const OpticsState& o) {
    return o.AngularMax > 1.0 ? o.AngularMax : 1.0;
}

GeneratorHistogram AngularPlot(const OpticsState& o) {
    GeneratorHistogram h;
    h.kind = "Angular response";
    h.xCaption = "Angle of incidence, degrees";
    h.yCaption = "Relative sensitivity";
    double ymax = 0.0;
    for (int a = 0; a <= 90; ++a) {
        const double sn = std::sin(a * kPi / 180.0);
        const int i = std::clamp(static_cast<int>(roundToInt(sn * 1000.0)) + 1, 1, kAngularPoints);
        h.x.push_back(a);
        h.y.push_back(o.AngularTable[i]);
        ymax = std::max(ymax, o.AngularTable[i]);
    }
    h.xmin = 0;
    h.xmax = 90;
    h.ymin = 0;
    h.ymax = ymax;
    return h;
}

// ---- area response -------------------------------------------------------------------------------

namespace {

// The tokens of a stream one at a time, separated as in responseFileTokens.
class TokenStream {
public:
    explicit TokenStream(std::istream& in) : in_(in) {}
    // The separator that ends a token is consumed with it, and line ends count like any other, so
    // a grid may be broken into lines anywhere. A last token with no separator after it is still
    // returned.
    std::optional<std::string> next() {
        std::string t;
        for (char c; in_.get(c);) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
                if (!t.empty()) return t;
            } else {
                t.push_back(c);
            }
        }
        if (!t.empty()) return t;
        return std::nullopt;
    }

private:
    std::istream& in_;
};

}  // namespace

std::optional<AreaFileData> ReadAreaFile(const std::string& path, std::string& error) {
    InputFile in;
    std::string why;
    if (!in.open(path, UINT64_MAX, why)) {
        error = "Error opening area sensitivity file!";
        return std::nullopt;
    }
    // A token stream: header token, Nx, dx, Ny, dy, then the values; nothing after the declared grid
    // is read.
    TokenStream tok(in);
    AreaFileData d;
    const bool named = tok.next().has_value();
    auto header = [&]() -> std::optional<double> {
        auto t = named ? tok.next() : std::nullopt;
        return t ? parseReal(*t) : std::nullopt;
    };
    const auto nx = header(), dx = header(), ny = header(), dy = header();
    // The range tests come before the conversion to int and the allocation, so the grid holds at
    // most 101 x 101 values.
    if (!named || !nx || !dx || !ny || !dy || *nx != std::floor(*nx) || *ny != std::floor(*ny) || *nx < 1 ||
        *ny < 1 || *nx > 101 || *ny > 101 || *dx <= 0 || *dy <= 0) {
        error = "Error opening area sensitivity file!";
        return std::nullopt;
    }
    d.nx = static_cast<int>(*nx);
    d.ny = static_cast<int>(*ny);
    d.dx = *dx;
    d.dy = *dy;
    d.v.assign(static_cast<size_t>(d.nx) * d.ny, 0.0);
    for (int iy = 1; iy <= d.ny; ++iy)
        for (int ix = 1; ix <= d.nx; ++ix) {
            const auto t = tok.next();
            const auto v = t ? parseReal(*t) : std::nullopt;
            if (!v) {
                error = "Bad data point: ix= " + std::to_string(ix) + " iy= " + std::to_string(iy);
                return std::nullopt;
            }
            if (*v > 1.0) {
                error = ">1 value in the area file!";
                return std::nullopt;
            }
            d.v[static_cast<size_t>(iy - 1) * d.nx + (ix - 1)] = *v;
        }
    return d;
}

// Goes through the map's cells and looks each one up in the file's grid, turned by angle, so the
// rotation leaves no cell unvisited. Cell 31 is the centre, and cells are 1000 apart.
AreaMap MapAreaData(const AreaFileData& d, double angle) {
    AreaMap m;
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int b = 1; b <= kAreaMapSide; ++b)
        for (int a = 1; a <= kAreaMapSide; ++a) {
            const double x0 = (a - 31) * 1000.0, y0 = (b - 31) * 1000.0;
            const double x = angle == 0.0 ? x0 : x0 * ca - y0 * sa;
            const double y = angle == 0.0 ? y0 : x0 * sa + y0 * ca;
            // Fractional column counted from 1, with the grid centred on the origin: for nx = 3
            // and x = 0 it is 2, the middle one, whatever dx is.
            double tx = ((d.nx + 1) * d.dx / 2 + x) / d.dx;
            double ty = ((d.ny + 1) * d.dy / 2 + y) / d.dy;
            double v = 0.0;
            if (!(tx < 0.49 || tx > d.nx + 0.51 || ty < 0.49 || ty > d.ny + 0.51)) {
                // A single column or row has no neighbour to interpolate towards.
                tx = d.nx == 1 ? 1.0 : std::clamp(tx, 1.0, d.nx - 0.01);
                // The upper limit keeps a neighbour at j0 + 1: for ny = 3, ty = 3.2 becomes 2.99,
                // which mixes rows 2 and 3 with weights 0.01 and 0.99.
                ty = d.ny == 1 ? 1.0 : std::clamp(ty, 1.0, d.ny - 0.01);
                const int i0 = static_cast<int>(tx), j0 = static_cast<int>(ty);
                const int i1 = std::min(i0 + 1, d.nx), j1 = std::min(j0 + 1, d.ny);
                const double fx = tx - i0, fy = ty - j0;
                v = d.at(i0, j0) * (1 - fx) * (1 - fy) + d.at(i1, j0) * fx * (1 - fy) +
                    d.at(i0, j1) * (1 - fx) * fy + d.at(i1, j1) * fx * fy;
            }
            m.at(a - 1, b - 1) = v;
        }
    return m;
}

// Averages the cells strictly within a circle of radius halfSize: 1500 takes the 9 cells with a
// squared distance below 2.25. A mean of 0, or a circle without cells, sets zero and returns a
// small positive number instead, for those 9 cells 0.0001 / 9.
double AreaMeanOf(const AreaMap& m, double halfSize, bool& zero) {
    const double r2 = (halfSize / 1000.0) * (halfSize / 1000.0);
    double sum = 0.0;
    int cells = 0;
    for (int b = 1; b <= kAreaMapSide; ++b)
        for (int a = 1; a <= kAreaMapSide; ++a)
            if ((a - 31) * (a - 31) + (b - 31) * (b - 31) < r2) {
                sum += m.at(a - 1, b - 1);
                ++cells;
            }
    const double mean = cells ? sum / cells : 0.0;
    zero = mean == 0.0;
    return zero ? 0.0001 / std::max(cells, 1) : mean;
}

// One number is drawn for any shape, so the stream advances alike. Shapes 1 and 2 pick one of four
// or six equal turns: u = 0.6 gives 2 * 1.5708 or 3 * 1.0472. Otherwise the angle is continuous.
double RandomAreaAngle(int shape, Rng& g) {
    // The program's own constants for the turns (pi as 3.1415926, quarter and sixth turns rounded).
    const double u = g.Uniform();
    if (shape == 1) return static_cast<double>(truncToInt(4.0 * u)) * 1.5708;
    if (shape == 2) return static_cast<double>(truncToInt(6.0 * u)) * 1.0472;
    return 2.0 * kPi7Decimals * u;
}

std::string AreaListName(const std::string& path) {
    const auto p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// ---- gains ---------------------------------------------------------------------------------------

// ---- single-photoelectron spectrum ---------------------------------------------------------------

bool BuildPhsTable(const std::vector<std::pair<double, double>>& p, OpticsState& o, std::string& error) {
    // Fewer than three points leave no share to distribute (the factor n - 1 is 0 or negative).
    if (p.size() < 3) {
        error = "PHS file must hold at least 3 points";
        return false;
    }
    // Counts are never negative, and amplitudes lie within what a pulse-height analyser records: a
    // point outside would take the shares or the generator's bins beyond any integer.
    for (const auto& [x, y] : p) {
        // Written as negated comparisons so that NaN is rejected too.
        if (!(y >= 0.0) || !(std::fabs(x) <= kMaxPhsAmplitude)) {
            error = "File I/O or format problems";
            return false;
        }
    }
    const int n = static_cast<int>(p.size()) - 1;
    double S = 0.0, SX = 0.0;
    for (const auto& [x, y] : p) {
        S += y;
        SX += x * y;
    }
    // S and the mean SX / S are divisors below, and a negative mean would flip the sign of the
    // amplitudes.
    if (!(S > 0.0) || !(SX > 0.0)) {
        error = "File I/O or format problems";
        return false;
    }
    const double m = SX / S;
    std::vector<double> table;
    double carry = 0.0;
    for (const auto& [x, y] : p) {
        // Each amplitude is repeated in proportion to its count, about (n - 1) * 100 entries in
        // all, so a uniformly chosen entry follows the spectrum. carry hands the fraction lost by
        // truncation to the next point: three equal counts (n = 2) give 33.33, then 33.67, then
        // about 34.
        const double q = (n - 1) * y * 100.0 / S + carry;
        const int64_t copies = std::max<int64_t>(0, truncToInt(q));
        carry = q - std::floor(q);
        for (int64_t c = 0; c < copies && table.size() < static_cast<size_t>(kMaxPhsEntries); ++c)
            table.push_back(x / m);
    }
    if (table.empty()) {
        error = "File I/O or format problems";
        return false;
    }
    // o is changed only from here on, after the last check, so rejected data leave the earlier
    // table in place.
    o.PhsTable = std::move(table);
    o.PhsLast = static_cast<int>(o.PhsTable.size()) - 1;
    o.PhsMin = p.front().first / m;
    o.PhsMax = p.back().first / m;
    o.PhsPoints = n;
    return true;
}

void ClearPhsTable(OpticsState& o) {
    o.PhsTable.clear();
    o.PhsLast = -1;
    o.PhsMin = o.PhsMax = 0.0;
    o.PhsPoints = 0;
}

GeneratorHistogram PhsTestHistogram(const OpticsState& o, Rng& g) {
    GeneratorHistogram h;
    h.kind = "spectrum";
    h.xCaption = "Number of effective photoelectrons (average = 1)";
    h.yCaption = "Detected events";
    const int n = std::max(1, o.PhsPoints);
    const double width = (o.PhsMax - o.PhsMin) / n;
    h.x.resize(static_cast<size_t>(n) + 1);
    h.y.assign(static_cast<size_t>(n) + 1, 0.0);
    for (int j = 0; j <= n; ++j) h.x[j] = o.PhsMin + (o.PhsMax - o.PhsMin) * j / n;
    for (int i = 0; i < 10001; ++i) {
        const double A = DrawAmplitude(o, g);
        // Clamped before the conversion: a table drawn from unsorted points has amplitudes beyond its
        // last point.
        const double q = width > 0.0 ? (A - o.PhsMin) / width : 0.0;
        // Bins are centred on the nodes h.x: from 0 to 2 with n = 4, an amplitude of 0.7 gives q =
        // 1.4 and counts at 0.5. The second test is negated so that NaN would land in bin 0 as
        // well.
        const int bin = q >= n ? n : !(q > 0.0) ? 0 : static_cast<int>(roundToInt(q));
        h.y[bin] += 1.0;
    }
    h.xmin = o.PhsMin;
    h.xmax = o.PhsMax;
    h.ymin = 0.0;
    h.ymax = *std::max_element(h.y.begin(), h.y.end());
    return h;
}

// ---- Phi-Theta filter ----------------------------------------------------------------------------

GeneratorHistogram PhiThetaPlot(const OpticsState& o, double theta) {
    GeneratorHistogram h;
    h.kind = "PhiThetaFilter";
    h.xCaption = "Phi, degrees";
    h.yCaption = "Relative transmission";
    // Takes the nearest 5-degree row without interpolating: theta 12 gives row 2, the one for 10
    // degrees.
    const int row = std::clamp(static_cast<int>(roundToInt(theta / 5.0)), 0, kPhiThetaRows - 1);
    for (int c = 0; c < kPhiThetaColumns; ++c) {
        h.x.push_back(c * 5.0);
        h.y.push_back(o.PhiThetaFilter[static_cast<size_t>(row)][static_cast<size_t>(c)]);
    }
    h.xmin = 0;
    h.xmax = 360;
    h.ymin = 0;
    // Keeps the axis from having zero height when the whole row is 0.
    h.ymax = std::max(1e-9, *std::max_element(h.y.begin(), h.y.end()));
    return h;
}

// ---- SiPM dark counts ----------------------------------------------------------------------------

double DarkCountProbability(double ratePerPm, double time, int pixelsSide) {
    // The PM's expected counts in time are shared among side * side pixels: 5 counts on 10 by 10
    // pixels give 0.05. A side below 1 counts as 1, which avoids a division by zero.
    const double side = std::max(1, pixelsSide);
    return ratePerPm * time / (side * side);
}

// ---- read-out electronics ------------------------------------------------------------------------

int64_t ElectronicsIncrement(int digStep) {
    return int64_t{1} << std::clamp(digStep, 0, 12);
}

// For 12 bits and digStep 1 the result is 2 * 4095 = 8190. Both arguments are clamped before the
// shifts, so settings out of range give the nearest limit: 20 bits count as 18.
int64_t ElectronicsMaxCount(int adcBits, int digStep) {
    return ElectronicsIncrement(digStep) * ((int64_t{1} << std::clamp(adcBits, 8, 18)) - 1);
}

}  // namespace zarp
