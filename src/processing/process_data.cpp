#include "processing/process_data.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numeric.h"
#include "core/text_format.h"
#include "processing/event_blocks.h"
#include "reconstruction/ml_search.h"

namespace zarp {

namespace {

// What every event of the run reads besides its own signals; built once, read by all workers.
struct Prepared {
    const ProcessSetup& s;
    LrfLookup lookup;                       // ML: the LRF tables, the gains of a common LRF
    double gain[kMaxPms + 1] = {};          // g(i)
    const double* table[kMaxPms + 1] = {};  // LRF of PM i for the energy and chi-square
    const double* sigma[kMaxPms + 1] = {};  // its sigma table
    bool own[kMaxPms + 1] = {};             // PM i reads its individual tables
    int active[kMaxPms] = {};               // active PMs in PM order
    int activeCount = 0;
    double dof = 1.0;  // active PMs - 4, at least 1

    explicit Prepared(const ProcessSetup& setup) : s(setup) {
        const ResponseStore& r = s.lrf;
        const bool individual = r.UseIndividual;
        // Individual LRFs hold their PM's gain already: the fit is not told the gains then.
        lookup = PrepareLookup({r, s.pm, s.optics, s.pmShape, s.host}, PmFactorOptions{});
        for (int i = 1; i <= s.pm.Count && i <= kMaxPms; ++i) {
            gain[i] = s.conditioning.gain[i];
            own[i] = individual && i < static_cast<int>(r.IndividualResponses.size()) &&
                     i < static_cast<int>(r.IndividualSigmas.size());
            table[i] = own[i] ? r.IndividualResponses[i].data() : r.CommonResponse.data();
            sigma[i] = own[i] ? r.IndividualSigmas[i].data() : r.ResponseSigma.data();
            lookup.factor[i] = individual ? 1.0 : gain[i];
            if (s.pm.Active[i]) active[activeCount++] = i;
        }
        dof = std::max(activeCount - 4, 1);
    }
};

// What one block of events gives the run, made by one worker and merged in order.
struct BlockOut {
    std::vector<TOneEvent> accepted;
    std::vector<double> loadedEnergy;  // of each accepted event
    std::vector<std::string> log;

