#pragma once
// The batch program in the test process (a host on string streams with a fixed clock) beside a
// freshly started window program on the test host, each in a temporary folder, so the files of a
// batch command can be compared with those of the window command.

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_cli.h"
#include "batch/batch_host.h"
#include "batch/shard.h"
#include "optics/pm_signals.h"
#include "session/run_state.h"
#include "session/session.h"
#include "simulation/run_partial.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp::testing_batch {

namespace fs = std::filesystem;

inline const LocalDateTime kClock{2026, 12, 22, 10, 30, 15, 0};

inline std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Every file below `dir`, as paths relative to it, sorted.
inline std::vector<std::string> filesBelow(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) names.push_back(fs::relative(it->path(), dir).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// The window program as it starts, with the data tables beside it.
struct GuiWorld {
    TempDir dir;
    TestHost host;
    RunState s{host};

    GuiWorld() {
        fs::create_directory_symlink(fs::path(ZARP_SOURCE_DIR) / "LIB", dir.path() / "LIB");
        initialiseMainWindowState(s, dir.str());
        runStartupSequence(s);
        s.detView.mainOnSingle = true;
        host.messages.clear();
    }
    fs::path dayDir() const { return dir.path() / "Data" / "22-Dec-2026"; }
};

struct BatchWorld {
    TempDir dir;
    std::ostringstream out, err;
    BatchHost host{err};

    BatchWorld() { host.fixedClock = kClock; }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "zarp-batch");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        return batchMain(static_cast<int>(argv.size()), argv.data(), host, out, ZARP_SOURCE_DIR);
    }
    std::string path(const std::string& rel) const { return (dir.path() / rel).string(); }
};

// The whole run cut into `n` shards as the shards would write them, each through its file.
inline std::vector<ShardFile> cutIntoShards(const PointPartial& whole, int n, bool list = false,
                                            const std::string& digest = "0123456789abcdef") {
    std::vector<ShardFile> files;
    const RunPartial& w = whole.run;
    for (int i = 0; i < n; ++i) {
        ShardFile f;
        f.count = n;
        f.indices = {i};
        f.setupDigest = digest;
        f.pointList = list;
        const ItemRange r = shardRange(static_cast<int32_t>(w.count), {i, n});
        PointPartial p = whole;
        p.run = RunPartial{};
        p.run.first = r.first - 1;
        p.run.maximumLikelihood = w.maximumLikelihood;
        p.run.start = p.run.end = w.start;
        PmSignals none;
        none.clear();
        for (int32_t e = r.first - 1; e < r.last; ++e)
            addRunEvent(p.run, w.x[e], w.y[e], w.energy[e], none, 0);
        // Each part with events has a share of the signal sums (the last one the rest); the shares
        // add up to the whole's.
        const int64_t parts = std::min<int64_t>(n, w.count);
        const bool last = r.last == w.count && !r.empty();
        for (int k = 1; k <= whole.pmCount && !r.empty(); ++k) {
            p.run.sumHits[k] = w.sumHits[k] / parts + (last ? w.sumHits[k] % parts : 0);
            p.run.sumPe[k] = w.sumPe[k] / parts + (last ? w.sumPe[k] % parts : 0);
        }
        f.points.push_back(p);
        std::string error;
        auto back = parseShardFile(shardFileText(f), error);
        if (!back) ADD_FAILURE() << error;
        files.push_back(std::move(*back));
    }
    return files;
}

}  // namespace zarp::testing_batch
