#include "session/parameter_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/text_format.h"
#include "geometry/detector_couplings.h"
#include "persistence/parameter_side_files.h"
#include "session/main_fields.h"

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
            key("Square/Hexagonal", d.lbCellType);
            key("NofPMThor", d.iNhor);
            key("NofPMTvert", d.iNvert);
        }
        if (generated) {
            key("TypeOfActivePMTs", d.lbActiveMode);
            key("NumOfRings", d.iNumRings);
            key("Scale", s_.detView.seMagni);
            key("NumOfThreads", m.iNumThreads);
            key("Rotation", onOff(s_.optics.RotateAreaFiles));
            sep();
        }
        key("Nphotons", m.iNE);
        key("Nneutrons", m.iNN);
        if (m.cbApplySmearingMain) {
            line("Smearing");
            line("on");
            key("SmearingWidth", r.calc.eSmearingPercent.text);
        } else {
            key("Smearing", "off");
        }
        sep();
        key("PhotocathodeShape", d.cbPMTshape);
        key("PMTdiameter", d.iPMTd);
        key("OffPMT", d.iOFFPMT);
        key("PMTtoMS", d.iPMTtoMS);
        sep();
        if (d.cbxPMsi == 1) {
            key("SiPM pixels per cell", d.iPixelsSide);
            key("Dark count probability", d.edarkCountProbability.text);
            sep();
        }
        key("MSsize", r.dc.iMSsize);
        key("AreaStep", m.iAreaStep);
        key("AreaCross", r.dc.seAreaCross);
        key("CrossEvents", r.dc.seCrossEvents);
        key("Elemetary/Full", r.dc.ListBox2);
        key("Grid/Individual", r.dc.lbAreaDist);
        key("SmallScaleZoom", 0);
        sep();
        key("ActivateAnodes", yesNo(d.cbAnodes));
        key("MSpitch", d.iAnodePitch);
        key("AnodesOffset", d.iAnodeOffset);
        key("AnodesVertical/Horizontal", d.lbAnodesOrientation);
        sep();
        const AlgSettings& a = r.alg;
        key("ReconstructionMethod", m.coAlgorithmSelector);
        key("Forced1D?", yesNo(a.cbForce1Dresponse));
        key("Forced2D?", yesNo(a.cbForce2Dresponse));
        key("ResponseAreaStep", a.iAreaStep);
        key("ReconstructEnergy", yesNo(m.cbReconstructEnenrgy));
        key("SearchZone", a.seSearchZone);
        key("StartFromCoG?", yesNo(a.cbStartFromCoG));
        key("KnowsGains", yesNo(m.cbKnowsGains));
        key("KnowsArea", yesNo(m.cbKnowsArea));
        key("KnowsAngular", yesNo(m.cbKnowsAngle));
        key("StrechInX", a.eStrechX.text);
        key("StrechInY", a.eStrechY.text);
        key("LMSmaxIterations", a.iMaxNumberIterationsMLS);
        key("LMSexitParameter", a.iMLSexitCriterium);
        key("LMSmaxStep", a.iLMSnormalStep);
        key("LMSiterationsWith1000step", a.iIterationWithLargeStep);
        key("AvRangeDeriv", a.iDerAvRange);
        key("PartialStepCap", a.iPartialStepCap);
        key("EnergyCalcAlgorithm", a.cbxEnergyLS);
        key("BackrSigma", a.iSigmaBackground);
        sep();
        key("Refraction", onOff(m.cbOutWin));
        key("WindowThickness", d.iWindowThickness);
        key("gasGap", onOff(d.cbGap));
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
        key("GridNormTransmission", o.eGridNormTransm.text);
        key("AngleIndependentGridTransmission?", YesNo(o.cbAngleIndependent));
        sep();
        key("EDP", m.eEffDP.text);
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
        const TrackSettings& t = r.tracks;
        key("DistortionCorr", onOff(m.cbApplyDistortionCorrection));
        key("CF4", shortestDecimal(d.iCF4P.value));
        key("Prot-TritTracks", onOff(m.cbProtTrit));
        key("AccountHeStopping?", yesNo(t.cbIncludeHe3stopping));
        key("LongitudStraggle", onOff(t.cbLongitudinalStruggling));
        key("PLongStraggle", t.eLongP.text);
        key("TLongStraggle", t.eLongT.text);
        key("LateralStraggle", onOff(t.cbLateralStruggling));
        key("PLatStraggle", t.eLatP.text);
        key("TLatStraggle", t.eLatT.text);
        key("NeutronDrift+Anodes", onOff(m.cbDrift));
        sep();
        key("XS", m.iSH);
        key("YS", m.iSV);
        key("Xfrom", m.iXfrom);
        key("Xto", m.iXto);
        key("Yfrom", m.iYfrom);
        key("Yto", m.iYto);
        sep();
        const DriftSettings& dr = r.drift;
        key("MSGCtoWind", d.iMStoWind);
        key("MSGCtoGrid", d.iMSGCtoGrid);
        key("DriftGrid?", YesNo(d.cbDriftGrid));
        key("Efield", d.eDriftField.text);
        key("MonochromNeutrons?", yesNo(dr.cbMonochromNeutrons));
        if (dr.cbMonochromNeutrons) {
            key("NeutronWavelength", dr.eNeutrWave.text);
            key("HePressure", d.eHe3pressure.text);
            key("GasT", d.eGasTemperature.text);
            key("Parallel/Point", dr.pcMonoType == 0 ? 0 : 1);
            if (dr.pcMonoType == 0) {
                key("tanX", dr.eTanX.text);
                key("tanY", dr.eTanY.text);
            } else {
                key("DeltaX", dr.iDeltaX);
                key("DeltaY", dr.iDeltaY);
                key("Distance", dr.eSourceDistance.text);
                key("um/mm/m", dr.cbDistUnits);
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
        key("TransverseDiffusion?", yesNo(m.cbFsimEleDrift));
        key("DriftSpeed", dr.eDriftSpeed.text);
        key("Dt", dr.eDtrans.text);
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
                key("MolarConcentration", o.eWSHmolarConc.text);
                key("EffectiveThicknessUM", o.eWSHeffThick.text);
                key("g/mol", o.eGMol.text);
            }
            key("FlourQY", o.eFluorQY.text);
            key("Activated?", yesNo(o.cbUseWaveshifterWave));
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
            key("MicronsPerPix:", mk.iMicronsPerPix);
            key("Angle:", mk.eMaskAngle.text);
        }
        sep();
        const CalcSettings& c = r.calc;
        key("EnPerNeutron", c.Edit3.text);
        key("Omega", c.iW.text);
        key("GasGain", c.iGain.text);
        key("CollectionFactor", c.eCollectionFactor.text);
        key("PhPerEl", c.iPhEl.text);
        sep();
        key("RanGenDefault/RAN2", m.cbUseRan2 ? 1 : 0);
        key("RandomSeed", m.seSeed);
    }

