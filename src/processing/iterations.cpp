/*
 * Runs one cycle of refining the LRFs from an event file: accepted events get a position and
 * energy from the current LRFs or from a stored list, their signals are collected by distance to
 * the PMs, and the collected means are shaped into the next LRFs. RunIterationCycle builds one
 * read-only CyclePrep, has workBlock fill a CycleBlockOut for a block of events, and merges these
 * outputs into its accumulators. The workers read the LRF tables through raw pointers, so the
 * tables are replaced only after the pass and after all shaping has succeeded. Optimised gains are
 * renewed between the pass and the shaping.
 */
#include "processing/iterations.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>

#include "core/text_format.h"
#include "reconstruction/cog.h"
#include "reconstruction/ml_search.h"

namespace zarp {

namespace fs = std::filesystem;

namespace {

// What every event of a cycle reads besides its own signals; built once per cycle (the LRFs change
// from cycle to cycle), read by all workers.
struct CyclePrep {
    const IterationSetup& s;
    const ResponseStore& r;
    // Null means that positions are reconstructed. Otherwise workBlock takes position and energy
    // from this list and skips events that have no record in it.
    const std::vector<TOneEvent>* stored = nullptr;
    size_t storedUsable = 0;  // the prefix of the list the file walk can meet
    LrfLookup lookup;
    // Both pointer arrays are indexed by PM number, so entry 0 stays null. They point into the
    // ResponseStore, whose tables must not be replaced or resized while the pass runs.
    const double* table[kMaxPms + 1] = {};
    const double* sigma[kMaxPms + 1] = {};
    bool own[kMaxPms + 1] = {};
    // The active PM numbers, packed in ascending order: with PMs 2, 5 and 7 active it starts 2, 5,
    // 7 and activeCount is 3. Loops over j use this position, while gains and tables use the PM
    // number.
    int active[kMaxPms] = {};
    int activeCount = 0;
    double dof = 1.0;
    bool needEnergy = false;  // the cycle divides by E or filters on it

    CyclePrep(const IterationSetup& setup, const ResponseStore& lrf, const std::vector<TOneEvent>* list)
        : s(setup), r(lrf), stored(list) {
        const bool individual = r.UseIndividual;
        lookup = PrepareLookup({r, s.pm, s.optics, s.pmShape, s.host}, PmFactorOptions{});
        for (int i = 1; i <= s.pm.Count && i <= kMaxPms; ++i) {
            // A PM has its own LRF only when both the mean and the sigma vector reach its number;
            // otherwise both pointers fall back to the common tables.
            own[i] = individual && i < static_cast<int>(r.IndividualResponses.size()) &&
                     i < static_cast<int>(r.IndividualSigmas.size());
            table[i] = own[i] ? r.IndividualResponses[i].data() : r.CommonResponse.data();
            sigma[i] = own[i] ? r.IndividualSigmas[i].data() : r.ResponseSigma.data();
            // Individual LRFs hold their PM's gain already: the fit is not told the gains then.
            lookup.factor[i] = individual ? 1.0 : s.conditioning.gain[static_cast<size_t>(i)];
            if (s.pm.Active[i]) active[activeCount++] = i;
        }
        // Divisor of the chi-square: 37 active PMs give 33. The floor of 1 keeps it positive for
        // four PMs or fewer.
        dof = std::max(activeCount - 4, 1);
        needEnergy = s.corrForEnergy || s.filters.energyOn || s.filters.chiSquareOn;
        // The stored list is walked in step with the file: a record is met when its number is the
        // event being read, so the walk stops for good at the first record that is not above the one
        // before it (or lies before the range).
        if (stored) {
            // Starting one below the range lets its first event match. With a range from 5,
            // records 5, 7, 7, 9 leave a usable prefix of two: the second 7 is not above the
            // first, so 9 is never found. A first record numbered 3 leaves no usable record at
            // all.
            int32_t previous = std::max(s.range.from, 1) - 1;
            while (storedUsable < stored->size() && (*stored)[storedUsable].Number > previous &&
                   (*stored)[storedUsable].Number <= s.range.to)
                previous = (*stored)[storedUsable++].Number;
        }
    }

