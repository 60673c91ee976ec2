// Readers given a file of 200 MB of each kind the user may pick by mistake (or a parameter file may
// name): the memory they hold stays bounded by what the format can hold. Each case reports the peak
// resident set of the process while it ran ("peak_MB"; the kernel's high-water mark is reset before
// each case) and the resident set before it ("before_MB").

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "lrf_bench_host.h"
#include "optics/pm_response.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/pm_response_commands.h"
#include "session/run_state.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

constexpr size_t kFileBytes = 200u << 20;

// The resident-set figure of /proc/self/status named `key` ("VmRSS:", "VmHWM:"), in MB.
double statusMb(const char* key) {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return 0.0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Writes `head`, then `fill` repeated up to 200 MB, then `tail`.
std::string makeFile(const std::string& name, const std::string& head, const std::string& fill,
                     const std::string& tail = "", size_t bytes = kFileBytes) {
    const fs::path dir = fs::temp_directory_path() / ("zarp_large_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream f(path, std::ios::binary);
    f << head;
    std::string block;
    while (block.size() < (1u << 20)) block += fill;
    for (size_t n = head.size() + tail.size(); n < bytes; n += block.size())
        f.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - n)));
    f << tail;
    return path;
}

void readLarge(benchmark::State& state, const std::string& path, const std::function<void(RunState&)>& read) {
    BenchHost host;
    RunState s(host);
    s.ProgramDir = fs::path(path).parent_path().string();
    resetSetupToStartupDefaults(s);
    const double before = statusMb("VmRSS:");
    resetPeak();
    for (auto _ : state) read(s);
    state.counters["before_MB"] = before;
    state.counters["peak_MB"] = statusMb("VmHWM:");
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    fs::remove(path);
}

void BM_AreaFileWithA1x1Header(benchmark::State& state) {
    const std::string path = makeFile("area.dat", "map 1 1000 1 1000\n0.5\n", "0.25 ");
    readLarge(state, path, [&](RunState&) {
        std::string error;
        benchmark::DoNotOptimize(ReadAreaFile(path, error));
    });
}

void BM_ParameterFile(benchmark::State& state) {
    const std::string path =
        makeFile("large.ini", "ZARP config file\r\nProgram version: 062\r\n\r\n", "Nphotons\r\n99\r\n");
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(loadParametersFromPath(s, path)); });
}

void BM_NonParameterFile(benchmark::State& state) {
    const std::string path = makeFile("notes.txt", "Some notes of a run\r\n", "words and more words\r\n");
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(loadParametersFromPath(s, path)); });
}

void BM_OneLinePhsFile(benchmark::State& state) {
    const std::string path = makeFile("phs.dat", "", "0.5 1 ");
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(LoadPhs(s, path)); });
}

void BM_OneLineAngularFile(benchmark::State& state) {
    const std::string path = makeFile("angular.dat", "", "0 1 ");
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(LoadAngular(s, path)); });
}

void BM_OneLineGainsFile(benchmark::State& state) {
    const std::string path = makeFile("gains.dat", "", "1.5 ");
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(LoadGains(s, path)); });
}

// The largest files the readers take in, of the contents that cost them most memory: a parameter file
// of empty lines, a one-line angular file of one-character tokens.
void BM_ParameterFileAtItsLimit(benchmark::State& state) {
    const std::string path =
        makeFile("limit.ini", "ZARP config file\r\nProgram version: 062\r\n", "\n", "", kParameterFileLimit);
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(loadParametersFromPath(s, path)); });
}

void BM_OneLineAngularFileAtItsLimit(benchmark::State& state) {
    const std::string path = makeFile("limit.dat", "", "0 ", "", kResponseFileLimit);
    readLarge(state, path, [&](RunState& s) { benchmark::DoNotOptimize(LoadAngular(s, path)); });
}

BENCHMARK(BM_AreaFileWithA1x1Header)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParameterFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonParameterFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLinePhsFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLineAngularFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLineGainsFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParameterFileAtItsLimit)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLineAngularFileAtItsLimit)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarp
