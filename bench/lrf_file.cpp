// "Save 2D array" of the largest 2D LRF (4001 x 4001 cells, a 368 MB text file). Target: the text goes
// to the file as it is formatted, so the memory of the program stays that of the table (max RSS of
// `bench_lrf_file` about the 128 MB table, not table plus file; measure with /usr/bin/time -v).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "lrf_bench_host.h"
#include "reconstruction/lrf_store.h"
#include "session/lrf_commands.h"
#include "session/run_state.h"

namespace {

class SavingHost : public zarp::BenchHost {
public:
    explicit SavingHost(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> saveFileDialog(const zarp::FileDialogRequest&) override { return path_; }

private:
    std::string path_;
};

void BM_SaveLrf2DFull(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zarp_bench_lrf2d" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    SavingHost host((dir / "lrf2d.dat").string());
    zarp::RunState s{host};
    s.WorkDir = dir.string();
    if (!zarp::Ensure2DTable(s.lrf)) std::abort();
    s.lrf.Mode2D = true;
    s.lrf.ResponseMaxIndex = zarp::kResponseLastBin;
    for (int row = 0; row <= zarp::kResponseLastBin; ++row)
        for (int col = 0; col <= zarp::kResponseLastBin; ++col)
            s.lrf.set2D(row, col, 1234.5 / (1.0 + 0.001 * (row * row + col * col)));
    s.flags.LrfReady = true;
    for (auto _ : state)
        if (!zarp::SaveLrf2D(s)) std::abort();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(dir / "lrf2d.dat")) / 1e6;
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_SaveLrf2DFull)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
