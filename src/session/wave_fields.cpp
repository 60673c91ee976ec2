/*
 * Turns edits, clicks and file commands into changes of the optics settings, driven by three
 * tables: rules for the edit fields, boxes with the settings member behind them, and files with
 * their loaders. A click on a box that lacks its data goes through the file dialog and leaves the
 * switching to the loader. Other clicks switch the settings here, then rebuild the wavelength
 * tables and mark the response and, outside start-up, the results as stale. Controls are matched
 * by name, so a name must be spelled the same in each table and branch that mentions it.
 */
#include "session/wave_fields.h"

#include "session/lrf_commands.h"
#include "session/wavelength_commands.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

// An optics edit reports the LRFs as changed too, because the rebuild behind it clears their ready
// flag.
constexpr Changes kOpticsChanged = Change::Settings | Change::Lrf;

// Shared hook of the field rules. RecomputeOptics returns early while the library tables are
// unread, so InvalidateResponse is called separately and does not depend on that.
void recompute(RunState& s, std::string_view) {
    RecomputeOptics(s);
    InvalidateResponse(s);
}

// Built on first use and kept, so pointers from findRule stay valid. Designated initializers must
// follow the declaration order of FieldRule, which is why .after stands between .atMost and
// .atLeast. An open lower limit uses .above and a closed one .atLeast: a transmission of 0 is
// outside its range, while a quantum yield of 0 is allowed.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {.name = "eRefrIndex",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eRefrIndex),
         .bad = "Ivalid input in Refractive index. Resetting!",
         .changes = kOpticsChanged,
         .after = recompute,
         .atLeast = 1,
         .belowMessage = "Refractive index should be equal to or larger than 1. Setting to 1",
         .raiseToAtLeast = true},
        {.name = "eFixedWTr",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eFixedWTr),
         .bad = "Ivalid input in transmission value. Setting to 0.9",
         .changes = kOpticsChanged,
         .badText = "0.9",
         .outside = "Transmission value should be greater than 0 and less_or_equal to 1. Setting to 0.9",
         .above = 0,
         .atMost = 1,
         .after = recompute},
        {.name = "eGridNormTransm",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eGridNormTransm),
         .bad = "Ivalid input in grid transmission value. Resetting",
         .changes = kOpticsChanged,
         .outside = "Transmission value should be greater than 0 and less_or_equal to 1. Resetting",
         .above = 0,
         .atMost = 1,
         .after = recompute},
        {.name = "eWSHmolarConc",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eWSHmolarConc),
         .bad = "Ivalid input in Molar concentration. Setting to 1!",
         .changes = kOpticsChanged,
         .badText = "1",
         .after = recompute,
         .atLeast = 0,
         .belowMessage = "Molar concentration should be positive. Setting to 1"},
        {.name = "eGMol",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eGMol),
         .bad = "Error in g/mol parameter. Setting to 100",
         .changes = kOpticsChanged,
         .badText = "100",
         .after = recompute,
         .atLeast = 0,
         .belowMessage = "g/mol cannot be negative. Setting to 100 um"},
        {.name = "eWSHeffThick",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eWSHeffThick),
         .bad = "Ivalid input in effective thickness. Setting to 100 um",
         .changes = kOpticsChanged,
         .badText = "100",
         .after = recompute,
         .atLeast = 0,
         .belowMessage = "Effective thickness cannot be negative. Setting to 100 um"},
        {.name = "eFluorQY",
         .tref = ZARP_FIELD_TEXT(RunState, settings.optics.eFluorQY),
         .bad = "Ivalid input in fluorescence quantum yield. Setting to 1!",
         .changes = kOpticsChanged,
         .badText = "1",
         .outside = "Fluorescence quantum yield should be between 0 and 1 (inclusive). Setting to 1",
         .atMost = 1,
         .after = recompute,
         .atLeast = 0,
         .belowMessage = "Fluorescence quantum yield should be between 0 and 1 (inclusive). Setting to 1"},
    };
    return table;
}

// The check boxes of the window with the member they show.
struct Box {
    const char* name;
    // A pointer to member lets one entry serve both reading from const settings and choosing the
    // member to set.
    bool OpticsSettings::*member;
};
// This order is also the order opticsChoices() returns. A new box needs a branch in
// setOpticsChoice as well; without one a click would change no setting, though the tables would
// still be rebuilt.
constexpr Box kBoxes[] = {
    {"cbCF4at5bar", &OpticsSettings::cbCF4at5bar},
    {"cbUseCustomSpectrum", &OpticsSettings::cbUseCustomSpectrum},
    {"cbS20", &OpticsSettings::cbS20},
    {"cbBialkali", &OpticsSettings::cbBialkali},
    {"cbCustomComposite", &OpticsSettings::cbCustomComposite},
    {"cbBorosilicate", &OpticsSettings::cbBorosilicate},
    {"cbFusedSilica", &OpticsSettings::cbFusedSilica},
    {"cbFixedRefr", &OpticsSettings::cbFixedRefr},
    {"cbLoadRefrIndex", &OpticsSettings::cbLoadRefrIndex},
    {"cbFixedTransmission", &OpticsSettings::cbFixedTransmission},
    {"cbLoadCustomWTr", &OpticsSettings::cbLoadCustomWTr},
    {"cbLoadWindBor", &OpticsSettings::cbLoadWindBor},
    {"cbLoadWindFus", &OpticsSettings::cbLoadWindFus},
    {"cbAngleIndependent", &OpticsSettings::cbAngleIndependent},
    {"cbRoundWires", &OpticsSettings::cbRoundWires},
    {"cbUseWaveshifterWave", &OpticsSettings::cbUseWaveshifterWave},
    {"cbTPH", &OpticsSettings::cbTPH},
    {"cbUsepQuarterphenyl", &OpticsSettings::cbUsepQuarterphenyl},
    {"cbLoadCE", &OpticsSettings::cbLoadCE},
    {"cbLoadAbsData", &OpticsSettings::cbLoadAbsData},
};

// Compares the text of the names. The result points into the constant table, so it may be kept;
// nullptr means an unknown name and must be tested before the member is used.
const Box* findBox(std::string_view name) {
    for (const Box& b : kBoxes)
        if (name == b.name) return &b;
    return nullptr;
}

// The file each loading box or command needs, with the dialog's title.
struct FileCommand {
    const char* command;
    const char* box;  // the box that asks for it when checked without data, or nullptr
    const char* title;
    // The loaders' names are overloaded; this type picks the versions that take the program state
    // and rebuild the tables after loading.
    std::string (*load)(RunState&, const std::string&);
};
// Each box named here has a matching line in dataLoadedFor, and the two must stay paired: a box
// tested there but absent here would be refused without a dialog. The waveshifter emission has no
// box, so it is reached through loadOpticsFile.
const FileCommand kFiles[] = {
    {"bLoadCustomSpectrum", "cbUseCustomSpectrum", "Load custom emission spectrum", LoadCustomSpectrum},
    {"bLoadCustomQE", "cbCustomComposite", "Load quantum efficiency (including the PM window)", LoadCustomQE},
    {"bLoadRefrIndex", "cbLoadRefrIndex", "Load n(lambda)", LoadCustomIndex},
    {"bLoadAbsorption", "cbLoadCustomWTr", "Load bulk absorption (per mm)", LoadCustomAbsorption},
    {"bLoadWSHemission", nullptr, "Load waveshifter emission spectrum", LoadWaveshifterEmission},
    {"bLoadConvEff", "cbLoadCE", "Load absorption probability", LoadWaveshifterConversion},
    {"bLoadWSHabsCoeff", "cbLoadAbsData", "Load molar absorption coeff.", LoadWaveshifterAbsorption},
};

bool dataLoadedFor(const RunState& s, std::string_view box) {
    const auto& w = s.optics.wave;
    if (box == "cbUseCustomSpectrum") return w.customSpectrumLoaded;
    if (box == "cbCustomComposite") return w.customQELoaded;
    if (box == "cbLoadRefrIndex") return w.customIndexLoaded;
    if (box == "cbLoadCustomWTr") return w.customMuLoaded;
    if (box == "cbLoadCE") return w.wshConvEffLoaded;
    if (box == "cbLoadAbsData") return w.wshAbsCoeffLoaded;
    // Boxes that need no custom file count as having their data, so setOpticsChoice goes straight
    // on to switching them.
    return true;
}

// Common path of the file buttons and of boxes checked without data: ask for a path, load, then
// report. An empty message from the loader means success.
CommitOutcome runFile(RunState& s, const FileCommand& f) {
    CommitOutcome o;
    FileDialogRequest r;
    r.title = f.title;
    r.filter = "Data file|*.dat|All files|*.*";
    r.defaultExt = "dat";
    const std::optional<std::string> path = s.host->openFileDialog(r);
    // Cancelling returns the default outcome before anything is loaded or marked stale.
    if (!path) return o;
    // Must come before the load: the loader ends in RecomputeOptics, which builds nothing until
    // the library tables are in.
    EnsureLibrarySpectra(s);
    o.message = f.load(s, *path);
    InvalidateResponse(s);
    o.accepted = o.message.empty();
    // Set for a refused file too, since a refusal can uncheck the file's option and the window
    // then has to show it.
    o.changed = true;
    o.changes = kOpticsChanged | Change::Results;
    return o;
}

}  // namespace

// The rule's hook rebuilds the tables; this function adds the stale results, which are left alone
// when the value did not change or the program is still starting up.
CommitOutcome commitOpticsField(RunState& s, std::string_view control, std::string_view typed) {
    s.flags.EditPending = false;
    CommitOutcome o = commitWithRules(s, rules(), control, typed);
    if (o.changed && !s.flags.StartingUp) InvalidateResults(s);
    return o;
}

// An unknown control gives an empty text, not an error.
std::string opticsFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(rules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

const std::vector<std::string>& opticsFields() {
    static const std::vector<std::string> names = ruleNames(rules());
    return names;
}

// False for an unknown name as well as for a clear box; the null test must come first.
bool opticsChoice(const RunState& s, std::string_view control) {
    const Box* b = findBox(control);
    return b && s.settings.optics.*(b->member);
}

const std::vector<std::string>& opticsChoices() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Box& b : kBoxes) n.emplace_back(b.name);
        return n;
    }();
    return names;
}

