#pragma once
// The "Neutron capture and electron drift" window in the engine: its fields (one table of rules),
// the capture values and gas quantities it shows, the neutron event file, the drift look-ups and the
// neutron generator test.

#include <string>
#include <string_view>
#include <vector>

#include "core/field_rules.h"
#include "session/run_state.h"

namespace zarp {

// The edit fields in the order a close request commits them: eTanX, eTanY, eSourceDistance, iDeltaX,
// iDeltaY, iCurNIndex, eDriftSpeed, eDtrans, eNeutrWave.
const std::vector<std::string>& driftFields();
std::string driftFieldText(const RunState& s, std::string_view control);
CommitOutcome commitDriftField(RunState& s, std::string_view control, std::string_view typed);

struct DriftCloseOutcome {
    bool mayClose = true;
    std::vector<CommitOutcome> commits;
};
DriftCloseOutcome commitDriftFieldsForClose(RunState& s, const std::vector<std::string>& texts);

// Cross-section, mean free path and captured fraction for the wavelength and the parallel beam; a
// wavelength outside the capture table is moved into it. Returns the message to show.
std::string UpdateCaptureValues(RunState& s);
// Gas density, reduced field and the diffusion spread over the whole gap.
void UpdateDriftGas(RunState& s);

// The values the window shows, for the settings as they are now (the gas and gap may have changed in
// another window); the wavelength is left as it is.
void RefreshDriftValues(RunState& s);
// Opening the window: the capture and stopping tables are read if they are not yet, and the capture
// values computed; a wavelength outside the table is moved into it. Returns the message to show.
std::string OpenDriftWindow(RunState& s);

// The texts of the read-only fields: eNeutronCrossSection, eMeanFreePath, eFractionCaptured, eRMSdev,
// eTotDens, eEoverN, ePrimElAtMS, eSecPhPrimEl, eEventFileName, eTotEvents, eCurNData.
std::string driftDisplayText(const RunState& s, std::string_view control);

// Choices: cbMonochromNeutrons / cbFromEventFile (exclusive), pcMonoType, cbDistUnits,
// cbSimEleDrift (the main window's cbFsimEleDrift).
CommitOutcome setDriftChoice(RunState& s, std::string_view control, int value);
int driftChoice(const RunState& s, std::string_view control);
bool driftControlEnabled(const RunState& s, std::string_view control);

// Checking "Neutron data from event file": asks for the file and opens it. Cancelled or unreadable:
// the box stays unchecked ("Error loading event file!" for a file that cannot be read).
CommitOutcome OpenEventFile(RunState& s);
// Unchecking it: the file is closed and monochromatic neutrons are back.
void CloseEventFile(RunState& s);
// "Evaluate ..." of the drift speed (pure CF4 or the 50 % He-3 mix) and of Dt. Return the message.
std::string EvalDriftSpeedCommand(RunState& s, bool heliumMix);
std::string EvalDtCommand(RunState& s);
// "Test neutron generator" into the graph window. Returns the message, empty when drawn.
std::string TestNeutronGeneratorCommand(RunState& s);

}  // namespace zarp
