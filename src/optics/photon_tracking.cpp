#include "optics/photon_tracking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "optics/wavelength.h"

namespace zarp {

const AzimuthTable kAzimuthTable = [] {
    AzimuthTable a{};
    for (int i = 0; i <= AzimuthTable::kSteps; ++i) {
        // In extended precision, so that every entry is the correctly rounded value at its angle.
        const long double angle = static_cast<long double>(kAzimuthStep) * i;
        a.c[i] = static_cast<double>(std::cos(angle));
        a.s[i] = static_cast<double>(std::sin(angle));
    }
    return a;
}();

void BuildPmSearchGrid(PhotonTables& t) {
    PmSearchGrid& g = t.grid;
    g = PmSearchGrid{};
    if (t.count <= 0) {
        g.nx = g.ny = 1;
        g.invCell = 0.0;
        g.x0 = g.y0 = 1e300;  // nothing lies above this corner
        g.start.assign(2, 0);
        g.packed.assign(1, 0u);
        g.slotX.assign(4, std::numeric_limits<double>::quiet_NaN());
        g.slotY = g.slotX;
        return;
    }
    double minX = t.X[1], maxX = t.X[1], minY = t.Y[1], maxY = t.Y[1];
    for (int k = 2; k <= t.count; ++k) {
        minX = std::min(minX, t.X[k]);
        maxX = std::max(maxX, t.X[k]);
        minY = std::min(minY, t.Y[k]);
        maxY = std::max(maxY, t.Y[k]);
    }
    const double h = std::max(t.h, 1.0);
    // Cells as large as a photocathode: a cell then meets at most four PMs of a regular array.
    // Widely scattered tables get coarser cells so that the grid stays small.
    constexpr int kMaxSide = 128;
    const double margin = 1.0;
    g.x0 = minX - h - margin;
    g.y0 = minY - h - margin;
    const double spanX = maxX + h + margin - g.x0, spanY = maxY + h + margin - g.y0;
    double cell = 2.0 * h;
    cell = std::max(cell, std::max(spanX, spanY) / kMaxSide);
    g.invCell = 1.0 / cell;
    g.nx = std::max(1, static_cast<int>(spanX * g.invCell) + 1);
    g.ny = std::max(1, static_cast<int>(spanY * g.invCell) + 1);
    g.lastX = g.nx - 1;
    g.lastY = g.ny - 1;

    auto cellRange = [&](double lo, double hi, double origin, int n, int& a, int& b) {
        a = static_cast<int>((lo - origin) * g.invCell);
        b = static_cast<int>((hi - origin) * g.invCell);
        a = std::clamp(a, 0, n - 1);
        b = std::clamp(b, 0, n - 1);
    };
    std::vector<int32_t> counts(static_cast<size_t>(g.nx) * g.ny, 0);
    for (int k = 1; k <= t.count; ++k) {
        int ax, bx, ay, by;
        cellRange(t.X[k] - h, t.X[k] + h, g.x0, g.nx, ax, bx);
        cellRange(t.Y[k] - h, t.Y[k] + h, g.y0, g.ny, ay, by);
        for (int iy = ay; iy <= by; ++iy)
            for (int ix = ax; ix <= bx; ++ix) ++counts[static_cast<size_t>(iy) * g.nx + ix];
    }
    g.start.assign(counts.size() + 1, 0);
    for (size_t i = 0; i < counts.size(); ++i) g.start[i + 1] = g.start[i] + counts[i];
    g.pms.assign(static_cast<size_t>(g.start.back()), 0);
    std::vector<int32_t> fill(g.start.begin(), g.start.end() - 1);
    // PMs enter their cells in numbering order, so every cell list is sorted.
    for (int k = 1; k <= t.count; ++k) {
        int ax, bx, ay, by;
        cellRange(t.X[k] - h, t.X[k] + h, g.x0, g.nx, ax, bx);
        cellRange(t.Y[k] - h, t.Y[k] + h, g.y0, g.ny, ay, by);
        for (int iy = ay; iy <= by; ++iy)
            for (int ix = ax; ix <= bx; ++ix)
                g.pms[static_cast<size_t>(fill[static_cast<size_t>(iy) * g.nx + ix]++)] =
                    static_cast<uint8_t>(k);
    }
    g.packed.assign(counts.size(), 0u);
    g.slotX.assign(4 * counts.size(), std::numeric_limits<double>::quiet_NaN());
    g.slotY = g.slotX;
    for (size_t c = 0; c < counts.size(); ++c) {
        if (counts[c] > 4) {
            g.packed[c] = PmSearchGrid::kCrowded;
            continue;
        }
        for (int i = 0; i < counts[c]; ++i) {
            const int k = g.pms[static_cast<size_t>(g.start[c] + i)];
            g.packed[c] |= static_cast<uint32_t>(k) << (8 * i);
            if (t.active[k]) {
                g.slotX[4 * c + i] = t.X[k];
                g.slotY[4 * c + i] = t.Y[k];
            }
        }
    }
}

int FindPmLinear(const PhotonTables& t, double x, double y, int after) {
    for (int k = after + 1; k <= t.count; ++k) {
        if (t.active[k] && insidePm(t, k, x, y)) return k;
    }
    return 0;
}

void PreparePhotonTables(const OpticsInputs& in, PmArray& pm, PhotonTables& t, bool regionLimit) {
    const auto& det = in.det;
    const auto& sw = in.switches;
    const auto& opt = in.settings;
    const OpticsState& optics = in.state;

    t.L = det.iPMTtoMS;
    t.T = det.iWindowThickness;
    t.LminusT = t.L - t.T;
    t.refraction = sw.outputWindow;

    t.angular = sw.angular;
    const double norm = t.angular ? sw.angularNorm : 1.0;
    t.optics.effDP = sw.effDP * norm;
    t.optics.n = opt.eRefrIndex.value;
    t.optics.mu = optics.WindowMu;

    t.gridAngular = !opt.cbAngleIndependent;
    t.g = 1.0 - std::sqrt(opt.eGridNormTransm.value);
    t.fresnel = optics.FresnelAbsorption;
    t.gap = det.cbGap;

    t.regionLimit = regionLimit && det.RingsMode();
    t.regionSquare = det.SquarePacking();
    t.regionReach = static_cast<double>(det.iNumRings) * det.iOFFPMT + det.PmHalfSize();
    t.mainX = pm.MainPmX;
    t.mainY = pm.MainPmY;

    t.phiTheta = optics.PhiThetaActive && optics.PhiThetaLoaded;
    t.phiThetaTable = &optics.PhiThetaFilter;

    t.count = pm.Count;
    t.shape = det.cbPMTshape;
    t.h = det.PmHalfSize();
    t.hSq = t.h * t.h;
    for (int k = 0; k <= kMaxPms; ++k) {
        t.X[k] = pm.X[k];
        t.Y[k] = pm.Y[k];
        t.areaMap[k] = &pm.AreaMaps[k];
        t.gain[k] = pm.Gain[k];
    }
    t.active = pm.Active;
    BuildPmSearchGrid(t);

    t.angularProb.fill(0.0);
    if (t.angular)
        for (int i = 1; i <= kAngularPoints; ++i) t.angularProb[i] = optics.AngularTable[i] / norm;
    t.area = sw.area;

    t.sipm = det.cbxPMsi == 1;
    t.pixelsSide = std::clamp(det.iPixelsSide, 1, kPixelMapSide);
    t.pixelSize = static_cast<double>(det.iPMTd) / t.pixelsSide;
    if (t.sipm)
        for (int k = 1; k <= pm.Count; ++k)
            if (pm.PixelMap[k].size() != static_cast<size_t>(kPixelMapSide) * kPixelMapSide)
                pm.PixelMap[k].assign(static_cast<size_t>(kPixelMapSide) * kPixelMapSide, 0);

    t.phs = sw.phs && !optics.PhsTable.empty();
    t.phsTable = optics.PhsTable.data();
    t.phsLast = optics.PhsLast;

    t.gains = sw.gains;
    t.darkProb = det.edarkCountProbability.value;
    t.darkJumps.clear();
    if (t.sipm && t.darkProb != 0.0) {
        // "U <= p" for U = state / 2^32: state <= floor(p 2^32); never for a NaN or negative p.
        const double p = t.darkProb;
        t.darkBound = !(p >= 0.0)                  ? -1
                      : p * 0x1p32 >= 4294967295.0 ? 0xFFFFFFFFll
                                                   : static_cast<int64_t>(p * 0x1p32);
        const int pixels = t.pixelsSide * t.pixelsSide;
        t.darkJumps.resize(static_cast<size_t>(pixels) + 1);
        uint32_t a = 1u, c = 0u;
        for (int r = 0; r <= pixels; ++r) {
            t.darkJumps[r] = {a, c};
            a *= Rng::kLcgMultiplier;
            c = c * Rng::kLcgMultiplier + 1u;
        }
    }

    PrepareWavelengthPhotons(in, t.wave, norm);
}

namespace {

// Wavelength-resolved photons on the default stream without a waveshifter: the wavelength and the
// acceptance draws of a photon are the next two states, both one multiplication away from the
// current one, and most photons end at the acceptance (compared as integer states). The chain from
// photon to photon is then one jump of two steps; only kept photons walk on draw by draw.
[[gnu::always_inline]] inline int wavelengthOfState(const uint8_t* draw, uint64_t last, uint32_t sLambda) {
    // round(U * last) in integers: U * last = sLambda * last / 2^32 exactly (below 2^46), rounded
    // half to even.
    const uint64_t q = static_cast<uint64_t>(sLambda) * last;
    return draw[(q + 0x7FFFFFFFu + ((q >> 32) & 1u)) >> 32];
}

int32_t traceWavelengthLcg(const PhotonTables& t, PhotonEvent& ev, LcgStream& gen, double x0, double y0,
                           int32_t n) {
    const WavelengthPhotonTables& w = t.wave;
    const LcgJump one = kLcgJumps[1], two = kLcgJumps[2];
    // Held in locals: the byte stores below could otherwise alias the tables' pointers.
    const uint8_t* draw = w.draw.data();
    const uint64_t last = w.drawLastInt;
    const int64_t* keepBound = w.keepBound.data();
    uint32_t state = gen.seed;
    int32_t detected = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sLambda = one.a * state + one.c;
        const uint32_t sKeep = two.a * state + two.c;
        const int k = wavelengthOfState(draw, last, sLambda);
        state = sKeep;
        if (static_cast<int64_t>(sKeep) > keepBound[k]) continue;
        gen.seed = sKeep;
        detected += TraceAcceptedPhoton(t, ev, gen, x0, y0, w.optics[k]) != 0;
        state = gen.seed;
    }
    gen.seed = state;
    return detected;
}

// The same when a kept photon always takes two more numbers (its direction): no grid, window or
// Phi-Theta draw and none in the PM search. Where each photon starts in the stream then follows from
// the acceptance draws alone, so a block of photons is first run through those (recording the kept
// ones) and the kept photons' paths, now independent of one another, are traced after it in order.
int32_t traceWavelengthLcgTwoPass(const PhotonTables& t, PhotonEvent& ev, LcgStream& gen, double x0,
                                  double y0, int32_t n) {
    const WavelengthPhotonTables& w = t.wave;
    const LcgJump one = kLcgJumps[1], two = kLcgJumps[2];
    // Held in locals: the byte stores below could otherwise alias the tables' pointers.
    const uint8_t* draw = w.draw.data();
    const uint64_t last = w.drawLastInt;
    const int64_t* keepBound = w.keepBound.data();
    constexpr int kBlock = 512;
    uint32_t keptState[kBlock];
    uint8_t keptK[kBlock];
    double arrivalX[kBlock], arrivalY[kBlock], arrivalSin[kBlock];
    uint32_t state = gen.seed;
    int32_t detected = 0;
    for (int32_t done = 0; done < n;) {
        const int size = static_cast<int>(std::min<int32_t>(kBlock, n - done));
        int kept = 0;
        for (int i = 0; i < size; ++i) {
            const uint32_t sLambda = one.a * state + one.c;
            const uint32_t sKeep = two.a * state + two.c;
            const int k = wavelengthOfState(draw, last, sLambda);
            state = sKeep;
            if (static_cast<int64_t>(sKeep) > keepBound[k]) continue;
            keptState[kept] = sKeep;
            keptK[kept++] = static_cast<uint8_t>(k);
            state = two.a * sKeep + two.c;  // past the direction draws
        }
        // The arrival points side by side (the steps of photonArrival without its drawing tests),
        // then the PM search in photon order.
        for (int j = 0; j < kept; ++j) {
            const uint32_t sTurn = one.a * keptState[j] + one.c;
            const uint32_t sU = two.a * keptState[j] + two.c;
            const double turn = static_cast<double>(sTurn) * 0x1p-32;
            double u = static_cast<double>(sU) * 0x1p-32;
            if (std::fabs(u) < 1e-7) u = 1e-7;
            const double sinT = std::sqrt(1.0 - u * u);
            const double R = LandingRadius(t, w.optics[keptK[j]].n, u, sinT);
            const SinCos dir = sinCosOfTurn(turn);
            arrivalX[j] = x0 + R * dir.c;
            arrivalY[j] = y0 + R * dir.s;
            arrivalSin[j] = sinT;
        }
        LcgStream none{0};  // the search draws nothing
        for (int j = 0; j < kept; ++j) {
            const double x = arrivalX[j], y = arrivalY[j];
            if (t.regionLimit) {
                const double dx = x - t.mainX, dy = y - t.mainY;
                if (t.regionSquare ? std::fabs(dx) > t.regionReach || std::fabs(dy) > t.regionReach
                                   : t.regionReach * t.regionReach < dx * dx + dy * dy)
                    continue;
            }
            detected += photonDetection(t, ev, none, x, y, arrivalSin[j], w.optics[keptK[j]]) != 0;
        }
        done += size;
    }
    gen.seed = state;
    return detected;
}

}  // namespace

