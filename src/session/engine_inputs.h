#pragma once
// The pieces of the program state that the lower subsystems work on, filled from RunState for the
// commands and runs that hold the whole state.

#include <cstdint>

#include "optics/expected_photoelectrons.h"
#include "optics/photon_tracking.h"
#include "persistence/user_defaults.h"
#include "session/run_state.h"

namespace zarp {

ChainSwitches chainSwitchesOf(const RunState& s);
OpticsInputs opticsInputsOf(const RunState& s);

// The photon tables and the event view on the state's own PM table and signals.
void PreparePhotonTables(RunState& s, PhotonTables& t, bool regionLimit);
PhotonEvent MakePhotonEvent(RunState& s);

// Expected photoelectrons with the state's settings; ExpectedPhotoelectrons at the source (iSH, iSV).
// The sum goes to optics.ExpectedTotal (kept as it is for a SiPM array).
SolidAngleOptions expectedPeOptions(const RunState& s);
int32_t ExpectedPeOfPm(const RunState& s, const SolidAngleOptions& o, int k, double x0, double y0);
void ExpectedPhotoelectronsAt(RunState& s, double x0, double y0);
void ExpectedPhotoelectrons(RunState& s);

// The menu switches and simulation number the user's defaults file keeps.
UserDefaultFields userDefaultFieldsOf(RunState& s);

}  // namespace zarp
