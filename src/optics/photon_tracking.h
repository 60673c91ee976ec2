#pragma once
// The Monte Carlo step of one scintillation photon from the MSGC plane to the PM plane: direction,
// drift-grid and window losses, refraction in the output window, the read-out region, the Phi-Theta
// filter, and the search for the photocathode it lands on with the angular, area and SiPM pixel
// responses. Everything it reads is prepared before the run (PhotonTables); the mutable per-event
// data (signals, fired SiPM pixels) come in a PhotonEvent.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/numeric.h"
#include "core/rng.h"
#include "geometry/photocathode.h"
#include "geometry/pm_array.h"
#include "optics/optics_inputs.h"
#include "optics/optics_state.h"
#include "optics/pm_signals.h"
#include "optics/wavelength_tables.h"
#include "optics/window_optics.h"

namespace zarp {

// Cosine and sine of the azimuth 2 pi' t of a fraction t in [0, 1] of the turn, with the program's
// pi' = 3.1415926 (the azimuth the photon step draws is 2 pi' U): the values at the nearest lower of
// 4096 steps of the turn from a table, turned on by the remaining angle d < 1.6e-3 rad with its
// short series (sin d = d - d^3/6 + d^5/120, cos d - 1 = -d^2/2 + d^4/24; the next terms are below
// 1e-19). Errors of about one unit in the last place, far cheaper than the library pair in the photon
// step, the same on every platform, and the same operations lane by lane in the vector form.
struct SinCos {
    double c, s;
};
struct AzimuthTable {
    static constexpr int kSteps = 4096;
    double c[kSteps + 1], s[kSteps + 1];  // at 2 pi' i / kSteps, i = 0 .. kSteps
};
extern const AzimuthTable kAzimuthTable;
inline constexpr double kAzimuthStep = 2.0 * kPi7Decimals / AzimuthTable::kSteps;  // exact: a power of two

[[gnu::always_inline]] inline SinCos sinCosOfTurn(double t) {
    const double v = t * AzimuthTable::kSteps;
    const int i = static_cast<int>(v);
    const double d = (v - i) * kAzimuthStep;
    const double z = d * d;
    const double sinD = d + d * z * (-1.0 / 6.0 + z * (1.0 / 120.0));
    const double cosDm1 = z * (-0.5 + z * (1.0 / 24.0));
    const double c = kAzimuthTable.c[i], s = kAzimuthTable.s[i];
    return {c + (c * cosDm1 - s * sinD), s + (s * cosDm1 + c * sinD)};
}

// The read-only spatial index of the PM search: a uniform grid of cells over the PM plane; each
// cell lists, in increasing PM number, every PM whose photocathode square overlaps the cell. A PM
// found through its cell is therefore the first in numbering order that contains the point.
struct PmSearchGrid {
    double x0 = 0.0, y0 = 0.0;  // lower corner of cell (0, 0)
    double invCell = 0.0;       // 1 / cell side
    int nx = 0, ny = 0;
    double lastX = 0.0, lastY = 0.0;  // nx - 1, ny - 1
    std::vector<int32_t> start;       // nx * ny + 1 offsets into pms
    std::vector<uint8_t> pms;         // PM numbers (1..140)
    // The same lists packed four PM numbers to a word (lowest byte first, 0 for an empty place);
    // kCrowded for a cell that meets more than four PMs (possible only in irregular tables).
    static constexpr uint32_t kCrowded = 0xFFFFFFFFu;
    std::vector<uint32_t> packed;
    // The centres of the PMs of each packed list side by side (four to a cell, in the order of the
    // list), NaN for an empty place and for an inactive PM: no shape test passes on a NaN.
    std::vector<double> slotX, slotY;
};

// Optical values of one photon that the wavelength-resolved optics may change per photon.
struct PhotonOptics {
    double effDP = 0.05;  // acceptance probability of step 3 (AngularNorm already applied)
    double n = 1.45;      // refractive index of the window
    double mu = 0.0;      // bulk absorption of the window, 1/mm
};

// What the photon step reads per wavelength when the photons are wavelength-resolved, prepared
// before the run: the emission spectrum's sampling list (wavelength indices), the optical values of
// each wavelength, and the waveshifter in front of the PMs.
struct WavelengthPhotonTables {
    bool on = false;
    std::vector<uint8_t> draw;                     // SpectrumDraw
    double drawLast = 0.0;                         // its last index
    uint64_t drawLastInt = 0;                      // the same as an integer
    std::array<PhotonOptics, kWaveBins> optics{};  // EffDPTable (times AngularNorm), n, mu
    std::array<int64_t, kWaveBins> keepBound{};    // LcgKeepBound of each acceptance probability
    // waveshifter
    bool shifter = false;
    std::array<double, kWaveBins> absProb{};  // probability that the shifter absorbs the photon
    double keepProb = 0.0;                    // quantum yield / 2: re-emitted towards the PMs
    std::vector<uint8_t> emission;            // WshEmissionDraw
    // The first place of the emission list at or above each wavelength, -1 when it lies above all.
    std::array<int32_t, kWaveBins> firstAtOrAbove{};
    int32_t emissionLast = 0;
};

struct PhotonTables {
    // geometry
    double L = 16000.0;  // MSGC plane to photocathodes
    double T = 5000.0;   // window thickness
    double LminusT = 11000.0;
    bool refraction = false;  // cbOutWin

