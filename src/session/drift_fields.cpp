/*
 * Runs the neutron capture and electron drift settings: typed text goes through one rule table,
 * and the stored values feed the capture figures and gas quantities kept in s.physics. A commit
 * applies the rule, then the field's follow-up step, then settleResults. The look-ups refresh the
 * gas first, because they search by its reduced field, and store what they find through the same
 * commit as typed text. Opening or closing the event file sets the two neutron source switches as
 * opposites.
 */
#include "session/drift_fields.h"

#include "core/text_format.h"
#include "session/field_commit.h"
#include "session/main_fields.h"
#include "session/simulation_commands.h"
#include "view/histogram_plot.h"

namespace zarp {

namespace {

using Rule = FieldRule<RunState>;

// Both tangents are arguments of the capture calculation, so without this step the stored fraction
// would belong to the old beam.
void captureAfter(RunState& s, std::string_view) {
    UpdateCaptureValues(s);
}

// select gives back the index to keep; storing it holds the field and the file's current event on
// the same number.
void indexAfter(RunState& s, std::string_view) {
    s.settings.drift.iCurNIndex = s.physics.eventFile.select(s.settings.drift.iCurNIndex);
}

void driftAfter(RunState& s, std::string_view) {
    UpdateDriftGas(s);
}

// Capture settings change a simulation only in capture mode; drift settings only with diffusion.
bool captureOn(const RunState& s) {
    return s.settings.sim.cbDrift;
}
bool diffusionOn(const RunState& s) {
    return s.settings.sim.cbFsimEleDrift;
}

// The row order matters: driftFields lists the names in it, and a close request pairs its texts
// with them by position. The speed and the diffusion coefficient must be above 0. They and the
// wavelength have no badText, while the other six name the text that replaces unreadable input.
const std::vector<Rule>& driftRules() {
    static const std::vector<Rule> rules = {
        {.name = "eTanX",
         .tref = ZARP_FIELD_TEXT(RunState, settings.drift.eTanX),
         .bad = "Ivalid input in TangentX. Setting to 0",
         .changes = Change::Capture,
         .badText = "0",
         .invalidateIf = captureOn,
         .after = captureAfter},
        {.name = "eTanY",
         .tref = ZARP_FIELD_TEXT(RunState, settings.drift.eTanY),
         .bad = "Ivalid input in TangentY. Setting to 0",
         .changes = Change::Capture,
         .badText = "0",
         .invalidateIf = captureOn,
         .after = captureAfter},
        {.name = "eSourceDistance",
         .tref = ZARP_FIELD_TEXT(RunState, settings.drift.eSourceDistance),
         .bad = "Ivalid input in Distance from MSGC plate. Setting to 10000",
         .changes = Change::Capture,
         .badText = "10000",
         .invalidateIf = captureOn},
        {.name = "iDeltaX",
         .iref = ZARP_FIELD_INT(RunState, settings.drift.iDeltaX),
         .bad = "Invalid Source X-position. Setting to 0",
         .changes = Change::Capture,
         .badText = "0",
         .invalidateIf = captureOn},
        {.name = "iDeltaY",
         .iref = ZARP_FIELD_INT(RunState, settings.drift.iDeltaY),
         .bad = "Invalid Source Y-position. Setting to 0",
         .changes = Change::Capture,
         .badText = "0",
         .invalidateIf = captureOn},
        {.name = "iCurNIndex",
         .iref = ZARP_FIELD_INT(RunState, settings.drift.iCurNIndex),
         .bad = "Invalid Index. Setting to 1",
         .changes = Change::Capture,
         .badText = "1",
         .invalidateIf = captureOn,
         .after = indexAfter},
        {.name = "eDriftSpeed",
         .tref = ZARP_FIELD_TEXT(RunState, settings.drift.eDriftSpeed),
         .bad = "Ivalid input in Electron drift speed. Resetting!",
         .changes = Change::Capture,
         .outside = "Electron drift speed should be positive. Resetting!",
         .above = 0.0,
         .invalidateIf = diffusionOn,
         .after = driftAfter},
        {.name = "eDtrans",
         .tref = ZARP_FIELD_TEXT(RunState, settings.drift.eDtrans),
         .bad = "Ivalid input in Transverse diffusion coefficient. Resetting!",
         .changes = Change::Capture,
         .outside = "Transverse diffusion coefficient should be positive. Resetting!",
         .above = 0.0,
         .invalidateIf = diffusionOn,
         .after = driftAfter},
        {.name = "eNeutrWave",
         .tref = ZARP_FIELD_TEXT(RunState, settings.drift.eNeutrWave),
         .bad = "Ivalid input in Neutron wavelength. Resetting!",
         .changes = Change::Capture,
         .invalidateIf = captureOn},
    };
    return rules;
}

// Masks out the Results bit and leaves the other bits as they were.
void clearResultsChange(CommitOutcome& o) {
    o.changes = Changes(static_cast<Change>(o.changes.bits() & ~static_cast<uint32_t>(Change::Results)));
}

}  // namespace

const std::vector<std::string>& driftFields() {
    static const std::vector<std::string> names = ruleNames(driftRules());
    return names;
}

std::string driftFieldText(const RunState& s, std::string_view control) {
    const Rule* r = findRule(driftRules(), control);
    return r ? ruleFieldText(s, *r) : std::string();
}

// An unknown name returns before the pending-edit flag is cleared. The wavelength has no follow-up
// step in its rule, because such a step returns nothing and the message about a moved wavelength
// has to reach the caller; it is handled here instead.
CommitOutcome commitDriftField(RunState& s, std::string_view control, std::string_view typed) {
    CommitOutcome o = commitWithRules(s, driftRules(), control, typed);
    if (!o.known) return o;
    s.flags.EditPending = false;
    if (control == "eNeutrWave" && o.accepted) {
        // A wavelength outside the capture table is moved to its end, with the message.
        const std::string m = UpdateCaptureValues(s);
        // The outcome then carries the moved wavelength's text, so the edit box can show what is
        // stored and not what was typed.
        if (!m.empty()) {
            o.message = m;
            o.text = s.settings.drift.eNeutrWave.text;
        }
    }
    settleResults(s, o);
    return o;
}

// A field with a message keeps the window open, but the loop goes on: the later fields are
// committed as well, and out.commits gets one entry per field in driftFields order.
DriftCloseOutcome commitDriftFieldsForClose(RunState& s, const std::vector<std::string>& texts) {
    DriftCloseOutcome out;
    const auto& names = driftFields();
    for (size_t i = 0; i < names.size(); ++i) {
        // A short list is filled up from the state: with three texts, eTanX, eTanY and
        // eSourceDistance take them and the other six are committed again with their present text.
        // That text is read inside the loop, so it already reflects the earlier commits.
        const std::string typed = i < texts.size() ? texts[i] : driftFieldText(s, names[i]);
        out.commits.push_back(commitDriftField(s, names[i], typed));
        if (!out.commits.back().message.empty()) out.mayClose = false;
    }
    return out;
}

std::string UpdateCaptureValues(RunState& s) {
    DriftSettings& d = s.settings.drift;
    const auto& det = s.settings.det;
    const CaptureValues v =
        UpdateCaptureValues(s.physics.capture, d.eNeutrWave.value, d.eTanX.value, d.eTanY.value,
                            det.eHe3pressure.value, det.eGasTemperature.value, det.DriftGap());
    s.physics.captureValues = v;
    // The text is rewritten only when the value moved, so a typed 1.80 that lies in the table
    // keeps its trailing zero. Text and value are replaced together because the window shows the
    // one and the calculation reads the other.
    if (v.wavelength != d.eNeutrWave.value)
        d.eNeutrWave = TextValue{formatGeneral(v.wavelength, 15), v.wavelength};
    return v.message;
}

// Has to run again after a change of pressure, temperature, field or gap, before EoverN or
// DiffusionRms is used.
void UpdateDriftGas(RunState& s) {
    const auto& det = s.settings.det;
    const auto& d = s.settings.drift;
    TrackState& p = s.physics;
    p.GasDensity = GasDensity(det.iCF4P.value, det.eHe3pressure.value, det.eGasTemperature.value);
    // A density of 0 would make the division infinite, so the reduced field is set to 0 then.
    p.EoverN = p.GasDensity > 0.0 ? det.eDriftField.value / p.GasDensity : 0.0;
    p.DiffusionRms = DiffusionSigma(d.eDtrans.value, det.DriftGap(), d.eDriftSpeed.value);
}

void RefreshDriftValues(RunState& s) {
    UpdateDriftGas(s);
    const DriftSettings& d = s.settings.drift;
    const auto& det = s.settings.det;
    if (!s.physics.capture.ready()) return;
    // The wavelength stays as it is: only its own commit moves it into the table.
    s.physics.captureValues =
        UpdateCaptureValues(s.physics.capture, d.eNeutrWave.value, d.eTanX.value, d.eTanY.value,
                            det.eHe3pressure.value, det.eGasTemperature.value, det.DriftGap());
    // The calculation may hand back a wavelength moved into the table; the stored one is put back
    // so that captureValues agrees with the edit field. The cross-section and mean free path
    // remain those of the calculation.
    s.physics.captureValues.wavelength = d.eNeutrWave.value;
    s.physics.captureValues.message.clear();
}

std::string OpenDriftWindow(RunState& s) {
    EnsureCaptureTables(s);
    UpdateDriftGas(s);
    return UpdateCaptureValues(s);
}

int driftChoice(const RunState& s, std::string_view control) {
    const DriftSettings& d = s.settings.drift;
    if (control == "cbMonochromNeutrons") return d.cbMonochromNeutrons ? 1 : 0;
    if (control == "cbFromEventFile") return d.cbFromEventFile ? 1 : 0;
    if (control == "pcMonoType") return d.pcMonoType;
    if (control == "cbDistUnits") return d.cbDistUnits;
    if (control == "cbSimEleDrift") return s.settings.sim.cbFsimEleDrift ? 1 : 0;
    return 0;
}

std::string driftDisplayText(const RunState& s, std::string_view c) {
    const TrackState& p = s.physics;
    const CaptureValues& v = p.captureValues;
    if (c == "eNeutronCrossSection") return s.physics.capture.ready() ? formatFixed(v.sigma, 0) : "5700";
    // A mean free path above 0 marks computed values; until then this field and the captured
    // fraction stay empty.
    if (c == "eMeanFreePath") return v.meanFreePath > 0.0 ? formatFixed(v.meanFreePath, 0) : "";
    if (c == "eFractionCaptured") return v.meanFreePath > 0.0 ? formatGeneral(v.fraction, 4) : "";
    if (c == "eRMSdev") return formatFixed(p.DiffusionRms, 1);
    if (c == "eTotDens") return formatExponent(p.GasDensity, 3);
    if (c == "eEoverN") return formatExponent(p.EoverN, 3);
    if (c == "ePrimElAtMS") return formatFixed(s.settings.calc.PrimaryElectrons, 0);
    if (c == "eSecPhPrimEl") return formatGeneral(s.settings.calc.PhotonsPerElectron, 5);
    if (c == "eEventFileName") return p.eventFile.isOpen() ? p.eventFile.path() : "";
    if (c == "eTotEvents") return p.eventFile.isOpen() ? std::to_string(p.eventFile.count()) : "";
    if (c == "eCurNData") {
        if (!p.eventFile.isOpen()) return "";
        auto& f = const_cast<NeutronEventFile&>(p.eventFile);
        const auto r = f.current();
        return r ? r->text : "";
    }
    return {};
}

CommitOutcome setDriftChoice(RunState& s, std::string_view control, int value) {
    DriftSettings& d = s.settings.drift;
    CommitOutcome o;
    o.changes = Change::Capture;
    o.accepted = true;
    if (control == "cbMonochromNeutrons" || control == "cbFromEventFile") {
        // The two switches are opposites, so both reduce to one question. cbFromEventFile with 1
        // and cbMonochromNeutrons with 0 give true; cbFromEventFile with 0 and cbMonochromNeutrons
        // with 1 give false.
        const bool fromFile = (control == "cbFromEventFile") == (value != 0);
        // Choosing the source already in use is accepted without a change, so no file dialog
        // opens.
        if (fromFile == d.cbFromEventFile) return o;
        if (fromFile) return OpenEventFile(s);
        CloseEventFile(s);
        o.changed = true;
        o.changes |= Change::Settings;  // the runs that cannot use the file are free again
    } else if (control == "pcMonoType") {
        o.changed = d.pcMonoType != value;
        d.pcMonoType = value;
    } else if (control == "cbDistUnits") {
        o.changed = d.cbDistUnits != value;
        d.cbDistUnits = value;
    } else if (control == "cbSimEleDrift") {
        // The same setting as the main window's switch, with its couplings.
        const bool before = s.settings.sim.cbFsimEleDrift;
        setChoice(s, "cbFsimEleDrift", value);
        o.changed = before != s.settings.sim.cbFsimEleDrift;
        o.changes |= Change::Settings;
    } else {
        o.known = false;
        o.accepted = false;
        return o;
    }
    if (o.changed && captureOn(s)) o.changes |= Change::Results;
    if (!o.changed) clearResultsChange(o);
    settleResults(s, o);
    return o;
}

bool driftControlEnabled(const RunState& s, std::string_view control) {
    const DriftSettings& d = s.settings.drift;
    if (control == "iCurNIndex") return d.cbFromEventFile && s.physics.eventFile.isOpen();
    // Repeated runs, area scans and mask runs cannot use the event file.
    if (control == "seNum" || control == "bSimNneutr" || control == "sbAreaSim") return !d.cbFromEventFile;
    return true;
}

// s.host must be set. The switches move to the file only after it has opened, so on failure
// accepted and changed both stay false.
CommitOutcome OpenEventFile(RunState& s) {
    DriftSettings& d = s.settings.drift;
    CommitOutcome o;
    o.changes = Change::Capture | Change::Settings;
    FileDialogRequest rq;
    rq.title = "Load neutron event file";
    rq.filter = "Data files|*.dat|Text files|*.txt|All files|*.*";
    rq.initialDir = s.ProgramDir;
    const auto path = s.host->openFileDialog(rq);
    bool opened = false;
    if (path) {
        opened = s.physics.eventFile.open(*path);
        if (!opened) o.message = "Error loading event file!";
    }
    if (!opened) {
        // Cancelled or unreadable: monochromatic neutrons as before.
        if (!d.cbFromEventFile) d.cbMonochromNeutrons = true;
        return o;
    }
    d.cbFromEventFile = true;
    d.cbMonochromNeutrons = false;
    d.EventFileName = *path;
    d.iCurNIndex = 1;
    o.accepted = o.changed = true;
    if (captureOn(s)) o.changes |= Change::Results;
    settleResults(s, o);
    return o;
}

void CloseEventFile(RunState& s) {
    DriftSettings& d = s.settings.drift;
    s.physics.eventFile.close();
    d.cbFromEventFile = false;
    d.cbMonochromNeutrons = true;
    d.EventFileName.clear();
    d.iCurNIndex = 1;
}

std::string EvalDriftSpeedCommand(RunState& s, bool heliumMix) {
    UpdateDriftGas(s);
    const DriftLookup r = EvalDriftSpeed(s.ProgramDir, heliumMix, s.physics.EoverN);
    if (!r.value) return r.message;
    const std::string text = formatGeneral(*r.value, 3);
    // The speed is stored as typed text would be, so its rule checks that it is positive and the
    // diffusion spread is recomputed. It is rounded on the way: 5.4321 is committed as 5.43.
    commitDriftField(s, "eDriftSpeed", text);
    return {};
}

// Uses the stored drift speed, so after a gas change the speed has to be evaluated before Dt for
// the two to match.
std::string EvalDtCommand(RunState& s) {
    UpdateDriftGas(s);
    const DriftLookup r = EvalDt(s.ProgramDir, s.physics.EoverN, s.settings.drift.eDriftSpeed.value,
                                 s.settings.det.eDriftField.value);
    if (!r.value) return r.message;
    commitDriftField(s, "eDtrans", formatExponent(*r.value, 3));
    return {};
}

std::string TestNeutronGeneratorCommand(RunState& s) {
    EnsureCaptureTables(s);
    if (!s.physics.capture.ready()) return {};  // reading the table showed why
    const std::string m = UpdateCaptureValues(s);
    if (!m.empty()) return m;
    const CaptureValues& v = s.physics.captureValues;
    // Written as a negation so that a NaN stops here too, and not just a zero or negative path.
    if (!(v.meanFreePath > 0.0))
        return "Data file not found: Make sure He3neutronCapture.dat is in the LIB directory";
    const auto& d = s.settings.drift;
    PlotHistogram(s.graph, TestNeutronGenerator(v.meanFreePath, s.settings.det.DriftGap(), d.eTanX.value,
                                                d.eTanY.value, s.rng));
    return {};
}

}  // namespace zarp
