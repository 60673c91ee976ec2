#include "session/main_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/built_options.h"
#include "core/text_format.h"
#include "geometry/active_pms.h"
#include "geometry/detector_couplings.h"
#include "geometry/gas_cell.h"
#include "optics/expected_photoelectrons.h"
#include "optics/pm_response.h"
#include "reconstruction/cog.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"
#include "session/array_settings.h"
#include "session/drift_fields.h"
#include "session/engine_inputs.h"
#include "session/field_commit.h"
#include "session/lrf_commands.h"
#include "session/pm_response_commands.h"
#include "session/wavelength_commands.h"
#include "session/yield_commands.h"

namespace zarp {

namespace {

using Value = FieldValue;
using Rule = FieldRule<RunState>;
constexpr Changes kNone{};
constexpr Changes kRedraw = Change::DetectorView;
constexpr Changes kGeometry = Change::Schematic;

constexpr double kNoLo = 1, kNoHi = 0;

bool crossChecksActive(const RunState& s) {
    return !s.flags.StartingUp && !s.flags.LoadingParameters;
}

// --- the gas-cell planes: the rules are the cell's (geometry/gas_cell) -------------------------
void corrected(RunState& s, Value& v, double to) {
    if (v.v != to) {
        v.v = to;
        s.flags.GeometryCorrected = true;
    }
}

int32_t typedLength(const Value& v) {
    return static_cast<int32_t>(v.v);
}

bool checkPMTtoMS(RunState& s, Value& v, CommitOutcome& o) {
    // A parameter file skips the ordering of the planes, so the plane's own floor is kept here.
    if (!crossChecksActive(s) && v.v < kMinPmPlane) {
        o.message = "MSGC-to-PMT distance should be from 2000 to 10000000 um! Resetting.";
        return false;
    }
    corrected(s, v, orderedPmPlane(s.settings.det, typedLength(v), crossChecksActive(s)));
    return true;
}

bool checkWindowThickness(RunState& s, Value& v, CommitOutcome&) {
    corrected(s, v, orderedWindowThickness(s.settings.det, typedLength(v), crossChecksActive(s)));
    return true;
}

bool checkMStoWind(RunState& s, Value& v, CommitOutcome&) {
    corrected(s, v, orderedMStoWind(s.settings.det, typedLength(v), crossChecksActive(s)));
    return true;
}

bool checkMSGCtoGrid(RunState& s, Value& v, CommitOutcome&) {
    corrected(s, v, orderedMSGCtoGrid(s.settings.det, typedLength(v), crossChecksActive(s)));
    return true;
}

// --- ranges with messages ----------------------------------------------------------------------
bool checkNN(RunState&, Value& v, CommitOutcome& o) {
    if (v.v > kMaxEventsPerLocation) {
        v.v = kMaxEventsPerLocation;
        o.message = "10 000 is the maximum number of neutrons.";
    } else if (v.v < 1) {
        v.v = 1;
        o.message = "Should be at least one neutron :)";
    }
    return true;
}

bool checkEffDP(RunState&, Value& v, CommitOutcome& o) {
    if (v.v <= 0.0 || v.v > 1.0) {
        o.message =
            "Effective detection probability should be greater than 0 and less or equal to 1. Resetting";
        return false;
    }
    return true;
}

bool checkDarkCount(RunState&, Value& v, CommitOutcome& o) {
    if (v.v < 0.0 || v.v > 1.0) {
        o.message = "Dark count probability should have value between 0 and 1! Resetting.";
        return false;
    }
    return true;
}

bool checkDriftField(RunState&, Value& v, CommitOutcome& o) {
    if (v.v == 0.0) {
        o.message = "Drift field cannot be zero!";
        return false;
    }
    return true;
}

bool checkHe3(RunState&, Value& v, CommitOutcome& o) {
    if (v.v == 0.0) {
        o.message = "He-3 pressure cannot be zero!";
        return false;
    }
    return true;
}

bool checkCF4(RunState&, Value& v, CommitOutcome& o) {
    if (v.v < 1.0) {
        v.v = 1.0;
        v.text = "1";
        o.message = "CF4 pressure should be 1 bar or more!";
    }
    return true;
}

// The gas density scales with 1 / (T + 273.15): at or below absolute zero it has no meaning and the
// straggling conversion would divide by zero.
bool checkTemperature(RunState&, Value& v, CommitOutcome& o) {
    if (v.v <= -273.15) {
        o.message = "Gas temperature must be above absolute zero (-273.15 C)! Resetting.";
        return false;
    }
    return true;
}

bool checkAnodePitch(RunState&, Value& v, CommitOutcome& o) {
    if (v.v < 100) {
        v.v = 100;
        o.message = "Too small MSGC pitch. Setting to minimum value of 100 um!";
    }
    return true;
}

bool checkThreads(RunState&, Value& v, CommitOutcome& o) {
    if (v.v < 1 || v.v > 20) {
        v.v = 1;
        o.message = "Invalid input in Number of threads. Setting to 1";
    }
    return true;
}

bool checkMaskEvents(RunState&, Value& v, CommitOutcome& o) {
    if (v.v < 1) {
        v.v = 100;
        o.message = "Invalid input of maximum number of neutrons through the mask. Resetting to 100";
    }
    return true;
}

// --- page " Misc": the random generators ---------------------------------------------------------
bool checkNRP(RunState&, Value& v, CommitOutcome&) {
    if (v.v <= 0) v.v = 1;
    return true;
}

// A typed seed restarts both generators from it.
bool checkSeed(RunState& s, Value& v, CommitOutcome&) {
    s.rng.ResetToSeed(static_cast<int32_t>(v.v));
    return true;
}

// --- lengths of the array and of the scene ----------------------------------------------------
// The LRF reaches 4000 bins of 100 um from a PM's axis: a photocathode or a PM spacing larger than
// that, or a source or an area bound farther from the centre, has no response to look up. A PM needs
// a photocathode (a size of 0 or less has none: every response would be zero) and its SiPM pixels
// a size; 100 um is below the smallest photodetector a camera is built of.
constexpr double kLrfReach = kResponseLastBin * 100.0;
constexpr double kMinPmLength = 100;
constexpr double kMaxPmPlane = 10000000;  // 10 m, the farthest plane of the cell (the drift grid's)

#define IREF(path) ZARP_FIELD_INT(RunState, settings.path)
#define TREF(path) ZARP_FIELD_TEXT(RunState, settings.path)
constexpr double kI32Lo = std::numeric_limits<int32_t>::min();
constexpr double kI32Hi = std::numeric_limits<int32_t>::max();

void afterStore(RunState& s, std::string_view name);

// The couplings of the main window's settings follow every stored value; every field is a setting
// other windows may show.
std::vector<Rule> withCouplings(std::vector<Rule> t) {
    for (Rule& r : t) {
        r.after = afterStore;
        r.changes |= Change::Settings;
    }
    return t;
}

const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = withCouplings({
        // page "  Detector setup  "
        {"iPMTtoMS", IREF(det.iPMTtoMS), nullptr, "MSGC-to-PMT distance: invalid input!", kNoLo, kNoHi,
         checkPMTtoMS, kRedraw | kGeometry, nullptr,
         "MSGC-to-PMT distance should be from 2000 to 10000000 um! Resetting.", -kNoFieldLimit, kMaxPmPlane},
        {"iWindowThickness", IREF(det.iWindowThickness), nullptr, "Window thickness: invalid input!", 1000,
         100000, checkWindowThickness, kRedraw | kGeometry},
        {"iMStoWind", IREF(det.iMStoWind), nullptr, "MSGC-to-Window distance: invalid input!", 1000, 1000000,
         checkMStoWind, kRedraw | kGeometry},
        {"iMSGCtoGrid", IREF(det.iMSGCtoGrid), nullptr, "MSGC-to-Grid distance: invalid input!", 1000,
         10000000, checkMSGCtoGrid, kGeometry},
        {"eDriftField", nullptr, TREF(det.eDriftField), "Drift field: invalid input!", kNoLo, kNoHi,
         checkDriftField, kNone},
        {"iCF4P", nullptr, TREF(det.iCF4P), "CF4 pressure: invalid input!", kNoLo, kNoHi, checkCF4, kNone},
        {"eGasTemperature", nullptr, TREF(det.eGasTemperature), "Gas temperature: invalid input!", kNoLo,
         kNoHi, checkTemperature, kNone},
        {"eHe3pressure", nullptr, TREF(det.eHe3pressure), "He-3 pressure: invalid input!", kNoLo, kNoHi,
         checkHe3, kNone},
        {"iAnodeOffset", IREF(det.iAnodeOffset), nullptr, "MSGC offset: invalid input!", 0, 1000000, nullptr,
         kRedraw},
        {"iAnodePitch", IREF(det.iAnodePitch), nullptr, "MSGC pitch: invalid input!", kI32Lo, 10000,
         checkAnodePitch, kRedraw},
        {"iNhor", IREF(det.iNhor), nullptr, "PMT in X: invalid input. Resetting!", 2, 10, nullptr, kRedraw},
        {"iNvert", IREF(det.iNvert), nullptr, "PMT in Y: invalid input. Resetting!", 2, 10, nullptr, kRedraw},
        {"iOFFPMT", IREF(det.iOFFPMT), nullptr, "Invalid PMT center-to-center input. Resetting!", kNoLo,
         kNoHi, nullptr, kRedraw, nullptr,
         "PMT center-to-center distance should be from 100 to 400000 um! Resetting.", kMinPmLength - 1,
         kLrfReach},
        {"iNumRings", IREF(det.iNumRings), nullptr, "Invalid input in # or rings. Resetting!", 1, 10, nullptr,
         kRedraw},
        {"iPMTd", IREF(det.iPMTd), nullptr, "Invalid input in PMT active diamter. Resetting!", kNoLo, kNoHi,
         nullptr, kRedraw, nullptr, "PMT active size should be from 100 to 400000 um! Resetting.",
         kMinPmLength - 1, kLrfReach},
        {"iPixelsSide", IREF(det.iPixelsSide), nullptr, "Invalid input of number of pixels. Resetting", 1,
         255, nullptr, kRedraw},
        {"edarkCountProbability", nullptr, TREF(det.edarkCountProbability),
         "Invalid input in Dark count probability! Resetting", kNoLo, kNoHi, checkDarkCount, kNone},
        // page "  Simulations  "
        {"iNE", IREF(sim.iNE), nullptr, "Invalid input in number of photons per neutron. Resetting!", 1,
         kMaxPhotonsPerNeutron, nullptr, kNone},
        {"eEffDP", nullptr, TREF(sim.eEffDP), "Ivalid input in photon detection probability. Resetting",
         kNoLo, kNoHi, checkEffDP, kNone},
        {"iSH", IREF(sim.iSH), nullptr, "Invalid input in source position X. Resetting!", kNoLo, kNoHi,
         nullptr, kRedraw, nullptr, "Source position X should be from -400000 to 400000 um! Resetting.",
         -kLrfReach - 1, kLrfReach},
        {"iSV", IREF(sim.iSV), nullptr, "Invalid input in source position Y. Resetting!", kNoLo, kNoHi,
         nullptr, kRedraw, nullptr, "Source position Y should be from -400000 to 400000 um! Resetting.",
         -kLrfReach - 1, kLrfReach},
        {"iNN", IREF(sim.iNN), nullptr, "Invalid input in number of neutrons. Resetting!", kNoLo, kNoHi,
         checkNN, kNone},
        {.name = "SimNumber",
         .iref = IREF(sim.SimNumber),
         .bad = "Invalid input in number of neutrons. Resetting!",
         .lo = 1,
         .hi = kMaxSimNumber,
         .keepsResults = true},
        {"iNumThreads", IREF(sim.iNumThreads), nullptr, "Invalid input in Number of threads. Setting to 1",
         kNoLo, kNoHi, checkThreads, kNone, "1"},
        // page "   Area  "
        {"iXfrom", IREF(sim.iXfrom), nullptr, "Invalid input in Xfrom. Resetting!", kNoLo, kNoHi, nullptr,
         kRedraw, nullptr, "Xfrom should be from -400000 to 400000 um! Resetting.", -kLrfReach - 1,
         kLrfReach},
        {"iYfrom", IREF(sim.iYfrom), nullptr, "Invalid input in Yfrom. Resetting!", kNoLo, kNoHi, nullptr,
         kRedraw, nullptr, "Yfrom should be from -400000 to 400000 um! Resetting.", -kLrfReach - 1,
         kLrfReach},
        {"iXto", IREF(sim.iXto), nullptr, "Invalid input in Xto. Resetting!", kNoLo, kNoHi, nullptr, kRedraw,
         nullptr, "Xto should be from -400000 to 400000 um! Resetting.", -kLrfReach - 1, kLrfReach},
        {"iYto", IREF(sim.iYto), nullptr, "Invalid input in Yto. Resetting!", kNoLo, kNoHi, nullptr, kRedraw,
         nullptr, "Yto should be from -400000 to 400000 um! Resetting.", -kLrfReach - 1, kLrfReach},
        {"iAreaStep", IREF(sim.iAreaStep), nullptr, "Invalid input in Area Step. Resetting!", 100, 100000,
         nullptr, kNone},
        // page "    Neutron mask   "
        {"seNum", IREF(sim.seNum), nullptr,
         "Invalid input of maximum number of neutrons through the mask. Resetting to 100", kNoLo, kNoHi,
         checkMaskEvents, kNone, "100"},
        // page " Misc"
        {"seSeed", IREF(sim.seSeed), nullptr,
         "Invalid input in Number of bins (Random gen test). Setting to 1", kNoLo, kNoHi, checkSeed, kNone,
         "1"},
        {.name = "seNRP",
         .iref = IREF(sim.seNRP),
         .bad = "Invalid input in Number of events. Resetting to 1000000",
         .check = checkNRP,
         .badText = "1000000",
         .keepsResults = true},
        {.name = "seNumBins",
         .iref = IREF(sim.seNumBins),
         .bad = "Invalid input in Number of bins (Random gen test). Resetting to 100",
         .lo = 1,
         .hi = 10000,
         .badText = "100",
         .keepsResults = true},
    });
    return table;
}

#undef IREF
#undef TREF

const Rule* findMainRule(std::string_view name) {
    return findRule(rules(), name);
}

void afterStore(RunState& s, std::string_view name) {
    auto& d = s.settings.det;
    if (name == "iPixelsSide" || name == "iPMTd") updateSipmPixels(d);
    if (name == "iNN") s.settings.dc.seCrossEvents = s.settings.sim.iNN;
    if (isCellDistance(name) && crossChecksActive(s) && keepPlanesOrdered(d))
        s.flags.GeometryCorrected = true;
}

// What follows from a committed cell setting. The stopping-power tables are built from the gas at
// every use, so the gas fields leave only the kept values to recompute: the photon-yield electron
// numbers, the gas density, E/N and diffusion spread over the drift gap, and the capture values
// (cross-section, mean free path, captured fraction) over the gap.
void recomputeAfterCellCommit(RunState& s, std::string_view c, CommitOutcome& o) {
    const bool gapMoves = c == "iMStoWind" || c == "iMSGCtoGrid";
    if (!gapMoves && !isCellGas(c)) return;
    UpdateDerived(s);
    UpdateDriftGas(s);
    // A wavelength outside the capture table is moved into it; the drift window shows it.
    if (c != "eDriftField") UpdateCaptureValues(s);
    o.changes |= Change::Capture | Change::Yield;
}

}  // namespace

