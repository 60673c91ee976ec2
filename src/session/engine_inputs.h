#pragma once
// The pieces of the program state that the lower subsystems work on, filled from RunState for the
// commands and runs that hold the whole state.

#include <cstdint>
#include <optional>

#include "optics/expected_photoelectrons.h"
#include "optics/photon_tracking.h"
#include "persistence/user_defaults.h"
#include "physics/track_state.h"
#include "reconstruction/cog.h"
#include "reconstruction/least_squares.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"
#include "reconstruction/ml_search.h"
#include "session/run_state.h"
#include "view/pm_labels.h"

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

// The centre of gravity of the state's own event.
CogInputs cogInputsOf(const RunState& s);
double KnownFactor(const RunState& s, int k);
double EventSignal(const RunState& s, int k);
CogPoint CenterOfGravity(const RunState& s);
void CogOrigin(const RunState& s, double& x0, double& y0);
void StretchPoint(const RunState& s, double sx, double sy, double& x, double& y);

// The settings the state's LRF is computed from, as they are now.
LrfInputs lrfInputsOf(const RunState& s);

// LRF lookups and the derived tables on the state's LRFs and PM table.
LookupSource lookupSourceOf(const RunState& s);
PmFactorOptions reconstructionFactors(const RunState& s, bool loadedIndividual = false);
LrfLookup PrepareLookup(const RunState& s, PmFactorOptions factors);
double ExpectedSignal(const RunState& s, int pm, double x, double y, double energyFactor, LookupKind kind,
                      PmFactorOptions factors);
void ComputeSigmas(RunState& s);
void ComputeSlopes(RunState& s);

// The gas and the segment tables of the tracks for the state's settings and photons per neutron.
TrackGas trackGas(const RunState& s);
DepositionTables CurrentDepositionTables(const RunState& s);

// The PM labels of the single-point page for the state's boxes, PM table and last run.
PmLabelSwitches pmLabelSwitchesOf(const RunState& s);
std::vector<PmLabel> singlePointPmLabels(const RunState& s);

// The LRF generation on the state's LRFs, PM table and optical model.
GenerationInputs generationInputsOf(RunState& s);
// The reconstruction of the state's simulated events.
RecInputs recInputsOf(RunState& s);
GenerationOutcome GenerateResponse(RunState& s, bool extend, const GenerationRequest& request = {});
int GenerationSpanBins(const RunState& s, bool extend, std::optional<double> userSpanUm = std::nullopt);
ElementGrid elementGridFor(const RunState& s);

// The event tables of the searches on the state's LRFs and PM table.
LsEvent PrepareLsEvent(const RunState& s, const double* signal, const double* gain = nullptr);
double MlReducedChiSquare(const RunState& s, const double* signal, const double* gain, double x, double y,
                          double energyFactor);

// The menu switches and simulation number the user's defaults file keeps.
UserDefaultFields userDefaultFieldsOf(RunState& s);

}  // namespace zarp
