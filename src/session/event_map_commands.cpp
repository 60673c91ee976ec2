/*
 * Shows the loaded events as a map over the detector view and handles the boxes, scales and bin
 * size that shape it. The map is a cache in s.process.map: the setters change the state and
 * discard it, and refreshEventMap rebuilds it from s.events.records when it no longer fits the
 * view or the options. Scale ends pass both ways, from the edit fields into the options and, for
 * some released scales, from the finished map back into the fields. The overall distributions go
 * to the graph window.
 */
#include "session/event_map_commands.h"

#include <cmath>

#include "core/text_format.h"
#include "session/conditioning_commands.h"
#include "session/detector_view_fields.h"
#include "session/process_commands.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

// The maps only show what the list holds: no field of theirs touches a result.
constexpr Changes kMapChanges = Change::Settings | Change::DetectorView;

// The bin size has no row, because seaBin is committed through the detector view's iScreenBins.
const std::vector<Rule>& mapRules() {
    static const std::vector<Rule> rules = {
        {.name = "eLowDe",
         .iref = ZARP_FIELD_INT(RunState, process.eLowDe),
         .bad = "Ivalid input in min events scale lower limit!",
         .changes = kMapChanges,
         .badText = "1",
         .keepsResults = true},
        {.name = "eHighDe",
         .iref = ZARP_FIELD_INT(RunState, process.eHighDe),
         .bad = "Ivalid input in max events scale limit!",
         .changes = kMapChanges,
         .badText = "1",
         .keepsResults = true},
        {.name = "eLowEnergy",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eLowEnergy),
         .bad = "Ivalid input in energy scale lower limit!",
         .changes = kMapChanges,
         .badText = "0.8",
         .keepsResults = true},
        {.name = "eHighEnergy",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eHighEnergy),
         .bad = "Ivalid input in energy scale upper limit!",
         .changes = kMapChanges,
         .badText = "1.2",
         .keepsResults = true},
        {.name = "eLowError",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eLowError),
         .bad = "Ivalid input in error scale lower limit!",
         .changes = kMapChanges,
         .badText = "0",
         .keepsResults = true},
        {.name = "eHighError",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eHighError),
         .bad = "Ivalid input in error scale upper limit!",
         .changes = kMapChanges,
         .badText = "1",
         .keepsResults = true},
        {.name = "eLowSumHits",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eLowSumHits),
         .bad = "Ivalid input in sum hits scale lower limit!",
         .changes = kMapChanges,
         .badText = "0",
         .keepsResults = true},
        {.name = "eHighSumHits",
         .tref = ZARP_FIELD_TEXT(RunState, settings.exp.eHighSumHits),
         .bad = "Ivalid input in sum hits scale upper limit!",
         .changes = kMapChanges,
         .badText = "1",
         .keepsResults = true},
        {.name = "iMinStatForDev",
         .iref = ZARP_FIELD_INT(RunState, process.iMinStatForDev),
         .bad = "Invalid input in Ignore bins. Setting to 1",
         .changes = kMapChanges,
         .badText = "1",
         .keepsResults = true},
    };
    return rules;
}

// A scale field, the box that fixes its scale and the plot kind that marks it.
struct ScaleField {
    // Null for a field without a scale box, such as iMinStatForDev, so it has to be tested before
    // writing.
    bool* box = nullptr;
    const char* kind = nullptr;
};

ScaleField scaleField(RunState& s, std::string_view control) {
    auto& e = s.settings.exp;
    if (control == "eLowDe" || control == "eHighDe") return {&s.process.cbFixDeScale, nullptr};
    if (control == "eLowEnergy" || control == "eHighEnergy")
        return {&e.cbFixEnScale, graph_kind::kEnergyTotal};
    if (control == "eLowError" || control == "eHighError") return {&e.cbFixErrScale, graph_kind::kErrorTotal};
    if (control == "eLowSumHits" || control == "eHighSumHits")
        return {&e.cbFixSumHitsScale, graph_kind::kSumCutOff};
    return {};
}

void redrawGraphOfKind(RunState& s, const char* kind) {
    // Redraws only while the graph window shows the plot this scale is marked on; a null kind
    // means there is no such plot.
    if (kind && s.graph.plotter && s.graph.GraphKind == kind) s.graph.plotter->RedrawGraph();
}

// A scale written by the map itself: the text in the general form with 3 digits, the value as shown.
void writeFound(TextValue& f, double v) {
    // The value is read back from the rounded text so that field and setting agree: 0.87654 gives
    // the text 0.877 and the value 0.877.
    f.text = formatGeneral(v, 3);
    f.value = parseReal(f.text).value_or(v);
}

double valueOf(const TOneEvent& e, int mode) {
    if (mode == kMapEnergy) return e.Energy;
    if (mode == kMapChiSquare) return e.Chi2;
    return e.Extra;
}

}  // namespace