    PhotonOptics optics;  // values of the photon without wavelength resolution

    // drift grid seen at an angle (round-wire model)
    bool gridAngular = false;
    double g = 0.0;

    // window losses per photon
    bool fresnel = false;
    bool gap = true;  // cbGap: two gas-glass interfaces; the photocathode sees the unrefracted angle

    // read-out region of "Active rings" point-source runs
    bool regionLimit = false;
    bool regionSquare = true;
    double regionReach = 0.0;
    double mainX = 0.0, mainY = 0.0;

    // Phi-Theta filter
    bool phiTheta = false;
    const std::array<std::array<double, kPhiThetaColumns>, kPhiThetaRows>* phiThetaTable = nullptr;

    // PMs
    int count = 0;
    int shape = 0;  // 0 round, 1 square, 2 hexagonal
    double h = 18000.0, hSq = 18000.0 * 18000.0;
    std::array<double, kMaxPms + 1> X{}, Y{};
    std::array<bool, kMaxPms + 1> active{};  // as at preparation, like the centres
    PmSearchGrid grid;

    // responses at the photocathode
    bool angular = false;
    std::array<double, kAngularPoints + 2> angularProb{};  // AngularTable / AngularNorm, 1-based
    bool area = false;
    std::array<const AreaMap*, kMaxPms + 1> areaMap{};
    bool sipm = false;
    int pixelsSide = 60;
    double pixelSize = 600.0;
    bool phs = false;
    const double* phsTable = nullptr;
    int phsLast = 0;

    // wavelength-resolved photons
    WavelengthPhotonTables wave;

