#pragma once
// The event maps and overall distributions of the "    Reconstruct events    " tab on the program
// state: the map boxes, the scale and map fields with their messages, the map made again from the
// event list when it is stale, and the energy and chi-square distributions on the graph window.

#include <string>
#include <string_view>
#include <vector>

#include "core/changes.h"
#include "core/field_rules.h"
#include "processing/event_distributions.h"
#include "session/run_state.h"
#include "view/event_maps.h"

namespace zarp {

inline constexpr const char* kMapNeedsZeroIterationLrf =
    "Zero-iteration LRF is not defined! Provide it and then click \"Process data\" button!";

struct MapCommandOutcome {
    Changes changes;
    bool showLrfTab = false;  // the "    LRF    " tab is to be shown
};

// The settings the map of the current mode is made with.
EventMapOptions eventMapOptionsOf(const RunState& s);

// The detector view draws a map: a mode is chosen, the list exists, the experimental page is shown.
bool eventMapDue(const RunState& s);

// The map for the view `t`, made again unless the cache was made for this view and these settings.
// Making it writes the largest count into eHighDe (count scale released) and, in the energy and
// chi-square modes, the limits found into the scale fields (the fixed-scale box is left as it is).
// True when a field of the tab changed.
bool refreshEventMap(RunState& s, const ViewTransform& t);

// The cache no longer matches the event list or a setting.
inline void discardEventMap(RunState& s) {
    s.process.map.valid = false;
}

// The boxes "Plot reconstructed positions" (1), "Plot Energy of events" (2), "Plot reuced Chi-square of
// events" (3), "Plot sum signal of PMs of events" (4): checking one unchecks the others; unchecking the
// one shown shows none. Modes 2 and 3 need a ready LRF.
MapCommandOutcome setEventMapMode(RunState& s, int mode, bool on);

// The boxes cbFixDeScale, cbFixEnScale, cbFixErrScale, cbFixSumHitsScale, cbSuppressBlue, cbSuppressRed.
// Releasing the count scale restores 0 and the remembered largest count; fixing the energy, chi-square
// or sum scale also draws its distribution.
MapCommandOutcome setEventMapChoice(RunState& s, std::string_view control, bool on);

// Text typed into a scale field: the scale is fixed and, when the text reads as a number, applied at
// once (no message: the entry is not finished).
Changes typeEventMapField(RunState& s, std::string_view control, std::string_view typed);

// A field of the tab left (or Enter): eLowDe, eHighDe (integers), eLowEnergy, eHighEnergy, eLowError,
// eHighError, eLowSumHits, eHighSumHits, seaBin, iMinStatForDev. Text that is no number gives the
// field's message and its stated value.
CommitOutcome commitEventMapField(RunState& s, std::string_view control, std::string_view typed);
std::vector<std::string> eventMapFieldNames();
std::string eventMapFieldText(const RunState& s, std::string_view control);

// The word after the minimum count: "event" for 1, "events" otherwise.
inline const char* minCountUnit(int32_t n) {
    return n == 1 ? "event" : "events";
}

// eBinSize: the side of a map bin in micrometres at the detector view's zoom.
int64_t eventMapBinSize(const RunState& s);

// "Energy" and "Chi-square" of the group "Overal distribution:" (kinds "EnergyTotal", "ErrorTotal").
MapCommandOutcome ShowOverallDistribution(RunState& s, OverallValue value);

// "Show energy spectrum": the energy histogram of whatever the list holds, with no LRF needed and no
// kind of its own. False without events.
bool ShowEnergySpectrum(RunState& s);

}  // namespace zarp
