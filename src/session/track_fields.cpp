/*
 * Commits the track settings, reloads the stopping powers when the He-3 switch changes, and
 * produces the track displays. Text fields go through a rule table and switches through
 * setTrackChoice; both paths finish in settleResults, with the Results change kept only when
 * tracks are simulated. The displays share one path: make the capture tables ready, take the
 * current deposition tables, give up if these are not ready, then compute. Centroids and footprint
 * use s.rng, the generator that the simulated events use too.
 */
#include "session/track_fields.h"

#include "core/text_format.h"
#include "session/engine_inputs.h"
#include "session/field_commit.h"
#include "session/simulation_commands.h"
#include "view/histogram_plot.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

// The straggling widths are standard deviations: bad text restores the last value, a negative one
// too.
#define STRAGGLING_FIELD(control, badMessage)                                                            \
    Rule {                                                                                               \
        .name = #control, .tref = ZARP_FIELD_TEXT(RunState, settings.tracks.control), .bad = badMessage, \
        .changes = Change::Capture, .atLeast = 0,                                                        \
        .belowMessage = "Straggling should be positive. Resetting."                                      \
    }

const std::vector<Rule>& trackRules() {
    static const std::vector<Rule> rules = {
        STRAGGLING_FIELD(eLongP, "Ivalid input in Photon longitudinal straggling. Resetting!"),
        STRAGGLING_FIELD(eLongT, "Ivalid input in Triton longitudinal straggling. Resetting!"),
        STRAGGLING_FIELD(eLatP, "Ivalid input in Photon lateral straggling. Resetting!"),
        STRAGGLING_FIELD(eLatT, "Ivalid input in Triton lateral straggling. Resetting!"),
        // The displays' settings reach no simulation.
        {.name = "iEvNum",
         .iref = ZARP_FIELD_INT(RunState, settings.tracks.iEvNum),
         .bad = "Invalid number of events. Setting to 10000",
         .lo = 1,
         .hi = 100000,
         .changes = Change::Capture,
         .badText = "10000",
         .keepsResults = true},
        {.name = "iContrast",
         .iref = ZARP_FIELD_INT(RunState, settings.tracks.iContrast),
         .bad = "Invalid Contrast. Setting to 30",
         .lo = 0,
         .hi = 90,
         .changes = Change::Capture,
         .badText = "30",
         .keepsResults = true},
    };
    return rules;
}

#undef STRAGGLING_FIELD

// Reads the stopping powers for the He-3 switch; the message when they cannot be used.
std::string readStopping(RunState& s, bool includeHe3) {
    // Read into a local and moved into the state only on success, so a failed read leaves the
    // loaded tables and the stoppingRead flag as they were.
    StoppingData d;
    const std::string m = ReadStoppingData(s.ProgramDir, includeHe3, d);
    if (!m.empty()) return m;
    s.physics.stopping = std::move(d);
    s.physics.stoppingRead = true;
    return {};
}

}  // namespace

// The order of these names is part of the contract: commitTrackFieldsForClose pairs its texts with
// them by index.
const std::vector<std::string>& trackFields() {
    static const std::vector<std::string> names = ruleNames(trackRules());
    return names;
}

std::string trackFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(trackRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

CommitOutcome commitTrackField(RunState& s, std::string_view control, std::string_view typed) {
    CommitOutcome o = commitWithRules(s, trackRules(), control, typed);
    // An unknown control leaves here, before the pending edit is cleared or any result is touched.
    if (!o.known) return o;
    s.flags.EditPending = false;
    // Straggling changes a simulation only when tracks are simulated.
    if (!s.settings.sim.cbProtTrit)
        o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
    // Has to follow the masking above: with cbProtTrit off, Capture and Results together are
    // reduced to Capture before the results are settled.
    settleResults(s, o);
    return o;
}

// For the check boxes any value other than 0 means on; for coStragglingUnits the value is the
// index itself. An unknown control comes back with known == false and changes no setting.
CommitOutcome setTrackChoice(RunState& s, std::string_view control, int value) {
    TrackSettings& t = s.settings.tracks;
    CommitOutcome o;
    o.changes = Change::Capture;
    // Stays null for coStragglingUnits, which is handled apart, and for unknown names, which end
    // in the last branch.
    bool* box = nullptr;
    if (control == "cbCF4stopping")
        box = &t.cbCF4stopping;
    else if (control == "cbIncludeHe3stopping")
        box = &t.cbIncludeHe3stopping;
    else if (control == "cbLongitudinalStruggling")
        box = &t.cbLongitudinalStruggling;
    else if (control == "cbLateralStruggling")
        box = &t.cbLateralStruggling;
    if (control == "coStragglingUnits") {
        // Compared before the assignment, since afterwards the old value is gone.
        o.changed = t.coStragglingUnits != value;
        t.coStragglingUnits = value;
    } else if (box) {
        const bool on = value != 0;
        o.changed = *box != on;
        // The address tells which box was found. The files are read only when the switch really
        // changes, so setting the same value again costs no reading.
        if (box == &t.cbIncludeHe3stopping && o.changed) {
            // The tables are read again; files that cannot be summed leave He-3 stopping off.
            o.message = readStopping(s, on);
            // Returns before the box is written, so the switch still matches the tables in memory.
            // The choice is not marked accepted and settleResults is not run.
            if (!o.message.empty()) {
                o.changed = false;
                return o;
            }
        }
        *box = on;
    } else {
        o.known = false;
        return o;
    }
    o.accepted = true;
    // Setting the value already in force is accepted too, but adds no Results change.
    if (o.changed && s.settings.sim.cbProtTrit) o.changes |= Change::Results;
    settleResults(s, o);
    return o;
}

bool trackControlEnabled(const RunState& s, std::string_view control) {
    const TrackSettings& t = s.settings.tracks;
    // A straggling width needs two switches: the stopping as a whole and that of its own
    // direction, longitudinal here and lateral below.
    if (control == "eLongP" || control == "eLongT") return t.cbCF4stopping && t.cbLongitudinalStruggling;
    if (control == "eLatP" || control == "eLatT") return t.cbCF4stopping && t.cbLateralStruggling;
    if (control == "cbIncludeHe3stopping" || control == "cbLongitudinalStruggling" ||
        control == "cbLateralStruggling" || control == "coStragglingUnits")
        return t.cbCF4stopping;
    // The number of events, the contrast and cbCF4stopping itself stay enabled, as does any name
    // not listed above.
    return true;
}

const char* stragglingUnitLabel(const RunState& s) {
    // The two escaped bytes are the micro sign in UTF-8. The escape ends before the letter m
    // because that is not a hexadecimal digit.
    return s.settings.tracks.coStragglingUnits == 0 ? "\xC2\xB5m bar" : "\xC2\xB5m";
}

TrackCloseOutcome commitTrackFieldsForClose(RunState& s, const std::vector<std::string>& texts) {
    TrackCloseOutcome out;
    const auto& names = trackFields();
    // The loop does not stop at the first bad field, so each field is committed and its message
    // collected. Missing texts are replaced by the current ones: with four texts given, iEvNum and
    // iContrast are committed as they stand.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string typed = i < texts.size() ? texts[i] : trackFieldText(s, names[i]);
        out.commits.push_back(commitTrackField(s, names[i], typed));
        const CommitOutcome& c = out.commits.back();
        // A single reset or message is enough to keep the window open, even if the later fields
        // are fine.
        if (c.reset || !c.message.empty()) out.mayClose = false;
    }
    return out;
}

