// WindowsData.ini: the places and sizes of the windows; what it reads writes back as it reads.
#include "fuzz_support.h"
#include "persistence/user_defaults.h"

using namespace zarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WindowPlacement p = parsePlacement(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = placementText(p);
    if (placementText(parsePlacement(text)) != text)
        fuzz::finding("the placement written does not read back");
    return 0;
}
