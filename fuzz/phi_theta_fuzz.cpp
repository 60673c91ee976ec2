// The Phi-Theta filter file.
#include "fuzz_support.h"
#include "optics/pm_response.h"
#include "session/pm_response_commands.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("phitheta.dat", {reinterpret_cast<const char*>(data), size});
    fuzz::Program& p = fuzz::program();
    try {
        // The plot is asked for only when the filter loaded, and size % 200 keeps its argument
        // within 0..199, so the input's length picks what is drawn.
        if (LoadPhiThetaFilter(p.s(), path)) (void)PhiThetaPlot(p.s().optics, size % 200);
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
