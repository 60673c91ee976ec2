#include "optics/pm_response.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/text_format.h"
#include "geometry/photocathode.h"
#include "optics/expected_photoelectrons.h"
#include "view/histogram_plot.h"

namespace zarp {

namespace {

constexpr const char* kDataFilter = "Data file|*.dat|All files|*.*";

std::vector<std::string> splitTokens(const std::string& line) {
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

bool blank(const std::string& line) {
    return splitTokens(line).empty();
}

// Lines of "a b" reals. Blank lines are skipped; `maxLines` limits what is read (0: no limit) and
// `tooMany` reports a further non-blank line. False on a line that is not two numbers.
bool readPairs(std::istream& in, size_t maxLines, std::vector<std::pair<double, double>>& out,
               bool* tooMany) {
    std::string line;
    if (tooMany) *tooMany = false;
    while (std::getline(in, line)) {
        if (blank(line)) continue;
        if (maxLines && out.size() == maxLines) {
            if (tooMany) *tooMany = true;
            return true;
        }
        const auto tok = splitTokens(line);
        if (tok.size() < 2) return false;
        const auto a = parseReal(tok[0]), b = parseReal(tok[1]);
        if (!a || !b) return false;
        out.emplace_back(*a, *b);
    }
    return true;
}

void refreshExpected(RunState& s) {
    if (s.settings.sim.cbCompareAnalytic) ExpectedPhotoelectrons(s);
}

}  // namespace

// ---- angular response ----------------------------------------------------------------------------

std::string AngularDataProblem(const std::vector<std::pair<double, double>>& p) {
    if (p.empty()) return "No data in the file.";
    std::string reason;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].first < p[i - 1].first) reason = "Reducing angles were found.";
    if (p.front().first != 0.0) reason = "Data do not starts with 0 degrees.";
    if (p.back().first != 90.0) reason = "Data do not end with 90 degrees.";
    if (p.front().second == 0.0) reason = "0 sensitivity at 0 degrees.";
    return reason;
}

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

bool LoadAngular(RunState& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        s.host->message("Cannot open this file for reading!");
        return false;
    }
    std::vector<std::pair<double, double>> pts;
    if (!readPairs(in, kAngularPoints, pts, nullptr)) {
        s.host->message("Angle input data are invalid! A line is not a pair of numbers.");
        return false;
    }
    const std::string reason = AngularDataProblem(pts);
    if (!reason.empty()) {
        s.host->message("Angle input data are invalid! " + reason);
        return false;
    }
    OpticsState& o = s.optics;
    const double first = pts.front().second;
    o.AngularMax = 0.0;
    for (auto& p : pts) {
        p.second /= first;
        o.AngularMax = std::max(o.AngularMax, p.second);
    }
    o.AngularData = std::move(pts);
    o.AngularTable.fill(0.0);
    BuildAngularTable(o);
    s.flags.AngularLoaded = true;
    s.settings.optics.AngularFile = path;
    s.flags.LrfReady = false;
    if (s.settings.sim.cbApplyAngular) ApplyAngularSwitch(s);
    return true;
}

bool LoadAngularDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load angular response of the PMTs";
    r.filter = kDataFilter;
    if (!s.optics.LastDialogAngular) r.initialDir = s.ProgramDir + "/Area+Angle/ANGLE";
    auto path = s.host->openFileDialog(r);
    s.optics.LastDialogAngular = true;
    if (!path) return false;
    return LoadAngular(s, *path);
}

