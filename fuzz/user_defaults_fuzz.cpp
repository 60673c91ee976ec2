// UserDefaultConfig.ini: the menu switches and the simulation number of the day.
#include "fuzz_support.h"
#include "persistence/user_defaults.h"
#include "session/engine_inputs.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Program& p = fuzz::program();
    applyUserDefaults(userDefaultFieldsOf(p.s()), std::string(reinterpret_cast<const char*>(data), size),
                      p.host.clock);
    (void)userDefaultsText(userDefaultFieldsOf(p.s()), p.host.clock);
    return 0;
}
