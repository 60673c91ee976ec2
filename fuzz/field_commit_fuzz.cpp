// Field commits of the main window, the algorithms window and the LRF offset: each line of the input
// is one commit, its first byte choosing the control, the rest the typed text (or the choice's value).
#include <algorithm>

#include "core/text_format.h"
#include "fuzz_support.h"
#include "session/alg_fields.h"
#include "session/main_fields.h"

using namespace zarp;

namespace {

// The order matters: an entry's index is part of what a line's first byte selects, so inserting a
// name remaps saved inputs.
const char* const kAlgFields[] = {
    "iAreaStep",   "iStepForSave",    "ePhiAngleSave",           "eStrechX",
    "eStrechY",    "seSearchZone",    "iMaxNumberIterationsMLS", "iMLSexitCriterium",
    "iDerAvRange", "iPartialStepCap", "iSigmaBackground",        "eMaxIndexLength"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto& fields = committableFields();
    const auto& choices = choiceControls();
    const size_t algCount = std::size(kAlgFields);
    // The extra four are the offset boxes eX, eY, eR and ePhi, which come last in the numbering.
    const size_t all = fields.size() + choices.size() + algCount + 4;
    // The set-up is reset for each input, so a result does not depend on settings committed by
    // earlier inputs.
    fuzz::Program& p = fuzz::program(0, true);
    RunState& s = p.s();
    OffsetFields offsets;
    try {
        size_t at = 0;
        // Empty lines use up one of the 64 commits too, because their continue still runs the
        // increment.
        for (int commits = 0; at < input.size() && commits < 64; ++commits) {
            size_t eol = input.find('\n', at);
            if (eol == std::string_view::npos) eol = input.size();
            const std::string_view line = input.substr(at, eol - at);
            at = eol + 1;
            if (line.empty()) continue;
            // The index is walked down through the groups, each failed test subtracting that
            // group's size. With 10 fields and 5 choices, byte 16 leaves 6, then 1, which is
            // iStepForSave.
            size_t pick = static_cast<unsigned char>(line[0]) % all;
            const std::string text(line.substr(1));
            if (pick < fields.size()) {
                (void)commitMainWindowField(s, fields[pick], text);
                continue;
            }
            pick -= fields.size();
            if (pick < choices.size()) {
                (void)setMainWindowChoice(s, choices[pick], parseInt(text).value_or(0));
                continue;
            }
            pick -= choices.size();
            if (pick < algCount) {
                (void)CommitAlgField(s, kAlgFields[pick], text);
                continue;
            }
            pick -= algCount;
            std::string* box[] = {&offsets.eX, &offsets.eY, &offsets.eR, &offsets.ePhi};
            *box[pick] = text;
            // The offsets carry over from line to line. Picks 0 and 1 commit through the XY pair,
            // 2 and 3 through the R/Phi pair, the flag marking the second box of each.
            offsets = pick < 2 ? CommitOffsetXY(offsets, pick == 1) : CommitOffsetRPhi(offsets, pick == 3);
        }
    } catch (const CommandAbandoned&) {
    }
    return 0;
}
