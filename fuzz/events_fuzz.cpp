// The experimental events file, after a PM positions file ("@@file NAME" lines separate them: the
// events first, then PMpositions.dat).
#include "fuzz_support.h"
#include "session/experimental_commands.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const auto files = fuzz::splitFiles({reinterpret_cast<const char*>(data), size}, "events.dat");
    for (const auto& f : files) fuzz::writeScratch(f.name, f.text);
    fuzz::Program& p = fuzz::program();
    try {
        (void)LoadPmPositionsFrom(p.s(), fuzz::scratchPath("PMpositions.dat"));
        (void)LoadExperimentalEventsFrom(p.s(), fuzz::scratchPath("events.dat"));
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
