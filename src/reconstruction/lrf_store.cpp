#include "reconstruction/lrf_store.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>

#include "core/cpu_features.h"
#include "core/text_format.h"
#include "reconstruction/lrf_store_kernels.h"
#include "session/engine_inputs.h"
#include "session/parameter_file.h"

namespace zarp {

namespace {

std::string headerLine(RunState& s) {
    return "> Program version: 062; Local date/time: " + formatDateTime(s.host->now()) + "; Simulation #" +
           std::to_string(s.settings.sim.SimNumber);
}

const double* tableOf(const ResponseStore& r, int pm) {
    if (r.UseIndividual && pm < static_cast<int>(r.IndividualResponses.size()) && pm > 0)
        return r.IndividualResponses[pm].data();
    return r.CommonResponse.data();
}

void insertMemoLine(ResponseStore& r, std::string line) {
    r.Memo1.insert(r.Memo1.begin(), std::move(line));
}

// `write` puts the file's text into the stream it is given.
bool writeFile(RunState& s, const std::string& path, const std::function<void(std::ostream&)>& write) {
    std::ofstream f(path, std::ios::binary);
    if (f) write(f);
    if (f) f.flush();
    if (!f) {
        s.host->message("Cannot write to file " + path);
        return false;
    }
    return true;
}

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
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    saveParametersBesideResult(s, folder);
    return path;
}

}  // namespace

std::string responseModeText(bool mode2D, int pmShape) {
    if (!mode2D) return "1D-response (isotropic)";
    return sectorOf(pmShape) == SectorKind::Deg30 ? "2D-response, 30degrees elementary sector"
                                                  : "2D-response, 45degrees elementary sector";
}

PmFactorOptions reconstructionFactors(const ChainSwitches& sw, bool loadedIndividual) {
    PmFactorOptions o;
    o.area = sw.area && sw.knowsArea;
    // Experimental gains take precedence over simulated ones once data processing supplies them.
    o.gain = sw.knowsGains && sw.gains && !loadedIndividual;
    return o;
}

LrfLookup PrepareLookup(const LookupSource& src, PmFactorOptions factors) {
    LrfLookup k;
    const ResponseStore& r = src.lrf;
    const PmArray& pm = src.pm;
    k.maxIndex = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    k.maxU = k.maxIndex;
    k.mode2D = r.Mode2D;
    k.sector = sectorOf(src.pmShape);
    k.table2D = r.has2D() ? r.Response2D.data() : nullptr;
    k.host = src.host;
    for (int i = 0; i <= kMaxPms; ++i) {
        k.table[i] = tableOf(r, i);
        k.X[i] = pm.X[i];
        k.Y[i] = pm.Y[i];
        double f = 1.0;
        if (i > 0) {
            if (factors.area) f *= src.optics.AreaMean[i] == 0.0 ? 1e-10 : src.optics.AreaMean[i];
            if (factors.gain) f *= pm.Gain[i] == 0.0 ? 1e-10 : pm.Gain[i];
        }
        k.factor[i] = f;
    }
    return k;
}

double ExpectedSignal(const LookupSource& src, int pm, double x, double y, double energyFactor,
                      LookupKind kind, PmFactorOptions factors) {
    const LrfLookup k = PrepareLookup(src, factors);
    if ((kind == LookupKind::Angle2D || kind == LookupKind::Coords2D) && !k.table2D) return 0.0;
    return ExpectedSignal(k, pm, x, y, energyFactor, kind);
}

double foldedAngleDeg(double dx, double dy, SectorKind sector) {
    double phi;
    if (dx == 0.0)
        phi = dy >= 0.0 ? 90.0 : 270.0;
    else
        phi = std::fabs(std::atan(dy / dx)) * 180.0 / kPi;
    const double full = sector == SectorKind::Deg30 ? 60.0 : 90.0;
    const double half = full / 2;
    double p = phi - full * std::trunc(phi / full);
    if (p >= full) p = 0.0;
    if (p > half) p = full - p;
    return p;
}

void sectorFoldFailed(Host& host) {
    host.fatal("Problem with 30degree symmetry in response calculations. Please report the bug!");
}

SectorCell FoldToSector(Host& host, double dx, double dy, SectorKind sector) {
    const FoldedOffset f = foldOffset(dx, dy, sector);
    if (f.row > f.column) sectorFoldFailed(host);
    return toSectorCell(f);
}

// ---- per-node lookups ---------------------------------------------------------------------------

NodePms PrepareNodePms(const LrfLookup& k, const int* pms, int n) {
    NodePms p;
    n = std::clamp(n, 0, kMaxPms);
    p.count = n;
    p.table2D = k.table2D;
    p.maxU = k.maxU;
    p.sector = k.sector;
    p.host = k.host;
    const int padded = (n + 3) / 4 * 4;
    for (int i = 0; i < padded; ++i) {
        const int pm = pms[i < n ? i : n - 1];
        p.X[i] = k.X[pm];
        p.Y[i] = k.Y[pm];
        p.factor[i] = k.factor[pm];
        p.table[i] = k.table[pm];
    }
    return p;
}

void ExpectedSignals1DScalar(const NodePms& p, double x, double y, double energyFactor, double* out) {
    for (int i = 0; i < p.count; ++i)
        out[i] = interpolated1DAt(p, p.table[i], p.X[i] - x, p.Y[i] - y) * p.factor[i] * energyFactor;
}