// Whatever shapes the map has to be in these options, because the cache is compared with them to
// decide on a rebuild. Released scales go in as 0 to 1: refreshEventMap writes the found ends, say
// 0.87 and 1.15, into the same fields, and with those in the options the next call would rebuild
// the map for nothing.
EventMapOptions eventMapOptionsOf(const RunState& s) {
    const ProcessState& p = s.process;
    const auto& e = s.settings.exp;
    EventMapOptions o;
    o.mode = p.EventMapMode;
    o.bin = std::max(1, s.detView.iScreenBins);
    o.minCount = p.iMinStatForDev;
    o.suppressMin = p.cbSuppressBlue;
    o.suppressMax = p.cbSuppressRed;
    switch (o.mode) {
        case kMapPositions:
            o.fixedScale = p.cbFixDeScale;
            o.low = p.eLowDe, o.high = p.eHighDe;
            break;
        case kMapEnergy:
            o.fixedScale = e.cbFixEnScale;
            o.low = e.eLowEnergy.value, o.high = e.eHighEnergy.value;
            break;
        case kMapChiSquare:
            o.fixedScale = e.cbFixErrScale;
            o.low = e.eLowError.value, o.high = e.eHighError.value;
            break;
        case kMapSum:
            o.fixedScale = e.cbFixSumHitsScale;
            o.low = e.eLowSumHits.value, o.high = e.eHighSumHits.value;
            break;
        default:
            break;
    }
    // A released scale is found in the bins: its typed ends do not make the map stale.
    if (!o.fixedScale) o.low = 0.0, o.high = 1.0;
    return o;
}

bool eventMapDue(const RunState& s) {
    return s.process.EventMapMode != kMapNone && s.events.created && s.detView.mainOnExpData &&
           !s.detView.mainOnDetSetup;
}

// Returns true when a scale text changed and has to be shown again, not when the map was rebuilt;
// a rebuild with unchanged ends gives false.
bool refreshEventMap(RunState& s, const ViewTransform& t) {
    ProcessState& p = s.process;
    const EventMapOptions o = eventMapOptionsOf(s);
    if (o.mode == kMapNone || p.map.current(t, o)) return false;
    EventMapCache& m = p.map;
    startEventMap(m, t, o);
    for (const TOneEvent& e : s.events.records) addToEventMap(m, e.X, e.Y, valueOf(e, o.mode));
    finishEventMap(m);
    if (o.mode == kMapPositions) {
        // Stored for a fixed scale too, since setEventMapChoice uses it as the upper end when the
        // scale is released.
        p.largestMapCount = m.largestCount;
        // A released count scale follows the largest bin: with eHighDe 40 and a largest count of
        // 55 it becomes 55 and the call reports true.
        if (p.cbFixDeScale || p.eHighDe == m.largestCount) return false;
        p.eHighDe = m.largestCount;
        return true;
    }
    if (o.fixedScale || !m.scaleFound || (o.mode != kMapEnergy && o.mode != kMapChiSquare)) return false;
    auto& e = s.settings.exp;
    TextValue& low = o.mode == kMapEnergy ? e.eLowEnergy : e.eLowError;
    TextValue& high = o.mode == kMapEnergy ? e.eHighEnergy : e.eHighError;
    // Texts are compared, so a change lost in rounding does not count: 0.8771 and 0.8774 both read
    // 0.877.
    const std::string before = low.text + " " + high.text;
    writeFound(low, m.foundLow);
    writeFound(high, m.foundHigh);
    return low.text + " " + high.text != before;
}

MapCommandOutcome setEventMapMode(RunState& s, int mode, bool on) {
    MapCommandOutcome out;
    ProcessState& p = s.process;
    // Indexed by mode - 1, so the order has to follow the mode numbers from kMapPositions to
    // kMapSum; the range test below keeps the index within the four.
    bool* boxes[] = {&p.cbPlotReconstruction, &p.cbPlotEnergy, &p.cbPlotIterError, &p.cbPlotPMTSumGis};
    if (mode < kMapPositions || mode > kMapSum) return out;
    out.changes = kMapChanges;
    if (!on) {
        *boxes[mode - 1] = false;
        // Clearing the box of a map that is not the one shown leaves the shown mode in force.
        if (p.EventMapMode == mode) p.EventMapMode = kMapNone;
        discardEventMap(s);
        return out;
    }
    // A refusal clears the box just ticked but leaves EventMapMode and the cached map as they
    // were.
    if ((mode == kMapEnergy || mode == kMapChiSquare) && !ProcessingLrfReady(s)) {
        s.host->message(kMapNeedsZeroIterationLrf);
        *boxes[mode - 1] = false;
        out.showLrfTab = true;
        out.changes = Change::Settings;
        return out;
    }
    for (int k = 0; k < 4; ++k) *boxes[k] = k == mode - 1;
    p.EventMapMode = mode;
    discardEventMap(s);
    return out;
}

