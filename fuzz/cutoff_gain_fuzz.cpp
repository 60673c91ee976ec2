// The cut-off file and the estimated-gain file of experimental data.
#include "expdata/conditioning.h"
#include "fuzz_support.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("cutoff.dat", {reinterpret_cast<const char*>(data), size});
    fuzz::Program& p = fuzz::program();
    RunState& s = p.s();
    // The first byte does double duty: it sets the PM count and stays in the file text. An empty
    // input gets four PMs.
    s.pm.Count = size == 0 ? 4 : 1 + data[0] % kMaxPms;
    // Only what a reader accepts is formatted back.
    if (readCutOffFile(path, s.settings.exp, s.pm).ok) (void)cutOffFileText(s.settings.exp, s.pm);
    if (readGainFile(path, s.pm).ok) (void)gainFileText(s.pm);
    return 0;
}