void ExpectedSignals2DScalar(const NodePms& p, double x, double y, double energyFactor, double* out) {
    for (int i = 0; i < p.count; ++i)
        out[i] = coords2DAt(p, p.X[i] - x, p.Y[i] - y) * p.factor[i] * energyFactor;
}

void ExpectedSignals1D(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const SimdLevel level = simdLevel();
#if defined(__x86_64__)
    if (level >= SimdLevel::Avx2) return ExpectedSignals1DAvx2(p, x, y, energyFactor, out);
#endif
#if defined(__SSE2__)
    if (level >= SimdLevel::Sse2) return ExpectedSignals1DSse2(p, x, y, energyFactor, out);
#endif
    ExpectedSignals1DScalar(p, x, y, energyFactor, out);
}

void ExpectedSignals2D(const NodePms& p, double x, double y, double energyFactor, double* out) {
    const SimdLevel level = simdLevel();
#if defined(__x86_64__)
    if (level >= SimdLevel::Avx2) return ExpectedSignals2DAvx2(p, x, y, energyFactor, out);
#endif
#if defined(__SSE2__)
    if (level >= SimdLevel::Sse2) return ExpectedSignals2DSse2(p, x, y, energyFactor, out);
#endif
    ExpectedSignals2DScalar(p, x, y, energyFactor, out);
}

void InvalidateResponse(RunState& s) {
    s.flags.LrfReady = false;
}

bool Ensure2DTable(ResponseStore& r) {
    if (r.has2D()) return true;
    try {
        // Zeros as fresh pages: nothing is written until the generation fills its cells.
        r.Response2D = LargeTable<double>(static_cast<size_t>(kResponsePoints) * kResponsePoints);
    } catch (const std::bad_alloc&) {
        r.Response2D.clear();
        return false;
    }
    return true;
}

void ComputeSigmas(ResponseStore& r) {
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    auto sigmas = [last](const TResponse& L, TResponse& out) {
        for (int i = 0; i <= last; ++i) out.set(i, std::sqrt(std::max(0.0, L[i])));
    };
    if (r.UseIndividual) {
        r.IndividualSigmas.resize(r.IndividualResponses.size());
        for (size_t k = 1; k < r.IndividualResponses.size(); ++k)
            sigmas(r.IndividualResponses[k], r.IndividualSigmas[k]);
    } else {
        sigmas(r.CommonResponse, r.ResponseSigma);
    }
    r.SigmaReady = true;
}

void ComputeSlopes(ResponseStore& r, const PmArray& pm, int32_t iDerAvRange) {
    const int last = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    const int K = std::max<int>(1, static_cast<int>(roundToInt(iDerAvRange / 100.0)));
    auto slopes = [last, K](const TResponse& L, TResponse& out) {
        for (int i = 0; i <= last; ++i) {
            double sum = 0.0;
            for (int h = 1; h <= K; ++h) {
                const int lo = std::max(i - h, 0), hi = std::min(i + h, last);
                if (hi <= lo) continue;
                sum += (L[hi] - L[lo]) / (hi - lo) / 100.0;
            }
            const double slope = sum / K;
            out.set(i, slope == 0.0 ? -1e-10 : slope);
        }
    };
    if (r.UseIndividual) {
        r.IndividualSlopes.resize(r.IndividualResponses.size());
        for (size_t k = 1; k < r.IndividualResponses.size(); ++k)
            if (static_cast<int>(k) <= pm.Count && pm.Active[k])
                slopes(r.IndividualResponses[k], r.IndividualSlopes[k]);
    } else {
        slopes(r.CommonResponse, r.ResponseSlope);
    }
}

double valueByAngle(const ResponseStore& r, SectorKind sector, double u, double angleDeg, double pi) {
    if (!r.has2D()) return 0.0;
    const double folded =
        foldedAngleDeg(std::cos(angleDeg * kPi / 180.0), std::sin(angleDeg * kPi / 180.0), sector);
    int row, column;
    angleCell(u, folded, pi, row, column);
    return r.at2D(row, column);
}

std::string lrf1DFileText(RunState& s) {
    const ResponseStore& r = s.lrf;
    const int step = std::max(1, s.settings.alg.iStepForSave);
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
    line.reserve(static_cast<size_t>(last + 1) * 23 + 2);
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
    if (ymax == 0.0) ymax = 1.0;
    s.graph.plotter->DrawArrays(X, Y, last + 1, 0.0, last * 100.0, 0.0, ymax, "Distance, um", "Response");
    s.graph.plotter->showGraph();
}

void ShowLrfAtOffset(RunState& s, const std::string& eX, const std::string& eY, const std::string& eR,
                     const std::string& ePhi) {
    ResponseStore& r = s.lrf;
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
    if (R < 0 || !(r.ResponseMaxIndex >= R / 100)) {
        insertMemoLine(
            r, "Too large R: Response is calculated until " + std::to_string(r.ResponseMaxIndex * 100));
        return;
    }
    const SectorKind sector = sectorOf(s.settings.det.cbPMTshape);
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
    const LrfLookup k = PrepareLookup(s, f);
    std::vector<ExpectedHit> hits;
    for (int i = 1; i <= s.pm.Count; ++i) {
        if (!s.pm.Active[i]) continue;
        const double dx = s.pm.X[i] - sim.iSH, dy = s.pm.Y[i] - sim.iSV;
        const double u = std::sqrt(dx * dx + dy * dy) / 100.0;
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

}  // namespace zarp