MapCommandOutcome setEventMapChoice(RunState& s, std::string_view control, bool on) {
    MapCommandOutcome out;
    ProcessState& p = s.process;
    auto& e = s.settings.exp;
    out.changes = kMapChanges;
    if (control == "cbSuppressBlue") {
        p.cbSuppressBlue = on;
    } else if (control == "cbSuppressRed") {
        p.cbSuppressRed = on;
    } else if (control == "cbFixDeScale") {
        p.cbFixDeScale = on;
        // Releasing takes the upper end from the last position map built: with a largest count of
        // 55 the scale becomes 0 to 55.
        if (!on) p.eLowDe = 0, p.eHighDe = p.largestMapCount;
    } else if (control == "cbFixEnScale" || control == "cbFixErrScale" || control == "cbFixSumHitsScale") {
        const bool energy = control == "cbFixEnScale", error = control == "cbFixErrScale";
        (energy ? e.cbFixEnScale : error ? e.cbFixErrScale : e.cbFixSumHitsScale) = on;
        discardEventMap(s);
        if (on) {
            if (energy || error) {
                const MapCommandOutcome d =
                    ShowOverallDistribution(s, energy ? OverallValue::Energy : OverallValue::ChiSquare);
                out.showLrfTab = d.showLrfTab;
                out.changes |= d.changes;
            } else if (ShowSumDistribution(s, loadedSignalEvents(s))) {
                out.changes |= Change::Graph;
            }
        } else {
            // Released scales may still be marked on a distribution that is on show, so that plot
            // is drawn again.
            redrawGraphOfKind(s, energy  ? graph_kind::kEnergyTotal
                                 : error ? graph_kind::kErrorTotal
                                         : graph_kind::kSumCutOff);
        }
        return out;
    } else {
        // An unknown name gives an empty outcome, without the changes set above.
        return {};
    }
    discardEventMap(s);
    return out;
}

// Applies text without the commit's message or fallback: unreadable input such as a lone minus
// sign leaves the old value, yet the scale is fixed all the same. iMinStatForDev has no scale box,
// so typing in it changes nothing until its commit.
Changes typeEventMapField(RunState& s, std::string_view control, std::string_view typed) {
    const ScaleField f = scaleField(s, control);
    const Rule* r = findRule(mapRules(), control);
    if (!f.box || !r) return {};
    *f.box = true;
    if (r->iref) {
        if (const auto v = parseInt(typed)) r->iref(s) = *v;
    } else if (const auto v = parseReal(typed)) {
        // Keeps the text as typed, so 0.80 is not shortened to 0.8 during the edit.
        r->tref(s) = TextValue{std::string(typed), *v};
    }
    discardEventMap(s);
    redrawGraphOfKind(s, f.kind);
    return kMapChanges;
}

CommitOutcome commitEventMapField(RunState& s, std::string_view control, std::string_view typed) {
    if (control == "seaBin") {
        CommitOutcome o = commitDetectorViewField(s, "iScreenBins", typed);
        discardEventMap(s);
        o.changes |= kMapChanges;
        return o;
    }
    CommitOutcome o = commitWithRules(s, mapRules(), control, typed);
    if (!o.known) return o;
    const ScaleField f = scaleField(s, control);
    // Committing an end fixes the scale, even when the text was refused and badText went in.
    if (f.box) *f.box = true;
    discardEventMap(s);
    redrawGraphOfKind(s, f.kind);
    o.changes |= kMapChanges;
    return o;
}

std::vector<std::string> eventMapFieldNames() {
    std::vector<std::string> n = ruleNames(mapRules());
    n.emplace_back("seaBin");
    return n;
}

std::string eventMapFieldText(const RunState& s, std::string_view control) {
    if (control == "seaBin") return std::to_string(s.detView.iScreenBins);
    const Rule* r = findRule(mapRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

// Uses the same lower limit of 1 as eventMapOptionsOf, so the size told is that of the bins drawn.
int64_t eventMapBinSize(const RunState& s) {
    return eventMapBinSizeUm(std::max(1, s.detView.iScreenBins), viewTransform(s.detView, 1, 1).scale());
}

namespace {

// Callers make sure of a plotter and at least one event beforehand, as neither is checked here.
void drawOverall(RunState& s, OverallValue value, const char* kind) {
    const OverallDistribution d = overallDistribution(s.events.records, value);
    s.graph.GraphKind = kind;
    s.graph.plotter->DrawArrays(d.centre, d.counts, kOverallBins, d.min, d.max, 0.0, d.largestCount,
                                value == OverallValue::Energy ? "Energy" : "Chi-square", "Counts");
    s.graph.plotter->showGraph();
}

}  // namespace

MapCommandOutcome ShowOverallDistribution(RunState& s, OverallValue value) {
    MapCommandOutcome out;
    if (!s.events.created || !ProcessingLrfReady(s)) {
        s.host->message(kMapNeedsZeroIterationLrf);
        out.showLrfTab = true;
        return out;
    }
    // An empty list has no limits to plot between.
    if (s.events.records.empty() || !s.graph.plotter) return out;
    drawOverall(s, value, value == OverallValue::Energy ? graph_kind::kEnergyTotal : graph_kind::kErrorTotal);
    out.changes = Change::Graph;
    return out;
}

// Unlike ShowOverallDistribution it asks for no LRF and shows no message; false means nothing was
// drawn.
bool ShowEnergySpectrum(RunState& s) {
    if (!s.events.created || s.events.records.empty() || !s.graph.plotter) return false;
    drawOverall(s, OverallValue::Energy, "");
    return true;
}

}  // namespace zarp
