#pragma once
// Field rules of the "Reconstruction algorithms and Light Response Function" window: the LRF panel
// (span, area step, file step and angle, the offset fields) and the 1D / 2D switches.

#include <optional>
#include <string>
#include <string_view>

#include "core/run_state.h"

namespace zarp {

struct AlgCommit {
    std::string text;                        // what the field shows afterwards
    std::string message;                     // modal message, empty for none
    std::optional<double> regenerateSpanUm;  // the LRF span field asks for a new generation
};

// "LRF span:" (eMaxIndexLength). A magnitude above 400000: "Too large!"; not a number or negative:
// "Ivalid input LRF span. Resetting!"; both reset the field to the current span. A valid value that
// differs from the current span asks for a generation with it.
AlgCommit CommitLrfSpan(RunState& s, const std::string& typed);
// "Area step:" (iAreaStep): 1 .. 10000; not a number resets to 100 with a message, 0 or less gives 1.
AlgCommit CommitAreaStep(RunState& s, const std::string& typed);
// Step of the 1D file (iStepForSave): 100 .. 1000000 in steps of 100; not a number restores.
AlgCommit CommitStepForSave(RunState& s, const std::string& typed);
// Angle of the 1D file and plot (ePhiAngleSave): a number; not a number restores.
AlgCommit CommitPhiAngleSave(RunState& s, const std::string& typed);
// The commit of any of the four fields above by its control name; an empty outcome for other names.
AlgCommit CommitAlgField(RunState& s, std::string_view control, const std::string& typed);

// The offset fields of "Show LRF at the offset of:". Leaving dX or dY recomputes R and Phi; leaving R
// or Phi recomputes dX and dY. A field that is not a number becomes "0" with its message.
struct OffsetFields {
    std::string eX = "0", eY = "0", eR = "0", ePhi = "0";
    std::string message;
};
OffsetFields CommitOffsetXY(const OffsetFields& in, bool yField);
OffsetFields CommitOffsetRPhi(const OffsetFields& in, bool phiField);

// "Force 2D LRF": cannot be checked while Least Squares is the method (returns false: the click is
// undone). Any change sets Mode2D, clears LrfReady and sets "Force 1D LRF" to its complement.
bool SetForce2D(RunState& s, bool on);
// "Force 1D LRF": the complement of Mode2D.
bool SetForce1D(RunState& s, bool on);

}  // namespace zarp
