/*
 * Estimates relative PM gains, scaled so that the largest active one is 1. One method sets them
 * directly from the cut-offs or the strongest signals. The other two turn symmetry into linear
 * relations between gains, collected as rows of one GainSystem and solved together by SVD. The
 * event data come through a single EventSource, which reads the file again on each pass and hands
 * accepted, normalised events to a visitor. Failures travel back as a GainOutcome, while log lines
 * and graph dots gather in the GainResult along the way.
 */
#include "processing/gain_estimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "core/text_format.h"
#include "reconstruction/svd.h"

namespace zarp {

namespace {

constexpr const char* kNeedCutOffs = "Individual Cut-Offs for PMTs have to be set and activated!";
constexpr const char* kNoProcessed = "No data: click \"Process data\" button";
constexpr double kSqrt2 = 1.41421356;

// The accepted, normalised events of one pass, and how they were read.
struct PassEvent {
    int32_t number = 0;
    double recX = 0.0, recY = 0.0;  // reconstructed position ("Reconstructed energy" only)
    bool hasRec = false;
};

// Acceptance and normalisation of an event, prepared once for all passes of an estimation.
class EventSource {
public:
    // Keeps a reference to the inputs and pointers into their processed list, so these must
    // outlive the source and stay unchanged.
    EventSource(const GainInputs& in) : in_(in) {
        const int n = in.pm.Count;
        const bool known = in.exp.cbUseEstimatedGains;
        // The floor of 1e-6 keeps the gain-corrected sum from dividing by zero. Without estimated
        // gains the factor is 1 and the corrected sum equals the plain one.
        for (int i = 1; i <= n; ++i) gain_[i] = std::max(known ? in.pm.EstimatedGain[i] : 1.0, 1e-6);
        // The map finds a reconstructed event by its number; if a number occurs twice, emplace
        // keeps the first entry.
        if (in.reconstructedEnergy)
            for (const TOneEvent& e : in.processed) rec_.emplace(e.Number, &e);
        if (in.g.cbLimitEnergy) {
            minE_ = in.filters.eMinEnergy.value;
            maxE_ = in.filters.emaxEnergy.value;
        }
    }