    // signal formation
    bool gains = false;
    std::array<double, kMaxPms + 1> gain{};
    double darkProb = 0.0;
    // Dark counts on the default stream: a pixel fires when the state of its draw is at most
    // darkBound (-1: never), and darkJumps[r] takes the state r draws on, r up to the pixels of a PM.
    int64_t darkBound = -1;
    std::vector<std::array<uint32_t, 2>> darkJumps;
};

// The per-event data a photon writes into.
struct PhotonEvent {
    PmSignals* signals = nullptr;
    std::array<uint8_t*, kMaxPms + 1> pixels{};  // fired marks of the SiPM pixels, row-major 301 x 301
};

// What the Monte Carlo of a run needs from the settings and the loaded responses. regionLimit: the
// run is a single-event or repeated-event run, in which "Active rings" drops far photons early.
// Allocates the SiPM pixel maps when the array is a SiPM array.
void PreparePhotonTables(const OpticsInputs& in, PmArray& pm, PhotonTables& t, bool regionLimit);
// Builds only the PM search index of t from t.X, t.Y, t.count, t.h.
void BuildPmSearchGrid(PhotonTables& t);
// The event's view of the PM table and the signals (allocates the SiPM pixel maps of a SiPM array if
// needed).
PhotonEvent MakePhotonEvent(const DetectorSettings& det, PmArray& pm, PmSignals& signals);
// Start of an event: signals to zero and the SiPM pixels of every PM unfired.
void ResetPhotonEvent(const PhotonTables& t, PhotonEvent& ev);

// Whether PM k's photocathode contains (x, y), for the array's shape known when compiling or not.
template <int Shape>
[[gnu::always_inline]] inline bool insidePmOfShape(const PhotonTables& t, int k, double x, double y) {
    const double dx = x - t.X[k], dy = y - t.Y[k];
    if constexpr (Shape == 0) return insideRound(t.hSq, dx, dy);
    if constexpr (Shape == 1) return insideSquare(t.h, dx, dy);
    return insideHexagon(t.h, dx, dy);
}
[[gnu::always_inline]] inline bool insidePm(const PhotonTables& t, int k, double x, double y) {
    return t.shape == 0   ? insidePmOfShape<0>(t, k, x, y)
           : t.shape == 1 ? insidePmOfShape<1>(t, k, x, y)
                          : insidePmOfShape<2>(t, k, x, y);
}

// The first of the (up to four, ascending) PMs of a packed cell list after `after` that is active and
// contains the point; every place is tested and the choice made with masks.
template <int Shape>
[[gnu::always_inline]] inline int findInPackedCell(const PhotonTables& t, uint32_t packed, double x, double y,
                                                   int after) {
    int found = 0;
    for (int slot = 3; slot >= 0; --slot) {
        const int k = static_cast<int>((packed >> (8 * slot)) & 0xFFu);
        const int hit = static_cast<int>((k > after) & t.active[k] & insidePmOfShape<Shape>(t, k, x, y));
        found ^= (found ^ k) & -hit;
    }
    return found;
}

// The search-grid cell of a point. A point off the grid is moved to its edge cell, whose PMs cannot
// contain it (the grid reaches past every photocathode); a NaN goes to cell 0.
[[gnu::always_inline]] inline int pmSearchCell(const PmSearchGrid& gr, double x, double y) {
    const double fx = lowerOf(upperOf((x - gr.x0) * gr.invCell, 0.0), gr.lastX);
    const double fy = lowerOf(upperOf((y - gr.y0) * gr.invCell, 0.0), gr.lastY);
    return static_cast<int>(fy) * gr.nx + static_cast<int>(fx);
}

// The first PM (in numbering order, active PMs only) after PM `after` whose photocathode contains
// (x, y), among those of the point's search cell; 0 when none.
[[gnu::always_inline]] inline int FindPmInCell(const PhotonTables& t, int cell, double x, double y,
                                               int after) {
    const PmSearchGrid& gr = t.grid;
    const uint32_t packed = gr.packed[cell];
    if (packed == PmSearchGrid::kCrowded) [[unlikely]] {
        const int32_t end = gr.start[cell + 1];
        for (int32_t i = gr.start[cell]; i < end; ++i) {
            const int k = gr.pms[i];
            if (k > after && t.active[k] && insidePm(t, k, x, y)) return k;
        }
        return 0;
    }
    switch (t.shape) {
        case 0:
            return findInPackedCell<0>(t, packed, x, y, after);
        case 1:
            return findInPackedCell<1>(t, packed, x, y, after);
        default:
            return findInPackedCell<2>(t, packed, x, y, after);
    }
}

// The first PM (in numbering order, active PMs only) whose photocathode contains (x, y), starting
// after PM `after`; 0 when none.
[[gnu::always_inline]] inline int FindPm(const PhotonTables& t, double x, double y, int after = 0) {
    return FindPmInCell(t, pmSearchCell(t.grid, x, y), x, y, after);
}

// The same search in plain numbering order over all PMs, the reference for the grid.
int FindPmLinear(const PhotonTables& t, double x, double y, int after = 0);

// Lateral distance in the PM plane of a photon with direction cosine u (to the plane normal) and
// sinT = sqrt(1 - u^2). Without refraction R = L / cot(theta) = L tan(theta); with it the path crosses
// the gap at theta and the window at the refracted angle: R = (L - T) tan(theta) + T tan(theta').
inline double LandingRadius(const PhotonTables& t, double n, double u, double sinT) {
    if (!t.refraction) return t.L * (sinT / u);
    // tan(theta') = s1 / sqrt(1 - s1^2) with s1 = sin(theta) / n is sin(theta) / sqrt(n^2 - 1 + u^2):
    // that root needs only u, so it runs beside the one of sin(theta) instead of after it and a
    // division, and both fractions share one division. (A negative radicand is total reflection,
    // s1 > 1, in either form: NaN, and the photon meets no PM.)
    const double root = std::sqrt((n * n - 1.0) + u * u);
    return sinT * ((t.LminusT * root + t.T * u) / (u * root));
}
inline double LandingRadius(const PhotonTables& t, double n, double u) {
    return LandingRadius(t, n, u, std::sqrt(1.0 - u * u));
}

// The window's transmission (WindowTransmission) for a photon of incidence cosine u.
inline double WindowLoss(const PhotonTables& t, const PhotonOptics& o, double u, double sinT) {
    const double q = sinT / o.n;
    return WindowTransmission(o.n, o.mu, t.T, t.gap, t.refraction, u, std::sqrt(1.0 - q * q));
}

// The steps of one photon after its acceptance draw, in two parts: the path to the PM plane and the
// search for its photocathode. Gen is any generator with double Uniform() (the program's Rng, the
// batch's LcgStream, or a scripted one in tests).

// Where a kept photon meets the PM plane (steps from the direction to the Phi-Theta filter).
// False when it is lost on the way; otherwise x, y is the arrival point and sinT the sine of the
// angle to the plane normal.
template <class Gen>
[[gnu::always_inline]] inline bool photonArrival(const PhotonTables& t, Gen& gen, double x0, double y0,
                                                 const PhotonOptics& o, double& x, double& y, double& sinT) {
    const double turn = gen.Uniform();
    const double phi = 2.0 * kPi7Decimals * turn;
    double u = gen.Uniform();
    if (std::fabs(u) < 1e-7) u = 1e-7;
    if (t.gridAngular) {
        const double f = 1.0 - t.g / u;
        const double q = f * (1.0 - t.g);
        if (gen.Uniform() > q || f <= 0.0) return false;
    }
    sinT = std::sqrt(1.0 - u * u);
    const double R = LandingRadius(t, o.n, u, sinT);
    const SinCos dir = sinCosOfTurn(turn);
    x = x0 + R * dir.c;
    y = y0 + R * dir.s;
    if (t.fresnel && gen.Uniform() > WindowLoss(t, o, u, sinT)) return false;
    if (t.regionLimit) {
        const double dx = x - t.mainX, dy = y - t.mainY;
        if (t.regionSquare) {
            if (std::fabs(dx) > t.regionReach || std::fabs(dy) > t.regionReach) return false;
        } else if (t.regionReach * t.regionReach < dx * dx + dy * dy) {
            return false;
        }
    }
    if (t.phiTheta) {
        const double cot = u / sinT;  // the elevation above the MSGC plane is atan(cot(theta))
        const int col = static_cast<int>(roundEvenFast(phi * (180.0 / kPi7Decimals) / 5.0));
        const int row = static_cast<int>(roundEvenFast(std::atan(cot) * (180.0 / kPi7Decimals) / 5.0));
        if (gen.Uniform() > (*t.phiThetaTable)[row][col]) return false;
    }
    return true;
}

// The PM search of a photon arriving at (x, y) with the responses of the photocathode it lands on;
// the PM that detected it, or 0.
// The responses of photocathode k to a photon arriving at (x, y): true when it is detected there
// (hits, amplitude, fired pixel recorded), false when the photocathode rejects it.
template <class Gen>
[[gnu::always_inline]] inline bool detectedBy(const PhotonTables& t, PhotonEvent& ev, Gen& gen, int k,
                                              double x, double y, double sinT, const PhotonOptics& o) {
    const double dx = x - t.X[k], dy = y - t.Y[k];
    if (t.angular) {
        const double s = t.refraction && !t.gap ? sinT / o.n : sinT;
        const int i = static_cast<int>(roundEvenFast(s * 1000.0 + 1.0));
        if (gen.Uniform() > t.angularProb[i]) return false;
    }
    if (t.area) {
        const int ax = static_cast<int>(roundEvenFast(dx / 1000.0)) + 30;
        const int ay = static_cast<int>(roundEvenFast(dy / 1000.0)) + 30;
        // Photocathodes wider than the 61 mm map: beyond the map there is no data and the
        // photocathode counts as insensitive there.
        const bool inMap = ax >= 0 && ax < kAreaMapSide && ay >= 0 && ay < kAreaMapSide;
        const double q = inMap ? t.areaMap[k]->at(ax, ay) : 0.0;
        if (gen.Uniform() > q) return false;
    }
    if (t.sipm) {
        const PixelIndex p = sipmPixel(t.h, t.pixelSize, t.pixelsSide, dx, dy);
        uint8_t& fired = ev.pixels[k][p.row * kPixelMapSide + p.column];
        if (fired) return false;
        fired = 1;
    }
    ev.signals->Hits[k] += 1;
    if (t.phs) {
        const int j = static_cast<int>(roundEvenFast(gen.Uniform() * t.phsLast));
        ev.signals->Amplitude[k] += t.phsTable[j];
    }
    return true;
}

// `cell` is the point's search cell.
template <class Gen>
[[gnu::always_inline]] inline int photonDetectionInCell(const PhotonTables& t, PhotonEvent& ev, Gen& gen,
                                                        double x, double y, int cell, double sinT,
                                                        const PhotonOptics& o) {
    // PMs never overlap, so at most one contains the point; the loop still walks on in numbering
    // order after a rejection so that the outcome is that of the plain ordered search.
    for (int k = FindPmInCell(t, cell, x, y, 0); k != 0; k = FindPmInCell(t, cell, x, y, k))
        if (detectedBy(t, ev, gen, k, x, y, sinT, o)) return k;
    return 0;
}
template <class Gen>
[[gnu::always_inline]] inline int photonDetection(const PhotonTables& t, PhotonEvent& ev, Gen& gen, double x,
                                                  double y, double sinT, const PhotonOptics& o) {
    return photonDetectionInCell(t, ev, gen, x, y, pmSearchCell(t.grid, x, y), sinT, o);
}

// True when the PM search draws no random number (no angular or area response, no amplitude
// spectrum): the stream a photon consumes is then known before its PM is searched.
inline bool SearchDrawsNothing(const PhotonTables& t) {
    return !t.angular && !t.area && !t.phs;
}

// One photon from (x0, y0) with the given optical values after its acceptance draw. Returns the PM
// that detected it (0 when lost); the caller paints the photon origin when it shows origins.
template <class Gen>
[[gnu::always_inline]] inline int traceAfterAcceptance(const PhotonTables& t, PhotonEvent& ev, Gen& gen,
                                                       double x0, double y0, const PhotonOptics& o) {
    double x, y, sinT;
    if (!photonArrival(t, gen, x0, y0, o, x, y, sinT)) return 0;
    return photonDetection(t, ev, gen, x, y, sinT, o);
}

// Out of line for callers that trace photon by photon.
template <class Gen>
[[gnu::noinline]] int TraceAcceptedPhoton(const PhotonTables& t, PhotonEvent& ev, Gen& gen, double x0,
                                          double y0, const PhotonOptics& o) {
    return traceAfterAcceptance(t, ev, gen, x0, y0, o);
}

// Most photons end at the acceptance draw; that step is kept inline in the caller's loop and the
// rest of the path is one call.
template <class Gen>
[[gnu::always_inline]] inline int TracePhotonWith(const PhotonTables& t, PhotonEvent& ev, Gen& gen, double x0,
                                                  double y0, const PhotonOptics& o) {
    if (gen.Uniform() > o.effDP) return 0;
    return TraceAcceptedPhoton(t, ev, gen, x0, y0, o);
}

// One photon without wavelength resolution.
template <class Gen>
[[gnu::always_inline]] inline int TracePhoton(const PhotonTables& t, PhotonEvent& ev, Gen& gen, double x0,
                                              double y0) {
    return TracePhotonWith(t, ev, gen, x0, y0, t.optics);
}

// One wavelength-resolved photon: its wavelength from the spectrum, the waveshifter conversion, then
// the photon step with the optical values of that wavelength. A converted photon is detected with
// the probability of its new wavelength; the window keeps acting on it with the values of the first.
template <class Gen>
[[gnu::always_inline]] inline int TraceWavelengthPhoton(const PhotonTables& t, PhotonEvent& ev, Gen& gen,
                                                        double x0, double y0) {
    const WavelengthPhotonTables& w = t.wave;
    const int k = w.draw[static_cast<int64_t>(roundEvenFast(gen.Uniform() * w.drawLast))];
    PhotonOptics o = w.optics[k];
    if (w.shifter && gen.Uniform() < w.absProb[k]) {
        // Half of the re-emitted light leaves away from the PMs.
        if (gen.Uniform() > w.keepProb) return 0;
        const double u = gen.Uniform();
        const int32_t i = w.firstAtOrAbove[k];
        if (i >= 0) {
            const int k2 = w.emission[static_cast<int64_t>(i + roundEvenFast((w.emissionLast - i) * u))];
            o.effDP = w.optics[k2].effDP;
        }
    }
    return TracePhotonWith(t, ev, gen, x0, y0, o);
}

template <class Gen>
inline int32_t TraceWavelengthPhotons(const PhotonTables& t, PhotonEvent& ev, Gen& gen, double x0, double y0,
                                      int32_t n) {
    int32_t detected = 0;
    for (int32_t i = 0; i < n; ++i) detected += TraceWavelengthPhoton(t, ev, gen, x0, y0) != 0;
    return detected;
}

// The default generator's stream as a value, so that a batch of photons keeps its state in a
// register: the same numbers as Rng::Lcg.
struct LcgStream {
    uint32_t seed;
    double Uniform() {
        seed = seed * Rng::kLcgMultiplier + 1u;
        return static_cast<double>(seed) * 0x1p-32;
    }
};

// n photons from one point (one electron or track segment, or a point source) with the given optical
// values; returns how many were detected. The same draws and outcome as n calls of TracePhoton.
template <class Gen>
[[gnu::always_inline]] inline int32_t TracePhotonsWith(const PhotonTables& t, PhotonEvent& ev, Gen& gen,
                                                       double x0, double y0, int32_t n,
                                                       const PhotonOptics& o) {
    int32_t detected = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (gen.Uniform() > o.effDP) continue;
        detected += traceAfterAcceptance(t, ev, gen, x0, y0, o) != 0;
    }
    return detected;
}

