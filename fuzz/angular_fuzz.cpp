// The angular response file.
#include "fuzz_support.h"
#include "session/pm_response_commands.h"

using namespace zarp;

// The raw bytes become angular.dat in the freshly emptied scratch folder. A CommandAbandoned from
// the load ends the input normally; other exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const std::string path = fuzz::writeScratch("angular.dat", {reinterpret_cast<const char*>(data), size});
    fuzz::Program& p = fuzz::program();
    try {
        (void)LoadAngular(p.s(), path);
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
