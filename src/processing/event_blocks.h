#pragma once
// The block scheme of the passes over a loaded event set: the events of the range are read once, in
// file order, in blocks that end before every multiple of the poll interval; each block is worked on
// by one worker with its own output, and the outputs are merged on the calling thread in block
// order. Whatever the merge adds up therefore comes out the same for any number of threads.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/host.h"
#include "core/numeric.h"
#include "expdata/event_set.h"

namespace zarp {

// The blocks of a range: the first ends before the first multiple of `interval` after `from`, the
// others run from one multiple to the next, so the poll before each block is the one before the
// event numbers interval, 2 interval, ...
struct BlockPlan {
    int32_t from = 1, to = 0, interval = 50;
    int32_t count = 0;
    int32_t firstOf(int32_t b) const { return b == 0 ? from : (from / interval + b) * interval; }
    int32_t lastOf(int32_t b) const { return std::min(to, firstOf(b + 1) - 1); }
    BlockPlan(const EventRange& r, int32_t pollInterval)
        : from(std::max(r.from, 1)), to(r.to), interval(pollInterval) {
        if (to < from) return;
        count = to / interval - from / interval + 1;
        if (firstOf(count - 1) > to) --count;
    }
    int percentAt(int32_t k) const {
        return static_cast<int>(roundToInt(static_cast<double>(k - from) * 100.0 / (to - from + 1)));
    }
};

// Called on the calling thread before the block that starts at `firstEvent`, when that is a multiple
// of the interval. Returns true to stop there.
using BlockPoll = std::function<bool(int32_t firstEvent, int percent)>;

struct BlockRunResult {
    bool interrupted = false;  // the poll stopped the run
    bool ended = false;        // the merge ended the run
    std::optional<EventFileError> error;
};

// One block: its events as read and what the worker made of them.
template <class Out>
struct EventBlock {
    int32_t first = 0;
    int32_t read = 0;
    std::vector<EventRecord> raw;
    bool readError = false;
    Out out;
    std::exception_ptr failure;
};

namespace detail {

template <class Out>
bool readEventBlock(EventPass& pass, const BlockPlan& plan, int32_t b, EventBlock<Out>& blk) {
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

template <class Out, class Work>
void workEventBlock(const Work& work, EventBlock<Out>& blk) {
    blk.failure = nullptr;
    try {
        work(blk.raw.data(), blk.read, blk.out);
    } catch (...) {
        blk.failure = std::current_exception();
    }
}

}  // namespace detail

// Runs the pass. work(const EventRecord* events, int32_t count, Out& out) runs on a worker (it must
// clear `out` itself); merge(Out& out) runs on the calling thread in block order and returns false
// to end the run there. `poll` may be empty.
template <class Out, class Work, class Merge>
BlockRunResult RunEventBlocks(EventPass& pass, const BlockPlan& plan, int threads, Host* host,
                              const BlockPoll& poll, const Work& work, const Merge& merge) {
    BlockRunResult r;
    auto pollBefore = [&](int32_t b) {
        const int32_t k = plan.firstOf(b);
        if (k % plan.interval != 0 || !poll) return false;
        return poll(k, plan.percentAt(k));
    };
    threads = std::clamp(threads, 1, 256);
    if (threads == 1 || plan.count <= 1) {
        EventBlock<Out> blk;
        for (int32_t b = 0; b < plan.count; ++b) {
            if (pollBefore(b)) {
                r.interrupted = true;
                return r;
            }
            const bool ok = detail::readEventBlock(pass, plan, b, blk);
            detail::workEventBlock(work, blk);
            if (blk.failure) std::rethrow_exception(blk.failure);
            if (!merge(blk.out)) {
                r.ended = true;
                return r;
            }
            if (!ok) {
                r.error = pass.error();
                return r;
            }
        }
        return r;
    }

    // Several threads: each worker takes the next block, reads it from the pass under the lock (so
    // the blocks are read in file order) and works on it into its slot; this thread merges the slots
    // in block order. At most `window` blocks are ahead of the merge.
    const int window = threads * 3;
    std::vector<EventBlock<Out>> slots(static_cast<size_t>(window));
    std::vector<int32_t> done(static_cast<size_t>(window), -1);
    std::mutex m;
    std::condition_variable workCv, finishedCv;
    int32_t next = 0, merged = 0, end = plan.count;
    bool quit = false;
    std::optional<EventFileError> error;
    auto loop = [&] {
        for (;;) {
            int32_t b;
            EventBlock<Out>* blk;
            {
                std::unique_lock<std::mutex> l(m);
                workCv.wait(l, [&] { return quit || (next < end && next - merged < window); });
                if (quit) return;
                b = next++;
                blk = &slots[static_cast<size_t>(b % window)];
                if (!detail::readEventBlock(pass, plan, b, *blk)) {
                    end = b + 1;  // nothing after a broken line
                    error = pass.error();
                }
            }
            detail::workEventBlock(work, *blk);
            {
                std::lock_guard<std::mutex> l(m);
                done[static_cast<size_t>(b % window)] = b;
            }
            finishedCv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    struct Joiner {
        std::mutex& m;
        bool& quit;
        std::condition_variable& cv;
        std::vector<std::thread>& pool;
        ~Joiner() {
            {
                std::lock_guard<std::mutex> l(m);
                quit = true;
            }
            cv.notify_all();
            for (auto& t : pool) t.join();
        }
    } joiner{m, quit, workCv, pool};
    for (int t = 0; t < threads; ++t) pool.emplace_back(loop);

    for (int32_t b = 0; b < plan.count; ++b) {
        if (pollBefore(b)) {
            r.interrupted = true;
            return r;
        }
        EventBlock<Out>& blk = slots[static_cast<size_t>(b % window)];
        {
            std::unique_lock<std::mutex> l(m);
            while (done[static_cast<size_t>(b % window)] != b) {
                // The window stays responsive while the workers are busy; "Stop" is looked at only at
                // the block boundaries, as in a run on one thread.
                if (finishedCv.wait_for(l, std::chrono::milliseconds(30)) == std::cv_status::timeout &&
                    host) {
                    l.unlock();
                    host->processEvents();
                    l.lock();
                }
            }
        }
        if (blk.failure) std::rethrow_exception(blk.failure);
        const bool goOn = merge(blk.out);
        const bool readError = blk.readError;
        {
            std::lock_guard<std::mutex> l(m);
            merged = b + 1;
        }
        workCv.notify_all();
        if (!goOn) {
            r.ended = true;
            return r;
        }
        if (readError) {
            std::lock_guard<std::mutex> l(m);
            r.error = error;
            return r;
        }
    }
    return r;
}

}  // namespace zarp