// Jump-ahead of the default generator: k steps from state s give a[k] s + c[k] (mod 2^32). The states
// of the next few draws then come from independent multiplications instead of one serial chain.
struct LcgJump {
    uint32_t a, c;
};
inline constexpr int kLcgJumpSpan = 8;
inline constexpr std::array<LcgJump, kLcgJumpSpan + 1> kLcgJumps = [] {
    std::array<LcgJump, kLcgJumpSpan + 1> j{};
    j[0] = {1u, 0u};
    for (int k = 1; k <= kLcgJumpSpan; ++k)
        j[k] = {j[k - 1].a * Rng::kLcgMultiplier, j[k - 1].c * Rng::kLcgMultiplier + 1u};
    return j;
}();

// A number of the default generator is state / 2^32, exact in a double, and scaling p by 2^32 is
// exact too, so "U > p" (the photon is lost) is "state > p 2^32", i.e. state > floor(p 2^32) for an
// integer state. Returns the largest state that keeps the photon, clamped to [-1, 2^32 - 1]:
// -1 when every number exceeds p; 2^32 - 1 when none does (also for a NaN p, which no U exceeds).
inline int64_t LcgKeepBound(double p) {
    if (p != p) return 0xFFFFFFFFll;
    if (p < 0.0) return -1;
    const double x = p * 0x1p32;
    if (x >= 4294967295.0) return 0xFFFFFFFFll;
    return static_cast<int64_t>(x);  // truncation is the floor of a non-negative value
}

