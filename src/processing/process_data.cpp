/*
 * Takes each event from conditioning to an entry in the accepted list, or drops it at the first
 * test it fails. ProcessEvents prepares the tables once, opens the pass and hands blocks to
 * workers; processEvent runs there, reads the shared const setup and writes to its own BlockOut.
 * mergeBlock then folds the blocks into the single result, so no lock is needed around the sums.
 */
#include "processing/process_data.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numeric.h"
#include "core/text_format.h"
#include "processing/event_blocks.h"
#include "processing/event_steps.h"
#include "reconstruction/ml_search.h"

namespace zarp {

namespace {

// What one block of events gives the run, made by one worker and merged in order.
struct BlockOut {
    std::vector<TOneEvent> accepted;
    // Runs parallel to accepted: entry i of both belongs to the same event, and mergeBlock indexes
    // them together, so the two must be appended together.
    std::vector<double> loadedEnergy;  // of each accepted event
    std::vector<std::string> log;

    void clear() {
        accepted.clear();
        loadedEnergy.clear();
        log.clear();
    }
};

// The reconstruction of one event, in the order of the steps of a run. Appends the accepted event.
void processEvent(const ProcessPrepared& p, const EventRecord& ev, BlockOut& out) {
    const ProcessSetup& s = p.s;
    const int32_t k = ev.Number;
    const CogStep cog = conditionedCog(s, s.conditioning, ev);
    // A zero weight sum leaves no centre of gravity, and the later steps need one as filter input
    // and starting point.
    if (!cog.c.accepted() || cog.c.w == 0.0) return;

    double x = cog.x;
    double y = cog.y;
    if (!s.filters.passesFirst(x, y)) return;
    const double* signal = cog.signal;

    double E = 0.0;
    if (s.method == kMaximumLikelihood) {
        const MlEvent ml = mlEventOf(p, signal);
        MlPoint pt;
        // The point goes in holding the CoG and comes back holding the ML position and energy
        // factor.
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
        const LsFit f = ReconstructLsLoaded(lsEventOf(p, signal), s.ls, x, y);
        if (f.status != kLsOk) {
            // Unlike ML, where one reject code alone is logged, every failed LS status gives a
            // line in the detailed log.
            if (s.detailedLog) out.log.push_back(LsRejectLogLine(f.status, k));
            return;
        }
        x = f.x;
        y = f.y;
        E = f.energyFactor;
    }
    if (!s.filters.passesSecond(x, y)) return;

    // With CoG no method has set E, so 0 is passed; the value filtered and stored is ec.energy,
    // not E.
    const EnergyChiSquare ec = energyAndChiSquare(p, signal, x, y, s.method, E);
    if (!ec.ok) return;  // beyond the LRF: no energy, no chi-square
    if (!s.filters.passesChiSquare(ec.chi2)) return;
    if (!s.filters.passesEnergy(ec.energy)) return;
    out.accepted.emplace_back(k, x, y, ec.energy, ec.chi2, cog.c.sum);
    out.loadedEnergy.push_back(ev.Energy);
}

// Floating-point sums depend on the order of addition, so blocks must arrive in file order for
// repeatable totals.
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
    const ProcessPrepared p(setup);
    const BlockPlan plan(setup.range, kProcessPollEvents);
    EventPass pass(setup.set, setup.pm.Count, setup.range, setup.energyColumn);
    // A failed open returns before any worker starts, with openFailed telling it from a later read
    // error.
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
    // After a stop or read error, the events merged so far stay in the result beside the flag or
    // error.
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
