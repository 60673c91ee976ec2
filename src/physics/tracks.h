#pragma once
// The proton and the triton of the He-3 capture: stopping powers in the gas, the light of every
// 10 um segment of the mean tracks, the two tracks of one event with straggling and the border test
// against the drift gap, the displays of the track window, and the He-3 capture cross-section.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/rng.h"
#include "core/text_format.h"
#include "physics/lib_tables.h"
#include "physics/track_settings.h"

namespace zarp {

// He-3 + n -> p + t: the kinetic energies of the two products (keV).
inline constexpr double kProtonEnergy = 573.0;
inline constexpr double kTritonEnergy = 191.0;
// Lines of a stopping-power table and segments of a track, at most.
inline constexpr int kMaxTrackLines = 1001;
// Length of a track segment (um).
inline constexpr double kSegmentLength = 10.0;

// The gas the tracks run in. The LIB tables hold stopping powers at 1 bar and 20 C; the gas scales
// them with its density.
struct TrackGas {
    double cf4Bar = 1.0;
    double he3Bar = 1.0;
    double temperatureC = 24.0;
    bool he3Stopping = false;  // "Account for He-3 stopping"
    // Density of a component relative to 1 bar and 20 C.
    double cf4Factor() const { return cf4Bar * 293.15 / (temperatureC + 273.15); }
    double he3Factor() const { return he3Bar * 293.15 / (temperatureC + 273.15); }
};

// ---- tables ----------------------------------------------------------------------------------------

// The stopping powers as read (keV, keV/um at 1 bar); the He-3 pair only with He-3 stopping.
struct StoppingData {
    LibTable protonCf4, tritonCf4, protonHe3, tritonHe3;
    bool he3 = false;
};

inline constexpr const char* kCf4ProtonFile = "CF4-P-1bar.dat";
inline constexpr const char* kCf4TritonFile = "CF4-T-1bar.dat";
inline constexpr const char* kHe3ProtonFile = "3He-P-1bar.dat";
inline constexpr const char* kHe3TritonFile = "3He-T-1bar.dat";
inline constexpr const char* kCaptureFile = "He3neutronCapture.dat";

// Reads the CF4 tables and, with `includeHe3`, the He-3 tables from programDir/LIB. Returns the
// message to show, empty on success; `out` is changed only on success.
std::string ReadStoppingData(const std::string& programDir, bool includeHe3, StoppingData& out);

// The light of each 10 um segment of the mean proton and triton tracks: the photons the segment sends
// towards the PM plane in an unsmeared event.
struct DepositionTables {
    std::vector<double> ProtonSegments, TritonSegments;
    int ProtonLast = -1, TritonLast = -1;  // index of the last segment; -1: no tables
    bool ready() const { return ProtonLast >= 0 && TritonLast >= 0; }
};

// The stopping power of the gas (keV/um) per line of the tables: CF4 times its density factor plus,
// with He-3 stopping, He-3 times its own.
LibTable GasStopping(const LibTable& cf4, const LibTable* he3, const TrackGas& gas);

// Energy deposited in each 10 um segment by a particle of energy e0 (keV): S(E) interpolated in the
// table, d = 10 S, E := E - d, while E stays at 1 keV or more; at most kMaxTrackLines segments.
std::vector<double> SegmentEnergies(const LibTable& stopping, double e0);

// The segment tables for the gas and the photons per neutron: the deposits of both particles
// normalised so that all segments together emit round(iNE x 0.5) photons.
DepositionTables BuildDepositionTables(const StoppingData& data, const TrackGas& gas, int32_t iNE);

// ---- capture cross-section --------------------------------------------------------------------

// Neutron wavelengths (Angstrom) and He-3 capture cross-sections (barn).
struct CaptureTable {
    LibTable table;
    int CaptureLast() const { return static_cast<int>(table.size()) - 1; }
    bool ready() const { return !table.empty(); }
};

// Reads programDir/LIB/He3neutronCapture.dat. Returns the message to show, empty on success.
std::string LoadCaptureTable(const std::string& programDir, CaptureTable& out);

// sigma(lambda) by linear interpolation (barn); the caller keeps lambda within the table.
inline double CaptureCrossSection(const CaptureTable& c, double lambda) {
    return interpolateLib(c.table, lambda);
}

// ---- the tracks of one event ------------------------------------------------------------------

// What a run prepares for its events' tracks.
struct TrackRun {
    const DepositionTables* tables = nullptr;
    bool longitudinal = false, lateral = false;
    double longP = 0, longT = 0, latP = 0, latT = 0;  // um, in the gas of the run
    bool capture = false;                             // the event has a capture depth
    int32_t driftGap = 10000;                         // um
    bool diffusion = false;
    double dt = 0.00012, w = 13.0;  // cm^2/us, cm/us
    double primaryElectrons = 0.0;
    int32_t iNE = 250000;
};

// A straggling entry in um: with the unit "um bar" it is divided by the CF4 density factor.
double StragglingInGas(double value, int units, const TrackGas& gas);

// The track settings of a run; the capture and diffusion entries are the caller's.
TrackRun PrepareTrackRun(const TrackSettings& t, const TrackGas& gas, const DepositionTables& tables);

// Direction and length of one particle's track: segment i is centred at (i + 0.5) x k x 10 um
// along it; in the plane by a (cosX, sinY), in depth by b.
struct TrackAxis {
    double k = 1.0;  // segment length factor
    double range = 0.0;
    double a = 0.0, cosA = 1.0, sinA = 0.0, b = 0.0;
};
struct EventTracks {
    TrackAxis proton, triton;
};

// The random part of the tracks, in the order of the stream: the direction (phi, cosine c), the
// ranges with longitudinal straggling, the lateral deviations (two pairs). `isotropicCosine`: c =
// 2U - 1 (the events); otherwise c = U (the centroid display).
EventTracks DrawTracks(const TrackRun& run, Rng& g, bool isotropicCosine = true);

// What the tracks of an event did.
struct TrackEmission {
    double light = 0.0;  // capture mode: the light of the segments inside the gap, times f
    bool protonBorder = false, tritonBorder = false;
    int32_t protonZ = 0, tritonZ = 0;  // depth of the last segment looked at (capture mode)
};

namespace track_detail {

inline int32_t segmentPhotons(double f, double value) {
    const double n = roundHalfEven(f * value);
    return n > 0.0 ? static_cast<int32_t>(std::min(n, 2147483647.0)) : 0;
}

// One particle: segments in order until the last or the first one outside the drift gap.
template <class Light, class Emit>
bool emitParticle(const TrackRun& run, const std::vector<double>& seg, int last, const TrackAxis& ax, Rng& g,
                  double x0, double y0, int32_t z0, double f, Light& light, Emit& emit, double& lightSum,
                  int32_t& lastZ) {
    for (int i = 0; i <= last; ++i) {
        const double mid = i + 0.5;
        const auto z = static_cast<int32_t>(roundHalfEven(mid * ax.b * ax.k * kSegmentLength)) + z0;
        if (run.capture) {
            lastZ = z;
            if (z < 1 || z >= run.driftGap) return true;
            lightSum += seg[i] * f;
        }
        const double along = mid * ax.k * kSegmentLength * ax.a;
        const double x = roundHalfEven(along * ax.cosA) + x0;
        const double y = roundHalfEven(along * ax.sinA) + y0;
        if (run.diffusion) {
            // The segment's electrons spread on their way from depth z to the MSGC.
            const double q = seg[i] * 2.0 / run.iNE;
            const double sigma = std::sqrt(2.0 * run.dt * z * 1e-4 / run.w) * 10000.0;
            const double ne = run.primaryElectrons * q;
            const int64_t electrons = ne > 0.0 ? truncToInt(ne) : 0;
            for (int64_t e = 0; e < electrons; ++e) {
                const double ex = roundHalfEven(g.Gaussian(sigma, x));
                const double ey = roundHalfEven(g.Gaussian(sigma, y));
                emit(ex, ey, light.Next());
            }
        } else {
            emit(x, y, segmentPhotons(f, seg[i]));
        }
    }
    return false;
}

}  // namespace track_detail

// The light step of an event with tracks: the proton's segments, then the triton's, each emitting
// from its centre (or, with diffusion, from where its electrons land). `emit(x, y, n)` traces n
// photons from (x, y) (the caller snaps to the anodes); `light.Next()` gives the photons of the next
// electron with the event's carry. In capture mode a particle stops at the first segment outside
// the gap and the emission's light is what the segments inside gave.
template <class Light, class Emit>
TrackEmission EmitTracks(const TrackRun& run, const EventTracks& tr, Rng& g, double x0, double y0, int32_t z0,
                         double f, Light& light, Emit&& emit) {
    TrackEmission out;
    const DepositionTables& t = *run.tables;
    out.protonBorder = track_detail::emitParticle(run, t.ProtonSegments, t.ProtonLast, tr.proton, g, x0, y0,
                                                  z0, f, light, emit, out.light, out.protonZ);
    out.tritonBorder = track_detail::emitParticle(run, t.TritonSegments, t.TritonLast, tr.triton, g, x0, y0,
                                                  z0, f, light, emit, out.light, out.tritonZ);
    return out;
}

// ---- displays of the track window -------------------------------------------------------------

// "Proton and triton energy deposition": the triton's segment light at negative distances, the
// proton's at positive ones, normalised to the largest segment.
struct DepositionPlot {
    std::vector<double> x, y;
    double xmax = 0.0;  // the axis runs over [-xmax, xmax]
};
DepositionPlot DepositionProfile(const DepositionTables& t, double cf4Bar);

// "1D projected distribution of centroids": the X centroid of the light of `events` events in
// 10 um bins; the non-empty range and 5 bins on each side, normalised to the largest bin.
struct CentroidPlot {
    std::vector<double> x, y;
};
CentroidPlot CentroidDistribution(const TrackRun& run, int32_t events, Rng& g);

// "Show proton and triton footprint": the segments of `events` events accumulated on a grid of
// 10 um cells around the capture point, as grey levels (0 black .. 255 white, the most visited cell
// darkest, `contrast` 0..90 darkens the rarely visited cells), with the average track lengths.
struct Footprint {
    int width = 470, height = 370;
    std::vector<uint8_t> grey;  // width x height, row by row
    double protonLength = 0.0, tritonLength = 0.0;
};
Footprint TrackFootprint(const TrackRun& run, int32_t events, int32_t contrast, Rng& g);

}  // namespace zarp
