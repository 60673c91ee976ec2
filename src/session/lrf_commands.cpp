/*
 * Saves, plots and evaluates the light response function held in the run state, generates it on
 * request and predicts PM signals for a source position. LrfReady guards saving and plotting,
 * which do nothing until a response is there. Mode2D selects between the table over distance and
 * angle and the common response over distance alone. Distances in um are divided by 100 to give
 * bins, and ResponseMaxIndex is the last bin that holds a response.
 */
#include "session/lrf_commands.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/file_io.h"
#include "core/text_format.h"
#include "session/engine_inputs.h"
#include "session/parameter_file.h"
#include "session/run_feedback.h"

namespace zarp {

namespace {

// The newest line goes on top, so callers that write several lines insert them in reverse of the
// order in which they are read.
void insertMemoLine(ResponseStore& r, std::string line) {
    r.Memo1.insert(r.Memo1.begin(), std::move(line));
}

std::string headerLine(RunState& s) {
    return "> Program version: 062; Local date/time: " + formatDateTime(s.host->now()) + "; Simulation #" +
           std::to_string(s.settings.sim.SimNumber);
}

// `write` puts the file's text into the stream it is given.
bool writeFile(RunState& s, const std::string& path, const std::function<void(std::ostream&)>& write) {
    // saveFile returns the reason of a failure; an empty text means that the file was written.
    if (const std::string why = saveFile(path, write); !why.empty()) {
        s.host->message("Cannot write to file " + path + ": " + why);
        return false;
    }
    return true;
}

// The path comes back only once the file is written; a cancelled dialog and a failed write both
// give nullopt. The simulation number is therefore flagged to advance, and the parameters are
// saved beside the result, for successful saves alone.
std::optional<std::string> saveWithDialog(RunState& s, const std::string& title,
                                          const std::function<void(std::ostream&)>& write) {
    FileDialogRequest req;
    req.title = title;
    req.filter = "Data file|*.dat|All files|*.*";
    req.defaultExt = "dat";
    req.initialDir = s.WorkDir;
    auto path = s.host->saveFileDialog(req);
    if (!path) return std::nullopt;
    if (!writeFile(s, *path, write)) return std::nullopt;
    s.flags.AdvanceSimNumber = true;
    std::string folder = *path;
    // Both kinds of separator count: "runs/a.dat" gives "runs", and a bare "a.dat" gives ".".
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    saveParametersBesideResult(s, folder);
    return path;
}

}  // namespace

// Clears the flag but leaves the tables in the store, so code that depends on a valid response has
// to test LrfReady.
void InvalidateResponse(RunState& s) {
    s.flags.LrfReady = false;
    s.crlb.clear();  // the bound of LRFs that are gone
}

std::string lrf1DFileText(RunState& s) {
    const ResponseStore& r = s.lrf;
    // At least 1, because the step is a divisor in the next statement.
    const int step = std::max(1, s.settings.alg.iStepForSave);
    // Integer division, with the end distance itself left out: a last index of 500 and a step of
    // 250 give 200 points, from 0 to 49750 um. The 64-bit type keeps the product from overflowing.
    const int64_t n = static_cast<int64_t>(r.ResponseMaxIndex) * 100 / step;
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
    std::string t = headerLine(s) + "\r\n";
    t += "> Light response function (LRF)\r\n";
    t += "> Number of points: " + std::to_string(n) + "\r\n";
    t += "> Format: Distance[um] Response [expected number of photons]\r\n";
    for (int64_t j = 0; j < n; ++j) {
        const int64_t dist = j * step;
        double v;
        if (r.Mode2D) {
            v = valueByAngle(r, sector, dist / 100.0, s.settings.alg.ePhiAngleSave.value, kPi4Decimals);
        } else {
            // The 1D value is that of the nearest bin, without interpolation: 260 um gives 2.6 and
            // so bin 3. The 2D branch passes the fractional distance on instead.
            const int64_t b = std::clamp<int64_t>(roundToInt(dist / 100.0), 0, kResponseLastBin);
            v = r.CommonResponse[static_cast<int>(b)];
        }
        t += std::to_string(dist) + " " + formatSci23(v) + "\r\n";
    }
    return t;
}

namespace {

// The full table is 4001 lines of 92 KB (368 MB), so it goes out line by line through one reused line
// buffer and the memory stays that of a line.
void writeLrf2DText(std::ostream& out, const ResponseStore& r, const std::string& header) {
    out << header << "\r\n";
    out << "> PMT response vs distance look-up table\r\n";
    out << "> Y:rows, X:columns, step 100 um \r\n";
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    std::string line;
    // Room for 23 characters per number plus the line end: 4001 * 23 + 2 = 92025 bytes for a full
    // row, so the buffer need not grow while it is filled.
    line.reserve(static_cast<size_t>(last + 1) * 23 + 2);
    // Testing the stream ends the loop after a failed write, instead of formatting thousands of
    // further rows for nothing.
    for (int row = 0; row <= last && out; ++row) {
        line.clear();
        for (int col = 0; col <= last; ++col) line += formatSci23(r.has2D() ? r.at2D(row, col) : 0.0);
        line += "\r\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

}  // namespace

std::string lrf2DFileText(RunState& s) {
    std::ostringstream t;
    writeLrf2DText(t, s.lrf, headerLine(s));
    // Calling str() on an rvalue lets the stream give up its buffer, which spares a second copy of
    // a very large text.
    return std::move(t).str();
}

std::optional<std::string> SaveLrf1D(RunState& s) {
    if (!s.flags.LrfReady) return std::nullopt;
    const std::string text = lrf1DFileText(s);
    return saveWithDialog(s, "Save look-up table of the PMT response vs distance",
                          [&text](std::ostream& out) { out << text; });
}

std::optional<std::string> SaveLrf2D(RunState& s) {
    if (!s.flags.LrfReady || !s.lrf.Mode2D) return std::nullopt;
    // The header's date and time are those of the command, before the dialog, as for the 1D file.
    const std::string header = headerLine(s);
    return saveWithDialog(s, "Save 2D response array",
                          [&](std::ostream& out) { writeLrf2DText(out, s.lrf, header); });
}

void PlotLrf(RunState& s) {
    if (!s.flags.LrfReady || !s.graph.plotter) return;
    const ResponseStore& r = s.lrf;
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
    std::vector<double> X(last + 1), Y(last + 1);
    double ymax = 0.0;
    for (int b = 0; b <= last; ++b) {
        X[b] = b * 100.0;
        Y[b] = r.Mode2D ? valueByAngle(r, sector, b, s.settings.alg.ePhiAngleSave.value, kPi)
                        : r.CommonResponse[b];
        ymax = std::max(ymax, Y[b]);
    }
    // A response that is zero throughout would give the vertical axis no height.
    if (ymax == 0.0) ymax = 1.0;
    s.graph.plotter->DrawArrays(X, Y, last + 1, 0.0, last * 100.0, 0.0, ymax, "Distance, um", "Response");
    s.graph.plotter->showGraph();
}

void ShowLrfAtOffset(RunState& s, const std::string& eX, const std::string& eY, const std::string& eR,
                     const std::string& ePhi) {
    ResponseStore& r = s.lrf;
    // Text that is not a number counts as 0, while the memo line below repeats the text as it was
    // typed.
    const double R = parseReal(eR).value_or(0.0);
    const double phi = parseReal(ePhi).value_or(0.0);
    const std::string where = "   X=" + eX + " Y=" + eY + " (R=" + eR + " Phi=" + ePhi + ")";
    if (!r.Mode2D) {
        if (R < 0 || truncToInt(R / 100) > r.ResponseMaxIndex) {
            insertMemoLine(
                r, "Too large R: Response is calculated until " + std::to_string(r.ResponseMaxIndex * 100));
            return;
        }
        const double v = interpolate1D(r.CommonResponse.data(), r.ResponseMaxIndex, R / 100.0);
        insertMemoLine(r, where);
        insertMemoLine(r, "Response(1D): " + formatGeneral(v, 10) + " for");
        return;
    }
    // The limit is not truncated here: a last index of 500 accepts R = 50000 and refuses 50050.
    // The negated comparison also refuses a NaN.
    if (R < 0 || !(r.ResponseMaxIndex >= R / 100)) {
        insertMemoLine(
            r, "Too large R: Response is calculated until " + std::to_string(r.ResponseMaxIndex * 100));
        return;
    }
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
    // The folded angle is for the memo only; the lookup below is given the angle as entered.
    const double folded = foldedAngleDeg(std::cos(phi * kPi / 180.0), std::sin(phi * kPi / 180.0), sector);
    const double v = valueByAngle(r, sector, R / 100.0, phi, kPi5Decimals);
    insertMemoLine(r, "  Equivalent angle: " + formatGeneral(folded, 10));
    insertMemoLine(r, where);
    insertMemoLine(r, "Response(2D):" + formatGeneral(v, 10) + " for");
}

std::optional<std::vector<ExpectedHit>> ExpectedHitsUsingLrf(RunState& s) {
    const ResponseStore& r = s.lrf;
    const auto& sim = s.settings.sim;
    PmFactorOptions f;
    f.area = sim.cbApplyArea;
    f.gain = sim.cbuseGains;
    // The area and gain factors follow the simulation's own boxes, whereas
    // ExpectedPhotoelectronsSipm takes the reconstruction's factors.
    const LrfLookup k = PrepareLookup(s, f);
    std::vector<ExpectedHit> hits;
    for (int i = 1; i <= s.pm.Count; ++i) {
        if (!s.pm.Active[i]) continue;
        const double dx = s.pm.X[i] - sim.iSH, dy = s.pm.Y[i] - sim.iSV;
        const double u = std::sqrt(dx * dx + dy * dy) / 100.0;
        // One active PM beyond the response discards the whole list, so a caller gets hits for
        // every active PM or none. Offsets of 3000 and 4000 um are 5000 um apart, thus 50 bins.
        if (binIndex(u) > r.ResponseMaxIndex) {
            s.host->message("Too short response file limits");
            return std::nullopt;
        }
        double v;
        if (r.Mode2D && k.table2D)
            v = ExpectedSignal(k, i, sim.iSH, sim.iSV, 1.0, LookupKind::Angle2D);
        else
            v = ExpectedSignal(k, i, sim.iSH, sim.iSV, 1.0, LookupKind::Interpolated1D);
        hits.push_back({i, roundToInt(v)});
    }
    return hits;
}

GenerationOutcome GenerateLrfCommand(RunState& s, int threads, std::optional<double> userSpanUm) {
    if (!s.canStartRun()) return GenerationOutcome::Stopped;
    const uint64_t startedMs = s.host->tickMs();
    BeginRun(s, 5);
    GenerationRequest req;
    req.threads = threads;
    req.userSpanUm = userSpanUm;
    const GenerationOutcome o = GenerateResponse(s, false, req);
    // The panel's report says for what set-up the LRF was made and how long it took.
    if (o == GenerationOutcome::Done)
        s.lrf.Memo1.push_back(runSummaryLine(runSummaryOf(s, 0, s.host->tickMs() - startedMs)));
    // Reached for every outcome of the generation, so that the run begun above is closed after a
    // stop or failure too.
    EndRun(s);
    return o;
}

void ExpectedPhotoelectronsSipm(RunState& s) {
    // Makes the response first when there is none, and leaves the earlier expected values
    // untouched if that does not succeed.
    if (!s.flags.LrfReady && GenerateResponse(s, false) != GenerationOutcome::Done) return;
    const auto& sim = s.settings.sim;
    PmFactorOptions f = reconstructionFactors(s);
    const LrfLookup k = PrepareLookup(s, f);
    int64_t total = 0;
    // Clears up to kMaxPms, not just the present count, so that no values remain from a larger
    // arrangement.
    for (int i = 1; i <= kMaxPms; ++i) s.pm.ExpectedPe[i] = 0;
    for (int i = 1; i <= s.pm.Count; ++i) {
        if (!s.pm.Active[i]) continue;
        const double dx = s.pm.X[i] - sim.iSH, dy = s.pm.Y[i] - sim.iSV;
        const double u = std::sqrt(dx * dx + dy * dy) / 100.0;
        if (binIndex(u) > s.lrf.ResponseMaxIndex) {
            s.host->message("Too short response file limits");
            // Ends the loop but not the function: PMs handled so far keep their values, and the
            // total covers those.
            break;
        }
        const LookupKind kind = s.lrf.Mode2D && k.table2D ? LookupKind::Angle2D : LookupKind::Interpolated1D;
        s.pm.ExpectedPe[i] =
            static_cast<int32_t>(roundToInt(ExpectedSignal(k, i, sim.iSH, sim.iSV, 1.0, kind)));
        // Adds the rounded values, so the total equals the sum of the numbers stored per PM.
        total += s.pm.ExpectedPe[i];
    }
    s.optics.ExpectedTotal = total;
}

}  // namespace zarp