CommitOutcome commitField(RunState& s, std::string_view control, std::string_view typed) {
    const Rule* r = findMainRule(control);
    if (!r) {
        CommitOutcome o;
        o.known = false;
        return o;
    }
    s.flags.EditPending = false;
    const LrfInputs before = lrfInputsOf(s);
    CommitOutcome o = commitRule(s, *r, typed);
    if (o.accepted) recomputeAfterCellCommit(s, control, o);
    settleResults(s, o);
    settleResponse(s, before, o);
    return o;
}

CommitOutcome commitMainWindowField(RunState& s, std::string_view control, std::string_view typed) {
    const LrfInputs before = lrfInputsOf(s);
    const bool gapBefore = s.settings.det.cbGap;
    const ArrayFootprint arrayBefore = arrayFootprintOf(s);
    CommitOutcome o = commitField(s, control, typed);
    if (!o.known) return o;
    // The size and pitch couple to each other: the coupled value reaches the LRF too.
    if (o.accepted && isArraySetting(control)) onArraySettingChanged(s, control, o.changed);
    // The window's thickness is in the transmission tables, and so is the gap the plane rules may
    // have put back.
    if ((o.changed && control == "iWindowThickness") || s.settings.det.cbGap != gapBefore) RecomputeOptics(s);
    settleArray(s, arrayBefore, o);
    settleResponse(s, before, o);
    // The expected photoelectrons shown beside the simulated ones follow every change.
    if (s.settings.sim.cbCompareAnalytic && o.changed) {
        showExpectedPhotoelectrons(s, false);
        o.changes |= Change::DetectorView;
    }
    return o;
}