    // One pass over the events of the range; `visit` gets each accepted event with its normalised
    // signals s_i / f (slot by PM number) and its raw signals (negatives as 0). `setPass`: the sum of
    // the four-PM selection (raw signals of the active PMs only). False when the file failed.
    template <class Visit>
    bool pass(Host& host, bool setPass, Visit&& visit) const {
        const int n = in_.pm.Count;
        const bool fileEnergy = in_.g.cbUseProvidedEnergyForGain && in_.energyColumn;
        EventPass p(in_.set, n, eventRange(in_.exp, in_.set.EventCount), in_.energyColumn);
        if (!p.open()) {
            host.message("Cannot read the events file" +
                         (p.error() ? std::string(": ") + p.error()->describe() : std::string()));
            return false;
        }
        std::array<double, kMaxPms + 1> raw{}, norm{};
        while (p.next()) {
            const EventRecord& ev = p.event();
            bool rejected = false;
            for (int i = 1; i <= n; ++i) {
                // Negatives are cleared before the cut-offs and sums, so noise below zero cannot
                // offset a real signal in another PM.
                raw[i] = std::max(ev.Signal[i], 0.0);
                // The test covers all PMs, also the ones that are not active, and a signal equal
                // to its cut-off still passes.
                if (in_.exp.cbEnableCutOffs && raw[i] > in_.pm.CutOff[i]) rejected = true;
            }
            if (rejected) continue;
            if (in_.exp.cbSumCutOffs) {
                double sum = 0.0;
                // Active PMs count in both kinds of pass. Passive ones join only outside a set
                // pass, when they are included and not disabled. With the gain correction a signal
                // of 30 at gain 0.5 adds 60 to the sum.
                for (int i = 1; i <= n; ++i) {
                    const bool take =
                        in_.pm.Active[i] || (!setPass && in_.exp.cbIncludePassive && !in_.pm.Disabled[i]);
                    if (!take) continue;
                    sum += (!setPass && in_.exp.cbCorrSUMCutOffByGain) ? raw[i] / gain_[i] : raw[i];
                }
                if (sum > in_.exp.eMaxSum.value || sum < in_.exp.eMinSum.value) continue;
            }
            PassEvent pe;
            pe.number = ev.Number;
            double f = 1.0;
            if (in_.reconstructedEnergy) {
                auto it = rec_.find(ev.Number);
                // An event without a reconstruction has no energy to divide by, so it is dropped
                // rather than used unnormalised.
                if (it == rec_.end()) continue;
                // An energy of exactly 0 is replaced by 1, which leaves the signals as they are
                // instead of dividing by zero.
                f = it->second->Energy == 0.0 ? 1.0 : it->second->Energy;
                pe.recX = it->second->X;
                pe.recY = it->second->Y;
                pe.hasRec = true;
            } else if (fileEnergy) {
                f = ev.Energy;
            }
            // The limits are applied to the divisor itself, also where it is the default 1.
            if (f < minE_ || f > maxE_) continue;
            for (int i = 1; i <= n; ++i) norm[i] = raw[i] / f;
            // The arrays are reused for the next event, so a visitor has to copy whatever it wants
            // to keep.
            visit(pe, norm, raw);
        }
        // By now the visitor may have seen part of the range; callers discard what it gathered
        // when the result is false.
        if (p.error()) {
            host.message("Cannot read the events file: " + p.error()->describe());
            return false;
        }
        return true;
    }

private:
    const GainInputs& in_;
    std::array<double, kMaxPms + 1> gain_{};
    std::unordered_map<int32_t, const TOneEvent*> rec_;
    // Used when no energy limits are set; the lower bound then keeps zero and negative file
    // energies away from the division.
    double minE_ = 1e-10, maxE_ = 1e20;
};

double distance(const PmArray& pm, int a, int b) {
    return std::hypot(pm.X[a] - pm.X[b], pm.Y[a] - pm.Y[b]);
}

// Returns 0 when no PM is active, which cannot be confused with a PM because numbering starts at
// 1.
int firstActive(const PmArray& pm) {
    for (int i = 1; i <= pm.Count; ++i)
        if (pm.Active[i]) return i;
    return 0;
}

std::string gainLine(const PmArray& pm, const std::array<double, kMaxPms + 1>& g, int digits) {
    std::string s;
    for (int i = 1; i <= pm.Count; ++i) s += (i > 1 ? "\t" : "") + formatGeneral(g[i], digits);
    return s;
}

// The relations of the least-squares scenarios, one row per relation over the gains of all PMs.
struct GainSystem {
    int n = 0;
    std::vector<std::vector<double>> rows;
    std::vector<double> b;
    // The returned reference is valid only until the next call, since adding a row can move the
    // others; fill one row before asking for another. Columns go by PM number with slot 0 unused,
    // and n must be set beforehand.
    std::vector<double>& row(double rhs) {
        rows.emplace_back(static_cast<size_t>(n) + 1, 0.0);
        b.push_back(rhs);
        return rows.back();
    }
};

// ---- the cut-offs of all PMs ------------------------------------------------------------------

GainOutcome allCutOffs(const GainInputs& in, const EventSource& src, Host& host, GainResult& r) {
    const PmArray& pm = in.pm;
    const int n = pm.Count;
    // Start from the previous estimates, because only active PMs are overwritten below and the
    // others keep theirs.
    for (int i = 1; i <= n; ++i) r.gains[i] = pm.EstimatedGain[i];
    if (!in.g.cbUseStatisticsOfAll) {
        if (!in.exp.cbEnableCutOffs) {
            host.message(kNeedCutOffs);
            return GainOutcome::NeedCutOffs;
        }
        double c = 0.0;
        for (int i = 1; i <= n; ++i)
            if (pm.Active[i]) c = std::max(c, pm.CutOff[i]);
        if (c == 0.0) host.fatal("Error in cut-off to gain factors conversion. Please report the bug!");
        // Cut-offs of 50, 40 and 25 become gains of 1, 0.8 and 0.5.
        for (int i = 1; i <= n; ++i)
            if (pm.Active[i]) r.gains[i] = pm.CutOff[i] / c;
    } else {
        // One pass collects the signals for all PMs at once, at the cost of holding a value per
        // accepted event and active PM.
        std::vector<std::vector<double>> values(static_cast<size_t>(n) + 1);
        if (!src.pass(host, false, [&](const PassEvent&, const auto& norm, const auto&) {
                for (int i = 1; i <= n; ++i)
                    if (pm.Active[i]) values[i].push_back(norm[i]);
            }))
            return GainOutcome::Stopped;
        std::array<double, kMaxPms + 1> raw{};
        double largest = 0.0;
        for (int i = 1; i <= n; ++i) {
            if (!pm.Active[i]) continue;
            int count = 0;
            raw[i] = topFractionMean(std::move(values[i]), in.g.eFractionForAll.value, count);
            if (count < 5)
                host.message("Warning! Only " + std::to_string(count) +
                             " events were averaged to evaluate gain of PMT# " + std::to_string(i));
            largest = std::max(largest, raw[i]);
        }
        // If no event was accepted or all means are zero, dividing by 1 gives gains of 0 rather
        // than NaN.
        if (largest == 0.0) largest = 1.0;
        for (int i = 1; i <= n; ++i)
            if (pm.Active[i]) r.gains[i] = raw[i] / largest;
    }
    r.log += "Gains set to: " + gainLine(pm, r.gains, 4) + "\n";
    return GainOutcome::Done;
}

// ---- central PMs and the symmetry around them -------------------------------------------------

// Rows from the PMs around central PM c at distance `ring` (one step, or the diagonal).
bool ringRows(const GainInputs& in, const EventSource& src, Host& host, int c, double ring, GainSystem& sys,
              GainResult& r) {
    const PmArray& pm = in.pm;
    // The tolerance scales with the ring radius: at 10 percent a ring of 50 accepts distances
    // between 45 and 55, and the diagonal ring gets a proportionally wider margin.
    const double tol = ring * in.exp.eTolerance.value / 100.0;
    std::vector<int> around;
    for (int k = 1; k <= pm.Count; ++k)
        if (k != c && pm.Active[k] && std::fabs(distance(pm, c, k) - ring) < tol) around.push_back(k);
    // A single neighbour has nothing to be compared with. That is no failure, so the caller goes
    // on without rows from this ring.
    if (around.size() < 2) return true;

    struct Kept {
        double rank;
        std::vector<double> norm;
        double x, y;  // signal-weighted centre of c and its ring (raw signals)
    };
    std::vector<Kept> events;
    // Events are ranked by the signal of the central PM. Those at the top gave it the most light,
    // and by symmetry its neighbours should then see equal amounts, so their mean signals differ
    // only by gain.
    if (!src.pass(host, false, [&](const PassEvent&, const auto& norm, const auto& raw) {
            Kept e{norm[c], {}, 0.0, 0.0};
            e.norm.reserve(around.size());
            double w = raw[c], x = raw[c] * pm.X[c], y = raw[c] * pm.Y[c];
            for (int k : around) {
                e.norm.push_back(norm[k]);
                w += raw[k];
                x += raw[k] * pm.X[k];
                y += raw[k] * pm.Y[k];
            }
            if (w > 0) e.x = x / w, e.y = y / w;
            events.push_back(std::move(e));
        }))
        return false;
    // Stable, so events of equal rank stay in file order and the selection is reproducible.
    std::stable_sort(events.begin(), events.end(),
                     [](const Kept& a, const Kept& b) { return a.rank > b.rank; });
    const size_t n = events.size();
    const double p = in.g.eFractionForPartial.value / 100.0;
    // At least one event is kept when there are any: 101 events at 5 percent give round(100 x
    // 0.05) + 1 = 6. The zero case is split off because n - 1 would wrap around in an unsigned
    // type.
    const size_t kept = n == 0 ? 0 : std::min<size_t>(n, static_cast<size_t>(roundToInt((n - 1) * p)) + 1);
    if (kept < 5) host.message("Warning! Only " + std::to_string(kept) + " events were considered.");
    if (kept == 0) return true;
    std::vector<double> u(around.size(), 0.0);
    for (size_t e = 0; e < kept; ++e) {
        for (size_t k = 0; k < around.size(); ++k) u[k] += events[e].norm[k];
        if (in.g.cbShowOnGraph) r.dots.push_back({events[e].x, events[e].y, GainDotColour::Blue, 2});
    }
    for (double& v : u) v /= static_cast<double>(kept);
    std::string line = "Obtaining relative gains for PMTs around " + std::to_string(c) + " and including: ";
    for (int k : around) line += std::to_string(k) + " ";
    line += "-> Relative gains are: ";
    for (double v : u) line += formatGeneral(v, 3) + " ";
    r.log += line + "\n";
    double s = 0.0;
    for (double v : u) s += v;
    // Each row states that the gain of PM k is the share u[k] / s of the ring's total gain. Means
    // of 2, 1 and 1 give the first row 2, -2, -2, which gains in the ratio 2:1:1 satisfy. The
    // central PM has no coefficient here, so a ring relates only its own members; the rows also
    // sum to zero, making one of them redundant.
    for (size_t k = 0; k < around.size(); ++k) {
        auto& row = sys.row(0.0);
        for (size_t j = 0; j < around.size(); ++j) row[around[j]] = (j == k) ? s - u[k] : -u[k];
    }
    return true;
}

GainOutcome centralRows(const GainInputs& in, const EventSource& src, Host& host, GainSystem& sys,
                        GainResult& r) {
    const PmArray& pm = in.pm;
    const int n = pm.Count;
    const bool stat = in.g.cbSecondReplaceCutOffByStat;
    // Checked before any file is read, since without statistics the cut-offs are the only measure
    // of a central PM.
    if (!stat && !in.exp.cbEnableCutOffs) {
        host.message(kNeedCutOffs);
        return GainOutcome::NeedCutOffs;
    }
    std::vector<int> central;
    for (int c = 1; c <= n; ++c)
        if (in.marks.isCentral(c) && pm.Active[c]) central.push_back(c);
    std::array<double, kMaxPms + 1> raw{};
    // The value found here serves only to link central PMs with each other. With statistics each
    // central PM costs a full pass over the file.
    for (int c : central) {
        if (!stat) {
            raw[c] = pm.CutOff[c];
            continue;
        }
        std::vector<double> values;
        if (!src.pass(host, false,
                      [&](const PassEvent&, const auto& norm, const auto&) { values.push_back(norm[c]); }))
            return GainOutcome::Stopped;
        int count = 0;
        raw[c] = topFractionMean(std::move(values), in.g.eFractionForAll.value, count);
        if (count < 5) host.message("Warning! Only " + std::to_string(count) + " events were considered.");
    }
    if (!in.g.cbDOntLinkCentral) {
        // Central PMs one step apart see the same light in front of their centres.
        const double tol = in.step * in.exp.eTolerance.value / 100.0;
        for (size_t i = 0; i < central.size(); ++i)
            for (size_t j = i + 1; j < central.size(); ++j) {
                const int a = central[i], b = central[j];
                if (std::fabs(distance(pm, a, b) - in.step) >= tol) continue;
                r.log += "Linking central PMTs: " + std::to_string(a) + " to " + std::to_string(b) + "\n";
                // The row says raw[b] x gain a = raw[a] x gain b. With values of 40 for a and 20
                // for b, the gain of a comes out as twice that of b.
                auto& row = sys.row(0.0);
                row[a] = raw[b];
                row[b] = -raw[a];
            }
    }
    for (int c : central) {
        if (!ringRows(in, src, host, c, in.step, sys, r)) return GainOutcome::Stopped;
        // On a square lattice the four diagonal neighbours are equivalent to each other but
        // farther away than the direct ones, so they form a ring with rows of its own.
        if (in.symmetry == 1 && !ringRows(in, src, host, c, in.step * kSqrt2, sys, r))
            return GainOutcome::Stopped;
    }
    return GainOutcome::Done;
}

// ---- sets of four PMs -------------------------------------------------------------------------

std::vector<std::array<int, 4>> userSets(const GainMarks& marks) {
    return marks.sets;
}

// The events of a set: the four zone selections and their intersection. False when one of them is
// empty.
bool setEvents(const GainInputs& in, const std::array<int, 4>& p, const std::vector<std::array<double, 4>>& s,
               std::vector<char>& inAll, std::vector<std::vector<size_t>>& selections) {
    // At least one zone, so the width below never divides by zero.
    const int bins = std::max(1, static_cast<int>(in.g.iBins));
    const double overlap = in.g.eFractionZone.value / 100.0;
    // zoning member, ranking member (0-based)
    constexpr int kZone[4][2] = {{0, 3}, {1, 2}, {3, 0}, {2, 1}};
    std::vector<int> hits(s.size(), 0);
    selections.assign(4, {});
    // Each round slices the events by the signal of one member and keeps, within each slice, those
    // with the strongest signal in its partner. Slicing first lets weak and bright events both
    // contribute, where a single ranking would favour the bright ones.
    for (int sel = 0; sel < 4; ++sel) {
        const int z = kZone[sel][0], k = kZone[sel][1];
        // A cut-off of 100 in 10 bins makes zones 10 wide, so a signal of 37 falls into zone 3 and
        // one of 100 or more into none. With a zero cut-off no zone is filled and the set is
        // reported as empty.
        const double w = in.pm.CutOff[p[z]] / bins;
        std::vector<std::vector<size_t>> zones(static_cast<size_t>(bins));
        if (w > 0)
            for (size_t e = 0; e < s.size(); ++e) {
                const double m = std::floor(s[e][z] / w);
                if (m >= 0 && m < bins) zones[static_cast<size_t>(m)].push_back(e);
            }
        for (auto& zone : zones) {
            if (zone.empty()) continue;
            std::stable_sort(zone.begin(), zone.end(), [&](size_t a, size_t b) { return s[a][k] > s[b][k]; });
            const size_t n = zone.size();
            // A zone of 21 events at 10 percent keeps round(20 x 0.1) + 1 = 3; every zone with
            // events keeps at least one.
            const size_t keep = std::min<size_t>(n, static_cast<size_t>(roundToInt((n - 1) * overlap)) + 1);
            for (size_t e = 0; e < keep; ++e) {
                selections[sel].push_back(zone[e]);
                // An event falls into at most one zone per round, so its count is the number of
                // selections it passed, and 4 means all of them.
                ++hits[zone[e]];
            }
        }
        if (selections[sel].empty()) return false;
    }
    inAll.assign(s.size(), 0);
    bool any = false;
    for (size_t e = 0; e < s.size(); ++e)
        if (hits[e] == 4) inAll[e] = 1, any = true;
    return any;
}

GainOutcome setRows(const GainInputs& in, const EventSource& src, Host& host, GainSystem& sys,
                    GainResult& r) {
    const PmArray& pm = in.pm;
    std::vector<std::array<int, 4>> sets;
    // User sets are taken as given and need no recognised lattice; only generated sets depend on
    // the symmetry.
    if (in.g.cbOnlyUserDefinedQuartets) {
        sets = userSets(in.marks);
    } else {
        if (in.symmetry != 1 && in.symmetry != 2) {
            host.message("Failed to understand array geometry!");
            return GainOutcome::Stopped;
        }
        sets = generatedSets(pm, in.step, in.symmetry, in.exp.eTolerance.value);
    }
    const double tol = in.step * in.exp.eTolerance.value / 100.0;
    for (const auto& p : sets) {
        std::vector<std::array<double, 4>> s;
        std::vector<PassEvent> ev;
        // Each set makes its own pass, with the sum rule for sets. The two lists grow together, so
        // one index finds both the signals and the position of an event.
        if (!src.pass(host, true, [&](const PassEvent& pe, const auto& norm, const auto&) {
                s.push_back({norm[p[0]], norm[p[1]], norm[p[2]], norm[p[3]]});
                ev.push_back(pe);
            }))
            return GainOutcome::Stopped;
        std::vector<char> inAll;
        std::vector<std::vector<size_t>> selections;
        if (!setEvents(in, p, s, inAll, selections)) {
            host.message("No events found in the requested range. Try to soften the requirements");
            // A set without common events only loses its own rows; the remaining sets are still
            // evaluated.
            continue;
        }
        std::array<double, 4> u{};
        for (size_t e = 0; e < s.size(); ++e)
            if (inAll[e])
                for (int k = 0; k < 4; ++k) u[k] += s[e][k];
        // Scaling to the largest sum makes the logged values readable; the rows below depend only
        // on ratios and are unaffected.
        const double largest = *std::max_element(u.begin(), u.end());
        if (largest > 0)
            for (double& v : u) v /= largest;

        if (in.g.cbShowOnGraph) {
            auto where = [&](size_t e, GainDotColour colour, int size) {
                double x = 0, y = 0;
                // The reconstructed position is preferred; otherwise the dot goes to the centre of
                // the four PMs weighted by their signals, and an event with no signal in them gets
                // none.
                if (ev[e].hasRec) {
                    x = ev[e].recX, y = ev[e].recY;
                } else {
                    double w = 0;
                    for (int k = 0; k < 4; ++k) {
                        w += s[e][k];
                        x += s[e][k] * pm.X[p[k]];
                        y += s[e][k] * pm.Y[p[k]];
                    }
                    if (w == 0) return;
                    x /= w, y /= w;
                }
                r.dots.push_back({x, y, colour, size});
            };
            constexpr GainDotColour kColour[4] = {GainDotColour::Green, GainDotColour::Red,
                                                  GainDotColour::Lime, GainDotColour::Aqua};
            for (int sel = 0; sel < 4; ++sel)
                for (size_t e : selections[sel]) where(e, kColour[sel], 2);
            for (size_t e = 0; e < s.size(); ++e)
                if (inAll[e]) where(e, GainDotColour::Blue, 3);
        }

        const std::string numbers = setText(p);
        // Equal diagonals mean a square. For a step of 50 both are about 70.7 there, while a 60
        // degree rhombus has 86.6 and 50.
        if (std::fabs(distance(pm, p[0], p[2]) - distance(pm, p[1], p[3])) >= tol) {
            // A rhombus: the PMs on each diagonal are equally far from the centre.
            r.log += "Quartet (cross): " + numbers + " Gain ratios: " + std::to_string(p[0]) + "/" +
                     std::to_string(p[2]) + " is " + formatGeneral(u[0], 3) + "/" + formatGeneral(u[2], 3) +
                     ";   and " + std::to_string(p[1]) + "/" + std::to_string(p[3]) + " is " +
                     formatGeneral(u[1], 3) + "/" + formatGeneral(u[3], 3) + "\n";
            auto& a = sys.row(0.0);
            // Only the two PMs of a diagonal are compared: the row says u[2] x gain 0 = u[0] x
            // gain 2. The two diagonals stay unrelated within this set.
            a[p[0]] += u[2];
            a[p[2]] -= u[0];
            auto& b = sys.row(0.0);
            b[p[1]] += u[3];
            b[p[3]] -= u[1];
        } else {
            const double sum = u[0] + u[1] + u[2] + u[3];
            // The shares below divide by this sum, so a set without any signal ends the
            // estimation.
            if (sum == 0.0) {
                host.message("Error: sum of gains for one quartet=0!");
                return GainOutcome::Stopped;
            }
            std::string values;
            for (double v : u) values += formatGeneral(v, 3) + " ";
            r.log += "Quartet (square type): " + numbers + " Have relative gaines: " + values + "\n";
            // All four PMs of a square are equivalent, so each gain is tied to its share of the
            // total. Sums of 1, 0.5, 0.5 and 0.5 give the first row 0.6, -0.4, -0.4, -0.4, which
            // gains in those same proportions satisfy.
            for (int k = 0; k < 4; ++k) {
                auto& row = sys.row(0.0);
                for (int j = 0; j < 4; ++j) row[p[j]] += (j == k) ? 1.0 - u[k] / sum : -u[k] / sum;
            }
        }
    }
    return GainOutcome::Done;
}

// ---- the least-squares solve ------------------------------------------------------------------

GainOutcome solve(const GainInputs& in, Host& host, GainSystem& sys, GainResult& r) {
    const PmArray& pm = in.pm;
    const int n = pm.Count;
    // The matrix gets at least as many rows as there are PMs, even when fewer relations were
    // collected: 12 relations over 19 PMs make it 19 x 19.
    const int m = std::max(static_cast<int>(sys.rows.size()), n);
    DenseMatrix a(m, n);
    std::vector<double> b(static_cast<size_t>(m), 0.0);
    for (size_t i = 0; i < sys.rows.size(); ++i) {
        // Relations count PMs from 1 and matrix columns from 0, hence the shift, which is undone
        // when the solution is read.
        for (int j = 1; j <= n; ++j) a(static_cast<int>(i), j - 1) = sys.rows[i][j];
        b[i] = sys.b[i];
    }
    std::vector<double> w;
    DenseMatrix v;
    if (!SvdDecompose(host, a, w, v)) return GainOutcome::Stopped;
    const std::vector<double> g = SvdSolve(a, w, v, b);
    double largest = -1e20;
    for (int i = 1; i <= n; ++i) {
        // Inactive PMs are reported as exactly 1 whatever the solve gave them, and they take no
        // part in the scaling.
        r.gains[i] = pm.Active[i] ? g[i - 1] : 1.0;
        if (pm.Active[i]) largest = std::max(largest, r.gains[i]);
    }
    // The reference PM was fixed at 1 only to solve the system. Active gains of 1, 1.25 and 0.5
    // end as 0.8, 1 and 0.4.
    if (largest != 0.0)
        for (int i = 1; i <= n; ++i)
            if (pm.Active[i]) r.gains[i] /= largest;
    r.log += "Estimated gains: " + gainLine(pm, r.gains, 3) + "\n";
    return GainOutcome::Done;
}

}  // namespace

// Averages the largest values, the given percentage of the list, and reports how many were used so
// that callers can warn about poor statistics. The list is taken by value because it is sorted
// here; callers move theirs in.
double topFractionMean(std::vector<double> values, double percent, int& averaged) {
    averaged = 0;
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end(), std::greater<>());
    const size_t n = values.size();
    // With 41 values and 10 percent, round(40 x 0.1) + 1 = 5 are averaged. A negative percentage
    // still takes the largest value, and one above 100 takes the whole list.
    const size_t take = std::min<size_t>(
        n, static_cast<size_t>(std::max<int64_t>(0, roundToInt((n - 1) * percent / 100.0))) + 1);
    double sum = 0.0;
    for (size_t i = 0; i < take; ++i) sum += values[i];
    averaged = static_cast<int>(take);
    return sum / static_cast<double>(take);
}

