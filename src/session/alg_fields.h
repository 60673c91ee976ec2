#pragma once
// Field rules of the "Reconstruction algorithms and Light Response Function" window, one table: the
// LRF panel (span, area step, file step and angle), the stretch factors, the ML and LS groups; the
// offset fields and the 1D / 2D switches.

#include <string>
#include <string_view>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// One commit of a field of the window, by its control name (known = false for other names):
// "LRF span:" (eMaxIndexLength). A magnitude above 400000: "Too large!"; not a number or negative:
// "Ivalid input LRF span. Resetting!"; both reset the field to the current span. A valid value that
// differs from the current span asks for a generation with it (Change::Lrf, the span in `value`).
// "Area step:" (iAreaStep): 1 .. 10000; not a number resets to 100 with a message, 0 or less gives 1.
// Step of the 1D file (iStepForSave): 100 .. 1000000 in steps of 100; not a number restores.
// Angle of the 1D file and plot (ePhiAngleSave): a number; not a number restores.
// eStrechX / eStrechY: a number of at least 0.01, else the message and "1". Editing a stretch field
// while Stretched CoG is selected makes the results stale.
// "Search zone:" (seSearchZone): 2000 to 40000 um. Not an integer: "Invalid input in Search zone.
// Resetting!" and the last accepted value; below 2000: "Minimum Search zone is 2000." and "2000";
// above 40000: 40000. A change makes the results stale (the LRF stays valid).
// iMaxNumberIterationsMLS 1..10000 (not an integer: "1000" and "Invalid input in Maximum number of
// iterations. Setting to 1000"), iMLSexitCriterium 1..10000 (not an integer: "15" and "Invalid input in
// Exit iterations criterium. Setting to 15"); 0 or less: "1" for both. iDerAvRange 100..100000 (not an
// integer: "Invalid input in average range. Setting to 1000"), iPartialStepCap 1..1000000 (not an
// integer: "Invalid input in partial step cap. Setting to 10000"). iSigmaBackground: a non-negative
// integer (otherwise "Invalid input in Sigma background. Setting to 0"). Changes make the results stale.
CommitOutcome CommitAlgField(RunState& s, std::string_view control, const std::string& typed);
// The text a field of the window's table shows for its setting (empty for the span and others).
std::string algFieldText(const RunState& s, std::string_view control);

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

// "Contracting grid" of the ML group: the search every ML driver makes (the LRF stays valid; results
// made with the other search are stale).
void SetContractingGrid(RunState& s, bool on);

}  // namespace zarp