void showExpectedPhotoelectrons(RunState& s, bool generateLrf) {
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    if (s.settings.det.cbxPMsi != 1) {
        ExpectedPhotoelectrons(s);
        return;
    }
    if (!s.flags.LrfReady && generateLrf) GenerateLrfCommand(s);
    if (s.flags.LrfReady) {
        ExpectedPhotoelectronsSipm(s);
        return;
    }
    for (int k = 0; k <= kMaxPms; ++k) s.pm.ExpectedPe[k] = 0;
    s.optics.ExpectedTotal = 0;
}

std::string fieldText(const RunState& s, std::string_view control) {
    const Rule* r = findMainRule(control);
    return r ? ruleFieldText(s, *r) : std::string();
}

const std::vector<std::string>& committableFields() {
    static const std::vector<std::string> names = ruleNames(rules());
    return names;
}

bool isRealField(std::string_view control) {
    const Rule* r = findMainRule(control);
    return r && isRealRule(*r);
}

bool acceptsKey(std::string_view control, char key) {
    return acceptsFieldKey(isRealField(control), key);
}

// ---- check boxes, combo and list boxes ------------------------------------------------------------

namespace {

using Choice = ChoiceRule<RunState>;
constexpr bool cNone = false, cInvalidate = true;

#define BREF(path) nullptr, [](RunState& r) -> bool& { return r.settings.path; }
#define CREF(path) [](RunState& r) -> int& { return r.settings.path; }, nullptr

const std::vector<Choice>& choices() {
    static const std::vector<Choice> table = {
        {"cbGap", BREF(det.cbGap), cInvalidate},
        {"cbDriftGrid", BREF(det.cbDriftGrid), cInvalidate},
        {"cbAnodes", BREF(det.cbAnodes), cInvalidate},
        {"cbShowAnodes", nullptr, [](RunState& r) -> bool& { return r.detView.cbShowAnodes; }, cNone},
        {"lbAnodesOrientation", CREF(det.lbAnodesOrientation), cInvalidate},
        {"cbWaveshifterDetConf", BREF(det.cbWaveshifterDetConf), cInvalidate},
        {"coPMTarrangement", CREF(det.coPMTarrangement), cInvalidate},
        {"lbCellType", CREF(det.lbCellType), cInvalidate},
        {"lbActiveMode", CREF(det.lbActiveMode), cInvalidate},
        {"cbActivateGain", BREF(sim.cbuseGains), cInvalidate},
        {"cbShowModGains", BREF(det.cbShowModGains), cNone},
        {"cbAreaDepCopy", BREF(sim.cbApplyArea), cInvalidate},
        {"cbLoadArea", BREF(det.cbLoadArea), cNone},
        {"cbxPMsi", CREF(det.cbxPMsi), cInvalidate},
        {"cbPMTshape", CREF(det.cbPMTshape), cInvalidate},
        {"cbPHS", BREF(sim.cbUsePHS), cInvalidate},
        {"cpActAngRespCopy", BREF(sim.cbApplyAngular), cInvalidate},
        {"cbShowPixelsOutline", BREF(det.cbShowPixelsOutline), cNone},
        {"cbApplySmearingMain", BREF(sim.cbApplySmearingMain), cInvalidate},
        {"cbDrift", BREF(sim.cbDrift), cInvalidate},
        {"cbProtTrit", BREF(sim.cbProtTrit), cInvalidate},
        {"cbFsimEleDrift", BREF(sim.cbFsimEleDrift), cInvalidate},
        {"cbWaveRes", BREF(sim.cbWaveRes), cInvalidate},
        {"cbOutWin", BREF(sim.cbOutWin), cInvalidate},
        {"cbuseGains", BREF(sim.cbuseGains), cInvalidate},
        {"cbUsePHS", BREF(sim.cbUsePHS), cInvalidate},
        {"cbApplyArea", BREF(sim.cbApplyArea), cInvalidate},
        {"cbApplyAngular", BREF(sim.cbApplyAngular), cInvalidate},
        {"coAlgorithmSelector", CREF(sim.coAlgorithmSelector), cInvalidate},
        {"cbReconstructEnenrgy", BREF(sim.cbReconstructEnenrgy), cInvalidate},
        {"cbKnowsGains", BREF(sim.cbKnowsGains), cInvalidate},
        {"cbKnowsArea", BREF(sim.cbKnowsArea), cInvalidate},
        {"cbKnowsAngle", BREF(sim.cbKnowsAngle), cInvalidate},
        {"cbResetEvents", BREF(sim.cbResetEvents), cNone},
        {"cbCompareAnalytic", BREF(sim.cbCompareAnalytic), cNone},
        {"cbActualHits", BREF(sim.cbActualHits), cNone},
        {"cbShowPMThits", BREF(sim.cbShowPMThits), cNone},
        {"cbShowOrigins", BREF(sim.cbShowOrigins), cNone},
        {"cbShowSiPMpixels", BREF(sim.cbShowSiPMpixels), cNone},
        {"cbApplyDistortionCorrection", BREF(sim.cbApplyDistortionCorrection), cInvalidate},
        {"cbShowCorrected", BREF(sim.cbShowCorrected), cNone},
        {"tbDisplayVerbosity", CREF(sim.tbDisplayVerbosity), cNone},
        {"cbRndDefault", BREF(sim.cbRndDefault), cInvalidate},
        {"cbUseRan2", BREF(sim.cbUseRan2), cInvalidate},
        {"cbParallelStreams", BREF(sim.cbParallelStreams), cInvalidate},
    };
    return table;
}

#undef BREF
#undef CREF

const Choice* findChoice(std::string_view name) {
    return findRule(choices(), name);
}

}  // namespace

