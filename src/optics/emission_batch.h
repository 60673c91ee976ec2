#pragma once
// The light of one event that leaves the MSGC from many points (the segments of the proton and
// triton tracks) traced as one photon batch. The photons are taken from the stream in the order of
// the points, each from its own point, with the same draws and outcome as one TracePhotons call per
// point. With the default generator the arrival window runs on from one point to the next: where a
// point's photons end inside a window, the kept paths still ahead in it are moved to the next point
// (their directions and the numbers they take do not depend on where they start), so a window is
// set up once per 256 positions of the stream instead of once per point.

#include <cstdint>

#include "core/rng.h"
#include "optics/photon_tracking.h"
#include "optics/photon_window.h"

namespace zarp {

class EmissionBatch {
public:
    // Nothing else may draw from g between the construction and finish(): the batch holds the
    // default stream's state until then.
    EmissionBatch(const PhotonTables& t, PhotonEvent& ev, Rng& g);
    ~EmissionBatch() { finish(); }
    EmissionBatch(const EmissionBatch&) = delete;
    EmissionBatch& operator=(const EmissionBatch&) = delete;

    // n photons from (x, y), after those of the points before.
    void add(double x, double y, int32_t n);
    // The generator where photon-by-photon tracking leaves it; the photons detected so far.
    int32_t finish();

private:
    void fill();
    void moveKeptPaths(double x, double y, int from);

    const PhotonTables& t_;
    PhotonEvent& ev_;
    Rng& g_;
    bool windowed_ = false;  // the default stream without wavelength resolution
    bool finished_ = false;
    int32_t detected_ = 0;
    int64_t bound_ = 0;
    uint32_t cur_ = 0;  // the stream where the next photon starts
    double x0_ = 0.0, y0_ = 0.0;
    int size_ = 0;  // positions of the current window (0: none)
    int i_ = 0;     // numbers taken since the window's start
    ArrivalWindow w_;
    ArrivalWindow moved_;  // the moved paths before they are copied into w_

    friend struct EmissionWalk;
};

}  // namespace zarp
