/*
 * Computes the response of a PM to a point source as a table over distance, or over the cells of
 * one symmetry sector. GenerateResponse raises the running flag and hands over to generate, which
 * fixes the span, prepares one of two integrals (photocathode elements or SiPM pixels) and feeds
 * bins or cells to runChunks. The integral is built before the workers start and they only read
 * it, so they share it without a lock. Each work item writes its own table entry, while messages,
 * events and the final state stay with the calling thread.
 */
#include "reconstruction/lrf_generation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/cpu_features.h"
#include "core/text_format.h"
#include "geometry/photocathode.h"
#include "optics/wavelength.h"
#include "reconstruction/lrf_generation_kernels.h"
#include "reconstruction/lrf_store.h"

namespace zarp {

namespace {

constexpr int kBinsPerChunk = 10;   // progress and user events every 10 bins
constexpr int kCellsPerChunk = 50;  // ... and every 50 cells

double largestPmDistance(const PmArray& pm) {
    double best = 0.0;
    for (int i = 1; i <= pm.Count; ++i)
        for (int j = i + 1; j <= pm.Count; ++j) {
            const double dx = pm.X[i] - pm.X[j], dy = pm.Y[i] - pm.Y[j];
            best = std::max(best, dx * dx + dy * dy);
        }
    return std::sqrt(best);
}

bool insideShape(int shape, double R, double dx, double dy) {
    switch (shape) {
        case 1:
            return insideSquare(R, dx, dy);
        case 2:
            return insideHexagon(R, dx, dy);
        default:
            return insideRound(R * R, dx, dy);
    }
}

}  // namespace

// Sums 1 / d^3 over one row: a[i] is the squared x distance and c the rest of d^2, so t * sqrt(t)
// is d^3. Both ends are included, lo > hi gives 0, and t must be above 0.
double rowSumScalar(const double* a, int lo, int hi, double c) {
    double total = 0.0;
    for (int i = lo; i <= hi; ++i) {
        const double t = a[i] + c;
        total += 1.0 / (t * std::sqrt(t));
    }
    return total;
}

RowSumFn rowSumFor(SimdLevel level) {
#if defined(__x86_64__)
    // The widest kernel is tried first; AVX2 without FMA falls through to the SSE2 one.
    if (level >= SimdLevel::Avx2 && cpuFeatures().fma) return rowSumAvx2;
#endif
#if defined(__SSE2__)
    if (level >= SimdLevel::Sse2) return rowSumSse2;
#endif
    (void)level;
    return rowSumScalar;
}

// The cases are tried in order, so an extension ignores a requested span. A current span of 100
// bins extends to 120, and a request for 20000 um gives 200. The final clamp keeps the result a
// valid table index.
int GenerationSpanBins(const DetectorSettings& det, const AlgSettings& alg, const PmArray& pm,
                       int currentSpan, bool extend, std::optional<double> userSpanUm) {
    int64_t span;
    if (extend) {
        span = roundToInt(1.2 * currentSpan);
    } else if (userSpanUm) {
        span = roundToInt(*userSpanUm / 100.0);
    } else if (det.lbActiveMode == 0) {
        const double p = det.iOFFPMT;
        // With seSearchZone and p both 3000 and one ring this is 3.05 x 1.41421 x 30 = 129.4, so
        // 129 bins. p must not be 0.
        span = roundToInt((alg.seSearchZone / p + det.iNumRings + 1.05) * std::sqrt(2.0) * p / 100.0);
    } else {
        span = roundToInt((largestPmDistance(pm) + 1.5 * det.iPMTd) / 100.0);
    }
    return static_cast<int>(std::clamp<int64_t>(span, 0, kResponseLastBin));
}

// An iPMTd of 5000 and a step of 100 give R = 2500, n = 25 and h = 2500 / 25.49 = 98.08. The side
// is adjusted from the step so that the outermost element ends at 25.5 h = 2501, just past R.
ElementGrid elementGridFor(const DetectorSettings& det, const AlgSettings& alg) {
    ElementGrid g;
    g.R = static_cast<double>(roundToInt(det.iPMTd / 2.0));
    const int step = std::max(1, alg.iAreaStep);
    g.n = static_cast<int>(roundToInt(g.R / step));
    g.h = g.R / (g.n + 0.49);
    return g;
}

ElementIntegral::ElementIntegral(const OpticsInputs& in, const ElementGrid& grid) {
    o_ = expectedPeOptions(in);
    o_.shape = in.det.cbPMTshape;
    o_.h = grid.R;
    o_.hSq = grid.R * grid.R;
    o_.b = grid.n;
    o_.e = grid.h;
    // With the output window the cells of the entry plane take the element side, rounded.
    o_.cell = static_cast<double>(std::max<int64_t>(1, roundToInt(grid.h)));
    // The reconstruction's LRF sees the angular response only when it is simulated and known.
    const bool angular = in.switches.angular && in.switches.knowsAngle;
    // The pointer is borrowed, so the angular table must outlive this object and must not be
    // reallocated meanwhile.
    o_.angular = angular ? in.state.AngularTable.data() : nullptr;
    o_.angularInRefraction = angular;
    // This has to follow the angular pointer, which it tests. When it holds, the element weight is
    // h^2 z / d^3 alone and plainSum can stand in for PmSolidAngle.
    plain_ = !o_.refraction && !o_.angular && !o_.fresnel && !o_.gridAngular;
    z_ = in.det.iPMTtoMS;
    scale_ = in.switches.iNE * ModelDetectionProbability(in) / (4.0 * kPi5Decimals);

    const int n = grid.n;
    x_.resize(2 * n + 1);
    // The pair lo = 1, hi = 0 marks an empty row. The first inside element sets lo, later ones
    // move only hi. For a round PM with n = 2, row j = 2 holds i = -1..1, stored as 1..3.
    rowLo_.assign(2 * n + 1, 1);
    rowHi_.assign(2 * n + 1, 0);
    for (int i = -n; i <= n; ++i) x_[i + n] = i * grid.h;
    // Each row of a convex, mirror-symmetric photocathode holds one run of inside elements.
    for (int j = -n; j <= n; ++j) {
        for (int i = -n; i <= n; ++i) {
            if (!insideShape(o_.shape, grid.R, i * grid.h, j * grid.h)) continue;
            if (rowLo_[j + n] > rowHi_[j + n]) rowLo_[j + n] = i + n;
            rowHi_[j + n] = i + n;
        }
    }
}

// a is scratch space for at least 2n + 1 values. The squared x distances are the same for every
// row, so they are computed once and each row adds only its own y^2 + z^2.
double ElementIntegral::plainSum(double sx, double sy, std::vector<double>& a) const {
    const int n = o_.b;
    const double h = o_.e;
    for (int i = 0; i <= 2 * n; ++i) {
        const double d = x_[i] - sx;
        a[i] = d * d;
    }
    const double z2 = z_ * z_;
    const RowSumFn rowSum = rowSumFor(simdLevel());
    double total = 0.0;
    if (sy == 0.0) {
        // A source on the x axis sees rows j and -j alike.
        for (int j = 0; j <= n; ++j) {
            const int r = j + n;
            if (rowLo_[r] > rowHi_[r]) continue;
            const double y = j * h;
            const double part = rowSum(a.data(), rowLo_[r], rowHi_[r], y * y + z2);
            // Row 0 is its own mirror and counts once. The 1D table, whose sources all have sy =
            // 0, thus needs n + 1 rows instead of 2n + 1.
            total += j == 0 ? part : 2.0 * part;
        }
    } else {
        for (int j = -n; j <= n; ++j) {
            const int r = j + n;
            if (rowLo_[r] > rowHi_[r]) continue;
            const double y = j * h - sy;
            total += rowSum(a.data(), rowLo_[r], rowHi_[r], y * y + z2);
        }
    }
    return h * h * z_ * total;
}

double ElementIntegral::sum(double sx, double sy) const {
    if (plain_) {
        // One buffer per thread keeps workers that call sum() together from overwriting each
        // other, and spares an allocation per source. plainSum rewrites the part it uses.
        thread_local std::vector<double> a;
        if (a.size() < x_.size()) a.resize(x_.size());
        return plainSum(sx, sy, a);
    }
    return PmSolidAngle(o_, nullptr, sx, sy);
}

namespace {

// The SiPM model: a profile of the firing probability of one pixel against its distance from the
// source, then the sum over the pixels of the PM.
class SipmIntegral {
public:
    SipmIntegral(const GenerationInputs& in, int span) : host_(&in.host) {
        const auto& det = in.optics.det;
        const ChainSwitches& sw = in.optics.switches;
        m_ = std::max(1, det.iPixelsSide);
        a_ = static_cast<double>(det.iPMTd) / m_;
        const double R = static_cast<double>(roundToInt(det.iPMTd / 2.0));
        // With the source at the end of the span, a corner pixel can be further away by up to half
        // the PM's diagonal, about 1.41 R; the extra 1.56 R covers that.
        const int last = span + static_cast<int>(roundToInt(1.5556349186104045536 * R / 100.0));
        SolidAngleOptions o = expectedPeOptions(in.optics);
        const double z = det.iPMTtoMS;
        const double tw = det.iWindowThickness;
        const double nw = o.n;
        const double qd = det.edarkCountProbability.value;
        const double k0 = sw.iNE * ModelDetectionProbability(in.optics) / (4.0 * kPi4Decimals);
        const double* angular = sw.angular ? in.optics.state.AngularTable.data() : nullptr;
        auto angularAt = [angular](double sinT) {
            if (!angular) return 1.0;
            // sinT = 0 reads entry 1 and sinT = 0.5 gives index 501 before the clamp; entry 0 is
            // not used here.
            const int64_t idx = std::clamp<int64_t>(roundToInt(1000.0 * sinT + 1.0), 1, kAngularPoints);
            return angular[idx];
        };
        auto grid = [&o](double cosT) {
            if (!o.gridAngular) return 1.0;
            // g = 0.1 and cosT = 0.5 give 0.8 x 0.9 = 0.72. Near grazing incidence g / cosT passes
            // 1, and the floor at 0 keeps the factor from turning negative.
            return std::max(0.0, (1.0 - o.g / cosT) * (1.0 - o.g));
        };
        P_.assign(last + 1, 0.0);
        if (!sw.outputWindow) {
            for (int k = 0; k <= last; ++k) {
                const double rho = 100.0 * k;
                const double d = std::sqrt(rho * rho + z * z);
                // The pixel counts as one flat element: area a_^2 times cosT = z / d, over d^2,
                // gives the z / d^3.
                double lambda = k0 * a_ * a_ * z / (d * d * d);
                lambda *= angularAt(rho / d);
                if (o.fresnel) lambda *= windowTransmission(o, z / d);
                lambda *= grid(z / d);
                // A pixel stays silent only if it gets no photoelectron, with Poisson probability
                // exp(-lambda), and has no dark count. lambda = 0.1 and qd = 0.01 give 1 - 0.9048
                // x 0.99 = 0.1042.
                P_[k] = 1.0 - std::exp(-lambda) * (1.0 - qd);
            }
            return;
        }
        // The window lies on the pixel plane: a gap of height H, then the window of thickness tw.
        // E(r) is the lateral shift inside the window of the ray that lands at r; the ray entered
        // the window at r - E(r). Tabulated at 1 um from -1000 um to the end of the profile.
        const double H = std::max(1.0, z - tw);
        const int rFirst = -1000, rLast = last * 100 + static_cast<int>(a_) + 2;
        std::vector<double> E(static_cast<size_t>(rLast - rFirst + 1));
        auto shiftOf = [&](double xe) {  // lateral shift in the window of a ray entering at xe
            const double sinT = std::fabs(xe) / std::sqrt(xe * xe + H * H);
            // Snell's law, then the tangent of the refracted angle times the thickness. At xe = H
            // with nw = 1.5, sinR is 0.4714, t is 0.5345, and the shift is 0.5345 tw.
            const double sinR = sinT / nw;
            const double t = sinR / std::sqrt(std::max(1e-300, 1.0 - sinR * sinR));
            return (xe < 0 ? -1.0 : 1.0) * tw * t;
        };
        for (int r = rFirst; r <= rLast; ++r) {
            // r = xe + shift(xe) is increasing in xe; bisect xe in [0, r] (mirrored for r < 0).
            const double ar = std::fabs(static_cast<double>(r));
            // The shift is not negative, so the entry point lies between 0 and the landing point
            // and this bracket contains it.
            double lo = 0.0, hi = ar;
            for (int it = 0; it < 60 && hi - lo > 1e-9; ++it) {
                const double mid = 0.5 * (lo + hi);
                if (mid + shiftOf(mid) < ar)
                    lo = mid;
                else
                    hi = mid;
            }
            const double xe = 0.5 * (lo + hi);
            E[static_cast<size_t>(r - rFirst)] = (r < 0 ? -1.0 : 1.0) * (ar - xe);
        }
        auto Eat = [&](double r) {
            const int64_t i = std::clamp<int64_t>(roundToInt(r), rFirst, rLast);
            return E[static_cast<size_t>(i - rFirst)];
        };
        for (int k = 0; k <= last; ++k) {
            const double r = 100.0 * k;
            // The pixel is traced back to the plane where rays enter the window. Its two radial
            // edges give the patch's depth, and its width shrinks by the ratio of entry to landing
            // radius. The patch is then weighted like a flat element seen across the gap H. At k =
            // 0 rho is a_ / 2, so the division by it holds there too.
            const double radial = (r + a_ / 2 - Eat(r + a_ / 2)) - (r - a_ / 2 - Eat(r - a_ / 2));
            const double rho = std::sqrt(r * r + a_ * a_ / 4);
            const double transverse = a_ * (rho - Eat(rho)) / rho;
            const double xe = r - Eat(r);
            const double dist2 = xe * xe + H * H;
            const double cosT = H / std::sqrt(dist2);
            const double sinT = std::fabs(xe) / std::sqrt(dist2);
            double lambda = k0 * radial * transverse * cosT / dist2;
            // The photocathode sees the refracted angle unless a gas gap lies between.
            lambda *= angularAt(det.cbGap ? sinT : sinT / nw);
            if (o.fresnel) lambda *= windowTransmission(o, cosT);
            lambda *= grid(cosT);
            P_[k] = 1.0 - std::exp(-lambda) * (1.0 - qd);
        }
    }