bool setChoice(RunState& s, std::string_view control, int value) {
    const Choice* c = findChoice(control);
    if (!c) return false;
    auto& rs = s.settings;
    int old = choiceValue(s, control);
    const LrfInputs before = lrfInputsOf(s);
    storeChoice(s, *c, value);

    // Couplings between settings.
    auto& sim = rs.sim;
    auto& det = rs.det;
    if (!s.flags.StartingUp && !s.flags.LoadingParameters) {
        if (control == "cbApplySmearingMain" && sim.cbApplySmearingMain) sim.cbReconstructEnenrgy = true;
        if (control == "cbDrift" && !sim.cbDrift) sim.cbFsimEleDrift = false;
        if (control == "cbFsimEleDrift" && sim.cbFsimEleDrift) sim.cbDrift = true;
        if ((control == "cbProtTrit" || control == "cbDrift") && sim.cbProtTrit && sim.cbDrift)
            sim.cbReconstructEnenrgy = true;
    }
    // Stopping in CF4 is the track window's face of the tracks switch.
    if (control == "cbProtTrit") rs.tracks.cbCF4stopping = sim.cbProtTrit;
    if (control == "cbxPMsi" && det.cbxPMsi == 1) {
        // SiPMs are square and have no area response map.
        det.cbPMTshape = 1;
        det.cbLoadArea = false;
        sim.cbApplyArea = false;
    }
    if (control == "cbxPMsi" && det.cbxPMsi != 1) sim.cbShowSiPMpixels = false;
    if (control == "coPMTarrangement") s.pm.FromTable = det.coPMTarrangement == 7;
    if (control == "cbGap") applyGapRule(det);
    // The strips are shown on the detector view as soon as they are switched on.
    if (control == "cbAnodes") s.detView.cbShowAnodes = det.cbAnodes;
    // The generator boxes act like a pair of radio buttons that can both be cleared: checking one
    // selects its generator and restarts it from seSeed; clearing one keeps the choice in force.
    if (control == "cbRndDefault" && sim.cbRndDefault) {
        sim.cbUseRan2 = false;
        s.rng.UseRan2 = false;
        s.rng.ResetToSeed(sim.seSeed);
    }
    if (control == "cbUseRan2" && sim.cbUseRan2) {
        sim.cbRndDefault = false;
        s.rng.UseRan2 = true;
        s.rng.ResetToSeed(sim.seSeed);
    }

    if (c->invalidates && old != value && !s.flags.StartingUp) InvalidateResults(s);
    CommitOutcome unused;
    settleResponse(s, before, unused);
    return true;
}