// Applies one click in three steps: fetch missing data, switch the group the box belongs to, then
// rebuild and report. The box's final state is read back from the settings, because a group, a
// preset or a missing shifter table can leave it different from `checked`.
CommitOutcome setOpticsChoice(RunState& s, std::string_view control, bool checked) {
    CommitOutcome o;
    const Box* b = findBox(control);
    if (!b) {
        o.known = false;
        return o;
    }
    auto& op = s.settings.optics;
    // Copied before any branch runs, so that the outcome can compare the box with its state before
    // the click.
    const OpticsSettings before = op;
    // A box that needs data it does not have asks for its file first.
    if (checked && !dataLoadedFor(s, control)) {
        // At most one entry matches, so at most one dialog opens. The group switching below is
        // skipped; the value is read back after the loader has set or cleared the option.
        for (const FileCommand& f : kFiles)
            if (f.box && control == f.box) o = runFile(s, f);
        o.value = opticsChoice(s, control);
        return o;
    }
    // A predefined material supplies both index and absorption, so choosing another source for one
    // of them takes both away. The other then falls back to its fixed number.
    const bool predefined = op.cbLoadWindBor || op.cbLoadWindFus;
    // Checks the picked member and clears the rest in one pass. With cbS20 picked, cbBialkali and
    // cbCustomComposite become false.
    auto one = [&](std::initializer_list<bool OpticsSettings::*> group, bool OpticsSettings::*pick) {
        if (!checked) return;  // one of the group stays checked
        for (auto m : group) op.*m = m == pick;
    };
    if (control == "cbCF4at5bar" || control == "cbUseCustomSpectrum") {
        one({&OpticsSettings::cbCF4at5bar, &OpticsSettings::cbUseCustomSpectrum}, b->member);
    } else if (control == "cbS20" || control == "cbBialkali" || control == "cbCustomComposite") {
        one({&OpticsSettings::cbS20, &OpticsSettings::cbBialkali, &OpticsSettings::cbCustomComposite},
            b->member);
    } else if (control == "cbBorosilicate" || control == "cbFusedSilica") {
        one({&OpticsSettings::cbBorosilicate, &OpticsSettings::cbFusedSilica}, b->member);
    } else if (control == "cbFixedRefr" || control == "cbLoadRefrIndex") {
        one({&OpticsSettings::cbFixedRefr, &OpticsSettings::cbLoadRefrIndex}, b->member);
        // The comma keeps both assignments under the condition. Example: with cbLoadWindBor on and
        // an index file loaded, checking cbLoadRefrIndex clears cbLoadWindBor and sets
        // cbFixedTransmission, so the transmission still has a source.
        if (checked && predefined) op.cbLoadWindBor = op.cbLoadWindFus = false, op.cbFixedTransmission = true;
        // The field held the average of the curve: the typed number is in force again.
        if (control == "cbFixedRefr" && checked)
            op.eRefrIndex.value = parseReal(op.eRefrIndex.text).value_or(op.eRefrIndex.value);
    } else if (control == "cbFixedTransmission" || control == "cbLoadCustomWTr") {
        one({&OpticsSettings::cbFixedTransmission, &OpticsSettings::cbLoadCustomWTr}, b->member);
        if (checked && predefined) op.cbLoadWindBor = op.cbLoadWindFus = false, op.cbFixedRefr = true;
        // As for the index, the typed text becomes the value again; a text that does not parse
        // keeps the present value.
        if (control == "cbFixedTransmission" && checked)
            op.eFixedWTr.value = parseReal(op.eFixedWTr.text).value_or(op.eFixedWTr.value);
    } else if (control == "cbLoadWindBor" || control == "cbLoadWindFus") {
        // A predefined material gives both the index and the absorption; clearing it returns to the
        // fixed numbers.
        const bool bor = control == "cbLoadWindBor";
        op.cbLoadWindBor = bor && checked;
        op.cbLoadWindFus = !bor && checked;
        // The fixed pair is the opposite of the material: checking cbLoadWindBor clears both fixed
        // boxes, clearing it sets both. The custom curves are dropped either way, which leaves one
        // source each for index and transmission.
        op.cbFixedRefr = op.cbFixedTransmission = !checked;
        op.cbLoadRefrIndex = op.cbLoadCustomWTr = false;
        // Read now, or the RecomputeOptics below would return without building tables for the
        // material.
        if (checked) EnsureLibrarySpectra(s);
    } else if (control == "cbAngleIndependent" || control == "cbRoundWires") {
        one({&OpticsSettings::cbAngleIndependent, &OpticsSettings::cbRoundWires}, b->member);
    } else if (control == "cbTPH" || control == "cbUsepQuarterphenyl") {
        // Clearing a preset box has no effect here. The branch does not set the box itself; the
        // value read back below shows what the preset left.
        if (checked) {
            EnsureLibrarySpectra(s);
            o.message = SelectWaveshifterPreset(s, control == "cbTPH" ? 0 : 1);
        }
    } else if (control == "cbLoadCE" || control == "cbLoadAbsData") {
        if (checked) {
            // Checking one conversion source clears the other; a click that clears a box is
            // ignored.
            op.cbLoadCE = control == "cbLoadCE";
            op.cbLoadAbsData = !op.cbLoadCE;
        }
    } else if (control == "cbUseWaveshifterWave") {
        // The shifters stay off when their data are incomplete, so the box can end up clear after
        // being checked.
        o.message = SetWaveshiftersActive(s, checked);
    }
    // Needed for the branches that merely flip settings; for a preset or the shifter switch it
    // repeats a rebuild.
    RecomputeOptics(s);
    o.known = true;
    o.accepted = true;
    o.value = opticsChoice(s, control);
    // Speaks for the clicked box alone, not for others its group switched, and needs o.value to be
    // set first.
    o.changed = o.value != (before.*(b->member));
    InvalidateResponse(s);
    if (!s.flags.StartingUp) InvalidateResults(s);
    o.changes = kOpticsChanged | Change::Results;
    return o;
}

// Runs the dialog whether or not data are already loaded, so a file can be replaced. An unknown
// command comes back with known = false.
CommitOutcome loadOpticsFile(RunState& s, std::string_view command) {
    for (const FileCommand& f : kFiles)
        if (command == f.command) return runFile(s, f);
    CommitOutcome o;
    o.known = false;
    return o;
}

}  // namespace zarp
