/*
 * Works out where a neutron is captured in the gas, and how fast and how widely its electrons
 * drift. The wavelength gives a cross-section from the capture table, which with the He-3 density
 * gives a mean free path; SampleCapture turns that into a depth and a point on the plane.
 * NeutronEventFile keeps only the byte offset of each record and reads the line again on demand,
 * so open must succeed first. The drift look-ups read their table file on each call and return a
 * message in place of a value when they fail.
 */
#include "physics/capture_drift.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace zarp {

double SourceDistanceUm(double value, int units) {
    switch (units) {
        case 1:
            return value * 1000.0;
        case 2:
            return value * 1000000.0;
        default:
            return value;
    }
}

// A wavelength outside the table is moved to the nearest end and the calculation goes on, whereas
// MeanFreePathAt refuses it. The result carries the wavelength actually used, which may differ
// from the one passed in.
CaptureValues UpdateCaptureValues(const CaptureTable& table, double wavelength, double tx, double ty,
                                  double he3Bar, double temperatureC, double driftGap) {
    CaptureValues v;
    v.wavelength = wavelength;
    if (!table.ready()) return v;
    const LibTable& t = table.table;
    if (wavelength < t.x.front()) {
        v.wavelength = t.x.front();
        v.message = "Current wavelength is below the minimum value in the library file! Setting to minimum.";
    } else if (wavelength > t.x.back()) {
        v.wavelength = t.x.back();
        v.message = "Current wavelength is above the maximum value in the library file!";
    }
    v.sigma = CaptureCrossSection(table, v.wavelength);
    v.meanFreePath = MeanFreePath(v.sigma, He3Density(he3Bar, temperatureC));
    v.fraction = CaptureFraction(SlantLength(driftGap, tx, ty), v.meanFreePath);
    return v;
}

std::optional<double> MeanFreePathAt(const CaptureTable& table, double lambda, double he3Bar,
                                     double temperatureC, std::string& message) {
    const LibTable& t = table.table;
    if (t.empty() || lambda < t.x.front()) {
        message = "Neutron wavelength from the event file is below the minimum value in the library file!";
        return std::nullopt;
    }
    if (lambda > t.x.back()) {
        message = "Neutron wavelength from the event file is above the maximum value in the library file!";
        return std::nullopt;
    }
    return MeanFreePath(CaptureCrossSection(table, lambda), He3Density(he3Bar, temperatureC));
}

CapturePoint SampleCapture(double meanFreePath, double driftGap, double tx, double ty, double x0, double y0,
                           Rng& g) {
    const double root = std::sqrt(tx * tx + 1.0 + ty * ty);
    const double ls = driftGap * root;
    // The inverse of the exponential law truncated to [0, Ls].
    const double u = g.Uniform();
    // u = 0 gives 0 and u near 1 approaches ls, so no draw has to be rejected. With ls equal to
    // the mean free path and u = 0.5, the logarithm is taken of 1 - 0.5 x 0.632 = 0.684 and s is
    // 0.38 of ls.
    const double s = -meanFreePath * std::log(1.0 - u * (1.0 - std::exp(-ls / meanFreePath)));
    CapturePoint c;
    c.s = s;
    // s / ls x driftGap is the depth across the gap, and tx times that depth is the sideways
    // shift. With tx = 1, ty = 0 and s half of ls in a 2000 um gap, x moves by 1000 um.
    c.x = static_cast<int32_t>(roundHalfEven(tx * s / ls * driftGap + x0));
    c.y = static_cast<int32_t>(roundHalfEven(ty * s / ls * driftGap + y0));
    c.z0 = static_cast<int32_t>(roundHalfEven(s / root));
    return c;
}

GeneratorHistogram TestNeutronGenerator(double meanFreePath, double driftGap, double tx, double ty, Rng& g,
                                        int32_t draws) {
    GeneratorHistogram h;
    h.kind = "Neutron generator";
    h.xCaption = "Distance";
    h.yCaption = "Events per bin, a.u.";
    const double ls = SlantLength(driftGap, tx, ty);
    std::vector<double> bins(102, 0.0);  // bins 1..101; the last holds s = Ls only
    for (int32_t n = 0; n < draws; ++n) {
        const CapturePoint c = SampleCapture(meanFreePath, driftGap, tx, ty, 0.0, 0.0, g);
        // A path of 0.345 ls gives 34 + 1 = bin 35, whose centre is drawn at 34.5 % of ls.
        const int64_t b = std::min<int64_t>(truncToInt(c.s / ls * 100.0) + 1, 101);
        if (b >= 1) bins[b] += 1.0;
    }
    const double top = *std::max_element(bins.begin(), bins.end());
    for (int b = 1; b <= 101; ++b) {
        h.x.push_back((b - 0.5) * ls / 100.0);
        h.y.push_back(top > 0.0 ? bins[b] / top : 0.0);
    }
    h.xmin = 0.0;
    h.xmax = ls;
    h.ymin = 0.0;
    h.ymax = 1.1;
    return h;
}

// ---- neutron event file ----------------------------------------------------------------------