int32_t TraceWavelengthPhotonsOf(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0,
                                 int32_t n) {
    if (g.UsePhilox) return TraceWavelengthPhotons(t, ev, g.Philox, x0, y0, n);
    if (g.UseRan2) return TraceWavelengthPhotonsRan2(t, ev, g, x0, y0, n);
    LcgStream l{g.LcgSeed};
    int32_t detected;
    if (t.wave.shifter)
        detected = TraceWavelengthPhotons(t, ev, l, x0, y0, n);
    else if (!t.gridAngular && !t.fresnel && !t.phiTheta && SearchDrawsNothing(t))
        detected = traceWavelengthLcgTwoPass(t, ev, l, x0, y0, n);
    else
        detected = traceWavelengthLcg(t, ev, l, x0, y0, n);
    g.LcgSeed = l.seed;
    return detected;
}

int32_t TracePhotonsRan2(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0, int32_t n,
                         const PhotonOptics& o) {
    Ran2Block b;
    b.g = &g;
    const double effDP = o.effDP;
    int32_t detected = 0;
    for (int32_t i = 0; i < n;) {
        if (b.pos == b.end) {
            // Photons i .. n - 1 take at least one number each.
            b.end = n - i < Ran2Block::kSize ? n - i : Ran2Block::kSize;
            g.Ran2Fill(b.u, b.end);
            b.pos = 0;
        }
        // Most photons end at their acceptance draw: run through the numbers to the next kept one.
        const int32_t avail = std::min(b.end - b.pos, n - i);
        const double* u = b.u + b.pos;
        int32_t k = 0;
        while (k < avail && u[k] > effDP) ++k;
        i += k;
        b.pos += k;
        if (k == avail) continue;
        ++b.pos;  // the acceptance draw of photon i
        b.ahead = n - 1 - i;
        detected += traceAfterAcceptance(t, ev, b, x0, y0, o) != 0;
        ++i;
    }
    return detected;
}

