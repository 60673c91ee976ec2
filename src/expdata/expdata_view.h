#pragma once
// What the experimental-data page and the windows it reaches show that the loads decide: enabled
// commands, the event counter, the state of the shaping LRF. The views read it when they refresh.

#include <string>

namespace zarp {

struct ExpDataView {
    // tab "   Input_data   "
    bool bloadPMTplacementEnabled = true;       // "Load PM positions"
    bool bLoadExpDataEnabled = false;           // "Load events" of experimental data: needs PM positions
    bool bLoadFromMaskSimEnabled = true;        // "Load events" of a mask simulation log
    bool eventRangeEnabled = false;             // group "Number of events to process": while a set is loaded
    std::string eEventsLoaded = "0";            // "Events loaded:"
    bool eEventsLoadedCounting = false;         // enabled on a silver background while a load counts
    bool bShowLoadedEnSpectrumVisible = false;  // the data carry an energy column
    int eventsProgressPercent = 0;              // the gauge pbEvents of the passes

    // Commands of the other tabs that a load makes usable.
    bool bPerformIterationsEnabled = false;
    bool bShowHitsStatEnabled = false;
    bool cbShowSimGainsEnabled = true;
    bool bSetGainFactAsMCEnabled = false;  // "from simulation"
    bool bCompareRSgainsEnabled = false;   // estimated against simulation gains
    bool bCompareRAgainsEnabled = false;   // estimated against measured gains
    bool bOverlayActualEnabled = false;    // "Overlay actual source positions"
    bool energyComparisonEnabled = false;  // the energy-comparison group: an energy column exists

    // The shaping LRF of the LRF tab: "Ready?", its file and the last usable distance.
    std::string lRespready = "No";
    std::string eLRFfilename;
    std::string eMaxIndex = "??";
    bool bUndoIterationEnabled = false;  // "Undo last iteration(s)": a snapshot of a run is there

    // Other windows: the LRF-smoothing width and "LRF ready" of the algorithms window, the array
    // selector of the main window.
    bool iWeightSmoothingFWHMEnabled = false;
    bool cbResponseReady = false;
    bool coPMTarrangementEnabled = true;
};

}  // namespace zarp