    // Requires a non-null list. The binary search is valid because the constructor admitted only
    // strictly ascending numbers to the prefix; the returned pointer refers into the caller's
    // list.
    const TOneEvent* storedRecord(int32_t k) const {
        const auto first = stored->begin(),
                   last = stored->begin() + static_cast<std::ptrdiff_t>(storedUsable);
        const auto it =
            std::lower_bound(first, last, k, [](const TOneEvent& e, int32_t n) { return e.Number < n; });
        return it != last && it->Number == k ? &*it : nullptr;
    }
};

// The samples of one accepted event: E, and per active PM (in PM order) its hits, its bin and its
// squared distance.
struct Sample {
    // Taken after conditioning but before any division by gain or energy; merge applies those,
    // because the gain ratios and the LRF sums need different corrections.
    double hits;
    double d2;
    int bin;  // trunc(d / 100); -1 beyond the table
};

// The samples carry no event index: merge finds them by counting, so every energy must be followed
// by exactly activeCount samples, including those with bin -1.
struct CycleBlockOut {
    std::vector<double> energy;   // per accepted event
    std::vector<Sample> samples;  // activeCount per accepted event
    std::vector<std::string> log;
    // Clearing a vector keeps its capacity, so a reused block output need not allocate again.
    void clear() {
        energy.clear();
        samples.clear();
        log.clear();
    }
};

// Bins b = round(d / 100) of every active PM for the energy and chi-square; false when one lies
// beyond the LRF.
bool roundedBins(const CyclePrep& p, double x, double y, int* bin) {
    const int last = p.r.ResponseMaxIndex;
    for (int j = 0; j < p.activeCount; ++j) {
        const int i = p.active[j];
        const double dx = p.s.pm.X[i] - x, dy = p.s.pm.Y[i] - y;
        const double b = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
        // Written as a negated comparison so that a NaN distance is refused too. On false the rest
        // of bin is unset and must not be read.
        if (!(b <= last)) return false;
        bin[j] = static_cast<int>(b);
    }
    return true;
}

// The event's position and energy from the current LRFs; false drops it.
bool reconstructEvent(const CyclePrep& p, int32_t k, const ConditionedEvent& c, const double* signal,
                      double& x, double& y, double& E, CycleBlockOut& out) {
    const IterationSetup& s = p.s;
    // c.w must not be zero here; workBlock has already refused such events. For the two fitting
    // methods this point is only the start of the search.
    x = c.sx / c.w * s.stretchX;
    y = c.sy / c.w * s.stretchY;
    // The first filter judges the starting point, before a costly search is spent on the event;
    // the second one judges the final position.
    if (!s.filters.passesFirst(x, y)) return false;
    bool haveEnergy = false;
    if (s.method == kMaximumLikelihood) {
        const MlEvent ml = PrepareMlEvent(p.lookup, s.pm, signal);
        MlPoint pt;
        pt.x = x;
        pt.y = y;
        int code;
        if (ml.contractingGrid) {
            code = MlContractingSearch(ml, s.searchZoneUm, s.reconstructEnergy, s.iNE, pt);
        } else {
            int n = MlZoneNodes(s.searchZoneUm);
            // An optimum on the border may hide a better one outside, so the search is repeated
            // with more nodes: 20 becomes 25. For very small counts rounding could leave n
            // unchanged (1.25 rounds to 1), so n + 1 guarantees growth.
            for (;;) {
                code = MlGridSearch(ml, n, 1000.0, s.reconstructEnergy, s.iNE, pt);
                if (code != kMlOnBorder) break;
                n = std::max(n + 1, static_cast<int>(roundToInt(1.25 * n)));
            }
            // The refinement drops the event only when the LRF is too short; a fine optimum on the
            // border of its small zone is kept.
            if (code == kMlFound) code = MlGridSearch(ml, 20, 50.0, s.reconstructEnergy, s.iNE, pt);
        }
        if (code == kMlLrfTooShort) {
            if (s.detailedLog) out.log.push_back(MlRejectLogLine(code, k));
            return false;
        }
        x = pt.x;
        y = pt.y;
        E = pt.energyFactor;
        haveEnergy = true;
    } else if (s.method == kLeastSquares) {
        const LsEvent ls = PrepareLsEvent({p.r, s.pm, s.optics, s.pmShape, s.host}, ChainSwitches{}, false,
                                          signal, s.conditioning.gain.data());
        const LsFit f = ReconstructLsLoaded(ls, s.ls, x, y);
        // Unlike the search above, any status other than kLsOk drops the event, but only a too
        // short LRF is logged.
        if (f.status != kLsOk) {
            if (s.detailedLog && f.status == kLsLrfTooShort) out.log.push_back(LsRejectLogLine(f.status, k));
            return false;
        }
        x = f.x;
        y = f.y;
        E = f.energyFactor;
        haveEnergy = true;
    }
    if (!s.filters.passesSecond(x, y)) return false;
    // Without energy correction or an energy or chi-square filter, the event is accepted here. For
    // CoG, E then keeps the 1.0 set by the caller, and PMs beyond the LRF do not reject the event.
    if (!p.needEnergy) return true;

    int bin[kMaxPms];
    // Coverage is not decisive by itself: CoG needs it to compute the energy and the chi-square
    // needs it for its tables, but a fitted event with only the energy filter on passes without
    // it.
    const bool covered = roundedBins(p, x, y, bin);
    if (!haveEnergy) {
        // CoG gives no energy: it is taken from the signals and the LRF as data processing does.
        if (!covered) return false;
        double measured = 0.0, expected = 0.0;
        for (int j = 0; j < p.activeCount; ++j) {
            const int i = p.active[j];
            measured += signal[i] / s.conditioning.gain[static_cast<size_t>(i)];
            expected += p.table[i][bin[j]];
        }
        // The ratio of the summed gain-corrected signals to the summed LRF values: signals adding
        // up to 100 against an LRF sum of 200 give E = 0.5. The test below also drops the NaN of 0
        // / 0.
        E = measured / expected;
        if (!(E > 0.0)) return false;
    }
    if (s.filters.chiSquareOn) {
        if (!covered) return false;
        double chi2 = 0.0;
        const double sqrtE = std::sqrt(E);
        for (int j = 0; j < p.activeCount; ++j) {
            const int i = p.active[j];
            // An individual LRF already contains the gain, so it is compared with the plain
            // signal; the common LRF needs the signal divided by the gain.
            const double G = p.own[i] ? signal[i] : signal[i] / s.conditioning.gain[static_cast<size_t>(i)];
            const double diff = E * p.table[i][bin[j]] - G;
            // The LRF mean scales with E, its sigma with the square root of E. With E = 4, LRF 10,
            // sigma 1.5 and G = 46, the difference is -6, the denominator 3 and the term 4.
            const double den = sqrtE * p.sigma[i][bin[j]];
            chi2 += diff * diff / (den * den);
        }
        if (!s.filters.passesChiSquare(chi2 / p.dof)) return false;
    }
    if (s.filters.energyOn) {
        // Both limits are inclusive. Only an event below the minimum leaves a log line; one above
        // the maximum is dropped silently.
        if (E < s.filters.minEnergy) {
            if (s.detailedLog) out.log.push_back(">Bad energy: ignoring event #" + std::to_string(k));
            return false;
        }
        if (E > s.filters.maxEnergy) return false;
    }
    return true;
}

// Runs on a worker: it reads the shared CyclePrep and writes only to its own output block. Every
// rejection comes before the first push, which keeps energies and samples in step.
void workBlock(const CyclePrep& p, const EventRecord* events, int32_t count, CycleBlockOut& out) {
    out.clear();
    const IterationSetup& s = p.s;
    for (int32_t n = 0; n < count; ++n) {
        const EventRecord& ev = events[n];
        const int32_t k = ev.Number;
        const TOneEvent* rec = nullptr;
        // The lookup comes first so that events without a record cost no conditioning.
        if (p.stored) {
            rec = p.storedRecord(k);
            if (!rec) continue;
        }
        std::array<int32_t, kMaxPms + 1> hits;
        const ConditionedEvent c = ConditionEvent(
            s.conditioning, std::span<const double>(ev.Signal.data() + 1, static_cast<size_t>(s.pm.Count)),
            hits);
        if (!c.accepted() || c.w == 0.0) continue;
        double signal[kMaxPms + 1];
        signal[0] = 0.0;
        for (int i = 1; i <= kMaxPms; ++i) signal[i] = static_cast<double>(hits[static_cast<size_t>(i)]);
        double x, y, E = 1.0;
        // Stored positions and energies are used as they are: none of the filters in
        // reconstructEvent is applied to them. The signals still come from the file and must pass
        // conditioning.
        if (rec) {
            x = rec->X;
            y = rec->Y;
            E = rec->Energy;
        } else if (!reconstructEvent(p, k, c, signal, x, y, E, out)) {
            continue;
        }
        // An event without a usable energy cannot be corrected for it.
        if (s.corrForEnergy && !(E > 0.0)) continue;
        out.energy.push_back(E);
        for (int j = 0; j < p.activeCount; ++j) {
            const int i = p.active[j];
            const double dx = s.pm.X[i] - x, dy = s.pm.Y[i] - y;
            const double d2 = dx * dx + dy * dy;
            // Samples are binned by truncation, while roundedBins rounds to the nearest: a
            // distance of 160 um is collected in bin 1 but looked up in bin 2. The limit is tested
            // on the double, before the cast, so a huge distance cannot overflow the int.
            const double b = std::trunc(std::sqrt(d2) / kResponseBinUm);
            out.samples.push_back({signal[i], d2, b <= kResponseLastBin ? static_cast<int>(b) : -1});
        }
    }
}

// The text tables of the cycle: "bin value" per line for bins 0..last.
std::string binTable(const std::vector<double>& v, int last, bool integers) {
    std::string out;
    out.reserve(static_cast<size_t>(last + 1) * 32);
    for (int b = 0; b <= last && b < static_cast<int>(v.size()); ++b) {
        out += std::to_string(b);
        out += ' ';
        out += integers ? std::to_string(static_cast<int64_t>(v[static_cast<size_t>(b)]))
                        : formatSci23(v[static_cast<size_t>(b)]);
        out += "\r\n";
    }
    return out;
}

bool writeText(const std::string& folder, const std::string& name, const std::string& text) {
    // An empty folder means that no tables are wanted and counts as success, so callers need no
    // test of their own.
    if (folder.empty()) return true;
    // Binary mode keeps the "\r\n" of the tables as written; text mode on Windows would turn it
    // into "\r\r\n".
    std::ofstream f(fs::path(folder) / name, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(f);
}

std::string gainLine(const char* title, const PmArray& pm, const double* g) {
    std::string line = title;
    // Inactive PMs get a placeholder, so the position in the line still tells the PM number.
    for (int i = 1; i <= pm.Count; ++i) line += pm.Active[i] ? " " + gainLogNumber(g[i]) + " " : " -- ";
    return line;
}

}  // namespace

std::string gainLogNumber(double g) {
    // Zero and non-finite values have no usable logarithm and are passed on unscaled.
    if (g == 0.0 || !std::isfinite(g)) return formatThousands(g, 3);
    // Four significant digits first, then shown with three decimals.
    const int digits = static_cast<int>(std::floor(std::log10(std::fabs(g)))) + 1;
    // For 12.3456 digits is 2 and the scale 100: 1234.56 rounds to 1235, giving 12.35.
    const double scale = std::pow(10.0, 4 - digits);
    return formatThousands(roundHalfEven(g * scale) / scale, 3);
}

// The pass corrects signals with s.conditioning.gain; `gains` is written only in step 5. That is
// before the shaping, so a cycle that ends later without new LRFs may still have renewed the
// gains.
CycleResult RunIterationCycle(const IterationSetup& s, ResponseStore& lrf,
                              std::array<double, kMaxPms + 1>& gains, const std::vector<TOneEvent>* stored,
                              const BlockPoll& poll) {
    CycleResult res;
    const CyclePrep p(s, lrf, stored);
    const bool individual = lrf.UseIndividual;
    // Keeps every later loop over bins inside the table, with at least bin 0.
    const int last = std::clamp(lrf.ResponseMaxIndex, 0, kResponseLastBin);

    // 2. The accumulators of this cycle.
    std::vector<LrfAccumulator> acc(individual ? static_cast<size_t>(p.activeCount) : 1);
    // Sums and counts of the gain ratios are indexed by PM number, unlike acc, which is indexed by
    // position in p.active or has a single entry for the common LRF.
    std::array<double, kMaxPms + 1> R{};
    std::array<int32_t, kMaxPms + 1> cnt{};
    const double goMin2 = s.goMinUm * s.goMinUm, goMax2 = s.goMaxUm * s.goMaxUm;
    const double* start = lrf.CommonResponse.data();  // L of the gain optimisation: as the cycle began

    // 3. The pass; the samples are added here, in file order.
    auto merge = [&](CycleBlockOut& out) {
        for (auto& line : out.log) res.log.push_back(std::move(line));
        size_t q = 0;
        for (double E : out.energy) {
            // The conflict is found at the first accepted event, so a pass that accepts none does
            // not report it. Returning false ends the pass.
            if (s.gainOptimisation && individual) {
                res.end = CycleEnd::GainModeError;
                res.message = kGainsInIndividualMode;
                return false;
            }
            ++res.events;
            // q advances in the loop header so that skipping a sample still moves to the next PM's
            // one.
            for (int j = 0; j < p.activeCount; ++j, ++q) {
                const Sample& sm = out.samples[q];
                if (sm.bin < 0) continue;
                const int i = p.active[j];
                // Only PMs strictly inside the distance window count, and a zero LRF value is left
                // out because it is the divisor. The signal is not divided by the old gain, so the
                // ratio is itself a gain: 30 hits, E = 1.5 and an LRF of 25 give 0.8.
                if (s.gainOptimisation && sm.d2 > goMin2 && sm.d2 < goMax2 && start[sm.bin] != 0.0) {
                    R[static_cast<size_t>(i)] +=
                        s.corrForEnergy ? sm.hits / E / start[sm.bin] : sm.hits / start[sm.bin];
                    ++cnt[static_cast<size_t>(i)];
                }
                double v = sm.hits;
                // Signals of all PMs share one common LRF only after their gains are removed; an
                // individual LRF keeps its PM's gain. With 30 hits, gain 0.8 and E = 1.5 the
                // common LRF gets 25.
                if (!individual && s.useEstimatedGains) v /= s.conditioning.gain[static_cast<size_t>(i)];
                if (s.corrForEnergy) v /= E;
                acc[individual ? static_cast<size_t>(j) : 0].add(sm.bin, v);
            }
        }
        return true;
    };
    const BlockPlan plan(s.range, kIterationPollEvents);
    EventPass pass(s.set, s.pm.Count, s.range, false);
    if (!pass.open()) {
        res.end = CycleEnd::FileError;
        res.fileError = pass.error();
        return res;
    }
    // The accumulators are touched only in merge. Floating-point sums depend on the order of
    // addition, so adding event by event in file order keeps the result independent of how the
    // workers share the blocks.
    const BlockRunResult run = RunEventBlocks<CycleBlockOut>(
        pass, plan, s.threads, s.host, poll,
        [&](const EventRecord* ev, int32_t n, CycleBlockOut& out) { workBlock(p, ev, n, out); }, merge);
    if (run.interrupted) {
        res.end = CycleEnd::Stopped;
        return res;
    }
    // merge has already put the reason and its message into res.
    if (run.ended) return res;
    if (run.error) {
        res.end = CycleEnd::FileError;
        res.fileError = run.error;
        return res;
    }

    // Names a table after its PM, such as "W-7.dat" for PM 7. In common mode the index does not
    // stand for a PM, so callers choose a fixed name instead.
    auto fileName = [&](const std::string& stem, int j, const char* ext) {
        return individual ? stem + std::to_string(p.active[j]) + ext : std::string();
    };
    auto fail = [&] {
        res.end = CycleEnd::FileError;
        return res;
    };

    // 4. The weight table.
    for (size_t j = 0; j < acc.size(); ++j) {
        const bool ok = individual ? writeText(s.tmpFolder, fileName("W-", static_cast<int>(j), ".dat"),
                                               binTable(acc[j].n, last, false))
                                   : writeText(s.tmpFolder, "W.dat", binTable(acc[j].n, last, true));
        if (!ok) return fail();
    }

    // 5. The gains: the mean ratio of signal to LRF of each PM, relative to the largest.
    if (s.gainOptimisation) {
        bool enough = true;
        for (int j = 0; j < p.activeCount && enough; ++j) {
            const int i = p.active[j];
            // One PM with too few samples is enough to leave all gains as they were, since they
            // are relative to each other. The LRFs are still updated in this cycle.
            if (cnt[static_cast<size_t>(i)] < 5) {
                res.log.push_back("Less than 5 proper events for PMT # " + std::to_string(i) +
                                  " was found in gain factor optimization. Optimization disabled for this "
                                  "iteration\r\n");
                enough = false;
            }
        }
        if (enough) {
            double ratio[kMaxPms + 1] = {};
            double M = 0.0;
            for (int j = 0; j < p.activeCount; ++j) {
                const int i = p.active[j];
                ratio[i] = R[static_cast<size_t>(i)] / cnt[static_cast<size_t>(i)];
                // The first active PM seeds the maximum. Ratios of 0.8, 1.6 and 1.2 become gains
                // of 0.5, 1 and 0.75.
                if (j == 0 || ratio[i] > M) M = ratio[i];
            }
            const std::string rule(83, '-');
            if (s.simulatedSet)
                res.log.push_back(gainLine("          actual gains:", s.pm, s.pm.Gain.data()) + "\r\n" +
                                  rule);
            // Must be logged before the loop below overwrites the gains. Inactive PMs keep their
            // old values.
            res.log.push_back(gainLine("Last iteration gains:", s.pm, gains.data()) + "\r\n" + rule);
            for (int j = 0; j < p.activeCount; ++j)
                gains[static_cast<size_t>(p.active[j])] = ratio[p.active[j]] / M;
            res.log.push_back(gainLine("This iteration gains:", s.pm, gains.data()) + "\r\n" + rule);
        }
    }

    // 6 - 10. Every LRF is shaped before any table is replaced, so a cycle that ends on missing data
    // leaves the LRFs of the cycles before it.
    ShapingSettings shaping = s.shaping;
    shaping.last = last;
    std::vector<ShapedLrf> shaped(acc.size());
    for (size_t j = 0; j < acc.size(); ++j) {
        ShapingStages st;
        // The intermediate stages are requested only when there is a folder to write them to.
        shaped[j] = ShapeLrf(acc[j], s.shapingLrf, shaping, s.tmpFolder.empty() ? nullptr : &st);
        const int jj = static_cast<int>(j);
        const bool ok =
            s.tmpFolder.empty() ||
            (writeText(s.tmpFolder,
                       individual ? fileName("1-After1stAv-", jj, ".txt") : "After1stAveraging.txt",
                       binTable(st.afterStatistics, last, false)) &&
             writeText(s.tmpFolder, individual ? fileName("2-", jj, ".txt") : "2.txt",
                       binTable(st.afterFirstAveraging, last, false)) &&
             (shaped[j].noData || (writeText(s.tmpFolder, individual ? fileName("3-", jj, ".txt") : "3.txt",
                                             binTable(st.afterReplacement, last, false)) &&
                                   writeText(s.tmpFolder, individual ? fileName("4-", jj, ".txt") : "4.txt",
                                             binTable(st.afterNonIncreasing, last, false)))));
        if (!ok) return fail();
        // A single PM without data ends the cycle for all of them.
        if (shaped[j].noData) {
            res.end = CycleEnd::NoData;
            res.message = individual ? kNoDataAboveWeightIndividual : kNoDataAboveWeightCommon;
            return res;
        }
    }

    // 11, 12. The means become the LRFs in their table format, the sigmas their sigma tables.
    if (individual) {
        // The vectors are indexed by PM number from 1, hence the extra entry. They only grow.
        // Growing may invalidate the table pointers in p, so from here on only p.active is used.
        const size_t need = static_cast<size_t>(s.pm.Count + 1);
        if (lrf.IndividualResponses.size() < need) lrf.IndividualResponses.resize(need);
        if (lrf.IndividualSigmas.size() < need) lrf.IndividualSigmas.resize(need);
    }
    for (size_t j = 0; j < shaped.size(); ++j) {
        ShapedLrf& sh = shaped[j];
        TResponse& table =
            individual ? lrf.IndividualResponses[static_cast<size_t>(p.active[j])] : lrf.CommonResponse;
        TResponse& sig =
            individual ? lrf.IndividualSigmas[static_cast<size_t>(p.active[j])] : lrf.ResponseSigma;
        // Bins beyond the usable span keep what they held.
        for (int b = 0; b <= last; ++b) {
            table.set(b, sh.lrf[static_cast<size_t>(b)]);
            // Reads the value back so that finalLimits works with what the table really holds,
            // should its format alter the number.
            sh.lrf[static_cast<size_t>(b)] = table[b];
        }
        finalLimits(sh.lrf, sh.sigma, sh.head, sh.tail, last, s.shaping.calculateSigmas);
        // Stored a second time because finalLimits works on the means as well as the sigmas.
        for (int b = 0; b <= last; ++b) {
            table.set(b, sh.lrf[static_cast<size_t>(b)]);
            sig.set(b, sh.sigma[static_cast<size_t>(b)]);
        }
    }
    // Reached only when all tables have been replaced; every earlier return leaves the flag as it
    // was.
    lrf.SigmaReady = true;
    return res;
}

// Returns false at the first file that cannot be written, leaving the remaining ones unwritten. An
// empty folder writes nothing and returns true.
bool WriteIterationLrfs(const std::string& folder, const ResponseStore& lrf, const PmArray& pm) {
    const int last = std::clamp(lrf.ResponseMaxIndex, 0, kResponseLastBin);
    auto text = [&](const TResponse& t) {
        std::vector<double> v(static_cast<size_t>(last + 1));
        for (int b = 0; b <= last; ++b) v[static_cast<size_t>(b)] = t[b];
        return binTable(v, last, false);
    };
    if (!lrf.UseIndividual) return writeText(folder, "LRF.dat", text(lrf.CommonResponse));
    for (int i = 1; i <= pm.Count; ++i) {
        // Active PMs whose number the vector does not reach have no table and are passed over
        // without an error.
        if (!pm.Active[i] || i >= static_cast<int>(lrf.IndividualResponses.size())) continue;
        if (!writeText(folder, "LRF-" + std::to_string(i) + ".dat",
                       text(lrf.IndividualResponses[static_cast<size_t>(i)])))
            return false;
    }
    return true;
}

}  // namespace zarp
