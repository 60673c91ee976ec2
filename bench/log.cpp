// The main log over a long session: every run puts its report at the top of the log and the log is
// saved to its automatic file, as a single-point run does. Target: the cost of one run's report
// (insert and save) stays flat as the session grows, so 10000 runs cost about ten times 1000 runs
// (compare the runs:1000 and runs:10000 rows; time per run is the "per_run" counter).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/rich_log.h"
#include "simulation/simulation_reports.h"

namespace {

// Alternately a repeated-run report with every optional column (11 lines) and a single-event report
// with the corrected position and the least-squares line (9 lines).
zarp::RichLog::Block reportOfRun(int run) {
    if (run % 2 == 0) {
        zarp::RepeatedEventsReport r;
        r.simNumber = 1 + run / 50;
        r.runNumber = run;
        r.sourceX = 1000 * (run % 17) - 8000;
        r.sourceY = 700 * (run % 13) - 4000;
        r.meanX = r.sourceX + 3.25;
        r.meanY = r.sourceY - 1.75;
        r.sigmaX = 210.5;
        r.sigmaY = 198.25;
        r.distortion = true;
        r.kx = 0.93;
        r.ky = 0.95;
        r.corrected = true;
        r.corrX = r.sourceX + 0.5;
        r.corrY = r.sourceY - 0.5;
        r.solidAngles = true;
        r.solidSigmaX = 190.0;
        r.solidSigmaY = 185.0;
        return zarp::repeatedEventsReport(r);
    }
    zarp::SingleEventReport r;
    r.simNumber = 1 + run / 50;
    r.runNumber = run;
    r.sourceX = 500 * (run % 11);
    r.sourceY = -300 * (run % 7);
    r.recX = r.sourceX + 12.4;
    r.recY = r.sourceY - 8.6;
    r.withEnergy = true;
    r.photons = 5000 + run % 97;
    r.energy = 4990 + run % 89;
    r.corrected = true;
    r.corrX = r.sourceX + 2.0;
    r.corrY = r.sourceY - 1.0;
    r.leastSquares = true;
    r.lsIterations = 7;
    return zarp::singleEventReport(r);
}

void BM_LogSession(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zarp_bench_autolog" + std::to_string(::getpid()) + ".rtf"))
                                 .string();
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        zarp::RichLog log;
        zarp::RichLog::Block first;
        first.add("Single point simulation log; Initiated on 22-Dec-2026 10:00:00").newline();
        log.insertAtTop(first);
        if (!log.saveRtf(path)) std::abort();
        for (int run = 0; run < runs; ++run) {
            log.insertAtTop(reportOfRun(run));
            if (!log.saveRtf(path)) std::abort();
        }
        bytes = std::filesystem::file_size(path);
    }
    std::filesystem::remove(path);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["per_run"] = benchmark::Counter(static_cast<double>(runs) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LogSession)
    ->ArgName("runs")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
