#pragma once
// A loaded flood file for the data-processing benchmarks: the "64 PMTs" camera with its generated LRF,
// all 64 PMs active, Poisson signals of events spread uniformly over the central 40 x 40 mm, written to a
// temporary file and loaded as an experimental set with the LRF ready (removed with the object).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "lrf_bench_host.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"

namespace zarp::bench {

struct Flood {
    BenchHost host;
    RunState s{host};
    std::string path;

    Flood(int events, uint64_t seed, const std::string& stem) {
        s.settings.det.coPMTarrangement = kArrangement64;
        ApplyArrangement(s);
        SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
        for (int i = 1; i <= s.pm.Count; ++i) s.pm.Active[i] = true;
        GenerationRequest req;
        req.threads = 8;
        GenerateResponse(s, false, req);
        s.settings.sim.cbReconstructEnenrgy = true;
        const LrfLookup k = PrepareLookup(s, PmFactorOptions{});
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> u(-20000.0, 20000.0);
        path = (std::filesystem::temp_directory_path() / (stem + std::to_string(events) + ".dat")).string();
        std::ofstream f(path, std::ios::binary);
        f << "bench flood\r\n";
        for (int e = 0; e < events; ++e) {
            const double x = u(gen), y = u(gen);
            for (int i = 1; i <= s.pm.Count; ++i) {
                const double a = ExpectedSignal(k, i, x, y, 1.0, LookupKind::Interpolated1D);
                f << (a > 0 ? std::poisson_distribution<int>(a)(gen) : 0) << (i < s.pm.Count ? " " : "\r\n");
            }
        }
        f.close();
        s.flags.SimulationMode = false;
        s.eventSet.PmPositionsLoaded = true;
        s.eventSet.FileName = path;
        s.eventSet.HeaderLines = 1;
        s.eventSet.EventCount = events;
        s.eventSet.MaxSignal = 1000;
        s.expView.lRespready = "Yes";
    }
    ~Flood() { std::remove(path.c_str()); }
};

}  // namespace zarp::bench
