#include "processing/process_data.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "core/numeric.h"
#include "core/text_format.h"
#include "processing/event_steps.h"
#include "reconstruction/ml_search.h"

namespace zarp {

namespace {

// One block of events: read on the reading side, reconstructed by one worker, merged in order.
struct Block {
    int32_t first = 0;  // first event number of the block
    int32_t read = 0;   // events read into `raw`
    std::vector<EventRecord> raw;
    bool readError = false;
    // What the block gives the run.
    std::vector<TOneEvent> accepted;
    std::vector<double> loadedEnergy;  // of each accepted event
    std::vector<std::string> log;
    std::exception_ptr failure;

    void clearOutput() {
        accepted.clear();
        loadedEnergy.clear();
        log.clear();
        failure = nullptr;
    }
};

// The blocks of the range: the first ends before the first multiple of 50 after `from`, the others
// run from one multiple of 50 to the next, so the stop test before each block is the one before the
// event numbers 50, 100, 150 ...
struct BlockPlan {
    int32_t from = 1, to = 0;
    int32_t count = 0;
    int32_t firstOf(int32_t b) const {
        return b == 0 ? from : (from / kProcessPollEvents + b) * kProcessPollEvents;
    }
    int32_t lastOf(int32_t b) const { return std::min(to, firstOf(b + 1) - 1); }
    explicit BlockPlan(const EventRange& r) : from(std::max(r.from, 1)), to(r.to) {
        if (to < from) return;
        count = to / kProcessPollEvents - from / kProcessPollEvents + 1;
        if (firstOf(count - 1) > to) --count;
    }
};

// Reads block b's events from the pass (in file order: the caller reads the blocks one after the
// other). False when the file did not hold them all.
bool readBlock(EventPass& pass, const BlockPlan& plan, int32_t b, Block& blk) {
    blk.first = plan.firstOf(b);
    const int32_t n = plan.lastOf(b) - blk.first + 1;
    if (static_cast<int32_t>(blk.raw.size()) < n) blk.raw.resize(static_cast<size_t>(n));
    blk.read = 0;
    blk.readError = false;
    for (int32_t i = 0; i < n; ++i) {
        if (!pass.next()) {
            blk.readError = true;
            return false;
        }
        blk.raw[static_cast<size_t>(i)] = pass.event();
        ++blk.read;
    }
    return true;
}

// The reconstruction of one event, in the order of the steps of a run. Appends the accepted event.
void processEvent(const ProcessPrepared& p, const EventRecord& ev, Block& out) {
    const ProcessSetup& s = p.s;
    const int32_t k = ev.Number;
    const CogStep cog = conditionedCog(s, s.conditioning, ev);
    if (!cog.c.accepted() || cog.c.w == 0.0) return;

    double x = cog.x;
    double y = cog.y;
    if (!s.filters.passesFirst(x, y)) return;
    const double* signal = cog.signal;

    double E = 0.0;
    if (s.method == kMaximumLikelihood) {
        const MlEvent ml = mlEventOf(p, signal);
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
        const LsFit f = ReconstructLsLoaded(lsEventOf(p, signal), s.ls, x, y);
        if (f.status != kLsOk) {
            if (s.detailedLog) out.log.push_back(LsRejectLogLine(f.status, k));
            return;
        }
        x = f.x;
        y = f.y;
        E = f.energyFactor;
    }
    if (!s.filters.passesSecond(x, y)) return;

    const EnergyChiSquare ec = energyAndChiSquare(p, signal, x, y, s.method, E);
    if (!ec.ok) return;  // beyond the LRF: no energy, no chi-square
    if (!s.filters.passesChiSquare(ec.chi2)) return;
    if (!s.filters.passesEnergy(ec.energy)) return;
    out.accepted.emplace_back(k, x, y, ec.energy, ec.chi2, cog.c.sum);
    out.loadedEnergy.push_back(ev.Energy);
}

void processBlock(const ProcessPrepared& p, Block& blk) {
    blk.clearOutput();
    try {
        for (int32_t i = 0; i < blk.read; ++i) processEvent(p, blk.raw[static_cast<size_t>(i)], blk);
    } catch (...) {
        blk.failure = std::current_exception();
    }
}

void mergeBlock(ProcessResult& r, Block& blk) {
    if (blk.failure) std::rethrow_exception(blk.failure);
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

int gaugePercent(const BlockPlan& plan, int32_t k) {
    return static_cast<int>(
        roundToInt(static_cast<double>(k - plan.from) * 100.0 / (plan.to - plan.from + 1)));
}

// True when the run stops before block b.
bool pollBefore(const ProcessPoll& poll, const BlockPlan& plan, int32_t b) {
    const int32_t k = plan.firstOf(b);
    if (k % kProcessPollEvents != 0 || !poll) return false;
    return poll(k, gaugePercent(plan, k));
}

// One thread: read, reconstruct and merge block after block.
void runSequential(const ProcessPrepared& p, const BlockPlan& plan, EventPass& pass, const ProcessPoll& poll,
                   ProcessResult& r) {
    Block blk;
    for (int32_t b = 0; b < plan.count; ++b) {
        if (pollBefore(poll, plan, b)) {
            r.interrupted = true;
            return;
        }
        const bool ok = readBlock(pass, plan, b, blk);
        processBlock(p, blk);
        mergeBlock(r, blk);
        if (!ok) {
            r.error = pass.error();
            return;
        }
    }
}

// Several threads: each worker takes the next block, reads it from the pass under the lock (so the
// blocks are read in file order) and reconstructs it with its own scratch into its slot; the calling
// thread merges the slots in block order. At most `window` blocks are ahead of the merge.
class ParallelRun {
public:
    ParallelRun(const ProcessPrepared& p, const BlockPlan& plan, EventPass& pass, int threads)
        : p_(p),
          plan_(plan),
          pass_(pass),
          window_(threads * 3),
          slots_(static_cast<size_t>(window_)),
          done_(static_cast<size_t>(window_), -1),
          end_(plan.count) {
        for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { loop(); });
    }
    ~ParallelRun() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        work_.notify_all();
        for (auto& t : threads_) t.join();
    }

    void run(const ProcessPoll& poll, Host* host, ProcessResult& r) {
        for (int32_t b = 0; b < plan_.count; ++b) {
            if (pollBefore(poll, plan_, b)) {
                r.interrupted = true;
                return;
            }
            Block& blk = slots_[static_cast<size_t>(b % window_)];
            {
                std::unique_lock<std::mutex> l(m_);
                while (done_[static_cast<size_t>(b % window_)] != b) {
                    // The window stays responsive while the workers are busy; "Stop" is looked at
                    // only at the block boundaries, as in a run on one thread.
                    if (finished_.wait_for(l, std::chrono::milliseconds(30)) == std::cv_status::timeout &&
                        host) {
                        l.unlock();
                        host->processEvents();
                        l.lock();
                    }
                }
            }
            mergeBlock(r, blk);
            const bool readError = blk.readError;
            {
                std::lock_guard<std::mutex> l(m_);
                merged_ = b + 1;
            }
            work_.notify_all();
            if (readError) {
                r.error = error_;
                return;
            }
        }
    }

private:
    void loop() {
        for (;;) {
            int32_t b;
            Block* blk;
            {
                std::unique_lock<std::mutex> l(m_);
                work_.wait(l, [&] { return quit_ || (next_ < end_ && next_ - merged_ < window_); });
                if (quit_) return;
                b = next_++;
                blk = &slots_[static_cast<size_t>(b % window_)];
                if (!readBlock(pass_, plan_, b, *blk)) {
                    end_ = b + 1;  // nothing after a broken line
                    error_ = pass_.error();
                }
            }
            processBlock(p_, *blk);
            {
                std::lock_guard<std::mutex> l(m_);
                done_[static_cast<size_t>(b % window_)] = b;
            }
            finished_.notify_all();
        }
    }

    const ProcessPrepared& p_;
    const BlockPlan& plan_;
    EventPass& pass_;
    int window_;
    std::vector<Block> slots_;
    std::vector<int32_t> done_;  // per slot: the block it holds finished, -1 none
    std::mutex m_;
    std::condition_variable work_, finished_;
    int32_t next_ = 0, merged_ = 0, end_ = 0;
    bool quit_ = false;
    std::optional<EventFileError> error_;
    std::vector<std::thread> threads_;
};

}  // namespace

ProcessResult ProcessEvents(const ProcessSetup& setup, const ProcessPoll& poll) {
    ProcessResult r;
    const ProcessPrepared p(setup);
    const BlockPlan plan(setup.range);
    EventPass pass(setup.set, setup.pm.Count, setup.range, setup.energyColumn);
    if (!pass.open()) {
        r.openFailed = true;
        r.error = pass.error();
        return r;
    }
    const int threads = std::clamp(setup.threads, 1, 256);
    if (threads == 1 || plan.count <= 1) {
        runSequential(p, plan, pass, poll, r);
    } else {
        ParallelRun run(p, plan, pass, threads);
        run.run(poll, setup.host, r);
    }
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
