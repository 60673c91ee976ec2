// The area response files: the list and the placement of the parameter file and the area maps, as
// one input ("@@file NAME" lines separate the files).
#include "fuzz_support.h"
#include "optics/pm_response.h"
#include "persistence/parameter_side_files.h"
#include "session/pm_response_commands.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const auto files = fuzz::splitFiles({reinterpret_cast<const char*>(data), size}, "area.dat");
    for (const auto& f : files) fuzz::writeScratch(f.name, f.text);
    fuzz::Program& p = fuzz::program();
    RunState& s = p.s();
    try {
        for (const auto& f : files) {
            std::string error;
            (void)ReadAreaFile(fuzz::scratchPath(f.name), error);
            (void)readAreaPlacement(fuzz::scratchPath(f.name), s.pm.Count);
        }
        for (int k = 1; k <= s.pm.Count && k <= static_cast<int>(files.size()); ++k)
            (void)LoadAreaFile(s, k, fuzz::scratchPath(files[static_cast<size_t>(k - 1)].name), 0.25 * k);
        (void)AddAreaFileToList(s, fuzz::scratchPath(files[0].name));
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
