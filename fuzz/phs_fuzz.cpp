// The pulse-height spectrum of the PMs, and the test generator that draws from it.
#include "fuzz_support.h"
#include "optics/pm_response.h"
#include "session/pm_response_commands.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("phs.dat", {reinterpret_cast<const char*>(data), size});
    fuzz::Program& p = fuzz::program();
    try {
        if (LoadPhs(p.s(), path)) (void)PhsTestHistogram(p.s().optics, p.s().rng);
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
