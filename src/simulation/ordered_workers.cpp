/*
 * Runs a compute function on several threads while one caller collects the results in event order.
 * The caller goes through start, then await and release for each event in turn, and halt before a
 * new start when a run is cut short. One mutex guards the counters and slot marks; work_ wakes the
 * workers, and done_ wakes the caller.
 */
#include "simulation/ordered_workers.h"

#include <algorithm>
#include <chrono>

namespace zarp {

OrderedWorkers::OrderedWorkers(int workers, int window, Compute compute)
    : compute_(std::move(compute)), window_(window < 1 ? 1 : window), ready_(window_, -1), errors_(window_) {
    // The threads start last, when the members they use exist, and sleep at once because next_
    // equals end_.
    threads_.reserve(workers);
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { loop(w); });
}

OrderedWorkers::~OrderedWorkers() {
    {
        std::lock_guard<std::mutex> lk(m_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void OrderedWorkers::loop(int worker) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        // The window keeps two live events out of one slot: with window 4 and base 10, events 10
        // to 13 may run, but 14 shares slot 2 with 10 and waits for its release.
        work_.wait(lk, [this] { return quit_ || (next_ < end_ && next_ < base_ + window_); });
        if (quit_) return;
        const int64_t e = next_++;
        const int slot = slotOf(e);
        ++busy_;
        lk.unlock();
        std::exception_ptr error;
        // An exception leaving a thread function would end the program, so it is kept for await to
        // throw on the caller's thread.
        try {
            compute_(worker, e, slot);
        } catch (...) {
            error = std::current_exception();
        }
        lk.lock();
        errors_[slot] = error;
        ready_[slot] = e;
        --busy_;
        done_.notify_all();
    }
}

// No worker may still be computing here, or its late result would mark a slot of the new run.
// Event numbers must not be negative, as -1 means an empty slot.
void OrderedWorkers::start(int64_t first, int64_t end) {
    {
        std::lock_guard<std::mutex> lk(m_);
        next_ = base_ = first;
        end_ = end;
        std::fill(ready_.begin(), ready_.end(), -1);
        std::fill(errors_.begin(), errors_.end(), nullptr);
    }
    work_.notify_all();
}

int OrderedWorkers::await(int64_t event, const std::function<bool()>& idle, int idleMs) {
    const int slot = slotOf(event);
    std::unique_lock<std::mutex> lk(m_);
    while (ready_[slot] != event) {
        if (done_.wait_for(lk, std::chrono::milliseconds(idleMs), [&] { return ready_[slot] == event; }))
            break;
        if (!idle) continue;
        // The lock is dropped so that workers can deliver while idle() runs; the loop then tests
        // the slot again.
        lk.unlock();
        const bool goOn = idle();
        lk.lock();
        if (!goOn) return -1;
    }
    if (errors_[slot]) {
        std::exception_ptr e = errors_[slot];
        errors_[slot] = nullptr;
        std::rethrow_exception(e);
    }
    return slot;
}

void OrderedWorkers::release(int64_t event) {
    {
        std::lock_guard<std::mutex> lk(m_);
        ready_[slotOf(event)] = -1;
        // Releases must follow event order, since this frees every event up to the given one.
        base_ = event + 1;
    }
    work_.notify_one();  // one more event may be handed out
}

void OrderedWorkers::halt() {
    std::unique_lock<std::mutex> lk(m_);
    // Closing the range stops new claims; waiting then gives up the lock so that busy workers can
    // finish.
    end_ = next_;
    done_.wait(lk, [this] { return busy_ == 0; });
    std::fill(ready_.begin(), ready_.end(), -1);
    std::fill(errors_.begin(), errors_.end(), nullptr);
    base_ = next_;
}

}  // namespace zarp