// Below this many photons a call traces them one by one: the window's set-up (its states, kept
// positions and vector paths, about 130 ns) outweighs what it saves on a few photons (the light of
// one diffusing electron or of one track segment).
inline constexpr int32_t kSmallPhotonBatch = 64;
// n photons with the default generator: their paths are computed ahead for every position of the
// stream they may start at (optics/photon_window). Same draws and outcome as photon-by-photon
// tracking.
int32_t TracePhotonsWindowed(const PhotonTables& t, PhotonEvent& ev, LcgStream& gen, double x0, double y0,
                             int32_t n, const PhotonOptics& o);
// The same from an event's Philox stream (its position moves on by the numbers taken).
int32_t TracePhotonsWindowed(const PhotonTables& t, PhotonEvent& ev, PhiloxStream& gen, double x0, double y0,
                             int32_t n, const PhotonOptics& o);

// RAN2's numbers for a photon batch, drawn ahead block by block (Rng::Ran2Fill) and taken in stream
// order. A block never holds more numbers than are certain to be taken: the one asked for and one
// for each photon not yet started (every photon takes at least its acceptance draw), so the
// generator's state after the batch is that of drawing number by number.
struct Ran2Block {
    static constexpr int32_t kSize = 256;
    Rng* g = nullptr;
    int32_t pos = 0, end = 0;
    int32_t ahead = 0;  // photons after the current one
    double u[kSize];
    double Uniform() {
        if (pos == end) [[unlikely]] {
            end = ahead < kSize - 1 ? ahead + 1 : kSize;
            g->Ran2Fill(u, end);
            pos = 0;
        }
        return u[pos++];
    }
};