CommitOutcome setMainWindowChoice(RunState& s, std::string_view control, int value) {
    CommitOutcome o;
    const int old = choiceValue(s, control);
    const LrfInputs before = lrfInputsOf(s);
    const ArrayFootprint arrayBefore = arrayFootprintOf(s);
    if (control == "coAlgorithmSelector") {
        // The method rules: Least Squares needs a radial LRF, the automatic stretch a stretched CoG.
        const MethodChoice c = SelectMethod(s, value);
        o.message = c.message;
        o.changes |= Change::Algorithms;  // the automatic stretch is for Stretched CoG only
        if (c.openAlgWindow) o.changes |= Change::Lrf | Change::Algorithms;
    } else {
        o.known = setChoice(s, control, value);
    }
    if (isArraySetting(control)) onArraySettingChanged(s, control, old != value);
    if ((control == "cbApplyAngular" || control == "cpActAngRespCopy") && old != value) ApplyAngularSwitch(s);
    // The wavelength-resolved optics and its waveshifters; the window's tables follow the window, and
    // rebuilt tables leave the LRF not ready.
    const bool readyBeforeOptics = s.flags.LrfReady;
    if (control == "cbWaveRes" && old != value) o.message = SetWavelengthResolved(s, value != 0);
    if (control == "cbWaveshifterDetConf" && old != value) o.message = SetWaveshiftersActive(s, value != 0);
    if ((control == "cbGap" || control == "cbOutWin") && old != value) RecomputeOptics(s);
    // The grid box decides which plane bounds the drift gap: the commit of that plane runs again.
    if (control == "cbDriftGrid") {
        const auto& d = s.settings.det;
        const CommitOutcome plane = d.cbDriftGrid
                                        ? commitField(s, "iMSGCtoGrid", std::to_string(d.iMSGCtoGrid))
                                        : commitField(s, "iMStoWind", std::to_string(d.iMStoWind));
        o.changes |= plane.changes | Change::Schematic;
    }
    if (control == "cbAnodes") o.changes |= Change::Schematic | Change::DetectorView;
    if (control == "cbShowAnodes") o.changes |= Change::DetectorView;
    if (s.flags.LrfReady != readyBeforeOptics) o.changes |= Change::Lrf;
    if (control == "cbCompareAnalytic" && value != 0) {
        const bool lrfWasReady = s.flags.LrfReady;
        showExpectedPhotoelectrons(s, true);
        o.changes |= Change::DetectorView;
        if (s.flags.LrfReady != lrfWasReady) o.changes |= Change::Lrf;
    }
    // A layout preset writes the PM size, shape and type, and the angular switch, in one go.
    settleArray(s, arrayBefore, o);
    settleResponse(s, before, o);
    o.accepted = true;
    o.changed = old != value;
    o.value = choiceValue(s, control);
    o.changes |= Change::Settings;
    return o;
}

