// The parameter file with its side files and data files, as one input: the parameter file's text,
// then each further file after a line "@@file NAME" (PMTgains.cfg, DisabledPMTs.cfg, the area list
// and placement, the centres table, the area maps, the angular response, the spectrum ...).
#include "fuzz_support.h"
#include "session/parameter_session.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const auto files = fuzz::splitFiles({reinterpret_cast<const char*>(data), size}, "set.ini");
    for (const auto& f : files) fuzz::writeScratch(f.name, f.text);
    fuzz::Program& p = fuzz::program();
    try {
        (void)loadParametersFromPath(p.s(), fuzz::scratchPath("set.ini"));
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
