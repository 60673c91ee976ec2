// The filters file of experimental data, and its filters applied through their clicks.
#include "expdata/filters.h"
#include "fuzz_support.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FiltersFile f = parseFiltersFile({reinterpret_cast<const char*>(data), size});
    fuzz::Program& p = fuzz::program();
    (void)applyFiltersFile(p.s().settings.filters, f);
    return 0;
}