private:
    RunState& s_;
};

// ---- reading ---------------------------------------------------------------------------------------

class Reader {
public:
    Reader(RunState& s, std::vector<std::string> lines, std::string folder, int version,
           const ParameterLoadHooks& hooks)
        : s_(s),
          r_(s.settings),
          lines_(std::move(lines)),
          folder_(std::move(folder)),
          version_(version),
          hooks_(hooks) {}

    void run() {
        prepare();
        while (at_ < lines_.size()) {
            const std::string k = lines_[at_++];
            apply(k);
        }
        finish();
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
    Host& host() { return *s_.host; }

    // The next line (a key's value); empty at the end of the file.
    std::string value() { return at_ < lines_.size() ? lines_[at_++] : std::string(); }
    // A label line that must follow (e.g. "PHSfile:"), then its value. Nothing is consumed when the
    // label is missing.
    std::optional<std::string> labelled(const char* label) {
        if (at_ >= lines_.size() || lines_[at_] != label) return std::nullopt;
        ++at_;
        return value();
    }

    void commit(const char* control, const std::string& text) {
        CommitOutcome o = commitField(s_, control, text);
        if (!o.message.empty()) host().message(o.message);
    }
    void choice(const char* control, int v) { setChoice(s_, control, v); }
    void badValue(const std::string& key, const std::string& text) {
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
    std::optional<std::string> dataFile(const std::string& name) {
        auto p = sideFilePath(folder_, name);
        std::error_code ec;
        if (!p || !fs::is_regular_file(*p, ec)) return std::nullopt;
        return p;
    }

    void prepare() {
        s_.flags.LoadingParameters = true;
        auto& sim = r_.sim;
        sim.cbApplyAngular = false;
        s_.flags.AngularLoaded = false;  // its controls stay disabled until a response is read
        s_.AngularNorm = 1.0;
        r_.optics.AngularFile.clear();
        sim.cbApplySmearingMain = false;
        for (int i = 0; i <= kMaxPms; ++i) {
            s_.pm.AreaFile[i] = -1;
            s_.pm.AreaAngle[i] = 0.0;
            s_.pm.Disabled[i] = false;
            s_.optics.AreaFileName[i].clear();
        }
        s_.pm.DisabledCount = 0;
        r_.optics.AreaFiles.clear();
        s_.flags.GeneratedLayout = true;
    }

    void rebuildArray() {
        if (hooks_.rebuildArray) hooks_.rebuildArray(s_);
    }

    void apply(const std::string& k);
    void readAreaResponse();
    void readGains();
    void convertOldNumbering();
    void finish();
};

void Reader::apply(const std::string& k) {
    auto& d = r_.det;
    auto& m = r_.sim;
    auto& o = r_.optics;
    auto& a = r_.alg;
    auto& t = r_.tracks;
    auto& dr = r_.drift;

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
        auto p = sideFilePath(folder_, name);
        if (!p || !readPmCentres(s_.pm, *p, declaredCount_))
            host().message("Failed to read PMT center positions from file: " + name);
        else
            s_.pm.FromTable = true;
    } else if (k == "Square/Hexagonal") {
        int v = d.lbCellType;
        integer(k, v, 0, 1);
        choice("lbCellType", v);
    } else if (k == "NofPMThor") {
        commit("iNhor", value());
    } else if (k == "NofPMTvert") {
        commit("iNvert", value());
        s_.flags.GeneratedLayout = true;
        rebuildArray();
    } else if (k == "TypeOfActivePMTs") {
        int v = d.lbActiveMode;
        integer(k, v, 0, 1);
        choice("lbActiveMode", v);
    } else if (k == "NumOfRings") {
        commit("iNumRings", value());
    } else if (k == "Scale") {
        spin(k, s_.detView.seMagni, 1, 1000000);
    } else if (k == "NumOfThreads") {
        commit("iNumThreads", value());
    } else if (k == "Rotation") {
        s_.optics.RotateAreaFiles = checked("on");
    }
    // --- light
    else if (k == "Nphotons") {
        commit("iNE", value());
    } else if (k == "Nneutrons") {
        commit("iNN", value());
    } else if (k == "Smearing") {
        const bool on = checked("on");
        choice("cbApplySmearingMain", on ? 1 : 0);
        if (on) {
            if (at_ < lines_.size() && lines_[at_] == "SmearingWidth") {
                ++at_;
                windowField("eSmearingPercent", "SmearingWidth", r_.calc.eSmearingPercent);
            }
        }
    }
    // --- PMs
    else if (k == "PhotocathodeShape") {
        int v = d.cbPMTshape;
        integer(k, v, 0, 2);
        choice("cbPMTshape", v);
    } else if (k == "PMTdiameter") {
        commit("iPMTd", value());
    } else if (k == "OffPMT") {
        commit("iOFFPMT", value());
    } else if (k == "PMTtoMS") {
        commit("iPMTtoMS", value());
    } else if (k == "SiPM pixels per cell") {
        commit("iPixelsSide", value());
    } else if (k == "Dark count probability") {
        commit("edarkCountProbability", value());
    }
    // --- area scans
    else if (k == "MSsize") {
        spin(k, r_.dc.iMSsize, 0, kSpinMax);
    } else if (k == "AreaStep") {
        commit("iAreaStep", value());
    } else if (k == "AreaCross") {
        spin(k, r_.dc.seAreaCross, 100, 10000000);
    } else if (k == "CrossEvents") {
        spin(k, r_.dc.seCrossEvents, 1, 100000000);
    } else if (k == "Elemetary/Full") {
        integer(k, r_.dc.ListBox2, 0, 1);
    } else if (k == "Grid/Individual") {
        integer(k, r_.dc.lbAreaDist, 0, 1);
    } else if (k == "SmallScaleZoom") {
        value();
    }
    // --- anodes
    else if (k == "ActivateAnodes") {
        twoWordsChoice("yes", "no", "cbAnodes");
    } else if (k == "MSpitch") {
        commit("iAnodePitch", value());
    } else if (k == "AnodesOffset") {
        commit("iAnodeOffset", value());
    } else if (k == "AnodesVertical/Horizontal") {
        int v = d.lbAnodesOrientation;
        integer(k, v, 0, 1);
        choice("lbAnodesOrientation", v);
    }
    // --- reconstruction
    else if (k == "ReconstructionMethod") {
        int v = m.coAlgorithmSelector;
        integer(k, v, 0, 3);
        windowChoice("coAlgorithmSelector", v, [&] { choice("coAlgorithmSelector", v); });
    } else if (k == "Forced1D?") {
        const bool on = checked("yes");
        windowChoice("cbForce1Dresponse", on, [&] { a.cbForce1Dresponse = on; });
    } else if (k == "Forced2D?") {
        const bool on = checked("yes");
        windowChoice("cbForce2Dresponse", on, [&] { a.cbForce2Dresponse = on; });
    } else if (k == "ResponseAreaStep") {
        windowSpin("TAlgForm.iAreaStep", k, a.iAreaStep, 1, 10000);
    } else if (k == "ReconstructEnergy") {
        choice("cbReconstructEnenrgy", checked("yes") ? 1 : 0);
    } else if (k == "SearchZone") {
        windowSpin("seSearchZone", k, a.seSearchZone, 2000, 40000);
    } else if (k == "StartFromCoG?") {
        const bool on = checked("yes");
        windowChoice("cbStartFromCoG", on, [&] { a.cbStartFromCoG = on; });
    } else if (k == "KnowsGains") {
        choice("cbKnowsGains", checked("yes") ? 1 : 0);
    } else if (k == "KnowsArea") {
        choice("cbKnowsArea", checked("yes") ? 1 : 0);
    } else if (k == "KnowsAngular") {
        choice("cbKnowsAngle", checked("yes") ? 1 : 0);
    } else if (k == "StrechInX") {
        windowField("eStrechX", k, a.eStrechX);
    } else if (k == "StrechInY") {
        windowField("eStrechY", k, a.eStrechY);
    } else if (k == "LMSmaxIterations") {
        windowSpin("iMaxNumberIterationsMLS", k, a.iMaxNumberIterationsMLS, 1, 10000);
    } else if (k == "LMSexitParameter") {
        windowSpin("iMLSexitCriterium", k, a.iMLSexitCriterium, 1, 10000);
    } else if (k == "LMSmaxStep") {
        spin(k, a.iLMSnormalStep, 1, kSpinMax);
    } else if (k == "LMSiterationsWith1000step") {
        spin(k, a.iIterationWithLargeStep, 0, kSpinMax);
    } else if (k == "AvRangeDeriv") {
        windowSpin("iDerAvRange", k, a.iDerAvRange, 100, 100000);
    } else if (k == "PartialStepCap") {
        windowSpin("iPartialStepCap", k, a.iPartialStepCap, 1, 1000000);
    } else if (k == "EnergyCalcAlgorithm") {
        int v = a.cbxEnergyLS;
        integer(k, v, 0, 1);
        windowChoice("cbxEnergyLS", v, [&] { a.cbxEnergyLS = v; });
    } else if (k == "BackrSigma") {
        windowSpin("iSigmaBackground", k, a.iSigmaBackground, 0, kSpinMax);
    }
    // --- optics
    else if (k == "Refraction") {
        twoWordsChoice("on", "off", "cbOutWin");
    } else if (k == "WindowThickness") {
        commit("iWindowThickness", value());
    } else if (k == "gasGap") {
        // Stored as read: whether the gap may differ from "checked" is decided once every plane
        // distance is known.
        twoWords("on", "off", d.cbGap);
    } else if (k == "CustomSpectrum/CF4-5bar") {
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
    } else if (k == "GridNormTransmission") {
        text(k, o.eGridNormTransm);
    } else if (k == "AngleIndependentGridTransmission?") {
        o.cbAngleIndependent = checked("Yes");
        o.cbRoundWires = !o.cbAngleIndependent;
    } else if (k == "EDP") {
        commit("eEffDP", value());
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
            auto p = sideFilePath(folder_, name);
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
    // --- gas and tracks
    else if (k == "DistortionCorr") {
        twoWordsChoice("on", "off", "cbApplyDistortionCorrection");
    } else if (k == "CF4") {
        commit("iCF4P", value());
    } else if (k == "Prot-TritTracks") {
        twoWordsChoice("on", "off", "cbProtTrit");
    } else if (k == "AccountHeStopping?") {
        twoWords("yes", "no", t.cbIncludeHe3stopping);
    } else if (k == "LongitudStraggle") {
        twoWords("on", "off", t.cbLongitudinalStruggling);
    } else if (k == "PLongStraggle") {
        text(k, t.eLongP);
    } else if (k == "TLongStraggle") {
        text(k, t.eLongT);
    } else if (k == "LateralStraggle") {
        twoWords("on", "off", t.cbLateralStruggling);
    } else if (k == "PLatStraggle") {
        text(k, t.eLatP);
    } else if (k == "TLatStraggle") {
        text(k, t.eLatT);
    } else if (k == "NeutronDrift+Anodes") {
        twoWordsChoice("on", "off", "cbDrift");
    }
    // --- source and area
    else if (k == "XS") {
        commit("iSH", value());
    } else if (k == "YS") {
        commit("iSV", value());
    } else if (k == "Xfrom") {
        commit("iXfrom", value());
    } else if (k == "Xto") {
        commit("iXto", value());
    } else if (k == "Yfrom") {
        commit("iYfrom", value());
    } else if (k == "Yto") {
        commit("iYto", value());
    }
    // --- capture and drift
    else if (k == "MSGCtoWind") {
        commit("iMStoWind", value());
    } else if (k == "MSGCtoGrid") {
        commit("iMSGCtoGrid", value());
    } else if (k == "DriftGrid?") {
        choice("cbDriftGrid", checked("Yes") ? 1 : 0);
    } else if (k == "Efield") {
        commit("eDriftField", value());
    } else if (k == "MonochromNeutrons?") {
        twoWords("yes", "no", dr.cbMonochromNeutrons);
    } else if (k == "NeutronWavelength") {
        text(k, dr.eNeutrWave);
    } else if (k == "HePressure") {
        commit("eHe3pressure", value());
    } else if (k == "GasT") {
        commit("eGasTemperature", value());
    } else if (k == "Parallel/Point") {
        dr.pcMonoType = value() == "0" ? 0 : 1;
    } else if (k == "tanX") {
        text(k, dr.eTanX);
    } else if (k == "tanY") {
        text(k, dr.eTanY);
    } else if (k == "DeltaX") {
        integer(k, dr.iDeltaX);
    } else if (k == "DeltaY") {
        integer(k, dr.iDeltaY);
    } else if (k == "Distance") {
        text(k, dr.eSourceDistance);
    } else if (k == "um/mm/m") {
        integer(k, dr.cbDistUnits, 0, 2);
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
    } else if (k == "TransverseDiffusion?") {
        choice("cbFsimEleDrift", checked("yes") ? 1 : 0);
    } else if (k == "DriftSpeed") {
        text(k, dr.eDriftSpeed);
    } else if (k == "Dt") {
        text(k, dr.eDtrans);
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
    } else if (k == "MolarConcentration") {
        text(k, o.eWSHmolarConc);
    } else if (k == "EffectiveThicknessUM") {
        text(k, o.eWSHeffThick);
    } else if (k == "g/mol") {
        text(k, o.eGMol);
    } else if (k == "FlourQY") {
        text(k, o.eFluorQY);
    } else if (k == "Activated?") {
        o.cbUseWaveshifterWave = checked("yes");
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
            auto p = sideFilePath(folder_, kDisabledFile);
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
    } else if (k == "MicronsPerPix:") {
        spin(k, r_.mask.iMicronsPerPix, 1, 40000);
    } else if (k == "Angle:") {
        text(k, r_.mask.eMaskAngle);
    }
    // --- photons per neutron
    else if (k == "EnPerNeutron") {
        windowField("Edit3", k, r_.calc.Edit3);
    } else if (k == "Omega") {
        windowField("iW", k, r_.calc.iW);
    } else if (k == "GasGain") {
        windowField("iGain", k, r_.calc.iGain);
    } else if (k == "CollectionFactor") {
        windowField("eCollectionFactor", k, r_.calc.eCollectionFactor);
    } else if (k == "PhPerEl") {
        windowField("iPhEl", k, r_.calc.iPhEl);
    }
    // --- random generators
    else if (k == "RanGenDefault/RAN2") {
        const std::string v = value();
        if (v == "0") choice("cbRndDefault", 1);
        if (v == "1") choice("cbUseRan2", 1);
    } else if (k == "RandomSeed") {
        commit("seSeed", value());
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
    }
    // anything else is not ours and is skipped
}

void Reader::readAreaResponse() {
    auto& o = r_.optics;
    PmArray& pm = s_.pm;
    std::vector<std::string> files;
    bool ok = false;
    if (auto list = sideFilePath(folder_, kAreaListFile)) {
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
    auto place = sideFilePath(folder_, kAreaPlacementFile);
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
    auto p = sideFilePath(folder_, kGainsFile);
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
    if (!gapEditable(d)) d.cbGap = true;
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

bool saveParameterFile(RunState& s, const std::string& path) {
    Writer w(s);
    w.write();
    const std::string folder = fs::path(path).parent_path().string();
    Host& host = *s.host;
    // The parameter file first: when it cannot be created nothing else is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        host.message("I/O error: cannot write file " + path);
        return false;
    }
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    auto side = [&](const char* name) { return (dir / name).string(); };
    if (w.centres && !writeTextFile(side(kPmCentresFile), pmCentresText(s.pm)))
        host.message("Failed to create file to save PMT center positions");
    if (w.area) {
        if (!writeTextFile(side(kAreaListFile), areaListText(w.areaFiles)))
            host.message("I/O error: cannot write file " + side(kAreaListFile));
        if (!writeTextFile(side(kAreaPlacementFile), areaPlacementText(s.pm, w.areaIndex)))
            host.message("I/O error: cannot write file " + side(kAreaPlacementFile));
    }
    if (w.gains && !writeTextFile(side(kGainsFile), gainsText(s.pm)))
        host.message("Failed to save PMT gains to file");
    if (w.disabled && !writeTextFile(side(kDisabledFile), disabledText(s.pm)))
        host.message("I/O error: cannot write file " + side(kDisabledFile));
    for (const DataCopy& c : w.copies)
        if (!copyIntoFolder(c.source, dir.string())) host.message(c.failure + dir.string() + " directory!");
    const MaskSettings& mk = s.settings.mask;
    if (mk.MaskLoaded && !copyIntoFolder(mk.MaskFile, dir.string()))
        host.message("Failed to save the mask file to " + dir.string() + " directory!");
    out << w.text;
    out.close();
    if (!out) {
        host.message("I/O error: cannot write file " + path);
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

ParameterLoad probeParameterFile(const std::string& path) {
    auto text = readTextFile(path);
    if (!text) return ParameterLoad::CannotOpen;
    return headerVersion(splitLines(*text)) ? ParameterLoad::Loaded : ParameterLoad::NotParameterFile;
}

ParameterLoad loadParameterFile(RunState& s, const std::string& path, const ParameterLoadHooks& hooks) {
    auto text = readTextFile(path);
    if (!text) {
        s.host->message("I/O error: cannot read file " + path);
        return ParameterLoad::CannotOpen;
    }
    std::vector<std::string> lines = splitLines(*text);
    const std::optional<int> version = headerVersion(lines);
    if (!version) {
        s.host->message("Not a parameter file!");
        return ParameterLoad::NotParameterFile;
    }
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    Reader r(s, std::move(lines), folder, *version, hooks);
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