int choiceValue(const RunState& s, std::string_view control) {
    const Choice* c = findChoice(control);
    return c ? choiceRuleValue(s, *c) : 0;
}

int shownChoiceValue(const RunState& s, std::string_view control) {
    return optionBuilt(control) ? choiceValue(s, control) : 0;
}

const std::vector<std::string>& choiceControls() {
    static const std::vector<std::string> names = ruleNames(choices());
    return names;
}

bool controlEnabled(const RunState& s, std::string_view c) {
    const auto& det = s.settings.det;
    const auto& sim = s.settings.sim;
    const bool sipm = det.cbxPMsi == 1;
    if (!optionBuilt(c)) return false;
    if (c == "cbGap") return gapEditable(det);
    if (c == "iMSGCtoGrid") return det.cbDriftGrid;
    if (c == "lbAnodesOrientation" || c == "iAnodeOffset" || c == "iAnodePitch" || c == "cbShowAnodes")
        return det.cbAnodes;
    if (c == "iNumRings") return det.lbActiveMode == 0;
    if (c == "cbShowSiPMpixels") return sipm;
    if (c == "cbPMTshape") return !sipm;  // SiPMs are square
    if (c == "cbLoadArea") return !sipm;
    if (c == "cbAreaDepCopy" || c == "cbApplyArea") {
        if (sipm) return false;
        return s.pm.allEnabledHaveAreaMaps();
    }
    if (c == "cbPHS" || c == "cbUsePHS") return s.flags.PhsLoaded;
    if (c == "cpActAngRespCopy" || c == "cbApplyAngular") return s.flags.AngularLoaded;
    if (c == "cbKnowsGains") return sim.cbuseGains;
    if (c == "cbKnowsArea") return sim.cbApplyArea;
    if (c == "cbKnowsAngle") return sim.cbApplyAngular;
    if (c == "cbShowCorrected") return s.view.cbShowCorrectedEnabled;
    // Mask runs cannot use the neutron event file.
    if (c == "seNum") return !s.settings.drift.cbFromEventFile;
    // Loaded data are reconstructed by the method of the data page, on the array of their file.
    if (c == "coAlgorithmSelector") return s.flags.SimulationMode;
    if (c == "coPMTarrangement") return s.expView.coPMTarrangementEnabled;
    return true;
}

MethodChoice SelectMethod(RunState& s, int method) {
    MethodChoice o;
    auto& alg = s.settings.alg;
    if (method == kLeastSquares && s.lrf.Mode2D) {
        o.message = "This algorithm cannot be used with 2D response mode! Switching to 1D mode";
        o.openAlgWindow = true;
        alg.cbForce2Dresponse = false;
        alg.cbForce1Dresponse = true;
        s.lrf.Mode2D = false;
        InvalidateResponse(s);
    }
    setChoice(s, "coAlgorithmSelector", method);
    if (method != kStretchedCoG) alg.cbAutomaticStrech = false;
    return o;
}

}  // namespace zarp
