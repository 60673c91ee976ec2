/*
 * Turns the run state into short texts for the user: the gauge and counter during a run, and
 * captions of the method and PM array for the run's summary. Nothing here changes the state, so
 * progress can be polled as often as needed.
 */
#include "session/run_feedback.h"

#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"

namespace zarp {

// The order of the tests decides what is shown: LRF generation first, then an area scan, then the
// stretch evaluation, then plain events.
RunProgress runProgressOf(const RunState& s) {
    RunProgress p;
    const RepeatRunStats& r = s.repeat;
    if (s.lrf.GenerationRunning) {
        p.percent = s.lrf.GenerationProgress;
        p.counter = "LRF " + std::to_string(p.percent) + " %";
    } else if (s.flags.RunInProgress && s.scan.nodesStarted > 0) {
        // An area scan: the gauge follows the nodes, the counter names the node in hand.
        p.percent = s.view.areaProgressPercent;
        p.counter =
            "Node " + std::to_string(s.scan.nodesStarted) + " / " + std::to_string(s.scan.maps.grid.nodes());
    } else if (s.flags.RunInProgress && s.view.stretchProgressPercent > 0 && r.eventsTotal == 0) {
        // The stretch evaluation runs before the events of the run.
        p.percent = s.view.stretchProgressPercent;
        // BeginRun zeroes both the stretch percentage and eventsTotal, so this text gives way to
        // the event counter as soon as a total is set.
        p.counter = "Stretch " + std::to_string(p.percent) + " %";
    } else {
        p.percent = s.view.progressPercent;
        if (r.eventsTotal > 0) {
            // Stage 2 with 120 of 1000 events done reads "Step 2/4: 120 / 1000"; a stage outside 1
            // to 4 leaves the bare count.
            p.counter = std::to_string(r.eventsDone) + " / " + std::to_string(r.eventsTotal);
            // The four factor runs of the distortion correction come before the run's own events.
            if (r.progressStage >= 1 && r.progressStage <= 4)
                p.counter = "Step " + std::to_string(r.progressStage) + "/4: " + p.counter;
        }
    }
    return p;
}

std::string methodCaption(int method) {
    switch (method) {
        case kCenterOfGravity:
            return "Center of Gravity";
        case kMaximumLikelihood:
            return "Maximum Likelihood";
        case kStretchedCoG:
            return "Stretched CoG";
        case kLeastSquares:
            return "Least Squares";
        default:
            // An unlisted selector value still gets a caption, made from its number.
            return "Method " + std::to_string(method);
    }
}

std::string arrayCaption(const RunState& s) {
    const DetectorSettings& d = s.settings.det;
    auto kind = [&](int n) { return std::string(d.cbxPMsi == 1 ? "SiPM" : "PMT") + (n == 1 ? "" : "s"); };
    // A table layout is captioned with its full count, disabled PMs included.
    if (d.coPMTarrangement == kArrangementFromTable || s.pm.FromTable)
        return std::to_string(s.pm.Count) + " " + kind(s.pm.Count) + " from table";
    const int used = s.pm.Count - s.pm.DisabledCount;  // the corners that make a block a hexagon are off
    if (layoutPreset(d.coPMTarrangement)) return std::to_string(used) + " " + kind(used);
    // A free grid passes 2 to `kind` to force the plural. A 5 by 5 hexagonal grid with 23 PMs in
    // use gives "5 x 5 PMTs, hexagonal packing (23)".
    std::string c = std::to_string(d.iNhor) + " x " + std::to_string(d.iNvert) + " " + kind(2);
    c += d.SquarePacking() ? ", square packing" : ", hexagonal packing (" + std::to_string(used) + ")";
    return c;
}

// Method, array and photon number are taken from the settings at the time of the call, so call it
// before they change.
RunSummary runSummaryOf(const RunState& s, int64_t events, uint64_t durationMs) {
    RunSummary r;
    r.method = methodCaption(s.settings.sim.coAlgorithmSelector);
    r.array = arrayCaption(s);
    r.events = events;
    r.photons = s.settings.sim.iNE;
    r.durationMs = durationMs;
    return r;
}

}  // namespace zarp