std::optional<NeutronRecord> ParseNeutronRecord(const std::string& line) {
    // The line end is cut before the copy is kept, so text holds no trailing CR or LF. Words after
    // the fifth are not parsed but stay in text.
    std::string l = line;
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
    std::istringstream in(l);
    std::string w[5];
    for (auto& word : w)
        if (!(in >> word)) return std::nullopt;
    const auto x = parseInt(w[0]);
    const auto y = parseInt(w[1]);
    const auto tx = parseReal(w[2]);
    const auto ty = parseReal(w[3]);
    const auto wave = parseReal(w[4]);
    if (!x || !y || !tx || !ty || !wave) return std::nullopt;
    NeutronRecord r;
    r.x = *x;
    r.y = *y;
    r.tx = *tx;
    r.ty = *ty;
    r.wave = *wave;
    r.text = l;
    return r;
}

namespace {

bool blankLine(const std::string& l) {
    return l.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Everything is built in locals and moved into the members only after the whole file has passed,
// which is what keeps the previous file in use on failure.
bool NeutronEventFile::open(const std::string& path) {
    // A FIFO or a device would block the reading below or never end it.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<std::streamoff> offsets;
    std::string line;
    while (true) {
        // The offset must be taken before getline moves on. At the end of the file it is not a
        // valid position, but the loop then breaks before storing it.
        const std::streamoff at = f.tellg();
        if (!std::getline(f, line)) break;
        if (blankLine(line)) continue;
        if (!ParseNeutronRecord(line)) return false;
        offsets.push_back(at);
    }
    if (offsets.empty()) return false;
    // The scan ended by failing at the end of the file, and seekg has no effect until that state
    // is cleared.
    f.clear();
    file_ = std::move(f);
    path_ = path;
    offsets_ = std::move(offsets);
    index_ = 1;
    file_.seekg(offsets_.front());
    return true;
}

void NeutronEventFile::close() {
    if (file_.is_open()) file_.close();
    file_.clear();
    path_.clear();
    offsets_.clear();
    index_ = 1;
}

int32_t NeutronEventFile::select(int32_t index) {
    if (!isOpen()) return index_;
    index_ = std::clamp(index, 1, count());
    file_.clear();
    file_.seekg(offsets_[index_ - 1]);
    return index_;
}

std::optional<NeutronRecord> NeutronEventFile::readAt(int32_t index) {
    if (!isOpen() || index < 1 || index > count()) return std::nullopt;
    file_.clear();
    file_.seekg(offsets_[index - 1]);
    std::string line;
    if (!std::getline(file_, line)) return std::nullopt;
    return ParseNeutronRecord(line);
}

std::optional<NeutronRecord> NeutronEventFile::current() {
    auto r = readAt(index_);
    // Reading left the stream behind the record, so select puts it back; index_ keeps its value.
    if (r && index_ <= count()) select(index_);
    return r;
}

std::optional<NeutronRecord> NeutronEventFile::next() {
    auto r = readAt(index_);
    // With 3 records the third call leaves index_ at 4, and further calls return nothing without
    // moving it.
    if (r) ++index_;
    return r;
}

std::string NeutronEventFile::exhaustedMessage() const {
    return "All " + std::to_string(count()) + " records of the neutron event file " + path_ +
           " have been used. Select a record with \"Current index\" to go on.";
}

// ---- drift ------------------------------------------------------------------------------------

std::optional<LibTable> ReadDriftTable(const std::string& programDir, const char* file, int headerLines) {
    auto t = readLibTable(libPath(programDir, file), headerLines, 2, 0, 1, 100000);
    if (!t) return std::nullopt;
    // The scaling puts the abscissas in the unit of the eOverN argument: 10 in the file becomes
    // 1e-16.
    for (double& x : t->x) x *= 1e-17;  // Td to V cm^2
    return t;
}

DriftLookup EvalDriftSpeed(const std::string& programDir, bool heliumMix, double eOverN) {
    DriftLookup r;
    const char* file = heliumMix ? kHeCf4DriftFile : kCf4DriftFile;
    const auto t = ReadDriftTable(programDir, file, 2);
    if (!t) {
        r.message = std::string("File LIB\\") + file + " not found or corrupt";
        return r;
    }
    // Outside the table interpolateLib would quietly return an end value, so the range is tested
    // first.
    if (!insideLib(*t, eOverN)) {
        r.message = "E/N is outside of the database range";
        return r;
    }
    r.value = interpolateLib(*t, eOverN);
    return r;
}

DriftLookup EvalDt(const std::string& programDir, double eOverN, double w, double field) {
    DriftLookup r;
    const auto t = ReadDriftTable(programDir, kCf4DtFile, 3);
    if (!t) {
        r.message = std::string("File LIB\\") + kCf4DtFile + " not found or corrupt";
        return r;
    }
    if (!insideLib(*t, eOverN)) {
        r.message = "Not possible to evaluate Dt: E/N is outside of the database range";
        return r;
    }
    r.value = interpolateLib(*t, eOverN) * w / field;
    return r;
}

}  // namespace zarp
