#include "simulation/area_evaluation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/numeric.h"
#include "geometry/active_pms.h"

namespace zarp {

namespace {

// The main PM of a node and its centre: the PM nearest to the node in "Active rings" mode.
struct NodeMain {
    int pm = 1;
    double x = 0.0, y = 0.0;
};
NodeMain mainOf(const PmArray& pm, const DetectorSettings& det, double x, double y) {
    NodeMain m;
    if (!det.RingsMode()) return m;
    m.pm = nearestPm(pm, x, y);
    m.x = m.pm ? pm.X[m.pm] : 0.0;
    m.y = m.pm ? pm.Y[m.pm] : 0.0;
    return m;
}

double signalAt(const EvaluationInputs& in, int k, double x, double y) {
    const LrfLookup& t = in.lookup;
    if (!in.by2D) return ExpectedSignal(t, k, x, y, 1.0, LookupKind::Interpolated1D);
    // By angle; a PM centre straight above or below the node counts as at 90 degrees.
    double dx = t.X[k] - x;
    const double dy = t.Y[k] - y;
    if (std::fabs(dx) < 0.4) dx = 0.0;
    int row, column;
    angleCell(binDistance(dx, dy), foldedAngleDeg(dx, dy, t.sector), kPi5Decimals, row, column);
    return t.table2D[static_cast<size_t>(row) * kResponsePoints + column] * t.factor[k];
}

// The node's reconstructed position and main PM; returns the largest LRF bin it read.
int evaluateNode(const EvaluationInputs& in, AreaMaps& m, int node) {
    const ScanGrid& g = m.grid;
    const int a = node % g.nx(), b = node / g.nx();
    const double x = g.nodeX(a), y = g.nodeY(b);
    const NodeMain main = mainOf(in.pm, in.det, x, y);
    // The CoG origin: the main PM in "Active rings" mode, (0, 0) with all PMs.
    const double x0 = main.x, y0 = main.y;
    double S = 0.0, wx = 0.0, wy = 0.0;
    int bins = 0;
    for (int k = 1; k <= in.pm.Count; ++k) {
        if (!activeAtMain(in.pm, in.det, k, main.x, main.y)) continue;
        const double dx = in.pm.X[k] - x, dy = in.pm.Y[k] - y;
        bins = std::max(bins, binIndex(std::sqrt(dx * dx + dy * dy) / 100.0));
        const double v = signalAt(in, k, x, y);
        S += v;
        wx += v * (in.pm.X[k] - x0);
        wy += v * (in.pm.Y[k] - y0);
    }
    if (S == 0.0) S = 1.0;
    m.recX[node] = static_cast<int32_t>(roundToInt(x0 + in.sx * wx / S));
    m.recY[node] = static_cast<int32_t>(roundToInt(y0 + in.sy * wy / S));
    m.mainPm[node] = in.det.RingsMode() ? main.pm : 1;
    return bins;
}

// Threads kept for the program's life. A whole grid is evaluated in a few milliseconds, about what
// starting and joining a thread per block costs, so the blocks go to threads that wait for them.
// One run at a time; block 0 goes to the caller, which also takes blocks no thread has taken yet.
class BlockPool {
public:
    static BlockPool& instance() {
        static BlockPool pool;
        return pool;
    }
    ~BlockPool() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // work(t) for every block t in 0 .. blocks - 1; returns when all are done, rethrowing the first
    // exception a block threw.
    void run(int blocks, const std::function<void(int)>& work) {
        std::lock_guard<std::mutex> one(runMutex_);
        std::unique_lock<std::mutex> l(m_);
        while (static_cast<int>(threads_.size()) < blocks - 1) threads_.emplace_back([this] { loop(); });
        job_ = &work;
        seq_.fetch_add(1, std::memory_order_release);
        error_ = nullptr;
        next_ = 1;
        blocks_ = blocks;
        pending_ = blocks;
        l.unlock();
        wake_.notify_all();
        runBlock(0);
        l.lock();
        while (next_ < blocks_) {
            const int t = next_++;
            l.unlock();
            runBlock(t);
            l.lock();
        }
        done_.wait(l, [this] { return pending_ == 0; });
        job_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

private:
    BlockPool() = default;

    void runBlock(int t) {
        std::exception_ptr e;
        try {
            (*job_)(t);
        } catch (...) {
            e = std::current_exception();
        }
        std::lock_guard<std::mutex> l(m_);
        if (e && !error_) error_ = e;
        if (--pending_ == 0) done_.notify_all();
    }

    void loop() {
        std::unique_lock<std::mutex> l(m_);
        uint64_t seen = seq_.load(std::memory_order_acquire);
        for (;;) {
            // Evaluations come in bursts (a lengthened LRF, a parameter study): for a moment after
            // one, a thread watches for the next instead of going to sleep, which would cost about as
            // much as the work. Then it waits to be woken.
            if (!(job_ && next_ < blocks_) && !quit_) {
                l.unlock();
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
                while (seq_.load(std::memory_order_acquire) == seen &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                l.lock();
            }
            wake_.wait(l, [this] { return quit_ || (job_ && next_ < blocks_); });
            seen = seq_.load(std::memory_order_acquire);
            if (quit_) return;
            const int t = next_++;
            l.unlock();
            runBlock(t);
            l.lock();
        }
    }

    std::mutex runMutex_, m_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    std::exception_ptr error_;
    int next_ = 0, blocks_ = 0, pending_ = 0;
    bool quit_ = false;
    std::atomic<uint64_t> seq_{0};  // runs posted so far
};

// Below this many nodes a block of its own is not worth a thread's wake-up.
constexpr int kMinNodesPerBlock = 16;

// Nodes 0 .. n - 1 in `blocks` contiguous blocks, block 0 on the caller's thread.
template <class Work>
void inBlocks(int n, int blocks, Work work) {
    auto bounds = [&](int t) { return static_cast<int>(static_cast<int64_t>(n) * t / blocks); };
    if (blocks <= 1) {
        work(0, 0, n);
        return;
    }
    const std::function<void(int)> block = [&](int t) { work(t, bounds(t), bounds(t + 1)); };
    BlockPool::instance().run(blocks, block);
}

}  // namespace

int evaluateNodes(const EvaluationInputs& in, AreaMaps& m) {
    const int n = m.grid.nodes();
    const int blocks = std::clamp(in.threads, 1, std::max(1, n / kMinNodesPerBlock));
    std::vector<int> most(static_cast<size_t>(blocks), 0);
    inBlocks(n, static_cast<int>(most.size()), [&](int t, int first, int last) {
        int bins = 0;
        for (int i = first; i < last; ++i) bins = std::max(bins, evaluateNode(in, m, i));
        most[t] = bins;
    });
    return *std::max_element(most.begin(), most.end());
}

}  // namespace zarp