    // Expected fired pixels for a source at (sx, sy) relative to the PM centre.
    double sum(double sx, double sy, std::atomic<bool>& oops) const {
        double total = 0.0;
        const int last = static_cast<int>(P_.size()) - 1;
        // Pixel u spans [u a - m a / 2, (u + 1) a - m a / 2] across the PM, as in the photon step:
        // its centre lies half a pixel further on.
        for (int u = 0; u < m_; ++u) {
            const double px = (u - m_ / 2.0 + 0.5) * a_ - sx;
            for (int v = 0; v < m_; ++v) {
                const double py = (v - m_ / 2.0 + 0.5) * a_ - sy;
                // The distance is truncated, not rounded: a pixel 1290 um away reads entry 12, the
                // value for 1200 um.
                const int64_t b = truncToInt(std::sqrt(px * px + py * py) / 100.0);
                if (b > last) {
                    // A pixel beyond the profile adds nothing. The flag is atomic because several
                    // workers may set it; generate reports it once, after they have ended.
                    oops = true;
                    continue;
                }
                total += P_[static_cast<size_t>(b)];
            }
        }
        return total;
    }

private:
    Host* host_;
    int m_ = 1;
    double a_ = 0.0;
    std::vector<double> P_;
};

// Splits work items [0, count) into chunks, computes them on `threads` threads (or inline), shows
// progress and lets user events run between chunks. Returns which chunks were completed.
template <class Work>
std::vector<char> runChunks(const GenerationInputs& in, int count, int chunk, int threads, Work&& work) {
    const int chunks = (count + chunk - 1) / chunk;
    std::vector<char> done(static_cast<size_t>(std::max(chunks, 0)), 0);
    ResponseStore& r = in.lrf;
    auto runChunk = [&](int c) {
        const int from = c * chunk, to = std::min(count, from + chunk);
        for (int i = from; i < to; ++i) work(i);
    };
    if (threads <= 1 || chunks <= 1) {
        for (int c = 0; c < chunks; ++c) {
            runChunk(c);
            done[c] = 1;
            r.GenerationProgress =
                static_cast<int>(roundToInt(100.0 * std::min(count, (c + 1) * chunk) / std::max(1, count)));
            in.host.processEvents();
            // The flag is checked after the events that may set it, so at least one chunk is
            // complete on this path.
            if (r.GenerationStopRequested) break;
        }
        return done;
    }
    std::atomic<int> next{0};
    int finished = 0;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread> pool;
    // A failure inside a worker must not end the program: the first one stops the others and is
    // thrown again on the window thread, where the command's boundary catches it.
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const int n = std::min(threads, chunks);
    for (int t = 0; t < n; ++t)
        pool.emplace_back([&] {
            for (;;) {
                // The stop flag is looked at only before a chunk is claimed. A claimed chunk is
                // finished and chunks are handed out in rising order, so after a stop the
                // completed ones form an unbroken run from 0.
                if (r.GenerationStopRequested || failed) break;
                const int c = next.fetch_add(1);
                if (c >= chunks) break;
                try {
                    runChunk(c);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(m);
                    if (!failure) failure = std::current_exception();
                    failed = true;
                    cv.notify_one();
                    break;
                }
                std::lock_guard<std::mutex> lock(m);
                done[c] = 1;
                if (++finished == chunks) cv.notify_one();
            }
        });
    // The window thread keeps the gauge moving and sees "Stop" while the workers compute.
    for (;;) {
        int seen;
        {
            std::unique_lock<std::mutex> lock(m);
            // The wait ends at the last chunk, at a failure, or after about 20 ms, so events are
            // handled even while a chunk takes long. They run with the lock released; otherwise
            // workers could not record their chunks meanwhile.
            cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished == chunks || failed; });
            seen = finished;
        }
        if (seen == chunks || failed) break;
        r.GenerationProgress = static_cast<int>(roundToInt(100.0 * seen / chunks));
        in.host.processEvents();
        if (r.GenerationStopRequested) break;
    }
    // The workers hold references to locals of this function, so they must all have ended before
    // it returns or throws. After the join, failure can be read without the lock.
    for (auto& th : pool) th.join();
    if (failure) std::rethrow_exception(failure);
    return done;
}