// n photons (without or with wavelength resolution) drawing from RAN2 through a Ran2Block.
int32_t TracePhotonsRan2(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0, int32_t n,
                         const PhotonOptics& o);
int32_t TraceWavelengthPhotonsRan2(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0,
                                   int32_t n);

// The program's generator: the default stream runs on a copy of its state for the batch; an event's
// Philox stream goes through the same windows (a few photons photon by photon, as for the default).
// Wavelength-resolved photons are traced one by one, with the default stream held in a register.
int32_t TraceWavelengthPhotonsOf(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0,
                                 int32_t n);

inline int32_t TracePhotons(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0, int32_t n) {
    if (t.wave.on) [[unlikely]]
        return TraceWavelengthPhotonsOf(t, ev, g, x0, y0, n);
    if (g.UsePhilox) [[unlikely]]
        return n < kSmallPhotonBatch ? TracePhotonsWith(t, ev, g.Philox, x0, y0, n, t.optics)
                                     : TracePhotonsWindowed(t, ev, g.Philox, x0, y0, n, t.optics);
    if (g.UseRan2) return TracePhotonsRan2(t, ev, g, x0, y0, n, t.optics);
    LcgStream l{g.LcgSeed};
    const int32_t detected = n < kSmallPhotonBatch ? TracePhotonsWith(t, ev, l, x0, y0, n, t.optics)
                                                   : TracePhotonsWindowed(t, ev, l, x0, y0, n, t.optics);
    g.LcgSeed = l.seed;
    return detected;
}

}  // namespace zarp
