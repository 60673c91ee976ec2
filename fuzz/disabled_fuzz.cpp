// DisabledPMTs.cfg of the parameter file.
#include "fuzz_support.h"
#include "persistence/parameter_side_files.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("DisabledPMTs.cfg", text);
    fuzz::Program& p = fuzz::program();
    // The count comes from the byte that is also the file's first character: 'A' (65) gives 66 PMs
    // if kMaxPms is above 65.
    p.s().pm.Count = size == 0 ? 4 : 1 + data[0] % kMaxPms;
    if (readDisabled(p.s().pm, path)) (void)disabledText(p.s().pm);
    return 0;
}