int threadCount(const GenerationInputs& in, int requested) {
    if (requested > 0) return requested;
    return std::max(1, in.host.processorCount());
}

}  // namespace

namespace {
GenerationOutcome generate(const GenerationInputs& in, bool extend, const GenerationRequest& request);
}

GenerationOutcome GenerateResponse(const GenerationInputs& in, bool extend,
                                   const GenerationRequest& request) {
    // Cleared however the generation ends, an abandoned one too.
    in.lrf.GenerationRunning = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{in.lrf.GenerationRunning};
    return generate(in, extend, request);
}

namespace {

GenerationOutcome generate(const GenerationInputs& in, bool extend, const GenerationRequest& request) {
    ResponseStore& r = in.lrf;
    r.GenerationStopRequested = false;
    r.Memo1.clear();
    r.Mode2D = in.alg.cbForce2Dresponse;
    const bool sipm = in.optics.det.cbxPMsi == 1;
    const int oldSpan = std::clamp(r.ResponseMaxIndex, 0, kResponseLastBin);
    // An extension computes the old last bin again: from 100 to 120 that makes 21 bins in three
    // chunks, the last with a single bin.
    const int b0 = extend ? oldSpan : 0;
    const bool mode2D = r.Mode2D;
    if (!extend) {
        if (!mode2D) {
            // A stopped run then leaves zeros above the kept bins instead of values of the
            // previous LRF. Bin 0 keeps its value until the first chunk rewrites it.
            for (int i = 1; i <= kResponseLastBin; ++i) r.CommonResponse.set(i, 0.0);
        } else if (!Ensure2DTable(r)) {
            in.host.message("Not enough memory for the 2D LRF table!");
            return GenerationOutcome::NoMemory;
        }
    }
    if (mode2D && !Ensure2DTable(r)) {
        in.host.message("Not enough memory for the 2D LRF table!");
        return GenerationOutcome::NoMemory;
    }
    const int span =
        GenerationSpanBins(in.optics.det, in.alg, in.pm, r.ResponseMaxIndex, extend, request.userSpanUm);
    if (in.leastSquares && in.lrfReady) r.Memo1.insert(r.Memo1.begin(), "Extending LRF...");
    r.Memo1.insert(r.Memo1.begin(), "Calculating LRF from " + std::to_string(b0 * 100) + " to " +
                                        std::to_string(span * 100) + " um");
    r.ResponseMaxIndex = span;

    const ElementGrid grid = elementGridFor(in.optics.det, in.alg);
    std::optional<ElementIntegral> pmInt;
    std::optional<SipmIntegral> sipmInt;
    if (sipm)
        sipmInt.emplace(in, span);
    else
        pmInt.emplace(in.optics, grid);
    std::atomic<bool> oops{false};
    auto cell = [&](double sx, double sy) {
        // The SiPM sum is already a number of fired pixels, as its profile includes the photon
        // factor; the element sum still needs its scale.
        return sipm ? sipmInt->sum(sx, sy, oops) : pmInt->sum(sx, sy) * pmInt->scale();
    };
    const int threads = threadCount(in, request.threads);

    bool stopped = false;
    if (!mode2D) {
        const int count = std::max(0, span - b0 + 1);
        auto done = runChunks(in, count, kBinsPerChunk, threads, [&](int i) {
            const int k = b0 + i;
            const double v = cell(100.0 * k, 0.0);
            r.CommonResponse.set(k, v);
            r.ResponseSigma.set(k, std::sqrt(std::max(0.0, r.CommonResponse[k])));
        });
        const auto firstMissing = std::find(done.begin(), done.end(), 0);
        if (firstMissing != done.end()) {
            stopped = true;
            // Keep only the complete run of bins from b0 on.
            const int complete = static_cast<int>(firstMissing - done.begin()) * kBinsPerChunk;
            // With b0 = 100 and two complete chunks the span ends at 100 + 20 - 1 = 119. The short
            // last chunk is not among them, since a chunk is missing, so the multiplication is
            // exact. With none complete, an extension goes back to the old span.
            r.ResponseMaxIndex = complete > 0 ? b0 + complete - 1 : (extend ? oldSpan : 0);
        }
    } else {
        const bool deg30 = sectorOf(in.optics.det.cbPMTshape) == SectorKind::Deg30;
        // The factors are the sines of 30 and 45 degrees, so the last row is where the sector's
        // edge meets the outer circle.
        const int rows = static_cast<int>(roundToInt((deg30 ? 0.5 : 0.7071) * span));
        std::vector<int> c0(rows + 1), c1(rows + 1);
        std::vector<int64_t> start(rows + 2, 0);
        for (int j = 0; j <= rows; ++j) {
            int64_t lo;
            // Low rows cross the circle of radius b0 inside the sector and start there, which
            // skips cells an earlier span already holds. Higher rows start at the sector's slanted
            // edge, x = 1.73205 j or x = j.
            if (j < (deg30 ? 0.5 : 0.7071) * b0)
                lo = roundToInt(
                    std::sqrt(std::fabs(static_cast<double>(b0) * b0 - static_cast<double>(j) * j)));
            else
                lo = deg30 ? roundToInt(1.73205 * j) : j;
            // One more column on the inner side, so that rounding lo up leaves no gap at the
            // circle or the edge.
            if (lo > 0) --lo;
            const int64_t hi = roundToInt(
                std::sqrt(std::max(0.0, static_cast<double>(span) * span - static_cast<double>(j) * j)));
            c0[j] = static_cast<int>(lo);
            c1[j] = static_cast<int>(std::min<int64_t>(hi, kResponseLastBin));
            // start[j] counts the cells before row j. A new 45 degree sector with span 4 has rows
            // of 5, 5, 3 and 2 cells, so start is 0, 5, 10, 13, 15.
            start[j + 1] = start[j] + std::max(0, c1[j] - c0[j] + 1);
        }
        const int64_t cells = start[rows + 1];
        auto done = runChunks(in, static_cast<int>(cells), kCellsPerChunk, threads, [&](int idx) {
            // In that example idx = 11 finds 13 as the first larger start, so j = 2 and i = 1 + 11
            // - 10 = 2. An empty row has the same start as the next one and is stepped over.
            const int j =
                static_cast<int>(std::upper_bound(start.begin(), start.end(), idx) - start.begin()) - 1;
            const int i = c0[j] + static_cast<int>(idx - start[j]);
            r.set2D(j, i, cell(100.0 * i, 100.0 * j));
        });
        // Cells are computed row by row, not by radius, so a partial run covers no complete larger
        // circle and the span cannot be cut back part way as in 1D.
        if (std::find(done.begin(), done.end(), 0) != done.end()) {
            stopped = true;
            r.ResponseMaxIndex = oldSpan;  // the cells of the previous span are those of these settings
        }
    }
    if (oops) in.host.message("oops");
    r.GenerationProgress = 0;
    // A stopped run leaves here, before lrfReady and the length text are touched but with the
    // gauge back at 0.
    if (stopped) return GenerationOutcome::Stopped;

    in.lrfReady = true;
    r.Memo1.clear();
    r.Memo1.push_back("Response data calculated up to " + std::to_string(span * 100) + " um");
    in.lrfLengthText = std::to_string(span * 100);
    return GenerationOutcome::Done;
}

}  // namespace

}  // namespace zarp