std::string setText(const std::array<int, 4>& set) {
    return std::to_string(set[0]) + " " + std::to_string(set[1]) + " " + std::to_string(set[2]) + " " +
           std::to_string(set[3]);
}

// Finds the sets by stepping from each active PM along the lattice directions and looking up which
// PMs stand at the other three corners.
std::vector<std::array<int, 4>> generatedSets(const PmArray& pm, double step, int symmetry,
                                              double tolerancePercent) {
    std::vector<std::array<int, 4>> sets;
    if (symmetry != 1 && symmetry != 2) return sets;
    const double tol = step * tolerancePercent / 100.0;
    // The tolerance applies to X and Y separately. An inactive PM is treated like an empty place,
    // so a set that would need it is not formed.
    auto at = [&](double x, double y) {
        for (int i = 1; i <= pm.Count; ++i)
            if (pm.Active[i] && std::fabs(pm.X[i] - x) < tol && std::fabs(pm.Y[i] - y) < tol) return i;
        return 0;
    };
    // The lattice directions: along the nearest neighbour of the first active PM, so that arrays
    // whose rows run along Y are understood as well as those whose rows run along X.
    double theta = 0.0;
    const int first = firstActive(pm);
    if (first == 0) return sets;
    double best = 1e300;
    for (int i = 1; i <= pm.Count; ++i) {
        if (i == first || !pm.Active[i]) continue;
        const double d = distance(pm, first, i);
        // With a single active PM the angle stays 0, and no set can be completed later.
        if (d < best) best = d, theta = std::atan2(pm.Y[i] - pm.Y[first], pm.X[i] - pm.X[first]);
    }
    const double turn = symmetry == 1 ? std::numbers::pi / 2 : std::numbers::pi / 3;
    // The lattice repeats after one turn, so any neighbour direction reduces to the same base
    // angle: with a turn of 60 degrees, 150 becomes 30. fmod keeps the sign, so -30 needs the
    // added turn to become 30 as well.
    theta = std::fmod(theta, turn);
    if (theta < 0) theta += turn;
    auto e = [&](int k, double& dx, double& dy) {
        dx = step * std::cos(theta + k * turn);
        dy = step * std::sin(theta + k * turn);
    };
    // Square sets: the PM, one step along the first direction, then along both, then along the
    // second. Rhombus sets: the same with the three pairs of lattice directions 60 degrees apart.
    const int pairs = symmetry == 1 ? 1 : 3;
    // Each PM serves as the starting corner, so a set is found from one corner only. A fourth
    // rhombus pair would point opposite to the first and list the same sets again from their far
    // corner.
    for (int i = 1; i <= pm.Count; ++i) {
        if (!pm.Active[i]) continue;
        for (int k = 0; k < pairs; ++k) {
            double ax, ay, bx, by;
            e(k, ax, ay);
            e(k + 1, bx, by);
            const int p2 = at(pm.X[i] + ax, pm.Y[i] + ay);
            const int p3 = at(pm.X[i] + ax + bx, pm.Y[i] + ay + by);
            const int p4 = at(pm.X[i] + bx, pm.Y[i] + by);
            if (p2 && p3 && p4) sets.push_back({i, p2, p3, p4});
        }
    }
    return sets;
}

