#include "session/parameter_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "core/file_io.h"
#include "core/text_format.h"
#include "geometry/detector_couplings.h"
#include "geometry/pm_layout.h"
#include "persistence/parameter_side_files.h"
#include "session/main_fields.h"
#include "session/pm_response_commands.h"

namespace fs = std::filesystem;

namespace zarp {

namespace {

constexpr int32_t kSpinMax = 2147483647;

const char* onOff(bool b) {
    return b ? "on" : "off";
}
const char* yesNo(bool b) {
    return b ? "yes" : "no";
}
const char* YesNo(bool b) {
    return b ? "Yes" : "No";
}

// The CF4 pressure is written as the shortest decimal text that reads back as the same number.
std::string shortestDecimal(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---- the keys that map to one setting ------------------------------------------------------------
// One entry per key drives both the writer (the value line) and the reader. Keys with arrays, PM
// tables, side files, labelled lines or an order of their own keep their own code below.

enum class KeyKind {
    Field,         // a main-window edit field: written as it shows, read through its rule
    Choice,        // a main-window combo or list box: its index, read in [lo, hi], set through its rule
    Flag,          // a main-window check box: a word, set through its rule
    Spin,          // an integer spin box: kept within [lo, hi] as the box does
    Integer,       // an integer in [lo, hi]; anything else is refused with a message
    Text,          // a real edit box, kept as its text
    Bool,          // a check box stored as read
    WindowField,   // a satellite window's real field through its rule
    WindowSpin,    // a satellite window's integer field through its rule, else its range
    WindowFlag,    // a satellite window's check box through its change rule, else stored
    WindowChoice,  // a satellite window's combo box through its change rule, else stored
};

struct ParameterKey {
    const char* key;
    KeyKind kind;
    const char* control = nullptr;  // the control whose rule reads the value
    int32_t& (*iref)(RunState&) = nullptr;
    TextValue& (*tref)(RunState&) = nullptr;
    bool& (*bref)(RunState&) = nullptr;
    const char* on = "yes";  // the words of a check box
    const char* off = "no";
    bool checked = false;  // the first word checks, anything else unchecks; else each word sets its state
    int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    bool shortest = false;  // written as the shortest decimal that reads back as the same number
};

#define I_(path) [](RunState& s) -> int32_t& { return s.path; }
#define T_(path) [](RunState& s) -> TextValue& { return s.path; }
#define B_(path) [](RunState& s) -> bool& { return s.path; }

using K = KeyKind;

const std::vector<ParameterKey>& parameterKeys() {
    static const std::vector<ParameterKey> keys = {
        // PM array
        {.key = "Square/Hexagonal", .kind = K::Choice, .control = "lbCellType", .lo = 0, .hi = 1},
        {.key = "NofPMThor", .kind = K::Field, .control = "iNhor"},
        {.key = "TypeOfActivePMTs", .kind = K::Choice, .control = "lbActiveMode", .lo = 0, .hi = 1},
        {.key = "NumOfRings", .kind = K::Field, .control = "iNumRings"},
        {.key = "Scale", .kind = K::Spin, .iref = I_(detView.seMagni), .lo = 1, .hi = 1000000},
        {.key = "NumOfThreads", .kind = K::Field, .control = "iNumThreads"},
        {.key = "Rotation",
         .kind = K::Bool,
         .bref = B_(optics.RotateAreaFiles),
         .on = "on",
         .off = "off",
         .checked = true},
        // light
        {.key = "Nphotons", .kind = K::Field, .control = "iNE"},
        {.key = "Nneutrons", .kind = K::Field, .control = "iNN"},
        // PMs
        {.key = "PhotocathodeShape", .kind = K::Choice, .control = "cbPMTshape", .lo = 0, .hi = 2},
        {.key = "PMTdiameter", .kind = K::Field, .control = "iPMTd"},
        {.key = "OffPMT", .kind = K::Field, .control = "iOFFPMT"},
        {.key = "PMTtoMS", .kind = K::Field, .control = "iPMTtoMS"},
        {.key = "SiPM pixels per cell", .kind = K::Field, .control = "iPixelsSide"},
        {.key = "Dark count probability", .kind = K::Field, .control = "edarkCountProbability"},
        // area scans
        {.key = "MSsize", .kind = K::Spin, .iref = I_(settings.dc.iMSsize), .lo = 0, .hi = kSpinMax},
        {.key = "AreaStep", .kind = K::Field, .control = "iAreaStep"},
        {.key = "AreaCross", .kind = K::Spin, .iref = I_(settings.dc.seAreaCross), .lo = 100, .hi = 10000000},
        {.key = "CrossEvents",
         .kind = K::Spin,
         .iref = I_(settings.dc.seCrossEvents),
         .lo = 1,
         .hi = 100000000},
        {.key = "Elemetary/Full", .kind = K::Integer, .iref = I_(settings.dc.ListBox2), .lo = 0, .hi = 1},
        {.key = "Grid/Individual", .kind = K::Integer, .iref = I_(settings.dc.lbAreaDist), .lo = 0, .hi = 1},
        // the display of the scan's maps on the detector view
        {.key = "ResolutionMapXY", .kind = K::Integer, .iref = I_(settings.dc.ListBox3), .lo = 0, .hi = 1},
        {.key = "ShowResolution",
         .kind = K::Bool,
         .bref = B_(settings.dc.cbShowRes),
         .on = "on",
         .off = "off"},
        {.key = "ShowReconstruction",
         .kind = K::Bool,
         .bref = B_(settings.dc.cbShowDist),
         .on = "on",
         .off = "off"},
        {.key = "ShowVectors",
         .kind = K::Bool,
         .bref = B_(settings.dc.cbShowVectors),
         .on = "on",
         .off = "off"},
        // anodes
        {.key = "ActivateAnodes", .kind = K::Flag, .control = "cbAnodes"},
        {.key = "MSpitch", .kind = K::Field, .control = "iAnodePitch"},
        {.key = "AnodesOffset", .kind = K::Field, .control = "iAnodeOffset"},
        {.key = "AnodesVertical/Horizontal",
         .kind = K::Choice,
         .control = "lbAnodesOrientation",
         .lo = 0,
         .hi = 1},
        // reconstruction
        {.key = "ReconstructionMethod",
         .kind = K::WindowChoice,
         .control = "coAlgorithmSelector",
         .iref = I_(settings.sim.coAlgorithmSelector),
         .lo = 0,
         .hi = 3},
        {.key = "Forced1D?",
         .kind = K::WindowFlag,
         .control = "cbForce1Dresponse",
         .bref = B_(settings.alg.cbForce1Dresponse),
         .checked = true},
        {.key = "Forced2D?",
         .kind = K::WindowFlag,
         .control = "cbForce2Dresponse",
         .bref = B_(settings.alg.cbForce2Dresponse),
         .checked = true},
        {.key = "ResponseAreaStep",
         .kind = K::WindowSpin,
         .control = "TAlgForm.iAreaStep",
         .iref = I_(settings.alg.iAreaStep),
         .lo = 1,
         .hi = 10000},
        {.key = "ReconstructEnergy", .kind = K::Flag, .control = "cbReconstructEnenrgy", .checked = true},
        {.key = "SearchZone",
         .kind = K::WindowSpin,
         .control = "seSearchZone",
         .iref = I_(settings.alg.seSearchZone),
         .lo = 2000,
         .hi = 40000},
        {.key = "StartFromCoG?",
         .kind = K::WindowFlag,
         .control = "cbStartFromCoG",
         .bref = B_(settings.alg.cbStartFromCoG),
         .checked = true},
        {.key = "ContractingGrid?",
         .kind = K::WindowFlag,
         .control = "cbContractingGrid",
         .bref = B_(settings.alg.cbContractingGrid),
         .checked = true},
        {.key = "KnowsGains", .kind = K::Flag, .control = "cbKnowsGains", .checked = true},
        {.key = "KnowsArea", .kind = K::Flag, .control = "cbKnowsArea", .checked = true},
        {.key = "KnowsAngular", .kind = K::Flag, .control = "cbKnowsAngle", .checked = true},
        {.key = "StrechInX",
         .kind = K::WindowField,
         .control = "eStrechX",
         .tref = T_(settings.alg.eStrechX)},
        {.key = "StrechInY",
         .kind = K::WindowField,
         .control = "eStrechY",
         .tref = T_(settings.alg.eStrechY)},
        {.key = "LMSmaxIterations",
         .kind = K::WindowSpin,
         .control = "iMaxNumberIterationsMLS",
         .iref = I_(settings.alg.iMaxNumberIterationsMLS),
         .lo = 1,
         .hi = 10000},
        {.key = "LMSexitParameter",
         .kind = K::WindowSpin,
         .control = "iMLSexitCriterium",
         .iref = I_(settings.alg.iMLSexitCriterium),
         .lo = 1,
         .hi = 10000},
        {.key = "LMSmaxStep",
         .kind = K::Spin,
         .iref = I_(settings.alg.iLMSnormalStep),
         .lo = 1,
         .hi = kSpinMax},
        {.key = "LMSiterationsWith1000step",
         .kind = K::Spin,
         .iref = I_(settings.alg.iIterationWithLargeStep),
         .lo = 0,
         .hi = kSpinMax},
        {.key = "AvRangeDeriv",
         .kind = K::WindowSpin,
         .control = "iDerAvRange",
         .iref = I_(settings.alg.iDerAvRange),
         .lo = 100,
         .hi = 100000},
        {.key = "PartialStepCap",
         .kind = K::WindowSpin,
         .control = "iPartialStepCap",
         .iref = I_(settings.alg.iPartialStepCap),
         .lo = 1,
         .hi = 1000000},
        {.key = "EnergyCalcAlgorithm",
         .kind = K::WindowChoice,
         .control = "cbxEnergyLS",
         .iref = I_(settings.alg.cbxEnergyLS),
         .lo = 0,
         .hi = 1},
        {.key = "BackrSigma",
         .kind = K::WindowSpin,
         .control = "iSigmaBackground",
         .iref = I_(settings.alg.iSigmaBackground),
         .lo = 0,
         .hi = kSpinMax},
        // optics
        {.key = "Refraction", .kind = K::Flag, .control = "cbOutWin", .on = "on", .off = "off"},
        {.key = "WindowThickness", .kind = K::Field, .control = "iWindowThickness"},
        // Stored as read: whether the gap may differ from "checked" is decided once every plane
        // distance is known.
        {.key = "gasGap", .kind = K::Bool, .bref = B_(settings.det.cbGap), .on = "on", .off = "off"},
        {.key = "GridNormTransmission", .kind = K::Text, .tref = T_(settings.optics.eGridNormTransm)},
        {.key = "EDP", .kind = K::Field, .control = "eEffDP"},
        // gas and tracks
        {.key = "DistortionCorr",
         .kind = K::Flag,
         .control = "cbApplyDistortionCorrection",
         .on = "on",
         .off = "off"},
        {.key = "CF4",
         .kind = K::Field,
         .control = "iCF4P",
         .tref = T_(settings.det.iCF4P),
         .shortest = true},
        {.key = "Prot-TritTracks", .kind = K::Flag, .control = "cbProtTrit", .on = "on", .off = "off"},
        {.key = "AccountHeStopping?", .kind = K::Bool, .bref = B_(settings.tracks.cbIncludeHe3stopping)},
        {.key = "LongitudStraggle",
         .kind = K::Bool,
         .bref = B_(settings.tracks.cbLongitudinalStruggling),
         .on = "on",
         .off = "off"},
        {.key = "PLongStraggle", .kind = K::Text, .tref = T_(settings.tracks.eLongP)},
        {.key = "TLongStraggle", .kind = K::Text, .tref = T_(settings.tracks.eLongT)},
        {.key = "LateralStraggle",
         .kind = K::Bool,
         .bref = B_(settings.tracks.cbLateralStruggling),
         .on = "on",
         .off = "off"},
        {.key = "PLatStraggle", .kind = K::Text, .tref = T_(settings.tracks.eLatP)},
        {.key = "TLatStraggle", .kind = K::Text, .tref = T_(settings.tracks.eLatT)},
        {.key = "NeutronDrift+Anodes", .kind = K::Flag, .control = "cbDrift", .on = "on", .off = "off"},
        // source and area
        {.key = "XS", .kind = K::Field, .control = "iSH"},
        {.key = "YS", .kind = K::Field, .control = "iSV"},
        {.key = "Xfrom", .kind = K::Field, .control = "iXfrom"},
        {.key = "Xto", .kind = K::Field, .control = "iXto"},
        {.key = "Yfrom", .kind = K::Field, .control = "iYfrom"},
        {.key = "Yto", .kind = K::Field, .control = "iYto"},
        // capture and drift
        {.key = "MSGCtoWind", .kind = K::Field, .control = "iMStoWind"},
        {.key = "MSGCtoGrid", .kind = K::Field, .control = "iMSGCtoGrid"},
        {.key = "DriftGrid?",
         .kind = K::Flag,
         .control = "cbDriftGrid",
         .on = "Yes",
         .off = "No",
         .checked = true},
        {.key = "Efield", .kind = K::Field, .control = "eDriftField"},
        {.key = "MonochromNeutrons?", .kind = K::Bool, .bref = B_(settings.drift.cbMonochromNeutrons)},
        {.key = "NeutronWavelength", .kind = K::Text, .tref = T_(settings.drift.eNeutrWave)},
        {.key = "HePressure", .kind = K::Field, .control = "eHe3pressure"},
        {.key = "GasT", .kind = K::Field, .control = "eGasTemperature"},
        {.key = "tanX", .kind = K::Text, .tref = T_(settings.drift.eTanX)},
        {.key = "tanY", .kind = K::Text, .tref = T_(settings.drift.eTanY)},
        {.key = "DeltaX", .kind = K::Integer, .iref = I_(settings.drift.iDeltaX)},
        {.key = "DeltaY", .kind = K::Integer, .iref = I_(settings.drift.iDeltaY)},
        {.key = "Distance", .kind = K::Text, .tref = T_(settings.drift.eSourceDistance)},
        {.key = "um/mm/m", .kind = K::Integer, .iref = I_(settings.drift.cbDistUnits), .lo = 0, .hi = 2},
        {.key = "TransverseDiffusion?", .kind = K::Flag, .control = "cbFsimEleDrift", .checked = true},
        {.key = "DriftSpeed", .kind = K::Text, .tref = T_(settings.drift.eDriftSpeed)},
        {.key = "Dt", .kind = K::Text, .tref = T_(settings.drift.eDtrans)},
        // waveshifters
        {.key = "MolarConcentration", .kind = K::Text, .tref = T_(settings.optics.eWSHmolarConc)},
        {.key = "EffectiveThicknessUM", .kind = K::Text, .tref = T_(settings.optics.eWSHeffThick)},
        {.key = "g/mol", .kind = K::Text, .tref = T_(settings.optics.eGMol)},
        {.key = "FlourQY", .kind = K::Text, .tref = T_(settings.optics.eFluorQY)},
        {.key = "Activated?",
         .kind = K::Bool,
         .bref = B_(settings.optics.cbUseWaveshifterWave),
         .checked = true},
        // mask
        {.key = "MicronsPerPix:",
         .kind = K::Spin,
         .iref = I_(settings.mask.iMicronsPerPix),
         .lo = 1,
         .hi = 40000},
        {.key = "Angle:", .kind = K::Text, .tref = T_(settings.mask.eMaskAngle)},
        // photons per neutron
        {.key = "EnPerNeutron", .kind = K::WindowField, .control = "Edit3", .tref = T_(settings.calc.Edit3)},
        {.key = "Omega", .kind = K::WindowField, .control = "iW", .tref = T_(settings.calc.iW)},
        {.key = "GasGain", .kind = K::WindowField, .control = "iGain", .tref = T_(settings.calc.iGain)},
        {.key = "CollectionFactor",
         .kind = K::WindowField,
         .control = "eCollectionFactor",
         .tref = T_(settings.calc.eCollectionFactor)},
        {.key = "PhPerEl", .kind = K::WindowField, .control = "iPhEl", .tref = T_(settings.calc.iPhEl)},
        // random generators
        {.key = "RandomSeed", .kind = K::Field, .control = "seSeed"},
        {.key = "ParallelStreams", .kind = K::Flag, .control = "cbParallelStreams", .on = "on", .off = "off"},
    };
    return keys;
}

#undef I_
#undef T_
#undef B_

const ParameterKey* findParameterKey(std::string_view key) {
    for (const ParameterKey& k : parameterKeys())
        if (key == k.key) return &k;
    return nullptr;
}

// The value line of a table key for the current set-up.
std::string keyValueText(RunState& s, const ParameterKey& k) {
    switch (k.kind) {
        case K::Field:
            if (k.shortest) return shortestDecimal(k.tref(s).value);
            return fieldText(s, k.control);
        case K::Choice:
            return std::to_string(choiceValue(s, k.control));
        case K::Flag:
            return choiceValue(s, k.control) != 0 ? k.on : k.off;
        case K::Spin:
        case K::Integer:
        case K::WindowSpin:
        case K::WindowChoice:
            return std::to_string(k.iref(s));
        case K::Text:
        case K::WindowField:
            return k.tref(s).text;
        case K::Bool:
        case K::WindowFlag:
            return k.bref(s) ? k.on : k.off;
    }
    return {};
}

// A data file the set-up refers to: its name goes into the parameter file, the file itself is copied.
struct DataCopy {
    std::string source;
    std::string failure;  // message before the folder name
};

class Writer {
public:
    explicit Writer(RunState& s) : s_(s) {}

    std::string text;
    std::vector<DataCopy> copies;
    bool centres = false, area = false, gains = false, disabled = false;
    // The area files written: the detector view's list, and any file a PM took its map from that is
    // not on it; each PM's index into it (slot 0 unused).
    std::vector<std::string> areaFiles;
    std::vector<int> areaIndex;

    void line(const std::string& l) {
        text += l;
        text += "\r\n";
    }
    void key(const char* k, const std::string& v) {
        line(k);
        line(v);
    }
    void key(const char* k, long long v) { key(k, std::to_string(v)); }
    // A key of the table with its value as the table writes it.
    void put(const char* k) { key(k, keyValueText(s_, *findParameterKey(k))); }
    void sep() { line(kParameterSeparator); }
    // A referenced data file: the bare name, and a copy with the general failure message.
    void file(const std::string& path) {
        line(bareName(path));
        copies.push_back({path, "Failed to copy " + bareName(path) + " to the "});
    }
    // A data file with its own failure message.
    void file(const std::string& path, const char* failure) {
        line(bareName(path));
        copies.push_back({path, failure});
    }

    void write() {
        const RunSettings& r = s_.settings;
        const DetectorSettings& d = r.det;
        const SimulationSettings& m = r.sim;
        const OpticsSettings& o = r.optics;
        const PmArray& pm = s_.pm;

        line(kParameterFileHeader);
        line(std::string("Program version: ") + kParameterFileVersion);
        line("Local time (d-m-y h:m:s): " + formatDateTime(s_.host->now()));
        line("");
        sep();

        key("NumberOfPMTs", pm.Count);
        key("PM type", d.cbxPMsi);
        key("ArrayConfiguration", d.coPMTarrangement);
        if (d.coPMTarrangement == 7) {
            key("PMTpositionsFile", kPmCentresFile);
            centres = true;
        }
        sep();
        const bool generated = s_.flags.GeneratedLayout;
        if (generated && d.coPMTarrangement != 7) {
            put("Square/Hexagonal");
            put("NofPMThor");
            key("NofPMTvert", d.iNvert);
        }
        if (generated) {
            put("TypeOfActivePMTs");
            put("NumOfRings");
            put("Scale");
            put("NumOfThreads");
            put("Rotation");
            sep();
        }
        put("Nphotons");
        put("Nneutrons");
        if (m.cbApplySmearingMain) {
            line("Smearing");
            line("on");
            key("SmearingWidth", r.calc.eSmearingPercent.text);
        } else {
            key("Smearing", "off");
        }
        sep();
        put("PhotocathodeShape");
        put("PMTdiameter");
        put("OffPMT");
        put("PMTtoMS");
        sep();
        if (d.cbxPMsi == 1) {
            put("SiPM pixels per cell");
            put("Dark count probability");
            sep();
        }
        put("MSsize");
        put("AreaStep");
        put("AreaCross");
        put("CrossEvents");
        put("Elemetary/Full");
        put("Grid/Individual");
        key("SmallScaleZoom", 0);
        // The display of the scan's maps, each only when it differs from its start-up state: a file
        // of the display as it starts is the file it always was, and a file without the keys loads
        // with that display.
        if (r.dc.ListBox3 != 0) put("ResolutionMapXY");
        if (r.dc.cbShowRes) put("ShowResolution");
        if (r.dc.cbShowDist) put("ShowReconstruction");
        if (r.dc.cbShowVectors) put("ShowVectors");
        sep();
        put("ActivateAnodes");
        put("MSpitch");
        put("AnodesOffset");
        put("AnodesVertical/Horizontal");
        sep();
        put("ReconstructionMethod");
        put("Forced1D?");
        put("Forced2D?");
        put("ResponseAreaStep");
        put("ReconstructEnergy");
        put("SearchZone");
        put("StartFromCoG?");
        // Only when on: a file without the key loads with the full grids, as files always did.
        if (r.alg.cbContractingGrid) put("ContractingGrid?");
        put("KnowsGains");
        put("KnowsArea");
        put("KnowsAngular");
        put("StrechInX");
        put("StrechInY");
        put("LMSmaxIterations");
        put("LMSexitParameter");
        put("LMSmaxStep");
        put("LMSiterationsWith1000step");
        put("AvRangeDeriv");
        put("PartialStepCap");
        put("EnergyCalcAlgorithm");
        put("BackrSigma");
        sep();
        put("Refraction");
        put("WindowThickness");
        put("gasGap");
        line("CustomSpectrum/CF4-5bar");
        if (o.cbUseCustomSpectrum) {
            line("0");
            line("CustomSpectrumFile:");
            file(o.CustomSpectrumFile);
        } else {
            line("1");
        }
        line("PMT-CustomQEdata?");
        if (o.cbCustomComposite) {
            line("yes");
            line("CustomQEFile:");
            file(o.CustomQEFile);
        } else {
            line("no");
            key("S20/Bialkali", o.cbS20 ? 0 : 1);
            key("BK7/FusedSilica", o.cbBorosilicate ? 0 : 1);
        }
        line("PredefinedWindowMaterial?");
        if (o.cbLoadWindBor || o.cbLoadWindFus) {
            line("yes");
            key("BK7/FusedSilica", o.cbLoadWindBor ? 0 : 1);
        } else {
            line("no");
            line("CustomRefraction?");
            if (o.cbLoadRefrIndex) {
                line("yes");
                line("CustomRefractionFile:");
                file(o.CustomRefractionFile);
            } else {
                line("no");
                key("refractionIndex", o.eRefrIndex.text);
            }
            line("CustomTransmission?");
            if (o.cbLoadCustomWTr) {
                line("yes");
                line("CustomTransmissionFile:");
                file(o.CustomTransmissionFile);
            } else {
                line("no");
                key("Transmission", o.eFixedWTr.text);
            }
        }
        put("GridNormTransmission");
        key("AngleIndependentGridTransmission?", YesNo(o.cbAngleIndependent));
        sep();
        put("EDP");
        key("EDPmode/Full", m.cbWaveRes ? "1" : "0");
        sep();
        key("AreaResponse", onOff(m.cbApplyArea));
        if (m.cbApplyArea) {
            area = true;
            areaFiles = o.AreaFiles;
            areaIndex.assign(static_cast<size_t>(pm.Count) + 1, -1);
            for (int i = 1; i <= pm.Count; ++i) {
                if (pm.AreaFile[i] == -1) continue;
                const std::string& f = s_.optics.AreaFileName[i];
                auto at = std::find(areaFiles.begin(), areaFiles.end(), f);
                if (at == areaFiles.end()) at = areaFiles.insert(areaFiles.end(), f);
                areaIndex[i] = static_cast<int>(at - areaFiles.begin());
            }
            for (const std::string& f : areaFiles)
                copies.push_back({f, "Failed to copy " + bareName(f) + " to the "});
        }
        sep();
        if (m.cbApplyAngular) {
            key("AngularResponse", "on");
            line("Angular data file name:");
            file(o.AngularFile, "Failed to copy the angular data file to the ");
        } else {
            key("AngularResponse", "off");
        }
        sep();
        put("DistortionCorr");
        put("CF4");
        put("Prot-TritTracks");
        put("AccountHeStopping?");
        put("LongitudStraggle");
        put("PLongStraggle");
        put("TLongStraggle");
        put("LateralStraggle");
        put("PLatStraggle");
        put("TLatStraggle");
        put("NeutronDrift+Anodes");
        sep();
        put("XS");
        put("YS");
        put("Xfrom");
        put("Xto");
        put("Yfrom");
        put("Yto");
        sep();
        const DriftSettings& dr = r.drift;
        put("MSGCtoWind");
        put("MSGCtoGrid");
        put("DriftGrid?");
        put("Efield");
        put("MonochromNeutrons?");
        if (dr.cbMonochromNeutrons) {
            put("NeutronWavelength");
            put("HePressure");
            put("GasT");
            key("Parallel/Point", dr.pcMonoType == 0 ? 0 : 1);
            if (dr.pcMonoType == 0) {
                put("tanX");
                put("tanY");
            } else {
                put("DeltaX");
                put("DeltaY");
                put("Distance");
                put("um/mm/m");
            }
        }
        line("NeutronsFromFile?");
        if (dr.cbFromEventFile) {
            line("yes");
            line("EventFileName");
            file(dr.EventFileName, "Failed to copy the neutron event file to the ");
        } else {
            line("no");
        }
        sep();
        put("TransverseDiffusion?");
        put("DriftSpeed");
        put("Dt");
        sep();
        line("Waveshifters?");
        if (d.cbWaveshifterDetConf) {
            line("yes");
            line("EmissionSpectrumFile");
            file(o.eCustomWSHemissionfile, "Failed to copy the waveshifter emission file to the ");
            if (o.cbLoadCE) {
                line("LoadedConversionEfficiencyFile");
                file(o.eWSHcustomConvEff, "Failed to copy the conversion efficiency file to the ");
            }
            if (o.cbLoadAbsData) {
                line("AbsorptionDataMode");
                line("AbsorptionFile");
                file(o.eWSHAbsCoeff, "Failed to copy the absorption data file to the ");
                put("MolarConcentration");
                put("EffectiveThicknessUM");
                put("g/mol");
            }
            put("FlourQY");
            put("Activated?");
        } else {
            line("no");
        }
        sep();
        line("PHSon?");
        if (m.cbUsePHS) {
            line("yes");
            line("PHSfile:");
            file(o.ePHSfilename, "Failed to copy the file with PMT pulse height spectrum to the ");
        } else {
            line("no");
        }
        key("GainsOn?", yesNo(m.cbuseGains));
        gains = m.cbuseGains;
        sep();
        for (int i = 1; i <= pm.Count; ++i) disabled = disabled || pm.Disabled[i];
        key("DisabledPMTs", yesNo(disabled));
        const MaskSettings& mk = r.mask;
        if (mk.MaskLoaded) {
            line("MaskLoaded");
            line("MaskFile:");
            line(bareName(mk.MaskFile));
            key("MaskX:", mk.iMaskX);
            key("MaskY:", mk.iMaskY);
            put("MicronsPerPix:");
            put("Angle:");
        }
        sep();
        put("EnPerNeutron");
        put("Omega");
        put("GasGain");
        put("CollectionFactor");
        put("PhPerEl");
        sep();
        key("RanGenDefault/RAN2", m.cbUseRan2 ? 1 : 0);
        put("RandomSeed");
        // Written only when on: the files of the classic stream stay as they always were, and a file
        // without the key loads with the classic stream.
        if (m.cbParallelStreams) put("ParallelStreams");
    }

private:
    RunState& s_;
};

// ---- reading ---------------------------------------------------------------------------------------

class Reader {
public:
    // lastLineCut: the file does not end with a line end, as every file the program writes does.
    Reader(RunState& s, std::vector<std::string> lines, std::string folder, int version,
           const ParameterLoadHooks& hooks, bool lastLineCut)
        : s_(s),
          r_(s.settings),
          lines_(std::move(lines)),
          folder_(std::move(folder)),
          version_(version),
          hooks_(hooks),
          lastLineCut_(lastLineCut) {
        // A line that lost its end lost the rest of its text too: it is not read.
        if (lastLineCut_ && lines_.size() > 2) lines_.pop_back();
    }

    void run() {
        prepare();
        applyArrayKeys();
        while (at_ < lines_.size()) {
            if (arrayKeyAt_.count(at_) != 0) {
                lastKey_ = lines_[at_];
                at_ += 2;  // applied before the others
                continue;
            }
            const std::string k = lines_[at_++];
            if (apply(k) && !endReached_) lastKey_ = k;
        }
        finish();
        reportEarlyEnd();
    }

private:
    RunState& s_;
    RunSettings& r_;
    std::vector<std::string> lines_;
    size_t at_ = 2;  // after the header lines
    std::string folder_;
    int version_;
    const ParameterLoadHooks& hooks_;
    int declaredCount_ = 0;
    std::optional<std::string> maskName_;
    bool lastLineCut_ = false;            // the last line lost its end
    bool endReached_ = false;             // a key found the end of the file where its value lines belong
    std::optional<std::string> lastKey_;  // the last key read in full
    // The lines of the array keys, applied first and in the writer's order wherever the file has them.
    std::set<size_t> arrayKeyAt_;
    Host& host() { return *s_.host; }

    // The next line (a key's value); empty at the end of the file, which then ended inside a key.
    std::string value() {
        if (at_ < lines_.size()) return lines_[at_++];
        endReached_ = true;
        return std::string();
    }
    // A label line that must follow (e.g. "PHSfile:"), then its value. Nothing is consumed when the
    // label is missing.
    std::optional<std::string> labelled(const char* label) {
        if (at_ >= lines_.size()) endReached_ = true;
        if (at_ >= lines_.size() || lines_[at_] != label) return std::nullopt;
        ++at_;
        return value();
    }

    // A file cut short (a save broken off, a copy not finished) reads as far as it goes and the rest
    // of the set-up keeps its start-up values: the user is told where it ended, in the log too.
    void reportEarlyEnd() {
        if (!lastLineCut_ && !endReached_) return;
        const std::string text =
            lastKey_ ? "The parameter file ended early: the last key read in full is \"" + *lastKey_ +
                           "\". The settings after it keep their start-up values."
                     : "The parameter file ended early, before any key was read in full. The set-up keeps "
                       "its start-up values.";
        RichLog::Block b;
        b.add(text, 0xFF0000).newline();
        s_.log.insertAtTop(b);
        host().message(text);
    }

    void commit(const char* control, const std::string& text) {
        if (endReached_) return;  // the value was cut off with the end of the file
        CommitOutcome o = commitField(s_, control, text);
        if (!o.message.empty()) host().message(o.message);
    }
    void choice(const char* control, int v) { setChoice(s_, control, v); }
    void badValue(const std::string& key, const std::string& text) {
        if (endReached_) return;  // no value: the end of the file is reported once
        host().message("Invalid value of " + key + " in the parameter file: \"" + text + "\". Ignored.");
    }
    void integer(const std::string& key, int32_t& field) {
        std::string t = value();
        if (auto v = parseInt(t))
            field = *v;
        else
            badValue(key, t);
    }
    void integer(const std::string& key, int& field, int lo, int hi) {
        std::string t = value();
        auto v = parseInt(t);
        if (v && *v >= lo && *v <= hi)
            field = *v;
        else
            badValue(key, t);
    }
    // A spin box: its value is kept within the box's range, as the box itself does.
    void spin(const std::string& key, int32_t& field, int32_t lo, int32_t hi) {
        std::string t = value();
        if (auto v = parseInt(t))
            field = std::clamp(*v, lo, hi);
        else
            badValue(key, t);
    }
    void text(const std::string& key, TextValue& field) {
        std::string t = value();
        if (auto v = parseReal(t))
            field = TextValue{t, *v};
        else
            badValue(key, t);
    }
    void windowField(const char* control, const std::string& key, TextValue& field) {
        std::string t = value();
        if (hooks_.commitWindowField) {
            if (auto msg = hooks_.commitWindowField(s_, control, t)) {
                if (!msg->empty()) host().message(*msg);
                return;
            }
        }
        if (auto v = parseReal(t))
            field = TextValue{t, *v};
        else
            badValue(key, t);
    }
    // A spin box of a satellite window: its own rule when the window has one, else its range.
    void windowSpin(const char* control, const std::string& key, int32_t& field, int32_t lo, int32_t hi) {
        if (hooks_.commitWindowField && at_ < lines_.size()) {
            if (auto msg = hooks_.commitWindowField(s_, control, lines_[at_])) {
                ++at_;
                if (!msg->empty()) host().message(*msg);
                return;
            }
        }
        spin(key, field, lo, hi);
    }
    // A choice of a satellite window or one with a change handler: the handler when there is one.
    void windowChoice(const char* control, int v, const std::function<void()>& fallback) {
        if (hooks_.windowChoice) {
            if (auto msg = hooks_.windowChoice(s_, control, v)) {
                if (!msg->empty()) host().message(*msg);
                return;
            }
        }
        fallback();
    }
    // Check boxes of the first kind: the checking word checks, anything else unchecks.
    bool checked(const char* word) { return value() == word; }
    // Check boxes of the second kind: each written word sets its state, anything else changes nothing.
    std::optional<bool> twoWords(const char* on, const char* off) {
        std::string v = value();
        if (v == on) return true;
        if (v == off) return false;
        return std::nullopt;
    }
    void twoWords(const char* on, const char* off, bool& field) {
        if (auto b = twoWords(on, off)) field = *b;
    }
    void twoWordsChoice(const char* on, const char* off, const char* control) {
        if (auto b = twoWords(on, off)) choice(control, *b ? 1 : 0);
    }
    // A data file named in the parameter file: its bare name in the data folder, if it is there.
    // A file named by the parameter file: a regular file inside its folder after every link is
    // resolved, else none (a link out of the folder would read any file of the system).
    std::optional<std::string> dataFile(std::string_view name) {
        auto p = sideFilePath(folder_, name);
        if (!p || !regularFileInside(folder_, *p)) return std::nullopt;
        return p;
    }

    void prepare() {
        s_.flags.LoadingParameters = true;
        auto& sim = r_.sim;
        sim.cbApplyAngular = false;
        s_.flags.AngularLoaded = false;  // its controls stay disabled until a response is read
        s_.AngularNorm = 1.0;
        r_.optics.AngularFile.clear();
        // The spectrum in force is the file's, or none: a table of the set-up before would be one the
        // next save cannot copy.
        ForgetPhs(s_);
        sim.cbApplySmearingMain = false;
        sim.cbParallelStreams = false;  // on only with its key
        for (int i = 0; i <= kMaxPms; ++i) {
            s_.pm.AreaFile[i] = -1;
            s_.pm.AreaAngle[i] = 0.0;
            s_.pm.Disabled[i] = false;
            s_.optics.AreaFileName[i].clear();
        }
        s_.pm.DisabledCount = 0;
        r_.optics.AreaFiles.clear();
        s_.flags.GeneratedLayout = true;
        // Written only when on: its absence means the full grids.
        r_.alg.cbContractingGrid = false;
        // The scan's display keys are written only away from the start-up display.
        r_.dc.ListBox3 = 0;
        r_.dc.cbShowRes = r_.dc.cbShowDist = r_.dc.cbShowVectors = false;
    }

    void rebuildArray() {
        if (hooks_.rebuildArray) hooks_.rebuildArray(s_);
    }

    // The array decides what every later key means (the number of PMs, the kind of sensor, where the
    // centres come from, the grid of a generated layout): its keys are applied before all others, in
    // the order the writer puts them, whatever their place in the file. The files of one value per PM
    // (area response, gains, disabled PMs) then meet the array they belong to, and a hand-edited file
    // loads as its saved copy reloads.
    static constexpr std::string_view kArrayKeys[] = {
        "NumberOfPMTs",     "PM type",   "ArrayConfiguration", "PMTpositionsFile",
        "Square/Hexagonal", "NofPMThor", "NofPMTvert"};
    void applyArrayKeys() {
        std::map<std::string, size_t, std::less<>> last;
        for (size_t i = 2; i + 1 < lines_.size(); ++i) {
            const std::string& l = lines_[i];
            if (std::find(std::begin(kArrayKeys), std::end(kArrayKeys), l) != std::end(kArrayKeys)) {
                last[l] = i;
                arrayKeyAt_.insert(i);
                ++i;  // its value
            }
        }
        for (std::string_view k : kArrayKeys) {
            auto it = last.find(k);
            if (it == last.end()) continue;
            at_ = it->second + 1;
            if (k == "PMTpositionsFile" && r_.det.coPMTarrangement != kArrangementFromTable) {
                // A predefined or generated layout has centres of its own: a table would be lost at the
                // next save.
                host().message(
                    "PMT center positions from a file are used with the arrangement from a table only: " +
                    value() + " is ignored");
                continue;
            }
            apply(std::string(k));
        }
        at_ = 2;
        // The generated centres of the grid just read, before any key reads one value per PM.
        if (!last.empty() && s_.flags.GeneratedLayout) rebuildArray();
        // A file naming SiPMs without an arrangement of its own leaves the start-up one, a predefined
        // array of PMTs: it would save as SiPMs there and reload as PMTs.
        if (r_.det.cbxPMsi == 1 && layoutPreset(r_.det.coPMTarrangement) != nullptr) {
            host().message(
                "SiPMs come in user-defined arrays only: the PMs of the predefined arrangement are PMTs");
            choice("cbxPMsi", 0);
        }
    }

    bool apply(const std::string& k);  // false: not a key of ours
    void read(const ParameterKey& e);
    void readAreaResponse();
    void readGains();
    void convertOldNumbering();
    void finish();
};

void Reader::read(const ParameterKey& e) {
    const std::string k = e.key;
    switch (e.kind) {
        case K::Field:
            commit(e.control, value());
            break;
        case K::Choice: {
            int v = choiceValue(s_, e.control);
            integer(k, v, e.lo, e.hi);
            choice(e.control, v);
            break;
        }
        case K::Flag:
            if (e.checked)
                choice(e.control, checked(e.on) ? 1 : 0);
            else
                twoWordsChoice(e.on, e.off, e.control);
            break;
        case K::Spin:
            spin(k, e.iref(s_), e.lo, e.hi);
            break;
        case K::Integer:
            integer(k, e.iref(s_), e.lo, e.hi);
            break;
        case K::Text:
            text(k, e.tref(s_));
            break;
        case K::Bool:
            if (e.checked)
                e.bref(s_) = checked(e.on);
            else
                twoWords(e.on, e.off, e.bref(s_));
            break;
        case K::WindowField:
            windowField(e.control, k, e.tref(s_));
            break;
        case K::WindowSpin:
            windowSpin(e.control, k, e.iref(s_), e.lo, e.hi);
            break;
        // Without the window's rule the value is stored: through the main window's rule when the
        // control is one of its choices.
        case K::WindowFlag: {
            const bool on = checked(e.on);
            windowChoice(e.control, on, [&] { e.bref(s_) = on; });
            break;
        }
        case K::WindowChoice: {
            int v = e.iref(s_);
            integer(k, v, e.lo, e.hi);
            windowChoice(e.control, v, [&] {
                if (!setChoice(s_, e.control, v)) e.iref(s_) = v;
            });
            break;
        }
    }
}

bool Reader::apply(const std::string& k) {
    auto& d = r_.det;
    auto& o = r_.optics;
    auto& dr = r_.drift;

    // The keys of the table; the others below.
    if (const ParameterKey* e = findParameterKey(k)) {
        read(*e);
        return true;
    }
    // --- PM array
    if (k == "NumberOfPMTs") {
        integer(k, declaredCount_);
    } else if (k == "PM type") {
        choice("cbxPMsi", value() == "1" ? 1 : 0);
    } else if (k == "ArrayConfiguration") {
        int arr = d.coPMTarrangement;
        integer(k, arr, 0, 7);
        choice("coPMTarrangement", arr);
        if (hooks_.applyArrangement) hooks_.applyArrangement(s_);
    } else if (k == "PMTpositionsFile") {
        const std::string name = value();
        auto p = dataFile(name);
        if (!p || !readPmCentres(s_.pm, *p, declaredCount_))
            host().message("Failed to read PMT center positions from file: " + name);
        else
            s_.pm.FromTable = true;
    } else if (k == "NofPMTvert") {
        commit("iNvert", value());
        s_.flags.GeneratedLayout = true;
        rebuildArray();
    }
    // --- light
    else if (k == "Smearing") {
        const bool on = checked("on");
        choice("cbApplySmearingMain", on ? 1 : 0);
        if (on) {
            if (at_ < lines_.size() && lines_[at_] == "SmearingWidth") {
                ++at_;
                windowField("eSmearingPercent", "SmearingWidth", r_.calc.eSmearingPercent);
            }
        }
    }
    // --- area scans
    else if (k == "SmallScaleZoom") {
        value();
    }
    // --- optics
    else if (k == "CustomSpectrum/CF4-5bar") {
        const std::string v = value();
        bool custom = false;
        if (v == "0") {
            const std::string name = labelled("CustomSpectrumFile:").value_or("");
            // The spectrum itself is read by the optics tables; here its file must be in the folder.
            if (auto p = dataFile(name)) {
                o.CustomSpectrumFile = *p;
                custom = true;
            } else {
                host().message(name + " file I/O problems");
            }
        }
        o.cbUseCustomSpectrum = custom;
        o.cbCF4at5bar = !custom;
    } else if (k == "PMT-CustomQEdata?") {
        const std::string v = value();
        if (v == "yes") {
            const std::string name = labelled("CustomQEFile:").value_or("");
            if (auto p = dataFile(name)) {
                o.CustomQEFile = *p;
                o.cbCustomComposite = true;
                o.cbS20 = o.cbBialkali = false;
            } else {
                host().message(name + " file I/O or format problems");
                o.cbCustomComposite = false;
                if (!o.cbBialkali) o.cbS20 = true;
            }
        } else if (v == "no") {
            o.cbCustomComposite = false;
            if (auto c = labelled("S20/Bialkali")) {
                o.cbS20 = *c == "0";
                o.cbBialkali = !o.cbS20;
            }
            if (auto c = labelled("BK7/FusedSilica")) {
                o.cbBorosilicate = *c == "0";
                o.cbFusedSilica = !o.cbBorosilicate;
            }
        }
    } else if (k == "PredefinedWindowMaterial?") {
        const std::string v = value();
        if (v == "yes") {
            if (auto c = labelled("BK7/FusedSilica")) {
                o.cbLoadWindBor = *c == "0";
                o.cbLoadWindFus = !o.cbLoadWindBor;
                // The material gives both index and absorption: neither is a fixed number or a file.
                o.cbFixedRefr = o.cbFixedTransmission = false;
                o.cbLoadRefrIndex = o.cbLoadCustomWTr = false;
            }
        } else {
            // The refraction and transmission keys that follow describe the window.
            o.cbLoadWindBor = o.cbLoadWindFus = false;
        }
    } else if (k == "CustomRefraction?") {
        const std::string v = value();
        if (v == "yes") {
            const std::string name = labelled("CustomRefractionFile:").value_or("");
            if (auto p = dataFile(name)) {
                o.CustomRefractionFile = *p;
                o.cbLoadRefrIndex = true;
                o.cbFixedRefr = false;
            } else {
                host().message("I/O or format error in file " + name);
                o.cbLoadRefrIndex = false;
                o.cbFixedRefr = true;
            }
        } else if (v == "no") {
            if (at_ < lines_.size() && lines_[at_] == "refractionIndex") {
                ++at_;
                text("refractionIndex", o.eRefrIndex);
            }
            o.cbLoadRefrIndex = false;
            o.cbFixedRefr = true;
        }
    } else if (k == "CustomTransmission?") {
        const std::string v = value();
        if (v == "yes") {
            const std::string name = labelled("CustomTransmissionFile:").value_or("");
            if (auto p = dataFile(name)) {
                o.CustomTransmissionFile = *p;
                o.cbLoadCustomWTr = true;
                o.cbFixedTransmission = false;
            } else {
                host().message("I/O or format error in file " + name);
                o.cbLoadCustomWTr = false;
                o.cbFixedTransmission = true;
            }
        } else if (v == "no") {
            if (at_ < lines_.size() && lines_[at_] == "Transmission") {
                ++at_;
                text("Transmission", o.eFixedWTr);
            }
            o.cbLoadCustomWTr = false;
            o.cbFixedTransmission = true;
        }
    } else if (k == "AngleIndependentGridTransmission?") {
        o.cbAngleIndependent = checked("Yes");
        o.cbRoundWires = !o.cbAngleIndependent;
    } else if (k == "EDPmode/Full") {
        choice("cbWaveRes", value() == "0" ? 0 : 1);
    }
    // --- PM responses
    else if (k == "AreaResponse") {
        if (value() == "on")
            readAreaResponse();
        else
            choice("cbApplyArea", 0);
    } else if (k == "AngularResponse") {
        if (value() == "on") {
            const std::string name = labelled("Angular data file name:").value_or("");
            // A refused response leaves the option off; the program goes on with what it has.
            auto p = dataFile(name);
            if (hooks_.loadAngular) {
                if (!p)
                    host().message("Cannot open this file for reading!");
                else
                    hooks_.loadAngular(s_, *p);
            } else if ((p = dataFile(name))) {
                o.AngularFile = *p;
                choice("cbApplyAngular", 1);
            } else {
                host().message("Cannot open this file for reading!");
            }
        }
    }
    // --- capture and drift
    else if (k == "Parallel/Point") {
        dr.pcMonoType = value() == "0" ? 0 : 1;
    } else if (k == "NeutronsFromFile?") {
        if (value() == "yes") {
            const std::string name = labelled("EventFileName").value_or("");
            if (auto p = dataFile(name)) {
                dr.EventFileName = *p;
                dr.cbFromEventFile = true;
                dr.cbMonochromNeutrons = false;
            } else {
                host().message("Error loading event file!");
                dr.cbFromEventFile = false;
                dr.cbMonochromNeutrons = true;
            }
        } else {
            dr.cbFromEventFile = false;
        }
    }
    // --- waveshifters
    else if (k == "Waveshifters?") {
        choice("cbWaveshifterDetConf", checked("yes") ? 1 : 0);
    } else if (k == "EmissionSpectrumFile" || k == "LoadedConversionEfficiencyFile" ||
               k == "AbsorptionFile") {
        const std::string name = value();
        auto p = dataFile(name);
        if (!p) {
            host().message("Error reading from " + name + " file!");
        } else if (k == "EmissionSpectrumFile") {
            o.eCustomWSHemissionfile = *p;
        } else if (k == "LoadedConversionEfficiencyFile") {
            o.eWSHcustomConvEff = *p;
            o.cbLoadCE = true;
        } else {
            o.eWSHAbsCoeff = *p;
            o.cbLoadAbsData = true;
        }
    } else if (k == "AbsorptionDataMode") {
        // a marker line without a value
    }
    // --- PHS, gains, disabled PMs, mask
    else if (k == "PHSon?") {
        const std::string v = value();
        if (v == "no") {
            choice("cbPHS", 0);
        } else if (v == "yes") {
            const std::string name = labelled("PHSfile:").value_or("");
            auto p = dataFile(name);
            auto text = p ? readTextFile(*p) : std::nullopt;
            int points = 0;
            if (text)
                for (const std::string& l : splitLines(*text))
                    if (l.find_first_not_of(" \t") != std::string::npos) ++points;
            if (!text) {
                host().message("PHS file " + name + " has I/O or format problems");
            } else if (points > kMaxPhsLines) {
                host().message("PHS file " + name + " is too long: 121 is max");
            } else if (hooks_.loadPhs) {
                hooks_.loadPhs(s_, *p);
            } else {
                o.ePHSfilename = *p;
                choice("cbPHS", 1);
            }
        } else {
            host().message("Unknown PHS status!");
        }
    } else if (k == "GainsOn?") {
        const std::string v = value();
        if (v == "no") {
            choice("cbActivateGain", 0);
            choice("cbShowModGains", 0);
        } else if (v == "yes") {
            readGains();
        } else {
            host().message("Unknown status of PMT gains!");
        }
    } else if (k == "DisabledPMTs") {
        for (int i = 0; i <= kMaxPms; ++i) s_.pm.Disabled[i] = false;
        s_.pm.DisabledCount = 0;
        if (value() == "yes") {
            auto p = dataFile(kDisabledFile);
            if (!p || !readDisabled(s_.pm, *p))
                host().message("File not found or wrong format: DisabledPMTs.cfg");
        }
    } else if (k == "MaskLoaded") {
        maskName_ = labelled("MaskFile:").value_or("");
        if (auto x = labelled("MaskX:")) {
            if (auto v = parseInt(*x)) r_.mask.iMaskX = std::clamp(*v, -1000000, 1000000);
        }
        if (auto y = labelled("MaskY:")) {
            if (auto v = parseInt(*y)) r_.mask.iMaskY = std::clamp(*v, -1000000, 1000000);
        }
    }
    // --- random generators
    else if (k == "RanGenDefault/RAN2") {
        const std::string v = value();
        if (v == "0") choice("cbRndDefault", 1);
        if (v == "1") choice("cbUseRan2", 1);
    }
    // --- keys of earlier versions
    else if (k == "4/7/9/Large") {
        const std::string v = value();
        if (v == "0" || v == "1" || v == "2") {
            choice("coPMTarrangement", v[0] - '0' + 1);
            if (hooks_.applyArrangement) hooks_.applyArrangement(s_);
            s_.flags.GeneratedLayout = false;
        } else if (v == "3") {
            choice("coPMTarrangement", 0);
            if (hooks_.applyArrangement) hooks_.applyArrangement(s_);
        }
    } else if (k == "FullModel?" || k == "CoG/MaxLike" || k == "DriftGap" || k == "Electronics") {
        value();
    } else {
        return false;  // not ours: skipped
    }
    return true;
}

void Reader::readAreaResponse() {
    auto& o = r_.optics;
    PmArray& pm = s_.pm;
    std::vector<std::string> files;
    bool ok = false;
    if (auto list = dataFile(kAreaListFile)) {
        if (auto text = readTextFile(*list)) {
            ok = true;
            for (const std::string& name : splitLines(*text)) {
                if (name.empty()) continue;
                auto p = dataFile(name);
                if (p && (!hooks_.checkAreaFile || hooks_.checkAreaFile(*p)))
                    files.push_back(*p);
                else
                    ok = false;
            }
        }
    }
    if (!ok) {
        host().message("Failed to load area sensitivity of a PMT!");
        return;
    }
    o.AreaFiles = files;
    auto place = dataFile(kAreaPlacementFile);
    auto placement = place ? readAreaPlacement(*place, pm.Count) : std::nullopt;
    if (!placement) {
        host().message("Failed to load area sensitivity of a PMT!");
        return;
    }
    int withFile = 0;
    for (int i = 1; i <= pm.Count; ++i) {
        const AreaPlacement& p = (*placement)[i - 1];
        if (p.fileIndex < 0 || p.fileIndex >= static_cast<int>(files.size())) continue;
        const std::string& file = files[static_cast<size_t>(p.fileIndex)];
        if (hooks_.loadAreaFile) {
            if (!hooks_.loadAreaFile(s_, i, file, p.angle)) continue;
        } else {
            pm.AreaFile[i] = 1;
            pm.AreaAngle[i] = p.angle;
            s_.optics.AreaFileName[i] = file;
        }
        ++withFile;
    }
    if (withFile == pm.Count) choice("cbApplyArea", 1);
    choice("cbLoadArea", 1);
}

void Reader::readGains() {
    auto p = dataFile(kGainsFile);
    GainsRead g = p ? zarp::readGains(s_.pm, *p) : GainsRead::Failed;
    if (g == GainsRead::BadCount) {
        host().message("Unexpected number of pmts declared in the PMTgains.cfg file");
    } else if (g == GainsRead::Failed) {
        host().message("Failed to load the data from file PMTgains.cfg with PMT gains");
    } else {
        choice("cbActivateGain", 1);
        choice("cbShowModGains", 1);
    }
}

void Reader::convertOldNumbering() {
    PmArray& pm = s_.pm;
    bool anyArea = false, anyDisabled = false;
    for (int i = 1; i <= pm.Count; ++i) {
        anyArea = anyArea || pm.AreaFile[i] != -1;
        anyDisabled = anyDisabled || pm.Disabled[i];
    }
    if (!(version_ < 59 && s_.flags.GeneratedLayout && (r_.sim.cbuseGains || anyArea || anyDisabled))) return;
    host().message("Loaded version of ZARP uses another PMT positioning system. Data will be converted.");
    const std::vector<OldPosition> old = oldNumberingPositions(r_.det);
    // The per-PM data as read, in the old numbering.
    const auto gain = pm.Gain;
    const auto disabled = pm.Disabled;
    const auto areaFile = pm.AreaFile;
    const auto areaAngle = pm.AreaAngle;
    const auto offX = pm.AreaOffsetX, offY = pm.AreaOffsetY;
    const std::vector<AreaMap> maps = pm.AreaMaps;
    const auto areaMean = s_.optics.AreaMean;
    const auto areaName = s_.optics.AreaFileName;
    for (int i = 1; i <= pm.Count; ++i) {
        for (size_t n = 0; n < old.size() && n < static_cast<size_t>(kMaxPms); ++n) {
            if (old[n].x != pm.X[i] || old[n].y != pm.Y[i]) continue;
            const size_t from = n + 1;
            pm.Gain[i] = gain[from];
            pm.Disabled[i] = disabled[from];
            pm.AreaFile[i] = areaFile[from];
            pm.AreaAngle[i] = areaAngle[from];
            pm.AreaOffsetX[i] = offX[from];
            pm.AreaOffsetY[i] = offY[from];
            pm.AreaMaps[i] = maps[from];
            s_.optics.AreaMean[i] = areaMean[from];
            s_.optics.AreaFileName[i] = areaName[from];
            break;
        }
    }
    pm.DisabledCount = 0;
    for (int i = 1; i <= pm.Count; ++i)
        if (pm.Disabled[i]) ++pm.DisabledCount;
}

void Reader::finish() {
    PmArray& pm = s_.pm;
    auto& d = r_.det;
    if (!s_.flags.GeneratedLayout) {
        bool all = pm.Count > 0;
        for (int i = 1; i <= pm.Count; ++i) all = all && pm.AreaFile[i] != -1;
        if (all) r_.det.cbLoadArea = true;
    }
    if (s_.flags.GeneratedLayout) rebuildArray();
    // The gap can differ from "checked" only while the planes leave no room for one.
    applyGapRule(d);
    s_.flags.LoadingParameters = false;
    r_.alg.cbAutomaticStrech = false;
    if (maskName_) {
        // The picture itself is decoded by the mask window; the set-up keeps its file.
        if (auto p = dataFile(*maskName_)) {
            r_.mask.MaskLoaded = true;
            r_.mask.MaskFile = *p;
        } else {
            host().message("Failed to load the mask file!");
            r_.mask.MaskLoaded = false;
            r_.mask.MaskFile.clear();
        }
    }
    convertOldNumbering();
    setChoice(s_, "cbxPMsi", d.cbxPMsi);
    updateSipmPixels(d);
    s_.flags.GeneratedLayout = true;
}

}  // namespace

std::vector<OldPosition> oldNumberingPositions(const DetectorSettings& d) {
    std::vector<OldPosition> out;
    const bool hex = d.lbCellType == 1;
    const double pitch = d.iOFFPMT;
    const double f = (!hex || d.cbPMTshape == 1) ? 1.0 : 0.866;
    for (int i = 0; i <= d.iNhor; ++i) {
        for (int s = 1; s <= d.iNvert; ++s) {
            const bool shifted = hex && s % 2 == 0;
            if (i == 0 && !shifted) continue;
            double x = roundHalfEven((i - (d.iNhor - 1) / 2.0 - 1.0) * pitch);
            if (shifted) x += roundHalfEven(pitch / 2.0);
            const double y = roundHalfEven((s - (d.iNvert - 1) / 2.0 - 1.0) * pitch * f);
            out.push_back({x, y});
        }
    }
    return out;
}

std::string parameterFileText(RunState& s) {
    Writer w(s);
    w.write();
    return w.text;
}

namespace {

// Two files of the save that would land on one name in its folder: the data copies go by their bare
// names beside the side files and the parameter file, so one would overwrite the other and the reloaded
// set-up would read the wrong data. The save is refused before anything is written; files of equal
// bytes share the name harmlessly. Empty when there is none.
std::string nameClash(const std::string& path, const std::vector<std::string>& copies,
                      const std::vector<std::string>& ours) {
    const fs::path dir = fs::path(path).parent_path();
    for (size_t i = 0; i < copies.size(); ++i) {
        const std::string name = bareName(copies[i]);
        for (const std::string& own : ours)
            if (name == own && !sameContent(copies[i], (dir / own).string()))
                return "Cannot save: the data file " + copies[i] +
                       " has the name of a file the save writes (" + own +
                       "). Rename the data file and try again.";
        for (size_t j = 0; j < i; ++j)
            if (bareName(copies[j]) == name && !sameContent(copies[i], copies[j]))
                return "Cannot save: the data files " + copies[j] + " and " + copies[i] +
                       " have one name and would overwrite each other in the folder. Rename one of them and "
                       "try again.";
    }
    return {};
}

}  // namespace

bool saveParameterFile(RunState& s, const std::string& path) {
    Writer w(s);
    w.write();
    const std::string folder = fs::path(path).parent_path().string();
    Host& host = *s.host;
    const MaskSettings& mk = s.settings.mask;
    std::vector<std::string> sources;
    for (const DataCopy& c : w.copies) sources.push_back(c.source);
    if (mk.MaskLoaded) sources.push_back(mk.MaskFile);
    std::vector<std::string> ours{bareName(path)};
    if (w.centres) ours.push_back(kPmCentresFile);
    if (w.area) ours.insert(ours.end(), {kAreaListFile, kAreaPlacementFile});
    if (w.gains) ours.push_back(kGainsFile);
    if (w.disabled) ours.push_back(kDisabledFile);
    if (const std::string clash = nameClash(path, sources, ours); !clash.empty()) {
        host.message(clash);
        return false;
    }
    // The parameter file first: when it cannot be created nothing else is written. It replaces the old
    // one only when it is complete, after its side files.
    SavedFile out;
    std::string why;
    if (!out.open(path, why)) {
        host.message("I/O error: cannot write file " + path + ": " + why);
        return false;
    }
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    auto side = [&](const char* name) { return (dir / name).string(); };
    if (w.centres && !writeTextFile(side(kPmCentresFile), pmCentresText(s.pm), &why))
        host.message("Failed to create file to save PMT center positions: " + why);
    if (w.area) {
        if (!writeTextFile(side(kAreaListFile), areaListText(w.areaFiles), &why))
            host.message("I/O error: cannot write file " + side(kAreaListFile) + ": " + why);
        if (!writeTextFile(side(kAreaPlacementFile), areaPlacementText(s.pm, w.areaIndex), &why))
            host.message("I/O error: cannot write file " + side(kAreaPlacementFile) + ": " + why);
    }
    if (w.gains && !writeTextFile(side(kGainsFile), gainsText(s.pm), &why))
        host.message("Failed to save PMT gains to file: " + why);
    if (w.disabled && !writeTextFile(side(kDisabledFile), disabledText(s.pm), &why))
        host.message("I/O error: cannot write file " + side(kDisabledFile) + ": " + why);
    for (const DataCopy& c : w.copies)
        if (!copyIntoFolder(c.source, dir.string())) host.message(c.failure + dir.string() + " directory!");
    if (mk.MaskLoaded && !copyIntoFolder(mk.MaskFile, dir.string()))
        host.message("Failed to save the mask file to " + dir.string() + " directory!");
    out.out() << w.text;
    if (!out.commit(why)) {
        host.message("I/O error: cannot write file " + path + ": " + why);
        return false;
    }
    return true;
}

namespace {

// Characters 18 to 20 of the second line hold the version; nullopt when the header is not ours.
std::optional<int> headerVersion(const std::vector<std::string>& lines) {
    if (lines.size() < 2 || lines[0] != kParameterFileHeader || lines[1].size() < 20) return std::nullopt;
    auto v = parseInt(lines[1].substr(17, 3));
    if (!v) return std::nullopt;
    return *v;
}

}  // namespace

namespace {

// The whole text of a parameter file. Whether the file is ours is decided from its first line, so a
// large file of another kind is left unread; one of ours larger than the limit cannot be read.
ParameterLoad readParameterText(const std::string& path, std::string& text, std::string& why) {
    InputFile in;
    if (!in.open(path, UINT64_MAX, why)) return ParameterLoad::CannotOpen;
    const std::string_view header = kParameterFileHeader;
    std::string first;
    for (char c; first.size() <= header.size() && in.get(c) && c != '\n';) first += c;
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first != header) return ParameterLoad::NotParameterFile;
    auto whole = readRegularFile(path, kParameterFileLimit, why);
    if (!whole) return ParameterLoad::CannotOpen;
    text = std::move(*whole);
    return headerVersion(splitLines(text)) ? ParameterLoad::Loaded : ParameterLoad::NotParameterFile;
}

}  // namespace

ParameterLoad probeParameterFile(const std::string& path, std::string* reason) {
    std::string text, why;
    const ParameterLoad r = readParameterText(path, text, why);
    if (reason) *reason = why;
    return r;
}

ParameterLoad loadParameterFile(RunState& s, const std::string& path, const ParameterLoadHooks& hooks) {
    std::string text, why;
    const ParameterLoad read = readParameterText(path, text, why);
    if (read == ParameterLoad::CannotOpen) {
        s.host->message("I/O error: cannot read file " + path + ": " + why);
        return ParameterLoad::CannotOpen;
    }
    if (read == ParameterLoad::NotParameterFile) {
        s.host->message("Not a parameter file!");
        return ParameterLoad::NotParameterFile;
    }
    std::vector<std::string> lines = splitLines(text);
    const bool unterminated = text.back() != '\n';
    text = std::string();  // the lines hold it now
    const std::optional<int> version = headerVersion(lines);
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    Reader r(s, std::move(lines), folder, *version, hooks, unterminated);
    r.run();
    return ParameterLoad::Loaded;
}

std::string saveParametersBesideResult(RunState& s, const std::string& folder) {
    const std::string path =
        (fs::path(folder) / (std::to_string(s.settings.sim.SimNumber) + ".ini")).string();
    if (!saveParameterFile(s, path)) return {};
    s.flags.AdvanceSimNumber = true;
    return path;
}

}  // namespace zarp
