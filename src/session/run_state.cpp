#include "session/run_state.h"

#include <algorithm>

#include "session/experimental_commands.h"

namespace zarp {

void InvalidateResults(RunState& s) {
    s.flags.SingleResultShown = false;
    s.flags.RepeatResultShown = false;
    // Registered mask-run events are cleared here once mask runs register events.
    s.flags.StretchReady = false;
    s.view.stretchCaption = "Strech data is NOT ready";
    s.view.lrfLengthText = "0";
    if (!s.settings.sim.cbApplyAngular) s.AngularNorm = 1.0;
    s.view.bInterpolateSaveEnabled = false;
    s.view.saveDistortionMapEnabled = false;
    s.view.saveResolutionMapEnabled = false;
    s.view.bSaveDistCoeffEnabled = false;
    s.view.bSaveVectorsEnabled = false;
    s.view.cbShowDistEnabled = false;
    s.view.cbShowResEnabled = false;
    s.view.cbShowCorrectedEnabled = false;
    s.settings.sim.cbShowCorrected = false;
    s.scan.applyCorrectionEnabled = false;  // the field belongs to the set-up it was measured on
    s.RegisteredCount = 0;
    // Processed experimental data are stale too, unless a parameter file is loading.
    if (!s.flags.LoadingParameters) ResetProcessedData(s);
}

void BeginRun(RunState& s, int mode) {
    s.flags.RunInProgress = true;
    // The run's mode is the run's; whether the program simulates or processes experimental data is
    // the program's mode and a run does not change it (an LRF generation leaves simulation mode on).
    s.RunMode = mode;
    s.host->runBracketChanged(true);
    // Straggling parameters are converted to the gas density here once charged tracks exist.
    s.AnodePitchAtRun = s.settings.det.iAnodePitch;
    // The generator is reseeded from seSeed when "Reset random seed every simulation" is on, and
    // seSeed then shows the seed that brings back the state this run starts from.
    s.settings.sim.seSeed =
        PrepareRunGenerator(s.rng, s.settings.menu.Resetrandomseedeverysimulation1, s.settings.sim.seSeed);
    s.flags.SingleResultShown = false;
    s.flags.RepeatResultShown = false;
    s.view.bSaveDistCoeffEnabled = false;
    s.view.progressPercent = 0;
    s.view.stretchProgressPercent = 0;
    s.repeat.eventsDone = s.repeat.eventsTotal = 0;
    s.pm.clearPixelMaps();
}

void EndRun(RunState& s) {
    // The detector view goes back to navigation unless its mode is locked or it shows a single result.
    if (!s.detView.cbLock && !s.flags.SingleResultShown) s.detView.mode = ViewMode::Navigation;
    // The anode pitch of the run's start comes back, whatever the run did with it.
    s.settings.det.iAnodePitch = s.AnodePitchAtRun;
    if (s.flags.StopRequested) InvalidateResults(s);
    s.flags.StopRequested = false;
    s.view.areaProgressPercent = 0;
    s.flags.RunInProgress = false;
    s.host->runBracketChanged(false);
}

void ApplyPendingSimNumberAdvance(RunState& s) {
    if (!s.flags.AdvanceSimNumber) return;
    s.flags.AdvanceSimNumber = false;
    s.settings.sim.SimNumber = std::min(s.settings.sim.SimNumber + 1, kMaxSimNumber);
    s.RunNumber = 1;
}

void AdvanceRunCounters(RunState& s) {
    ++s.RunNumber;
}

}  // namespace zarp