namespace {

constexpr const char* kNoTables = "Stopping power tables are not loaded: tracks cannot be shown.";

// Why a display cannot be drawn: nothing more when reading the tables just showed its own message.
std::string noTables(const RunState& s) {
    return s.physics.stoppingRead ? kNoTables : "";
}

}  // namespace

std::string ShowEnergyDeposition(RunState& s) {
    // Must come before the tables are taken, so that they are built from up-to-date capture data.
    EnsureCaptureTables(s);
    const DepositionTables t = CurrentDepositionTables(s);
    if (!t.ready()) return noTables(s);
    const DepositionPlot d = DepositionProfile(t, s.settings.det.iCF4P.value);
    GeneratorHistogram h;
    h.kind = "Proton and triton energy deposition";
    h.x = d.x;
    h.y = d.y;
    // The axis is symmetric about the capture point: an xmax of 30 gives -30 to 30. The vertical
    // limit of 1.1 leaves some room above a curve that peaks at 1.
    h.xmin = -d.xmax;
    h.xmax = d.xmax;
    h.ymin = 0.0;
    h.ymax = 1.1;
    h.xCaption = "Distance from the capture, microns";
    h.yCaption = "Deposited energy, a.u.";
    PlotHistogram(s.graph, h);
    return {};
}

std::string ShowCentroids(RunState& s) {
    EnsureCaptureTables(s);
    const DepositionTables t = CurrentDepositionTables(s);
    if (!t.ready()) return noTables(s);
    // The run is prepared once from settings, gas and tables, then used for all iEvNum events.
    const TrackRun run = PrepareTrackRun(s.settings.tracks, trackGas(s), t);
    const CentroidPlot c = CentroidDistribution(run, s.settings.tracks.iEvNum, s.rng);
    GeneratorHistogram h;
    h.kind = "1D projected distribution of centroids";
    h.x = c.x;
    h.y = c.y;
    // front() and back() are undefined on an empty vector, so without points the histogram keeps
    // its default limits. Otherwise the first and last points serve as limits, which relies on x
    // being in ascending order.
    if (!c.x.empty()) {
        h.xmin = c.x.front();
        h.xmax = c.x.back();
    }
    h.ymin = 0.0;
    h.ymax = 1.1;
    h.xCaption = "X-coordinate of the centroid, microns";
    h.yCaption = "Normalized distribution";
    PlotHistogram(s.graph, h);
    return {};
}

Footprint ShowFootprint(RunState& s) {
    EnsureCaptureTables(s);
    const DepositionTables t = CurrentDepositionTables(s);
    // An empty grey picture is how the caller learns that the tables were not ready.
    if (!t.ready()) return {};
    const TrackRun run = PrepareTrackRun(s.settings.tracks, trackGas(s), t);
    return TrackFootprint(run, s.settings.tracks.iEvNum, s.settings.tracks.iContrast, s.rng);
}

bool ShowFootprintCommand(RunState& s, std::string& message) {
    Footprint f = ShowFootprint(s);
    if (f.grey.empty()) {
        // The message can be empty although the command failed: noTables returns no text while
        // stoppingRead is false.
        message = noTables(s);
        return false;
    }
    // Reached only with a picture, so a failed attempt keeps the footprint shown before.
    s.physics.footprint = std::move(f);
    return true;
}

std::vector<std::string> footprintTexts(const Footprint& f) {
    // Without a picture there are no lengths to report. Otherwise they are given with one decimal,
    // so 12.34 reads "12.3 um".
    if (f.grey.empty()) return {};
    return {"Average proton track length: " + formatFixed(f.protonLength, 1) + " um",
            "Average triton track length: " + formatFixed(f.tritonLength, 1) + " um"};
}

}  // namespace zarp
