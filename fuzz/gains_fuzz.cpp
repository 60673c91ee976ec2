// The gains files: the parameter file's PMTgains.cfg, the PM table's "Load gains", the estimated
// gains of experimental data.
#include "expdata/conditioning.h"
#include "fuzz_support.h"
#include "persistence/parameter_side_files.h"
#include "session/pm_response_commands.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("PMTgains.cfg", text);
    fuzz::Program& p = fuzz::program();
    if (readGains(p.s().pm, path) == GainsRead::Ok) (void)gainsText(p.s().pm);
    try {
        (void)LoadGains(p.s(), path);
        if (readGainFile(path, p.s().pm).ok) (void)gainFileText(p.s().pm);
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
