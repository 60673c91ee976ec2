#pragma once
// The default single-point set-up (4 PMTs, source at the centre) in a temporary program folder,
// with a test host, for the simulation tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/array_settings.h"
#include "session/run_state.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp::testing_sim {

struct SimWorld {
    TempDir dir;
    TestHost host;
    RunState s{host};

    SimWorld() {
        s.ProgramDir = dir.str();
        s.settings.menu.Autosafe2 = false;
        s.detView.mainOnSingle = true;
        ApplyArrangement(s);
        updateArrayForRedraw(s);
        s.detView.seMagni = DetectorViewState::kDefaultMagni;  // 2 pixels per mm
        s.rng.ResetToSeed(12345);
    }

    std::string dayDir() const { return (dir.path() / "Data" / "22-Dec-2026").string(); }
};

// The lines of a file split at CR LF (a lone LF is kept in the line, so line ends are checked too).
inline std::vector<std::string> crlfLines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string t = ss.str();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < t.size()) {
        const size_t e = t.find("\r\n", start);
        if (e == std::string::npos) {
            lines.push_back(t.substr(start));
            break;
        }
        lines.push_back(t.substr(start, e - start));
        start = e + 2;
    }
    return lines;
}

}  // namespace zarp::testing_sim