void ApplyAngularSwitch(RunState& s) {
    const bool on = s.settings.sim.cbApplyAngular && s.flags.AngularLoaded;
    s.flags.LrfReady = false;
    InvalidateResults(s);
    s.AngularNorm = on ? AngularNorm(s.optics) : 1.0;
    refreshExpected(s);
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

bool ShowAngular(RunState& s) {
    return PlotHistogram(s.graph, AngularPlot(s.optics));
}

// ---- area response -------------------------------------------------------------------------------

std::optional<AreaFileData> ReadAreaFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Error opening area sensitivity file!";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // Whole file as a token stream: header token, Nx, dx, Ny, dy, then the values.
    std::vector<std::string> tok = splitTokens(text);
    AreaFileData d;
    auto header = [&](size_t i) -> std::optional<double> {
        return i < tok.size() ? parseReal(tok[i]) : std::nullopt;
    };
    const auto nx = header(1), dx = header(2), ny = header(3), dy = header(4);
    if (tok.empty() || !nx || !dx || !ny || !dy || *nx != std::floor(*nx) || *ny != std::floor(*ny) ||
        *nx < 1 || *ny < 1 || *nx > 101 || *ny > 101 || *dx <= 0 || *dy <= 0) {
        error = "Error opening area sensitivity file!";
        return std::nullopt;
    }
    d.nx = static_cast<int>(*nx);
    d.ny = static_cast<int>(*ny);
    d.dx = *dx;
    d.dy = *dy;
    d.v.assign(static_cast<size_t>(d.nx) * d.ny, 0.0);
    size_t t = 5;
    for (int iy = 1; iy <= d.ny; ++iy)
        for (int ix = 1; ix <= d.nx; ++ix, ++t) {
            const auto v = t < tok.size() ? parseReal(tok[t]) : std::nullopt;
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

AreaMap MapAreaData(const AreaFileData& d, double angle) {
    AreaMap m;
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int b = 1; b <= kAreaMapSide; ++b)
        for (int a = 1; a <= kAreaMapSide; ++a) {
            const double x0 = (a - 31) * 1000.0, y0 = (b - 31) * 1000.0;
            const double x = angle == 0.0 ? x0 : x0 * ca - y0 * sa;
            const double y = angle == 0.0 ? y0 : x0 * sa + y0 * ca;
            double tx = ((d.nx + 1) * d.dx / 2 + x) / d.dx;
            double ty = ((d.ny + 1) * d.dy / 2 + y) / d.dy;
            double v = 0.0;
            if (!(tx < 0.49 || tx > d.nx + 0.51 || ty < 0.49 || ty > d.ny + 0.51)) {
                // A single column or row has no neighbour to interpolate towards.
                tx = d.nx == 1 ? 1.0 : std::clamp(tx, 1.0, d.nx - 0.01);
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

bool AllPmsHaveArea(const RunState& s) {
    int enabled = 0;
    for (int k = 1; k <= s.pm.Count; ++k) {
        if (s.pm.Disabled[k]) continue;
        ++enabled;
        if (s.pm.AreaFile[k] != 1) return false;
    }
    return enabled > 0;
}

bool LoadAreaFile(RunState& s, int k, const std::string& path, double angle) {
    if (k < 1 || k > s.pm.Count) return false;
    std::string error;
    const auto d = ReadAreaFile(path, error);
    if (!d) {
        s.host->message(error);
        return false;
    }
    s.pm.AreaMaps[k] = MapAreaData(*d, angle);
    s.pm.AreaFile[k] = 1;
    s.pm.AreaAngle[k] = angle;
    s.optics.AreaFileName[k] = path;
    bool zero = false;
    s.optics.AreaMean[k] = AreaMeanOf(s.pm.AreaMaps[k], s.settings.det.PmHalfSize(), zero);
    if (zero)
        s.host->message("Zero integral in PMT number " + std::to_string(k) +
                        ". Assuming it is very small, but non-zero");
    if (AllPmsHaveArea(s)) {
        s.settings.sim.cbApplyArea = true;  // cbAreaDepCopy mirrors it
        s.settings.det.cbLoadArea = true;
    }
    return true;
}

double RandomAreaAngle(int shape, Rng& g) {
    // The program's own constants for the turns (pi as 3.1415926, quarter and sixth turns rounded).
    const double u = g.Uniform();
    if (shape == 1) return static_cast<double>(truncToInt(4.0 * u)) * 1.5708;
    if (shape == 2) return static_cast<double>(truncToInt(6.0 * u)) * 1.0472;
    return 2.0 * kPi7Decimals * u;
}

bool PlaceAreaFiles(RunState& s) {
    const auto& files = s.settings.optics.AreaFiles;
    if (files.empty()) {
        s.host->message("Please add at least one PMT first!");
        return false;
    }
    const double n = static_cast<double>(files.size());
    for (int k = 1; k <= s.pm.Count; ++k) {
        if (s.pm.AreaFile[k] == 1) continue;
        int idx = static_cast<int>(truncToInt(n * s.rng.Uniform() - 0.001));
        idx = std::clamp(idx, 0, static_cast<int>(files.size()) - 1);
        const double angle =
            s.optics.RotateAreaFiles ? RandomAreaAngle(s.settings.det.cbPMTshape, s.rng) : 0.0;
        if (!LoadAreaFile(s, k, files[static_cast<size_t>(idx)], angle)) return false;
    }
    return true;
}

std::string AreaListName(const std::string& path) {
    const auto p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

bool AddAreaFileToList(RunState& s, const std::string& path) {
    std::string error;
    const auto d = ReadAreaFile(path, error);
    if (!d) {
        s.host->message(error == ">1 value in the area file!"
                            ? "Sensitivity values should be from 0 to 1 (inclusive)"
                            : "Problems with file access or file format");
        return false;
    }
    s.settings.optics.AreaFiles.push_back(path);
    return true;
}

bool AddAreaFileDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load area sensitivity of a PMT";
    r.filter = kDataFilter;
    if (!s.optics.AreaDialogUsed) r.initialDir = s.ProgramDir + "/Area+Angle/AREA";
    auto path = s.host->openFileDialog(r);
    s.optics.AreaDialogUsed = true;
    s.optics.LastDialogAngular = false;
    return path && AddAreaFileToList(s, *path);
}

void RemoveAreaListEntry(RunState& s, int index) {
    auto& files = s.settings.optics.AreaFiles;
    if (index < 0 || index >= static_cast<int>(files.size())) return;
    files.erase(files.begin() + index);
    ForgetAreaData(s);
    InvalidateResults(s);
}

void CleanAreaAssignments(RunState& s) {
    ForgetAreaData(s);
    InvalidateResults(s);
}

bool AssignAreaFileAt(RunState& s, int pmNumber, int index) {
    const auto& files = s.settings.optics.AreaFiles;
    if (s.settings.det.cbxPMsi == 1) return false;  // SiPMs have no area response
    if (pmNumber < 1 || pmNumber > s.pm.Count || s.pm.Disabled[pmNumber]) return false;
    if (index < 0 || index >= static_cast<int>(files.size())) return false;
    const double angle = s.optics.RotateAreaFiles ? RandomAreaAngle(s.settings.det.cbPMTshape, s.rng) : 0.0;
    const bool ok = LoadAreaFile(s, pmNumber, files[static_cast<size_t>(index)], angle);
    if (ok) InvalidateResults(s);
    return ok;
}

std::optional<double> AreaValueAt(const RunState& s, int k, double dx, double dy) {
    if (k < 1 || k > s.pm.Count || s.pm.AreaFile[k] != 1) return std::nullopt;
    const int ax = static_cast<int>(roundToInt(dx / 1000.0)) + 30;
    const int ay = static_cast<int>(roundToInt(dy / 1000.0)) + 30;
    if (ax < 0 || ax >= kAreaMapSide || ay < 0 || ay >= kAreaMapSide) return 0.0;
    return s.pm.AreaMaps[k].at(ax, ay);
}

void CompensateArea(RunState& s) {
    PmArray& pm = s.pm;
    if (!s.settings.sim.cbApplyArea) {
        for (int k = 1; k <= pm.Count; ++k) pm.Gain[k] = 1.0;
    } else {
        double best = 0.0;
        for (int k = 1; k <= pm.Count; ++k)
            if (!pm.Disabled[k]) best = std::max(best, s.optics.AreaMean[k]);
        for (int k = 1; k <= pm.Count; ++k)
            if (!pm.Disabled[k]) pm.Gain[k] = s.optics.AreaMean[k] == 0.0 ? 0.0 : best / s.optics.AreaMean[k];
    }
    InvalidateResults(s);
}

void ForgetAreaData(RunState& s) {
    for (int k = 0; k <= kMaxPms; ++k) {
        s.pm.AreaFile[k] = -1;
        s.pm.AreaAngle[k] = 0.0;
        s.pm.AreaMaps[k] = AreaMap{};
        s.optics.AreaMean[k] = 0.0;
        s.optics.AreaFileName[k].clear();
    }
    s.settings.sim.cbApplyArea = false;
}

std::optional<std::pair<double, double>> AreaCentroid(const RunState& s, int k) {
    if (k < 1 || k > s.pm.Count) return std::nullopt;
    const double halfSize = s.settings.det.PmHalfSize();
    const double h = halfSize / 1000.0;
    double sw = 0, sx = 0, sy = 0;
    for (int b = 1; b <= kAreaMapSide; ++b)
        for (int a = 1; a <= kAreaMapSide; ++a) {
            const double dx = a - 31, dy = b - 31;
            const int shape = s.settings.det.cbPMTshape;
            const bool in = shape == 1   ? insideSquare(h, dx, dy)
                            : shape == 2 ? insideHexagon(h, dx, dy)
                                         : dx * dx + dy * dy < halfSize * halfSize * 1e-6;
            if (!in) continue;
            const double w = s.pm.AreaMaps[k].at(a - 1, b - 1);
            sw += w;
            sx += dx * w;
            sy += dy * w;
        }
    if (sw == 0.0) return std::nullopt;
    return std::make_pair(sx / sw * 1000.0, sy / sw * 1000.0);
}

// ---- gains ---------------------------------------------------------------------------------------

bool LoadGains(RunState& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        s.host->message("Cannot open this file for reading!");
        return false;
    }
    std::string line;
    int k = 1;
    while (k <= s.pm.Count && std::getline(in, line)) {
        if (blank(line)) continue;
        const auto tok = splitTokens(line);
        const auto v = parseReal(tok[0]);
        if (!v) break;
        s.pm.Gain[k++] = *v;
    }
    // Gains read before a short or bad file ended stay in force, as the reading left them.
    const bool complete = k > s.pm.Count;
    s.settings.det.cbShowModGains = true;
    InvalidateResults(s);
    if (!complete)
        s.host->message("Read error in the gains file: " + std::to_string(k - 1) + " of " +
                        std::to_string(s.pm.Count) + " gains were read");
    return complete;
}

bool LoadGainsDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load PMT gains";
    r.filter = kDataFilter;
    auto path = s.host->openFileDialog(r);
    s.optics.LastDialogAngular = false;
    return path && LoadGains(s, *path);
}

void GainsToUnity(RunState& s) {
    for (int k = 0; k <= kMaxPms; ++k) s.pm.Gain[k] = 1.0;
    InvalidateResults(s);
}

// ---- single-photoelectron spectrum ---------------------------------------------------------------

bool BuildPhsTable(const std::vector<std::pair<double, double>>& p, OpticsState& o, std::string& error) {
    // Fewer than three points leave no share to distribute (the factor n - 1 is 0 or negative).
    if (p.size() < 3) {
        error = "PHS file must hold at least 3 points";
        return false;
    }
    const int n = static_cast<int>(p.size()) - 1;
    double S = 0.0, SX = 0.0;
    for (const auto& [x, y] : p) {
        S += y;
        SX += x * y;
    }
    if (!(S > 0.0) || !(SX > 0.0)) {
        error = "File I/O or format problems";
        return false;
    }
    const double m = SX / S;
    std::vector<double> table;
    double carry = 0.0;
    for (const auto& [x, y] : p) {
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
    o.PhsTable = std::move(table);
    o.PhsLast = static_cast<int>(o.PhsTable.size()) - 1;
    o.PhsMin = p.front().first / m;
    o.PhsMax = p.back().first / m;
    o.PhsPoints = n;
    return true;
}

bool LoadPhs(RunState& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::pair<double, double>> pts;
    bool tooMany = false;
    if (!in || !readPairs(in, kMaxPhsLines, pts, &tooMany)) {
        s.host->message("File I/O or format problems");
        return false;
    }
    if (tooMany) {
        s.host->message("Too long PHS file: max length is 121");
        return false;
    }
    std::string error;
    OpticsState trial = s.optics;  // the spectrum in force stays until the new one is complete
    if (!BuildPhsTable(pts, trial, error)) {
        s.host->message(error);
        return false;
    }
    s.optics.PhsTable = std::move(trial.PhsTable);
    s.optics.PhsLast = trial.PhsLast;
    s.optics.PhsMin = trial.PhsMin;
    s.optics.PhsMax = trial.PhsMax;
    s.optics.PhsPoints = trial.PhsPoints;
    s.settings.optics.ePHSfilename = path;
    s.flags.PhsLoaded = true;
    s.settings.sim.cbUsePHS = true;  // cbPHS mirrors it
    InvalidateResults(s);
    return true;
}

bool LoadPhsDialog(RunState& s) {
    FileDialogRequest r;
    r.title = "Load pulse hight spectrum of PMTs";
    r.filter = kDataFilter;
    r.initialDir = s.ProgramDir;
    auto path = s.host->openFileDialog(r);
    s.optics.LastDialogAngular = false;
    return path && LoadPhs(s, *path);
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
        int bin = width > 0.0 ? static_cast<int>(roundToInt((A - o.PhsMin) / width)) : 0;
        bin = std::clamp(bin, 0, n);
        h.y[bin] += 1.0;
    }
    h.xmin = o.PhsMin;
    h.xmax = o.PhsMax;
    h.ymin = 0.0;
    h.ymax = *std::max_element(h.y.begin(), h.y.end());
    return h;
}

bool TestPhs(RunState& s) {
    if (!s.flags.PhsLoaded || s.optics.PhsTable.empty()) return false;
    return PlotHistogram(s.graph, PhsTestHistogram(s.optics, s.rng));
}

// ---- Phi-Theta filter ----------------------------------------------------------------------------

bool LoadPhiThetaFilter(RunState& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        s.host->message("Cannot open this file for reading!");
        return false;
    }
    std::array<std::array<double, kPhiThetaColumns>, kPhiThetaRows> f{};
    std::string line;
    std::getline(in, line);  // header
    double largest = 0.0;
    while (std::getline(in, line)) {
        if (blank(line)) continue;
        const auto tok = splitTokens(line);
        std::optional<int32_t> v[3];
        for (int i = 0; i < 3; ++i) v[i] = i < static_cast<int>(tok.size()) ? parseInt(tok[i]) : std::nullopt;
        if (!v[0] || !v[1] || !v[2]) {
            s.host->message("Wrong format");
            return false;
        }
        const int theta = *v[0], phi = *v[1];
        const double value = *v[2];
        if (theta < 0 || theta > 180) continue;
        const int r1 = static_cast<int>(roundToInt(theta / 5.0));
        const int c1 = static_cast<int>(roundToInt(phi / 5.0));
        const int r2 = static_cast<int>(roundToInt((180 - theta) / 5.0));
        const int c2 = static_cast<int>(roundToInt((phi + 180) / 5.0));
        // Azimuths outside 0..360 have no column; such a line cannot be stored.
        if (c1 < 0 || c1 >= kPhiThetaColumns) {
            s.host->message("Wrong format");
            return false;
        }
        f[r1][c1] = value;
        if (c2 >= 0 && c2 < kPhiThetaColumns) f[r2][c2] = value;
        largest = std::max(largest, value);
    }
    for (int r = 0; r < kPhiThetaRows; ++r) f[r][72] = f[r][0];
    for (int r = 0; r < kPhiThetaRows; ++r)
        for (int c = 0; c < kPhiThetaColumns; ++c)
            if (f[r][c] == 0.0) {
                s.host->message("Not complete data! Point for " + std::to_string(r * 5) + " Theta and " +
                                std::to_string(c * 5) + " Phi is missing!");
                return false;
            }
    for (auto& row : f)
        for (double& v : row) v /= largest;
    s.optics.PhiThetaFilter = f;
    s.optics.PhiThetaLoaded = true;
    return true;
}

std::string ShowPhiThetaFilter(RunState& s, const std::string& typedTheta) {
    const auto theta = parseReal(typedTheta);
    if (!theta || *theta < 0 || *theta > 180) return "Theta should be from 0 to 180 degrees";
    PlotHistogram(s.graph, PhiThetaPlot(s.optics, *theta));
    return {};
}

GeneratorHistogram PhiThetaPlot(const OpticsState& o, double theta) {
    GeneratorHistogram h;
    h.kind = "PhiThetaFilter";
    h.xCaption = "Phi, degrees";
    h.yCaption = "Relative transmission";
    const int row = std::clamp(static_cast<int>(roundToInt(theta / 5.0)), 0, kPhiThetaRows - 1);
    for (int c = 0; c < kPhiThetaColumns; ++c) {
        h.x.push_back(c * 5.0);
        h.y.push_back(o.PhiThetaFilter[static_cast<size_t>(row)][static_cast<size_t>(c)]);
    }
    h.xmin = 0;
    h.xmax = 360;
    h.ymin = 0;
    h.ymax = std::max(1e-9, *std::max_element(h.y.begin(), h.y.end()));
    return h;
}

// ---- SiPM dark counts ----------------------------------------------------------------------------

double DarkCountProbability(double ratePerPm, double time, int pixelsSide) {
    const double side = std::max(1, pixelsSide);
    return ratePerPm * time / (side * side);
}

double DarkCountProbability(const RunState& s) {
    return DarkCountProbability(parseReal(s.optics.eTotalRate).value_or(0.0),
                                parseReal(s.optics.eTime).value_or(0.0), s.settings.det.iPixelsSide);
}

void DarkCountSettingsChanged(RunState& s) {
    InvalidateResults(s);
    if (s.settings.det.cbxPMsi == 1) s.flags.LrfReady = false;
}

// ---- read-out electronics ------------------------------------------------------------------------

int64_t ElectronicsIncrement(int digStep) {
    return int64_t{1} << std::clamp(digStep, 0, 12);
}

int64_t ElectronicsMaxCount(int adcBits, int digStep) {
    return ElectronicsIncrement(digStep) * ((int64_t{1} << std::clamp(adcBits, 8, 18)) - 1);
}

}  // namespace zarp
