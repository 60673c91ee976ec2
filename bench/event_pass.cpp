// Reading a loaded data set: every pass over experimental events (processing, iterations,
// distributions, gain estimates) reads the whole events file again. A file of 200 000 events of a
// 64-PM camera (about 115 MB, signals with three decimals, CR LF) is written to a temporary folder
// and read by the counting pass of a load and by a full EventPass. Target: at least 500 MB/s on one
// core (the "bytes_per_second" column).
//
// Memory stays flat whatever the file size: BM_EventPassLarge reads a file of about 2 GB and reports
// the process's maximum resident size ("maxrss_MB", compare with BM_EventPass run alone). It is
// registered only when ZARP_BENCH_LARGE is set in the environment, since writing the file takes a
// while and needs the disk space:
//   ZARP_BENCH_LARGE=1 ./bench_event_pass --benchmark_filter=Large

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "expdata/event_set.h"

namespace {

constexpr int kPms = 64;

// A folder below the system's temporary folder, removed at exit.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string t = (std::filesystem::temp_directory_path() / "zarp_event_pass_XXXXXX").string();
        if (mkdtemp(t.data())) path = t;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

TempFolder& folder() {
    static TempFolder f;
    return f;
}

// Two header lines, then `events` lines of 64 signals; written in blocks, a few MB of memory.
std::string writeEvents(const std::string& name, int64_t events) {
    const std::string path = (folder().path / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fputs("Flood illumination, 64 PMs\r\nsignals of PM 1 ... PM 64\r\n", f);
    std::vector<char> block;
    block.reserve(size_t{1} << 22);
    char num[32];
    uint32_t x = 12345;  // a small LCG: signals 0 .. 2000 with three decimals
    for (int64_t k = 0; k < events; ++k) {
        for (int i = 0; i < kPms; ++i) {
            x = x * 1664525u + 1013904223u;
            const double v = (x >> 8) % 2000000 / 1000.0;
            auto [p, ec] = std::to_chars(num, num + sizeof num, v, std::chars_format::fixed, 3);
            block.insert(block.end(), num, p);
            block.push_back(i + 1 < kPms ? ' ' : '\r');
        }
        block.push_back('\n');
        if (block.size() > (size_t{1} << 22) - 4096) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

const std::string& smallFile() {
    static const std::string p = writeEvents("events_200k.dat", 200000);
    return p;
}

double maxRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void runPass(benchmark::State& state, const std::string& path, int64_t events) {
    zarp::EventSet set;
    set.FileName = path;
    set.HeaderLines = 2;
    set.EventCount = static_cast<int32_t>(events);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        zarp::EventPass pass(set, kPms, zarp::EventRange{1, set.EventCount}, false);
        if (!pass.open()) {
            state.SkipWithError("cannot open the events file");
            return;
        }
        double sum = 0;
        while (pass.next()) sum += pass.event().Signal[kPms];
        benchmark::DoNotOptimize(sum);
        if (pass.error()) state.SkipWithError(pass.error()->describe().c_str());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["events"] = static_cast<double>(events);
    state.counters["maxrss_MB"] = maxRssMb();
}

void BM_EventPass(benchmark::State& state) {
    runPass(state, smallFile(), 200000);
}
BENCHMARK(BM_EventPass)->Unit(benchmark::kMillisecond);

// The counting pass of "Load events": header scan, then every line read and its maximum kept.
void BM_LoadCount(benchmark::State& state) {
    const std::string& path = smallFile();
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    zarp::EventLineShape shape;
    shape.pmCount = kPms;
    for (auto _ : state) {
        const auto header = zarp::scanHeaderLines(path);
        const zarp::EventCountResult c = zarp::countEvents(path, header.value_or(0), shape);
        benchmark::DoNotOptimize(c.maxSignal);
        if (!c.ok) state.SkipWithError("the counting pass failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["maxrss_MB"] = maxRssMb();
}
BENCHMARK(BM_LoadCount)->Unit(benchmark::kMillisecond);

// The floor below both: the lines of the same file read in blocks, no number parsed.
void BM_LinesOnly(benchmark::State& state) {
    const std::string& path = smallFile();
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        zarp::LineReader r;
        r.open(path);
        std::string_view line;
        size_t total = 0;
        while (r.next(line)) total += line.size();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LinesOnly)->Unit(benchmark::kMillisecond);

// About 2 GB: 3.7 million events of 64 PMs.
void BM_EventPassLarge(benchmark::State& state) {
    const int64_t events = state.range(0);
    static const std::string path = writeEvents("events_large.dat", events);
    runPass(state, path, events);
}

const bool kLargeRegistered = [] {
    if (std::getenv("ZARP_BENCH_LARGE"))
        benchmark::RegisterBenchmark("BM_EventPassLarge", BM_EventPassLarge)
            ->Arg(3700000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

}  // namespace
