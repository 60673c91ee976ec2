#include "simulation/neutron_capture.h"

#include "geometry/active_pms.h"
#include "physics/capture_drift.h"

namespace zarp {

void EnsureCaptureTables(RunState& s) {
    TrackState& p = s.physics;
    TrackSettings& t = s.settings.tracks;
    if (!p.stoppingRead) {
        std::string m = ReadStoppingData(s.ProgramDir, t.cbIncludeHe3stopping, p.stopping);
        if (!m.empty() && t.cbIncludeHe3stopping) {
            // The CF4 tables alone may still be there.
            s.host->message(m);
            t.cbIncludeHe3stopping = false;
            m = ReadStoppingData(s.ProgramDir, false, p.stopping);
        }
        if (m.empty())
            p.stoppingRead = true;
        else
            s.host->message(m);
    }
    if (!p.capture.ready()) {
        const std::string m = LoadCaptureTable(s.ProgramDir, p.capture);
        if (!m.empty()) s.host->message(m);
    }
}

bool EnsureEventFile(RunState& s) {
    DriftSettings& d = s.settings.drift;
    NeutronEventFile& f = s.physics.eventFile;
    if (f.isOpen() && f.path() == d.EventFileName) return true;
    if (!f.open(d.EventFileName)) {
        s.host->message("Error loading event file!");
        return false;
    }
    d.iCurNIndex = f.select(d.iCurNIndex);
    return true;
}

bool CaptureEventPoint(RunState& s, EventSetup& setup, EventContext& ctx) {
    DriftSettings& d = s.settings.drift;
    const auto& det = s.settings.det;
    double x0 = ctx.sourceX, y0 = ctx.sourceY, tx = 0.0, ty = 0.0;
    double meanFreePath = setup.meanFreePath;
    if (d.cbFromEventFile) {
        if (!EnsureEventFile(s)) return false;
        NeutronEventFile& f = s.physics.eventFile;
        const auto r = f.next();
        // No silent rewind: the user chooses where to go on.
        if (!r) {
            s.host->message(f.exhaustedMessage());
            return false;
        }
        d.iCurNIndex = f.index();
        // The record's position is the event's own source; the user's source setting stays.
        x0 = r->x;
        y0 = r->y;
        tx = r->tx;
        ty = r->ty;
        d.eNeutrWave = TextValue{formatGeneral(r->wave, 15), r->wave};
        std::string message;
        const auto path = MeanFreePathAt(s.physics.capture, r->wave, det.eHe3pressure.value,
                                         det.eGasTemperature.value, message);
        if (!path) {
            s.host->message(message);
            return false;
        }
        meanFreePath = *path;
    } else if (d.pcMonoType == 0) {
        tx = d.eTanX.value;
        ty = d.eTanY.value;
    } else {
        const BeamTangents t = PointSourceTangents(x0, y0, d.iDeltaX, d.iDeltaY,
                                                   SourceDistanceUm(d.eSourceDistance.value, d.cbDistUnits));
        tx = t.tx;
        ty = t.ty;
    }
    if (!(meanFreePath > 0.0)) {
        s.host->message("Data file not found: Make sure He3neutronCapture.dat is in the LIB directory");
        return false;
    }
    const CapturePoint c = SampleCapture(meanFreePath, det.DriftGap(), tx, ty, x0, y0, *ctx.rng);
    ctx.sourceX = c.x;
    ctx.sourceY = c.y;
    ctx.captureDepth = c.z0;
    ctx.captured = true;
    if (s.flags.SimulationMode && s.flags.GeneratedLayout) {
        SelectActiveForEvent(s.pm, det, c.x, c.y);
        // The photon search sees the event's active PMs.
        setup.photons.active = s.pm.Active;
        setup.photons.mainX = s.pm.MainPmX;
        setup.photons.mainY = s.pm.MainPmY;
        BuildPmSearchGrid(setup.photons);
    }
    return true;
}

}  // namespace zarp
