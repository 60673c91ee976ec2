// Whatever a parameter file loads, its saved copy reloads to the same set-up: load, save, load, save
// gives byte-identical folders. The input is that of the parameter-file target.
#include <filesystem>

#include "fuzz_support.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"

namespace fs = std::filesystem;
using namespace zarp;

namespace {

// The folder has to exist before the save. The return value holds every file folderFiles finds
// there, so the comparison covers the side files as well as set.ini.
std::vector<fuzz::InputFile> saveInto(RunState& s, const std::string& folder) {
    fs::create_directories(fuzz::scratchPath(folder));
    if (!saveParameterFile(s, fuzz::scratchPath(folder + "/set.ini"))) fuzz::finding("the save failed");
    return fuzz::folderFiles(fuzz::scratchPath(folder));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clearScratch();
    const auto files = fuzz::splitFiles({reinterpret_cast<const char*>(data), size}, "set.ini");
    for (const auto& f : files) fuzz::writeScratch(f.name, f.text);
    try {
        fuzz::Program& a = fuzz::program(0);
        // An input that does not load has nothing to save, so the run ends here without a finding.
        if (!loadParametersFromPath(a.s(), fuzz::scratchPath("set.ini"))) return 0;
        const auto one = saveInto(a.s(), "one");
        // The saved copy is loaded into program 1, not back into program 0, so that what the first
        // load left in a's state cannot stand in for something the save omitted.
        fuzz::Program& b = fuzz::program(1);
        if (!loadParametersFromPath(b.s(), fuzz::scratchPath("one/set.ini")))
            fuzz::finding("the saved parameter file does not load");
        const auto two = saveInto(b.s(), "two");
        const auto names = [](const std::vector<fuzz::InputFile>& files) {
            std::string n;
            for (const auto& f : files) n += " " + f.name;
            return n;
        };
        // The loop below reads two[i] for every index of one, which needs equal counts; this check
        // therefore has to come first.
        if (one.size() != two.size())
            fuzz::finding("the second save wrote other files:" + names(two) + " instead of" + names(one));
        for (size_t i = 0; i < one.size(); ++i) {
            if (one[i].name != two[i].name) fuzz::finding("the second save wrote " + two[i].name);
            if (one[i].text != two[i].text) {
                fuzz::finding(one[i].name + " differs after load and save:\n--- first\n" + one[i].text +
                              "\n--- second\n" + two[i].text);
            }
        }
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
