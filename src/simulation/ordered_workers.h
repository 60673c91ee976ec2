#pragma once
// Worker threads that take the events of a run one after the other and hand their results back in
// event order: the caller owns `window` result slots, the workers fill them, and the caller's thread
// merges event after event, releasing each slot once it is merged. At most `window` events are
// ahead of the merge, so a stop or a redo wastes little work.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarp {

class OrderedWorkers {
public:
    // compute(worker, event, slot) simulates `event` into the caller's slot `slot` on thread `worker`
    // (0 .. workers - 1). It must touch nothing another event touches.
    using Compute = std::function<void(int worker, int64_t event, int slot)>;

    OrderedWorkers(int workers, int window, Compute compute);
    ~OrderedWorkers();  // waits for the events in hand, drops the rest
    OrderedWorkers(const OrderedWorkers&) = delete;
    OrderedWorkers& operator=(const OrderedWorkers&) = delete;

    // Hands out events first .. end - 1 from now on; every slot is free.
    void start(int64_t first, int64_t end);
    // Waits for `event` (handed out by start) and returns its slot. While waiting, idle() runs about
    // every idleMs milliseconds on the caller's thread; when it returns false the wait ends with -1.
    // An exception thrown by compute for this event is thrown here.
    int await(int64_t event, const std::function<bool()>& idle, int idleMs = 30);
    // The merge is done with `event`: its slot may take a later event.
    void release(int64_t event);
    // No more events are handed out; returns when the workers have finished the ones they hold.
    // Their results are dropped (a start follows).
    void halt();

    int window() const { return window_; }
    int slotOf(int64_t event) const { return static_cast<int>(event % window_); }

private:
    void loop(int worker);

    Compute compute_;
    int window_;
    std::mutex m_;
    std::condition_variable work_, done_;
    int64_t next_ = 0, end_ = 0, base_ = 0;  // next to hand out, end, oldest not released
    int busy_ = 0;
    bool quit_ = false;
    std::vector<int64_t> ready_;  // per slot: the event it holds finished, -1 none
    std::vector<std::exception_ptr> errors_;
    std::vector<std::thread> threads_;
};

}  // namespace zarp
