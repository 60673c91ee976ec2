/*
 * Turns requests for the Cramer-Rao bound into a stored map, a log line or a file. The map and
 * point commands take the same path: LRFs made ready, a lookup prepared from the reconstruction
 * factors, then the PMs and options read from the state. The map stays in s.crlb, where the layer
 * switch and the save command look for it, so both depend on an earlier successful map run.
 */
#include "session/crlb_commands.h"

#include <cmath>

#include "core/text_format.h"
#include "session/engine_inputs.h"

namespace zarp {

namespace {

bool lrfAvailable(RunState& s) {
    // Generation runs only when the LRFs are not ready; any outcome other than Done counts as
    // having none.
    return s.flags.LrfReady || GenerateResponse(s, false) == GenerationOutcome::Done;
}

void logLine(RunState& s, const std::string& text) {
    RichLog::Block b;
    b.add(text).newline();
    s.log.insertAtTop(b);
}

std::string rangeText(const std::vector<double>& v) {
    double lo = 0, hi = 0;
    // Without a usable range the log reads "not defined" and lo and hi stay unused.
    if (!crlbRange(v, lo, hi)) return "not defined";
    return formatGeneral(lo, 4) + " .. " + formatGeneral(hi, 4) + " um (FWHM " +
           formatGeneral(kFwhmPerSigma * lo, 4) + " .. " + formatGeneral(kFwhmPerSigma * hi, 4) + ")";
}

}  // namespace

CrlbPms crlbPmsOf(const RunState& s) {
    const DetectorSettings& d = s.settings.det;
    // The rings setting counts only together with a generated layout; otherwise the rings flag is
    // false.
    return {s.pm, d, d.RingsMode() && s.flags.GeneratedLayout};
}

CrlbOptions crlbOptionsOf(const RunState& s) {
    CrlbOptions o;
    o.energyFree = s.settings.sim.cbReconstructEnenrgy;
    return o;
}

bool CrlbMapCommand(RunState& s) {
    if (!s.canStartRun()) return false;
    if (!lrfAvailable(s)) return false;
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    const CrlbGrid g = crlbGridOverPms(s.pm, s.settings.det, kCrlbMapNodes);
    // A thread setting of 0 or less still computes on one thread.
    s.crlb.map =
        ComputeCrlbMap(k, crlbPmsOf(s), crlbOptionsOf(s), g, std::max(1, s.settings.sim.iNumThreads));
    s.crlb.shown = CrlbLayer::SigmaX;
    logLine(s, "CRLB map " + std::to_string(g.nx) + " x " + std::to_string(g.ny) + " nodes, step " +
                   formatGeneral(g.step, 5) + " um, energy " +
                   (s.crlb.map.energyFree ? "reconstructed" : "known") + ": sigmaX " +
                   rangeText(s.crlb.map.sigmaX) + ", sigmaY " + rangeText(s.crlb.map.sigmaY));
    return true;
}

void ShowCrlbLayer(RunState& s, CrlbLayer layer) {
    s.crlb.shown = s.crlb.map.empty() ? CrlbLayer::None : layer;
}

std::optional<CrlbPoint> CrlbAtPointCommand(RunState& s, double x, double y) {
    if (!lrfAvailable(s)) return std::nullopt;
    const LrfLookup k = PrepareLookup(s, reconstructionFactors(s));
    const CrlbPoint p = CrlbAt(k, crlbPmsOf(s), crlbOptionsOf(s), x, y);
    logLine(s, crlbPointLine(x, y, p));
    return p;
}

std::optional<std::string> SaveCrlbMapCommand(RunState& s) {
    if (s.crlb.map.empty()) return std::nullopt;
    FileDialogRequest req;
    req.title = "Save Cramer-Rao bound map";
    req.filter = "Data file|*.dat|All files|*.*";
    req.defaultExt = "dat";
    req.initialDir = s.WorkDir;
    // A cancelled dialog and a failed write both give nullopt; only the failed write shows a
    // message.
    auto path = s.host->saveFileDialog(req);
    if (!path) return std::nullopt;
    if (!writeCrlbMap(*path, s.crlb.map)) {
        s.host->message("Cannot write to file " + *path);
        return std::nullopt;
    }
    return path;
}

}  // namespace zarp