// Runs the chosen method and returns its result, keeping the log and dots gathered so far even
// when it stops early. The all-PM method takes precedence: if it is selected, the other two are
// ignored.
GainResult EstimateGains(const GainInputs& in, Host& host) {
    GainResult r;
    const GainSettings& g = in.g;
    if (!g.cbUseAllCutOffs && !g.cbUsePartCutOffs && !g.cbUseQuartets) {
        host.message("No option is selected: Please choose a method");
        r.outcome = GainOutcome::NoScenario;
        return r;
    }
    // Checked up front, because with an empty processed list each event would be rejected for lack
    // of a reconstruction.
    if (in.reconstructedEnergy && (!in.processedAvailable || in.processed.empty())) {
        host.message(kNoProcessed);
        r.outcome = GainOutcome::Stopped;
        return r;
    }
    const EventSource src(in);
    if (g.cbUseAllCutOffs) {
        r.outcome = allCutOffs(in, src, host, r);
        return r;
    }
    GainSystem sys;
    sys.n = in.pm.Count;
    // The reference PM and the PMs that are not active keep a gain of 1.
    const int ref = firstActive(in.pm);
    // The symmetry relations all have a right side of 0 and would be met by gains of zero; this
    // row gives the solution its scale.
    if (ref > 0) sys.row(1.0)[ref] = 1.0;
    for (int i = 1; i <= in.pm.Count; ++i)
        if (!in.pm.Active[i]) sys.row(1.0)[i] = 1.0;
    if (g.cbUsePartCutOffs) {
        r.outcome = centralRows(in, src, host, sys, r);
        if (r.outcome != GainOutcome::Done) return r;
    }
    // Both methods may be selected together; their rows then go into the same system and the solve
    // balances them.
    if (g.cbUseQuartets) {
        r.outcome = setRows(in, src, host, sys, r);
        if (r.outcome != GainOutcome::Done) return r;
    }
    r.outcome = solve(in, host, sys, r);
    return r;
}

}  // namespace zarp
