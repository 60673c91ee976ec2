/*
 * Finds the position and energy factor of an event by least squares over the active PMs.
 * PrepareLsEvent packs PM centres, normalised signals and table pointers into an LsEvent;
 * LeastSquaresFit then alternates a weighted move with a new energy estimate and keeps the best
 * iteration. ReconstructLsSimulated repeats both after lengthening an LRF that proved too short,
 * while ReconstructLsLoaded makes a single attempt. An LsEvent only borrows its tables, so it must
 * be prepared again once they are regenerated. Failures come back as status codes, except a
 * negative discriminant, which goes to the host's fatal call.
 */
#include "reconstruction/least_squares.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text_format.h"
#include "reconstruction/lrf_generation.h"

namespace zarp {

namespace {

// Bin b = trunc(d / 100) of every PM at (x, y) within the span; false when one lies beyond it.
inline bool binsWithinSpan(const LsEvent& ev, double x, double y, int* bins) {
    for (int k = 0; k < ev.count; ++k) {
        const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
        const int b = binIndex(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        // Bin maxIndex itself still counts as inside, as no neighbouring bin is read here. On
        // false, bins is only partly filled.
        if (b > ev.maxIndex) return false;
        bins[k] = b;
    }
    return true;
}

// The maximum likelihood energy factor sum M / sum L at (x, y): status 1 beyond the span, 2 when the
// LRF sum is below 1e-10.
inline int mlEnergy(const LsEvent& ev, double x, double y, double& E) {
    int bins[kMaxPms];
    if (!binsWithinSpan(ev, x, y, bins)) return kLsLrfTooShort;
    double sumL = 0.0;
    for (int k = 0; k < ev.count; ++k) sumL += ev.L[k][bins[k]];
    if (sumL < 1e-10) return kLsBadEnergy;
    // Setting the derivative of the Poisson log-likelihood, sum M / E - sum L, to zero gives this
    // ratio: signals of 300 against an expected 250 give 1.2. E is left unchanged on either
    // failure.
    E = ev.sumM / sumL;
    return kLsOk;
}

// LS(fit) at (x, y): bins rounded here, the last bin of the span at most.
double fitEnergy(const LsEvent& ev, const LsOptions& o, double x, double y, double E0) {
    double px[kMaxPms], py[kMaxPms], pu[kMaxPms], pv[kMaxPms];
    for (int k = 0; k < ev.count; ++k) {
        const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
        // Rounds where the position fit truncates: a PM at 270 um reads bin 3 here and bin 2
        // there.
        const double u = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        // Compares as double before the cast, so a huge distance cannot overflow the int. A PM
        // beyond the span reads the last bin instead of failing; the next iteration of
        // LeastSquaresFit does the span test.
        const int b = u < ev.maxIndex ? static_cast<int>(u) : ev.maxIndex;
        const double L = ev.L[k][b];
        const double M = ev.M[k];
        px[k] = L;
        py[k] = M;
        if (o.experimentalMode) {
            const double sigma = ev.S[k][b];
            pu[k] = sigma != 0.0 && L != 0.0 ? sigma / L : 1e-10;
        } else {
            // Poisson relative error, 1 / sqrt(L): an expected signal of 100 gives 0.1. The tiny
            // substitutes here and around it stay above zero because the line fit divides by u and
            // v.
            pu[k] = L != 0.0 ? std::sqrt(L) / L : 1e-30;
        }
        pv[k] = o.sigmaBackground != 0.0 && M != 0.0 ? o.sigmaBackground / M : 1e-10;
    }
    return TotalLeastSquaresSlope(*o.host, ev.count, px, py, pu, pv, E0);
}

// The fallback keeps the failure status beside the centre-of-gravity position, so a caller can
// tell it from a fit.
RecResult cogResult(double cogX, double cogY, int status, int32_t iNE) {
    RecResult r;
    r.method = kLeastSquares;
    r.x = cogX;
    r.y = cogY;
    r.energyFactor = 1.0;
    r.energy = iNE;
    r.status = status;
    return r;
}

}  // namespace

LsEvent PrepareLsEvent(const LookupSource& src, const ChainSwitches& sw, bool simulationMode,
                       const double* signal, const double* gain) {
    LsEvent ev;
    const ResponseStore& r = src.lrf;
    const PmArray& pm = src.pm;
    const bool own = r.UseIndividual && !simulationMode;
    const LrfLookup k = PrepareLookup(src, reconstructionFactors(sw, own));
    // Keeps every bin that passes the span test inside the tables.
    ev.maxIndex = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    double sum = 0.0;
    for (int i = 1; i <= pm.Count && i <= kMaxPms; ++i) {
        if (!pm.Active[i]) continue;
        // Slots are packed from 0 while PM numbers start at 1; ev.pm leads back from one to the
        // other.
        const int j = ev.count++;
        ev.pm[j] = i;
        ev.X[j] = pm.X[i];
        ev.Y[j] = pm.Y[i];
        // All three individual tables must reach this PM, otherwise it reads the three common
        // ones, so LRF, sigma and slope always come from the same set.
        const bool hasOwn = own && i < static_cast<int>(r.IndividualResponses.size()) &&
                            i < static_cast<int>(r.IndividualSigmas.size()) &&
                            i < static_cast<int>(r.IndividualSlopes.size());
        ev.L[j] = hasOwn ? r.IndividualResponses[i].data() : r.CommonResponse.data();
        ev.S[j] = hasOwn ? r.IndividualSigmas[i].data() : r.ResponseSigma.data();
        ev.D[j] = hasOwn ? r.IndividualSlopes[i].data() : r.ResponseSlope.data();
        double g = own ? 1.0 : (gain ? gain[i] : k.factor[i]);
        if (g == 0.0) g = 1e-10;
        // Brings the signal to the scale of the LRF: 120 with g = 0.8 becomes 150.
        ev.M[j] = signal[i] / g;
        sum += ev.M[j];
    }
    ev.sumM = sum;
    return ev;
}

LsOptions LsOptionsFrom(const AlgSettings& a, bool reconstructEnergy, bool simulationMode, int32_t iNE,
                        Host* host) {
    LsOptions o;
    o.maxIterations = a.iMaxNumberIterationsMLS;
    o.exitAfter = a.iMLSexitCriterium;
    o.stepCap = a.iPartialStepCap;
    o.reconstructEnergy = reconstructEnergy;
    o.fitEnergy = a.cbxEnergyLS == 1;
    // Makes the energy line fit take its LRF uncertainty from the sigma table instead of the
    // Poisson estimate.
    o.experimentalMode = !simulationMode;
    o.sigmaBackground = a.iSigmaBackground;
    o.iNE = iNE;
    o.host = host;
    return o;
}

LsFit LeastSquaresFit(const LsEvent& ev, const LsOptions& o, double& x, double& y) {
    LsFit f;
    double E = 1.0;
    // Without energy reconstruction E stays 1 throughout the fit.
    if (o.reconstructEnergy) {
        f.status = mlEnergy(ev, x, y, E);
        if (f.status == kLsOk && E < 1e-10) f.status = kLsBadEnergy;
        if (f.status != kLsOk) return f;
    }
    // The best values describe the start of an iteration, since chi-square is computed before the
    // move.
    double bestChi = 1e40, bestX = x, bestY = y, bestE = E;
    int bestIteration = 0;
    const int count = ev.count;
    const double cap = o.stepCap;
    for (int t = 1; t <= o.maxIterations; ++t) {
        const double sqrtE = std::sqrt(E);
        double chi2 = 0.0, sumK = 0.0, sumKx = 0.0, sumKy = 0.0;
        for (int k = 0; k < count; ++k) {
            const double dx = ev.X[k] - x, dy = ev.Y[k] - y;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int b = binIndex(d / kResponseBinUm);
            // x and y keep the position reached so far, from which a caller with a longer LRF can
            // resume.
            if (b > ev.maxIndex) {
                f.status = kLsLrfTooShort;
                return f;
            }
            const double L = ev.L[k][b];
            const double r = ev.M[k] - E * L;
            double w = 0.0, D = 1e-10;
            // With a zero LRF value w stays 0, so the PM adds nothing to chi-square or to the
            // step.
            if (L != 0.0) {
                // The expected light scales with E and its spread with sqrt(E), hence the factor
                // on the tabulated sigma.
                w = 1.0 / (sqrtE * ev.S[k][b]);
                D = std::fabs(ev.D[k][b]);
            }
            const double rw = r * w;
            chi2 += rw * rw;
            if (D < 1e-10) D = 1e-10;
            // More light than expected means the event is nearer: r = 20 with D = 0.5 proposes 40
            // um towards the PM, a negative r a step away. The cap restrains PMs on a flat part of
            // the LRF, where D is tiny.
            const double p = std::clamp(r / D, -cap, cap);
            // Avoids a division by zero at the PM centre; within 1 um the step fades out with the
            // distance.
            const double dd = d > 1.0 ? d : 1.0;
            // The weight is the PM's share of chi-square times its slope, so badly fitted PMs on
            // steep parts of the LRF lead the move.
            const double K = rw * rw * D;
            sumKx += K * (p * dx / dd);
            sumKy += K * (p * dy / dd);
            sumK += K;
        }
        // A NaN chi-square also counts as no improvement. With the best at iteration 7 and
        // exitAfter = 15 the loop ends at 22; until then the position moves on from the worse
        // point, not back to the best.
        if (!(chi2 < bestChi)) {
            if (t - bestIteration >= o.exitAfter) break;
        } else {
            bestChi = chi2;
            bestX = x;
            bestY = y;
            bestE = E;
            bestIteration = t;
        }
        if (std::fabs(sumK) < 1e-10) {
            f.status = kLsBadEnergy;
            return f;
        }
        x += sumKx / sumK;
        y += sumKy / sumK;
        // Done after the move, so that the next chi-square pairs the new position with an energy
        // estimated there.
        if (o.reconstructEnergy) {
            if (o.fitEnergy) {
                E = fitEnergy(ev, o, x, y, E);
            } else {
                f.status = mlEnergy(ev, x, y, E);
                if (f.status != kLsOk) return f;
            }
            // A fit that gives no number (a degenerate line) is as bad as a vanishing energy.
            if (!(E >= 1e-10)) {
                f.status = kLsBadEnergy;
                return f;
            }
        }
    }
    f.x = bestX;
    f.y = bestY;
    f.energyFactor = bestE;
    f.energy = roundToInt(o.iNE * bestE);
    // The number of moves made before the best position was reached.
    f.iterations = bestIteration - 1;
    f.chiSquare = bestChi;
    return f;
}

double TotalLeastSquaresSlope(Host& host, int count, const double* x, const double* y, const double* u,
                              const double* v, double E0) {
    const double E02 = E0 * E0;
    double G[kMaxPms + 1];
    // The origin point pulls the line towards zero signal at zero expected light.
    const double G0 = 10000.0 / (100.0 * E02 + 100.0);
    double sumG = G0, sumGx = 0.0, sumGy = 0.0;
    for (int k = 0; k < count; ++k) {
        // With E0 = 1, a PM with u = v = 0.1 weighs 0.01 / 0.2 = 0.05 against 50 for the origin
        // point.
        G[k] = u[k] * v[k] / (u[k] + v[k] * E02);
        sumG += G[k];
        sumGx += G[k] * x[k];
        sumGy += G[k] * y[k];
    }
    // The line passes through this weighted centroid, which leaves the slope as the only unknown.
    const double mx = sumGx / sumG, my = sumGy / sumG;
    // The origin's terms first (p = -mx, q = -my, u = v = 100).
    double A = G0 * G0 * (-mx) * (-my) / 100.0;
    double B = G0 * G0 * (mx * mx / 100.0 - my * my / 100.0);
    double C = G0 * G0 * (-mx) * (-my) / 100.0;
    for (int k = 0; k < count; ++k) {
        const double p = x[k] - mx, q = y[k] - my, G2 = G[k] * G[k];
        A += G2 * p * q / u[k];
        B += G2 * (p * p / v[k] - q * q / u[k]);
        C += G2 * p * q / v[k];
    }
    const double disc = B * B + 4.0 * A * C;
    if (disc < 0.0) host.fatal("Negative discriminant!");
    const double root = std::sqrt(disc);
    // When A and C share a sign the roots have opposite signs, and the sign of A decides which is
    // positive: A = C = 1, B = 0 gives a1 = -1 and a2 = 1, while A = C = -1 swaps them.
    const double a1 = (-B - root) / (2.0 * A), a2 = (root - B) / (2.0 * A);
    auto residual = [&](double a) {
        const double c = my - a * mx;
        double sum = G0 * c * c;  // origin: (0 - a 0 - c)^2
        for (int k = 0; k < count; ++k) {
            const double e = y[k] - a * x[k] - c;
            sum += G[k] * e * e;
        }
        return sum;
    };
    return a1 > 0.0 && residual(a1) <= residual(a2) ? a1 : a2;
}

double LsFitEnergyAt(const LsEvent& ev, const LsOptions& o, double x, double y, double E0) {
    return fitEnergy(ev, o, x, y, E0);
}

LsFit ReconstructLsLoaded(const LsEvent& ev, const LsOptions& o, double cogX, double cogY) {
    double x = cogX, y = cogY;
    // The stopping position left in x and y is dropped, because a loaded event gets no second
    // attempt.
    return LeastSquaresFit(ev, o, x, y);
}

std::string LsRejectLogLine(int status, int64_t eventNumber) {
    if (status == kLsLrfTooShort)
        return ">Too short response: ignoring event #" + std::to_string(eventNumber);
    if (status == kLsBadEnergy) return ">Bad energy: ignoring event #" + std::to_string(eventNumber);
    return {};
}

LsSimulatedOutcome ReconstructLsSimulated(const RecInputs& s, double cogX, double cogY, const PmSignals& sg) {
    const GenerationInputs& gen = s.generation;
    LsSimulatedOutcome out;
    const LsOptions o = LsOptionsFrom(s.alg, s.reconstructEnergy, s.simulationMode, s.iNE(), &gen.host);
    double signal[kMaxPms + 1];
    for (int i = 0; i <= kMaxPms; ++i) signal[i] = static_cast<double>(sg.Hits[i]);
    // Declared outside the loop so that a repeat continues from the last position; cogX and cogY
    // stay intact for the fallback.
    double x = cogX, y = cogY;
    for (;;) {
        // Prepared on each pass because an extension changes the span and the tables.
        const LsEvent ev = PrepareLsEvent(s.lookupSource(), gen.optics.switches, s.simulationMode, signal);
        const LsFit f = LeastSquaresFit(ev, o, x, y);
        if (f.status == kLsOk) {
            RecResult& r = out.result;
            r.method = kLeastSquares;
            r.lsEnergyMode = o.fitEnergy ? 1 : 0;
            r.x = f.x;
            r.y = f.y;
            r.energyFactor = f.energyFactor;
            r.energy = o.reconstructEnergy ? f.energy : o.iNE;
            r.iterations = f.iterations;
            // Reduced chi-square: 19 active PMs divide by 15, and five or fewer by 1.
            r.chiSquare = f.chiSquare / std::max(ev.count - 4, 1);
            r.status = kLsOk;
            return out;
        }
        const int spanBefore = gen.lrf.ResponseMaxIndex;
        // A longer LRF cannot cure a bad energy, and a span this close to the last bin is not
        // extended.
        if (f.status == kLsBadEnergy || spanBefore > kResponseLastBin - 1) {
            out.result = cogResult(cogX, cogY, f.status, o.iNE);
            out.result.lsEnergyMode = o.fitEnergy ? 1 : 0;
            return out;
        }
        // Tested only once an extension is really needed, so the other fallbacks never ask for a
        // run change.
        if (s.deferRunChanges) {
            out.result.needsRunChange = true;
            return out;
        }
        const GenerationOutcome g = GenerateResponse(gen, true);
        out.lrfExtended = true;
        out.generationStopped = g == GenerationOutcome::Stopped;
        // round(1.2 x span) does not grow a span of 2 bins or less: the fit would repeat without end.
        if (g != GenerationOutcome::Done || gen.lrf.ResponseMaxIndex <= spanBefore) {
            out.result = cogResult(cogX, cogY, kLsLrfTooShort, o.iNE);
            return out;
        }
        // The slopes derive from the LRF just regenerated and must be renewed before the next fit
        // divides by them.
        ComputeSlopes(gen.lrf, gen.pm, s.alg.iDerAvRange);
    }
}

}  // namespace zarp
