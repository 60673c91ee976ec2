/*
 * Places the capture of each event and loads what that needs. The table loader has to run before
 * events are sampled, since the capture table feeds the mean free path of file records; the event
 * file is checked again for each event that uses it. CaptureEventPoint picks a direction, samples
 * the point, overwrites the event's source with it and, for a generated layout, refits the active
 * PMs and the photon search to it. Failures are shown through the host, and a false return tells
 * the caller to stop.
 */
#include "simulation/neutron_capture.h"

#include "geometry/active_pms.h"
#include "physics/capture_drift.h"

namespace zarp {

void EnsureCaptureTables(const CaptureInputs& in) {
    TrackState& p = in.physics;
    TrackSettings& t = in.tracks;
    // The flag is set only after a successful read, so a failed one is tried again, and reported
    // again, on the next call.
    if (!p.stoppingRead) {
        std::string m = ReadStoppingData(in.programDir, t.cbIncludeHe3stopping, p.stopping);
        // This fallback changes the user's setting for good: the switch stays off after the call.
        // If the second read fails too, its own message follows the first.
        if (!m.empty() && t.cbIncludeHe3stopping) {
            // The CF4 tables alone may still be there.
            in.host.message(m);
            t.cbIncludeHe3stopping = false;
            m = ReadStoppingData(in.programDir, false, p.stopping);
        }
        if (m.empty())
            p.stoppingRead = true;
        else
            in.host.message(m);
    }
    if (!p.capture.ready()) {
        const std::string m = LoadCaptureTable(in.programDir, p.capture);
        if (!m.empty()) in.host.message(m);
    }
}

bool EnsureEventFile(const CaptureInputs& in) {
    DriftSettings& d = in.drift;
    NeutronEventFile& f = in.physics.eventFile;
    // A changed file name is noticed here by comparing paths, so an open file keeps its reading
    // position between events.
    if (f.isOpen() && f.path() == d.EventFileName) return true;
    if (!f.open(d.EventFileName)) {
        in.host.message("Error loading event file!");
        return false;
    }
    // The index is taken back from select, so the setting holds the record the file really stands
    // at.
    d.iCurNIndex = f.select(d.iCurNIndex);
    return true;
}

bool CaptureEventPoint(const CaptureInputs& in, EventSetup& setup, EventContext& ctx) {
    DriftSettings& d = in.drift;
    const auto& det = in.det;
    double x0 = ctx.sourceX, y0 = ctx.sourceY, tx = 0.0, ty = 0.0;
    // The set-up's path serves the user's own wavelength; only a file record replaces it, and then
    // for this event alone.
    double meanFreePath = setup.meanFreePath;
    if (d.cbFromEventFile) {
        if (!EnsureEventFile(in)) return false;
        NeutronEventFile& f = in.physics.eventFile;
        const auto r = f.next();
        // No silent rewind: the user chooses where to go on.
        if (!r) {
            in.host.message(f.exhaustedMessage());
            return false;
        }
        std::string message;
        // The wavelength is checked before any setting takes the record's values, because next()
        // has already moved the file on and a refusal must be able to step back by one.
        const auto path = MeanFreePathAt(in.physics.capture, r->wave, det.eHe3pressure.value,
                                         det.eGasTemperature.value, message);
        if (!path) {
            // The record is refused: the set-up stays as it was, with the file before that record.
            d.iCurNIndex = f.select(f.index() - 1);
            in.host.message(message);
            return false;
        }
        d.iCurNIndex = f.index();
        // The record's position is the event's own source; the user's source setting stays.
        x0 = r->x;
        y0 = r->y;
        tx = r->tx;
        ty = r->ty;
        d.eNeutrWave = TextValue{formatGeneral(r->wave, 15), r->wave};
        meanFreePath = *path;
    } else if (d.pcMonoType == 0) {
        tx = d.eTanX.value;
        ty = d.eTanY.value;
    } else {
        // The beam runs from the point source to the event's position, so the tangents differ from
        // event to event when that position does.
        const BeamTangents t = PointSourceTangents(x0, y0, d.iDeltaX, d.iDeltaY,
                                                   SourceDistanceUm(d.eSourceDistance.value, d.cbDistUnits));
        tx = t.tx;
        ty = t.ty;
    }
    // Written as a negation so that a NaN path is refused along with zero and negative ones.
    if (!(meanFreePath > 0.0)) {
        in.host.message("Data file not found: Make sure He3neutronCapture.dat is in the LIB directory");
        return false;
    }
    const CapturePoint c = SampleCapture(meanFreePath, det.DriftGap(), tx, ty, x0, y0, *ctx.rng);
    // From here the source is the capture point, so a second call on the same context would start
    // from there and not from the original position.
    ctx.sourceX = c.x;
    ctx.sourceY = c.y;
    ctx.captureDepth = c.z0;
    ctx.captured = true;
    // The order matters: the PMs are selected first, then copied into the photon set-up, and the
    // search grid is built last from that copy.
    if (in.simulationMode && in.generatedLayout) {
        SelectActiveForEvent(in.pm, det, c.x, c.y);
        // The photon search sees the event's active PMs.
        setup.photons.active = in.pm.Active;
        setup.photons.mainX = in.pm.MainPmX;
        setup.photons.mainY = in.pm.MainPmY;
        BuildPmSearchGrid(setup.photons);
    }
    return true;
}

}  // namespace zarp
