#pragma once
// What every fuzz target of the readers shares: a scratch folder of its own process, the input
// written there as files, and a program state as after start-up with a host that records messages.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session/run_state.h"
#include "support/test_host.h"

namespace zarp::fuzz {

// A folder of this process below the system's temporary folder, emptied for every input.
const std::string& scratchFolder();
void clearScratch();
// Writes `content` as `name` in the scratch folder; returns its path.
std::string writeScratch(const std::string& name, std::string_view content);
std::string scratchPath(const std::string& name);

// An input holding several files: the first file's text, then each further file introduced by a
// line "@@file NAME" (NAME of letters, digits, '.', '_' and '-' only; other names are skipped with
// their text).
struct InputFile {
    std::string name, text;
};
std::vector<InputFile> splitFiles(std::string_view input, const std::string& firstName);
// The text of files in the "@@file" form (the first file without its line).
std::string joinFiles(const std::vector<InputFile>& files);

// The program state of this process (one per slot), its program folder the scratch folder, its host
// with no messages. The state lives on from input to input as it does in the program from command to
// command: a reader meets what the inputs before it left, as it meets what the user did before. The
// start-up set-up is built once (it allocates the PM tables anew, which would cost more than most
// readers): `atStartUp` resets it for every input, as a parameter load does itself.
struct Program {
    TestHost host;
    std::unique_ptr<RunState> state = std::make_unique<RunState>(host);
    RunState& s() { return *state; }
};
Program& program(int slot = 0, bool atStartUp = false);

// The names and bytes of the files of a folder, sorted by name.
std::vector<InputFile> folderFiles(const std::string& folder);

// Ends the run with a finding: the input shows a fault.
[[noreturn]] void finding(const std::string& what);

}  // namespace zarp::fuzz