int32_t TraceWavelengthPhotonsRan2(const PhotonTables& t, PhotonEvent& ev, Rng& g, double x0, double y0,
                                   int32_t n) {
    Ran2Block b;
    b.g = &g;
    int32_t detected = 0;
    for (int32_t i = 0; i < n; ++i) {
        b.ahead = n - 1 - i;
        detected += TraceWavelengthPhoton(t, ev, b, x0, y0) != 0;
    }
    return detected;
}

PhotonEvent MakePhotonEvent(const DetectorSettings& det, PmArray& pm, PmSignals& signals) {
    // SiPM pixel maps exist before any photon is traced, whichever preparation ran first.
    if (det.cbxPMsi == 1)
        for (int k = 1; k <= pm.Count; ++k)
            if (pm.PixelMap[k].size() != static_cast<size_t>(kPixelMapSide) * kPixelMapSide)
                pm.PixelMap[k].assign(static_cast<size_t>(kPixelMapSide) * kPixelMapSide, 0);
    PhotonEvent ev;
    ev.signals = &signals;
    for (int k = 0; k <= kMaxPms; ++k)
        ev.pixels[k] = pm.PixelMap[k].empty() ? nullptr : pm.PixelMap[k].data();
    return ev;
}

void ResetPhotonEvent(const PhotonTables& t, PhotonEvent& ev) {
    ev.signals->clear();
    if (!t.sipm) return;
    for (int k = 1; k <= t.count; ++k) {
        uint8_t* px = ev.pixels[k];
        if (!px) continue;
        for (int r = 0; r < t.pixelsSide; ++r) std::fill_n(px + r * kPixelMapSide, t.pixelsSide, uint8_t{0});
    }
}

}  // namespace zarp