    void clear() {
        accepted.clear();
        loadedEnergy.clear();
        log.clear();
    }
};

// The reconstruction of one event, in the order of the steps of a run. Appends the accepted event.
void processEvent(const Prepared& p, const EventRecord& ev, BlockOut& out) {
    const ProcessSetup& s = p.s;
    const int32_t k = ev.Number;
    std::array<int32_t, kMaxPms + 1> hits;
    const ConditionedEvent c = ConditionEvent(
        s.conditioning, std::span<const double>(ev.Signal.data() + 1, static_cast<size_t>(s.pm.Count)), hits);
    if (!c.accepted() || c.w == 0.0) return;

    double x = c.sx / c.w * s.stretchX;
    double y = c.sy / c.w * s.stretchY;
    if (!s.filters.passesFirst(x, y)) return;

    double signal[kMaxPms + 1];
    signal[0] = 0.0;
    for (int i = 1; i <= kMaxPms; ++i) signal[i] = static_cast<double>(hits[static_cast<size_t>(i)]);

    double E = 0.0;
    if (s.method == kMaximumLikelihood) {
        const MlEvent ml = PrepareMlEvent(p.lookup, s.pm, signal);
        MlPoint pt;
        pt.x = x;
        pt.y = y;
        const int code = ReconstructMlLoaded(ml, s.searchZoneUm, s.reconstructEnergy, s.iNE, pt);
        if (code != kMlFound) {
            if (s.detailedLog && code == kMlLrfTooShort) out.log.push_back(MlRejectLogLine(code, k));
            return;
        }
        x = pt.x;
        y = pt.y;
        E = pt.energyFactor;
    } else if (s.method == kLeastSquares) {
        const LsEvent ls = PrepareLsEvent({s.lrf, s.pm, s.optics, s.pmShape, s.host}, ChainSwitches{}, false,
                                          signal, p.gain);
        const LsFit f = ReconstructLsLoaded(ls, s.ls, x, y);
        if (f.status != kLsOk) {
            if (s.detailedLog) out.log.push_back(LsRejectLogLine(f.status, k));
            return;
        }
        x = f.x;
        y = f.y;
        E = f.energyFactor;
    }
    if (!s.filters.passesSecond(x, y)) return;

    double chi2 = 0.0;
    if (s.lrfReady) {
        const int last = s.lrf.ResponseMaxIndex;
        int bin[kMaxPms];
        for (int j = 0; j < p.activeCount; ++j) {
            const int i = p.active[j];
            const double dx = s.pm.X[i] - x, dy = s.pm.Y[i] - y;
            const double b = roundHalfEven(std::sqrt(dx * dx + dy * dy) / kResponseBinUm);
            if (!(b <= last)) return;  // beyond the LRF: no energy, no chi-square
            bin[j] = static_cast<int>(b);
        }
        if (s.method == kCenterOfGravity) {
            double measured = 0.0, expected = 0.0;
            for (int j = 0; j < p.activeCount; ++j) {
                const int i = p.active[j];
                measured += signal[i] / p.gain[i];
                expected += p.table[i][bin[j]];
            }
            E = measured / expected;
            if (!(E > 0.0)) return;
        }
        const double sqrtE = std::sqrt(E);
        for (int j = 0; j < p.activeCount; ++j) {
            const int i = p.active[j];
            const double G = p.own[i] ? signal[i] : signal[i] / p.gain[i];
            const double diff = E * p.table[i][bin[j]] - G;
            const double den = sqrtE * p.sigma[i][bin[j]];
            chi2 += diff * diff / (den * den);
        }
        chi2 /= p.dof;
    } else {
        E = 0.0;
    }
    if (!s.filters.passesChiSquare(chi2)) return;
    if (!s.filters.passesEnergy(E)) return;
    out.accepted.emplace_back(k, x, y, E, chi2, c.sum);
    out.loadedEnergy.push_back(ev.Energy);
}

void mergeBlock(ProcessResult& r, BlockOut& blk) {
    for (size_t i = 0; i < blk.accepted.size(); ++i) {
        const TOneEvent& e = blk.accepted[i];
        r.events.push_back(e);
        r.chi2Sum += e.Chi2;
        r.loadedEnergySum += blk.loadedEnergy[i];
        r.energySum += e.Energy;
        ++r.count;
    }
    for (auto& line : blk.log) r.detailLog.push_back(std::move(line));
}

}  // namespace

ProcessResult ProcessEvents(const ProcessSetup& setup, const ProcessPoll& poll) {
    ProcessResult r;
    const Prepared p(setup);
    const BlockPlan plan(setup.range, kProcessPollEvents);
    EventPass pass(setup.set, setup.pm.Count, setup.range, setup.energyColumn);
    if (!pass.open()) {
        r.openFailed = true;
        r.error = pass.error();
        return r;
    }
    const BlockRunResult run = RunEventBlocks<BlockOut>(
        pass, plan, setup.threads, setup.host, poll,
        [&](const EventRecord* events, int32_t count, BlockOut& out) {
            out.clear();
            for (int32_t i = 0; i < count; ++i) processEvent(p, events[i], out);
        },
        [&](BlockOut& out) {
            mergeBlock(r, out);
            return true;
        });
    r.interrupted = run.interrupted;
    r.error = run.error;
    return r;
}

std::string reconstructionDataText(const std::vector<TOneEvent>& events) {
    std::string out = "> Reconstruction events: X[um] Y[um] Energy Error\r\n";
    out.reserve(out.size() + events.size() * 96);
    for (const TOneEvent& e : events) {
        out += formatSci23(e.X);
        out += ' ';
        out += formatSci23(e.Y);
        out += ' ';
        out += formatSci23(e.Energy);
        out += ' ';
        out += formatSci23(e.Chi2);
        out += "\r\n";
    }
    return out;
}

}  // namespace zarp
