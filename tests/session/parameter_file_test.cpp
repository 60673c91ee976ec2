/*
 * Checks that a program state written to a parameter file, with its side files beside it, comes
 * back the same, and that damaged, old or hand-edited files change just what they should. The
 * usual path is a temporary folder, a Rig put into some set-up, a save or a hand-written text, a
 * load into a fresh Rig, and then a look at the state and at the messages the host collected. The
 * three configure functions feed the round-trip, reference-text and key-order tests. They need
 * writeDataFiles to have run first, because they load files from its src folder.
 */
#include "session/parameter_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/field_rules.h"
#include "optics/pm_response.h"
#include "persistence/parameter_side_files.h"
#include "session/array_settings.h"
#include "session/main_fields.h"
#include "session/parameter_session.h"
#include "session/pm_response_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace zarp {
namespace {

// A program state as after start-up, with the folder of the program in a temporary directory.
struct Rig {
    // The host must stay declared before the state: members are constructed in the order of their
    // declaration, and the state is built from the host.
    TestHost host;
    RunState state{host};
    explicit Rig(const TempDir& dir) {
        state.ProgramDir = dir.str();
        resetSetupToStartupDefaults(state);
    }
    // Counts exact matches of the whole message text, so a message that merely contains the text
    // does not count.
    int count(const std::string& message) const {
        return static_cast<int>(std::count(host.messages.begin(), host.messages.end(), message));
    }
};

// Ends every line with CR LF, the last one too, so results can be joined by plain + and an empty
// string gives an empty line.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
}

// The five lines that open a file, up to and including the first separator. FileTextOfTheTubeSetup
// expects written text to start with exactly this, time included, so the time a Rig writes has to
// be the same in every run.
std::string header(const std::string& version = "062") {
    return crlf({"ZARP config file", "Program version: " + version,
                 "Local time (d-m-y h:m:s): 22-Dec-2026 10:30:15", "", "-------------------------"});
}

// Data files a full set-up refers to, in a folder of their own.
void writeDataFiles(const TempDir& dir) {
    // The file's own name goes into its text, so two copies that got mixed up would differ in
    // content. The four writes further down replace this placeholder for the files whose loaders
    // parse numbers.
    for (const char* f : {"src/spectrum.dat", "src/qe.dat", "src/refr.dat", "src/trans.dat", "src/area1.dat",
                          "src/area2.dat", "src/angular.dat", "src/events.dat", "src/wshEmission.dat",
                          "src/wshCE.dat", "src/wshAbs.dat", "src/phs.dat", "src/mask.bmp"})
        dir.write(f, std::string("data of ") + f + "\r\n1 2\r\n");
    // The PM response files are read by their loaders: a 2 x 2 area grid, an angular response
    // falling to 0 at 90 degrees, a three-point spectrum.
    dir.write("src/area1.dat", "map 2 20000 2 20000\r\n1 0.5\r\n0.5 1\r\n");
    // Step and values differ from area1.dat, so a PM that is given the other map after a load
    // shows up when the maps are compared cell by cell.
    dir.write("src/area2.dat", "map 2 15000 2 15000\r\n0.9 0.8\r\n0.7 0.6\r\n");
    dir.write("src/angular.dat", "0 1\r\n45 0.8\r\n90 0\r\n");
    dir.write("src/phs.dat", "0.5 1\r\n1 2\r\n1.5 1\r\n");
}

// The angular response loaded and switched on.
void loadAngular(RunState& s, const fs::path& src) {
    // An ASSERT in a helper leaves just the helper, not the test that called it, and it needs a
    // function returning void. The set-up functions return nothing for the same reason.
    ASSERT_TRUE(LoadAngular(s, (src / "angular.dat").string()));
    s.settings.sim.cbApplyAngular = true;
    ApplyAngularSwitch(s);
}

// Every option of the PM-tube set-up switched on, with values away from their defaults.
void configureTubes(RunState& s, const fs::path& src) {
    auto& m = s.settings.sim;
    auto& o = s.settings.optics;
    setChoice(s, "coPMTarrangement", 0);
    ApplyArrangement(s);
    setChoice(s, "lbCellType", 1);
    // With the hexagonal cell a 4-wide grid of 3 rows holds 4 + 5 + 4 = 13 PMs, since the shifted
    // middle row takes one more. The tests of the file text and of the key order rely on this 13.
    commitField(s, "iNhor", "4");
    commitField(s, "iNvert", "3");
    commitField(s, "iOFFPMT", "41000");
    // The array has to be settled here, after the grid fields and before the loops below, because
    // those run up to pm.Count to hand out area maps and gains.
    resetPmsAfterArrayChange(s);
    setChoice(s, "lbActiveMode", 0);
    commitField(s, "iNumRings", "2");
    s.detView.seMagni = 14;
    s.optics.RotateAreaFiles = true;
    commitField(s, "iNE", "123456");
    commitField(s, "iNN", "321");
    setChoice(s, "cbApplySmearingMain", 1);
    // A TextValue carries the typed text and its number side by side. Assigning it directly means
    // both must be kept in agreement by hand; the file shows the text, here 12.5.
    s.settings.calc.eSmearingPercent = TextValue{"12.5", 12.5};
    setChoice(s, "cbPMTshape", 2);
    // planes that leave no gas gap: the gap box may be cleared
    commitField(s, "iMStoWind", "9000");
    commitField(s, "iPMTtoMS", "14000");
    s.settings.dc.iMSsize = 52000;
    s.settings.dc.seAreaCross = 700;
    s.settings.dc.ListBox2 = 1;
    s.settings.dc.lbAreaDist = 0;
    setChoice(s, "cbAnodes", 1);
    commitField(s, "iAnodePitch", "1200");
    setChoice(s, "coAlgorithmSelector", 1);
    s.settings.alg.cbForce2Dresponse = true;
    s.settings.alg.cbForce1Dresponse = false;
    s.settings.alg.eStrechX = TextValue{"1.05", 1.05};
    s.settings.alg.seSearchZone = 9000;
    setChoice(s, "cbOutWin", 1);
    setChoice(s, "cbGap", 0);
    // These switches are plain assignments with no handler behind them, so a choice and its
    // opposite are set together. Leaving out the second half would describe a state with both
    // options on.
    o.cbUseCustomSpectrum = true, o.cbCF4at5bar = false,
    o.CustomSpectrumFile = (src / "spectrum.dat").string();
    o.cbCustomComposite = true, o.cbS20 = false, o.CustomQEFile = (src / "qe.dat").string();
    o.cbLoadRefrIndex = true, o.cbFixedRefr = false, o.CustomRefractionFile = (src / "refr.dat").string();
    o.cbLoadCustomWTr = true, o.cbFixedTransmission = false,
    o.CustomTransmissionFile = (src / "trans.dat").string();
    o.cbAngleIndependent = false, o.cbRoundWires = true;
    o.eGridNormTransm = TextValue{"0.85", 0.85};
    commitField(s, "eEffDP", "0.07");
    // area responses for every PM
    o.AreaFiles = {(src / "area1.dat").string(), (src / "area2.dat").string()};
    // Odd PMs take area2.dat and even ones area1.dat, because i % 2 indexes the list from 0. The
    // angle 0.5 * i differs for each PM, so a shift by one PM in the saved placement would be
    // noticed.
    for (int i = 1; i <= s.pm.Count; ++i) ASSERT_TRUE(LoadAreaFile(s, i, o.AreaFiles[i % 2], 0.5 * i));
    // The switch is not set by name in this function: it has to come on as a result of the calls
    // above. Without it the set-up would not cover the area response at all.
    ASSERT_TRUE(m.cbApplyArea);
    setChoice(s, "cbKnowsArea", 1);
    loadAngular(s, src);
    setChoice(s, "cbApplyDistortionCorrection", 1);
    commitField(s, "iCF4P", "1.5");
    setChoice(s, "cbDrift", 1);
    setChoice(s, "cbProtTrit", 1);
    s.settings.tracks.cbLateralStruggling = true;
    s.settings.tracks.eLatP = TextValue{"250", 250.0};
    commitField(s, "iSH", "-1500");
    setChoice(s, "cbDriftGrid", 1);
    commitField(s, "iMSGCtoGrid", "8000");
    s.settings.drift.cbMonochromNeutrons = false;
    s.settings.drift.cbFromEventFile = true;
    s.settings.drift.EventFileName = (src / "events.dat").string();
    setChoice(s, "cbFsimEleDrift", 1);
    setChoice(s, "cbWaveshifterDetConf", 1);
    o.eCustomWSHemissionfile = (src / "wshEmission.dat").string();
    o.cbLoadCE = true, o.eWSHcustomConvEff = (src / "wshCE.dat").string();
    o.cbLoadAbsData = true, o.eWSHAbsCoeff = (src / "wshAbs.dat").string();
    // The exponent form is deliberate: the text must survive as typed and not be rewritten as
    // 0.004.
    o.eWSHmolarConc = TextValue{"4e-3", 4e-3};
    o.cbUseWaveshifterWave = true;
    setChoice(s, "cbWaveRes", 1);
    ASSERT_TRUE(LoadPhs(s, (src / "phs.dat").string()));
    // Multiples of 1/8 are exact in binary, so gains can be compared with == after a trip through
    // decimal text. PM 1 gets 1.125 and PM 2 gets 1.25, the two values FileTextOfTheTubeSetup
    // looks for.
    for (int i = 1; i <= s.pm.Count; ++i) s.pm.Gain[i] = 1.0 + 0.125 * i;
    setChoice(s, "cbActivateGain", 1);
    setChoice(s, "cbKnowsGains", 1);
    // The flags are set directly, so the count beside them has to be kept in step by hand: two
    // flags, count 2.
    s.pm.Disabled[2] = s.pm.Disabled[5] = true;
    s.pm.DisabledCount = 2;
    auto& mk = s.settings.mask;
    // The mask is declared loaded instead of being read, as mask.bmp holds placeholder text and no
    // picture. The round trip still expects the file to load back without a message.
    mk.MaskLoaded = true, mk.MaskFile = (src / "mask.bmp").string(), mk.iMaskX = 300, mk.iMaskY = -200;
    mk.iMicronsPerPix = 50, mk.eMaskAngle = TextValue{"15", 15.0};
    s.settings.calc.iGain = TextValue{"80", 80.0};
    setChoice(s, "cbUseRan2", 1);
    // The key-order test expects this seed as the very last value of the file.
    commitField(s, "seSeed", "4711");
}

// SiPMs in a table of centres, with the options SiPMs allow.
void configureSipms(RunState& s, const fs::path& src) {
    // The start-up arrangement is the predefined one numbered 1, and the hand-edited files below
    // show that sensor type 1 is not taken up with it. So the arrangement goes to 0 first, then
    // the sensor type changes, and the table arrangement 7 comes last.
    setChoice(s, "coPMTarrangement", 0);
    ApplyArrangement(s);
    setChoice(s, "cbxPMsi", 1);
    onArraySettingChanged(s, "cbxPMsi", true);
    setChoice(s, "coPMTarrangement", 7);
    ApplyArrangement(s);
    // With a table of centres nothing derives the count, so it is set by hand along with the
    // positions. The quarters and halves in the coordinates are exact in binary and not whole
    // numbers: PM 1 lies at (6000.25, -3000.5), and a file that rounded to whole units would fail
    // the comparison.
    s.pm.Count = 5;
    for (int i = 1; i <= 5; ++i) s.pm.X[i] = 6000.25 * i, s.pm.Y[i] = -3000.5 * (i % 3);
    commitField(s, "iPixelsSide", "40");
    commitField(s, "edarkCountProbability", "1e-4");
    loadAngular(s, src);
    ASSERT_TRUE(LoadPhs(s, (src / "phs.dat").string()));
    for (int i = 1; i <= 5; ++i) s.pm.Gain[i] = 0.75 + i;
    setChoice(s, "cbActivateGain", 1);
    s.pm.Disabled[4] = true;
    s.pm.DisabledCount = 1;
}

// A monochromatic point source, a predefined window glass and the bialkali cathode: the branches of
// the writer the other two set-ups leave out.
void configurePointSource(RunState& s, const fs::path&) {
    // WrittenTextEqualsTheReferenceFiles is the one test that uses this set-up, so a value changed
    // here also changes what point_source.ini has to contain. The other two set-ups are tied to
    // tubes.ini and sipms.ini in the same way.
    auto& dr = s.settings.drift;
    dr.pcMonoType = 1;
    dr.iDeltaX = 250, dr.iDeltaY = -125, dr.eSourceDistance = TextValue{"1.5e3", 1.5e3};
    dr.cbDistUnits = 2;
    dr.eNeutrWave = TextValue{"2.5", 2.5};
    commitField(s, "eHe3pressure", "2.75");
    commitField(s, "eGasTemperature", "-20.5");
    auto& o = s.settings.optics;
    o.cbS20 = false, o.cbBialkali = true, o.cbBorosilicate = false, o.cbFusedSilica = true;
    o.cbLoadWindBor = false, o.cbLoadWindFus = true;
    commitField(s, "iCF4P", "3.25");
    commitField(s, "iXfrom", "-7000");
    commitField(s, "iYto", "6500");
    s.settings.alg.iLMSnormalStep = 777;
    s.settings.alg.cbxEnergyLS = 1;
    s.settings.alg.iSigmaBackground = 12;
    setChoice(s, "cbRndDefault", 1);
}

// Sorted, because a directory iterator gives its entries in no defined order. Bare names are
// returned, so the lists of two different folders can be compared directly.
std::vector<std::string> folderFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// State a is saved to folder one, loaded into the fresh state b and saved from there to folder
// two. Equal folders show that nothing was lost or reformatted on the way; the state comparison
// afterwards catches a value that is lost but happens to print the same text.
TEST(ParameterFile, SaveLoadSaveIsByteIdenticalWithEveryOption) {
    using Configure = void (*)(RunState&, const fs::path&);
    for (Configure configure : {configureTubes, configureSipms}) {
        TempDir dir;
        writeDataFiles(dir);
        Rig a(dir);
        configure(a.state, dir.path() / "src");
        fs::create_directories(dir.path() / "one");
        fs::create_directories(dir.path() / "two");
        ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "one" / "set.ini").string()));
        EXPECT_TRUE(a.host.messages.empty()) << a.host.lastMessage();

        // A new Rig starts from the start-up values, so whatever b has in common with a beyond
        // these must have come through the files.
        Rig b(dir);
        ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "one" / "set.ini").string()));
        EXPECT_TRUE(b.host.messages.empty()) << b.host.lastMessage();
        ASSERT_TRUE(saveParameterFile(b.state, (dir.path() / "two" / "set.ini").string()));
        EXPECT_TRUE(b.host.messages.empty()) << b.host.lastMessage();

        const auto files = folderFiles(dir.path() / "one");
        // The name lists are compared first: the loop below walks the files of folder one and
        // would not notice an extra file in folder two.
        EXPECT_EQ(files, folderFiles(dir.path() / "two"));
        for (const std::string& f : files) EXPECT_EQ(dir.read("one/" + f), dir.read("two/" + f)) << f;

        // The loaded state is the saved one, not merely a file that writes the same text.
        EXPECT_EQ(b.state.pm.Count, a.state.pm.Count);
        // PMs are numbered from 1, so loops over them run from 1 up to and including Count.
        for (int i = 1; i <= a.state.pm.Count; ++i) {
            EXPECT_EQ(b.state.pm.X[i], a.state.pm.X[i]);
            EXPECT_EQ(b.state.pm.Y[i], a.state.pm.Y[i]);
            EXPECT_EQ(b.state.pm.Gain[i], a.state.pm.Gain[i]);
            EXPECT_EQ(b.state.pm.Disabled[i], a.state.pm.Disabled[i]);
            EXPECT_EQ(b.state.pm.AreaFile[i], a.state.pm.AreaFile[i]);
            EXPECT_EQ(b.state.pm.AreaAngle[i], a.state.pm.AreaAngle[i]);
            // Compares the loaded map itself, not just its file name, so a map read wrongly or
            // attached to the wrong PM is found.
            EXPECT_EQ(b.state.pm.AreaMaps[i].cell, a.state.pm.AreaMaps[i].cell) << i;
        }
        EXPECT_TRUE(b.state.flags.AngularLoaded);
        EXPECT_EQ(b.state.optics.AngularTable, a.state.optics.AngularTable);
        EXPECT_TRUE(b.state.flags.PhsLoaded);
        EXPECT_EQ(b.state.optics.PhsTable, a.state.optics.PhsTable);
        EXPECT_EQ(b.state.pm.DisabledCount, a.state.pm.DisabledCount);
        // These switches are tested for true instead of being compared with a, since two states
        // that both had them off would be equal as well.
        EXPECT_TRUE(b.state.settings.sim.cbuseGains);
        EXPECT_TRUE(b.state.settings.sim.cbUsePHS);
        EXPECT_TRUE(b.state.settings.sim.cbApplyAngular);
        EXPECT_EQ(b.state.settings.det.cbxPMsi, a.state.settings.det.cbxPMsi);
        EXPECT_EQ(b.state.settings.sim.cbApplyArea, a.state.settings.sim.cbApplyArea);
        // Data files are taken from the parameter file's folder.
        EXPECT_EQ(fs::path(b.state.settings.optics.ePHSfilename), dir.path() / "one" / "phs.dat");
    }
}

// The file of the default set-up and of three others, byte for byte as the reference files hold them.
TEST(ParameterFile, WrittenTextEqualsTheReferenceFiles) {
    using Configure = void (*)(RunState&, const fs::path&);
    // Leaves the Rig at its start-up values. A lambda without captures converts to the plain
    // function pointer the table holds.
    const auto none = [](RunState&, const fs::path&) {};
    const std::pair<const char*, Configure> setups[] = {{"default.ini", none},
                                                        {"tubes.ini", configureTubes},
                                                        {"sipms.ini", configureSipms},
                                                        {"point_source.ini", configurePointSource}};
    // ZARP_SOURCE_DIR has to come from the build as a string literal. The reference files are read
    // from the source tree, not from the temporary folder.
    const fs::path refs = fs::path(ZARP_SOURCE_DIR) / "tests" / "data" / "parameter_file";
    for (const auto& [name, configure] : setups) {
        TempDir dir;
        writeDataFiles(dir);
        Rig a(dir);
        configure(a.state, dir.path() / "src");
        const auto ref = readTextFile((refs / name).string());
        // A missing reference file ends the test here, before the result is dereferenced.
        ASSERT_TRUE(ref) << name;
        // The comparison is of whole texts, line ends included. The writer uses CR LF, so the text
        // read from the reference has to have CR LF as well.
        EXPECT_EQ(parameterFileText(a.state), *ref) << name;
    }
}

TEST(ParameterFile, FileTextOfTheTubeSetup) {
    TempDir dir;
    writeDataFiles(dir);
    Rig a(dir);
    configureTubes(a.state, dir.path() / "src");
    const std::string t = parameterFileText(a.state);
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the text begins with the header.
    EXPECT_EQ(t.rfind(header(), 0), 0u);
    // Values from edit boxes exactly as typed, names bare, lists as indexes, CR LF throughout.
    for (const char* part :
         {"\r\nNumberOfPMTs\r\n13\r\nPM type\r\n0\r\nArrayConfiguration\r\n0\r\n"
          "-------------------------\r\nSquare/Hexagonal\r\n1\r\nNofPMThor\r\n4\r\n",
          "\r\nRotation\r\non\r\n-------------------------\r\nNphotons\r\n123456\r\n",
          "\r\nSmearing\r\non\r\nSmearingWidth\r\n12.5\r\n", "\r\nEDP\r\n0.07\r\nEDPmode/Full\r\n1\r\n",
          "\r\nCF4\r\n1.5\r\n", "\r\nCustomSpectrum/CF4-5bar\r\n0\r\nCustomSpectrumFile:\r\nspectrum.dat\r\n",
          "\r\nAngularResponse\r\non\r\nAngular data file name:\r\nangular.dat\r\n",
          "\r\nRanGenDefault/RAN2\r\n1\r\nRandomSeed\r\n4711\r\n"})
        EXPECT_NE(t.find(part), std::string::npos) << part;
    // The first LF must directly follow a CR. Together with the equal numbers of LF and CR on the
    // next line this catches a writer that mixes in bare line ends.
    EXPECT_EQ(t.find('\n', 0), t.find("\r\n", 0) + 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), std::count(t.begin(), t.end(), '\r'));

    TempDir out;
    ASSERT_TRUE(saveParameterFile(a.state, (out.path() / "p.ini").string()));
    // The length is counted out: the line "13" with its CR LF takes 4 characters, and each gain
    // line takes 27, made of the number, two blanks, 16 characters of mantissa, 6 of exponent and
    // CR LF. A change of the number format therefore changes this expression too.
    EXPECT_EQ(out.read("PMTgains.cfg").substr(0, 4 + 27 * 2),
              "13\r\n1  1.12500000000000E+0000\r\n2  1.25000000000000E+0000\r\n");
    EXPECT_EQ(out.read("DisabledPMTs.cfg"), "2\r\n5\r\n");
    // Thirteen PMs share the two files, yet each file is listed once, by its bare name.
    EXPECT_EQ(out.read("AreaResponsePMTs.cfg"), "area1.dat\r\narea2.dat\r\n");
    // One line of 27 characters again; the 0.5 is the angle 0.5 * i that configureTubes gave to PM
    // 1.
    EXPECT_EQ(out.read("PMTplacement.cfg").substr(0, 27), "1  5.00000000000000E-0001\r\n");
}

// Every key line of the tube set-up, in the order the file lists them (value lines between them).
TEST(ParameterFile, KeysOfTheTubeSetupInTheirOrder) {
    TempDir dir;
    writeDataFiles(dir);
    Rig a(dir);
    configureTubes(a.state, dir.path() / "src");
    const std::string t = parameterFileText(a.state);
    const char* const sep = "-------------------------";
    // clang-format off
    const std::vector<std::string> keys = {
        "NumberOfPMTs", "PM type", "ArrayConfiguration", sep, "Square/Hexagonal", "NofPMThor", "NofPMTvert",
        "TypeOfActivePMTs", "NumOfRings", "Scale", "NumOfThreads", "Rotation", sep, "Nphotons", "Nneutrons",
        "Smearing", "SmearingWidth", sep, "PhotocathodeShape", "PMTdiameter", "OffPMT", "PMTtoMS", sep, "MSsize",
        "AreaStep", "AreaCross", "CrossEvents", "Elemetary/Full", "Grid/Individual", "SmallScaleZoom", sep,
        "ActivateAnodes", "MSpitch", "AnodesOffset", "AnodesVertical/Horizontal", sep, "ReconstructionMethod",
        "Forced1D?", "Forced2D?", "ResponseAreaStep", "ReconstructEnergy", "SearchZone", "StartFromCoG?",
        "KnowsGains", "KnowsArea", "KnowsAngular", "StrechInX", "StrechInY", "LMSmaxIterations",
        "LMSexitParameter", "LMSmaxStep", "LMSiterationsWith1000step", "AvRangeDeriv", "PartialStepCap",
        "EnergyCalcAlgorithm", "BackrSigma", sep, "Refraction", "WindowThickness", "gasGap",
        "CustomSpectrum/CF4-5bar", "CustomSpectrumFile:", "PMT-CustomQEdata?", "CustomQEFile:",
        "PredefinedWindowMaterial?", "CustomRefraction?", "CustomRefractionFile:", "CustomTransmission?",
        "CustomTransmissionFile:", "GridNormTransmission", "AngleIndependentGridTransmission?", sep, "EDP",
        "EDPmode/Full", sep, "AreaResponse", sep, "AngularResponse", "Angular data file name:", sep,
        "DistortionCorr", "CF4", "Prot-TritTracks", "AccountHeStopping?", "LongitudStraggle", "PLongStraggle",
        "TLongStraggle", "LateralStraggle", "PLatStraggle", "TLatStraggle", "NeutronDrift+Anodes", sep, "XS",
        "YS", "Xfrom", "Xto", "Yfrom", "Yto", sep, "MSGCtoWind", "MSGCtoGrid", "DriftGrid?", "Efield",
        "MonochromNeutrons?", "NeutronsFromFile?", "EventFileName", sep, "TransverseDiffusion?", "DriftSpeed",
        "Dt", sep, "Waveshifters?", "EmissionSpectrumFile", "LoadedConversionEfficiencyFile",
        "AbsorptionDataMode", "AbsorptionFile", "MolarConcentration", "EffectiveThicknessUM", "g/mol",
        "FlourQY", "Activated?", sep, "PHSon?", "PHSfile:", "GainsOn?", sep, "DisabledPMTs", "MaskLoaded",
        "MaskFile:", "MaskX:", "MaskY:", "MicronsPerPix:", "Angle:", sep, "EnPerNeutron", "Omega", "GasGain",
        "CollectionFactor", "PhPerEl", sep, "RanGenDefault/RAN2", "RandomSeed"};
    // clang-format on
    size_t at = t.find("\r\n" + std::string(sep) + "\r\n");  // the header's separator
    ASSERT_NE(at, std::string::npos);
    // Steps over the CR LF, so that the position stands at the first character of the separator
    // line. The loop keeps it that way for every key it finds.
    at += 2;
    for (const std::string& k : keys) {
        // The search starts one character into the current line. That way the line cannot match
        // itself again, which matters for the repeated separator, while the CR LF at its end can
        // still open the match of the very next line. Value lines in between are simply passed
        // over.
        const size_t next = t.find("\r\n" + k + "\r\n", at + 1);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << k;
        at = next + 2;
    }
    // The seed is the last value of the file.
    EXPECT_EQ(t.substr(at), "RandomSeed\r\n4711\r\n");
}

// Here the source and the target of a copy are the same file. The data must come through
// unchanged, neither emptied by a copy onto itself nor reported as a failed copy.
TEST(ParameterFile, SavingIntoTheFolderOfItsDataFilesKeepsThem) {
    TempDir dir;
    writeDataFiles(dir);
    Rig a(dir);
    configureSipms(a.state, dir.path() / "src");
    const std::string phs = dir.read("src/phs.dat");
    ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "src" / "here.ini").string()));
    EXPECT_TRUE(a.host.messages.empty()) << a.host.lastMessage();
    EXPECT_EQ(dir.read("src/phs.dat"), phs);
}

// The first line must match in case, in blanks and in length. The variants add a blank behind or
// in front, change the case, or leave the line empty.
TEST(ParameterFile, HeaderMustMatchExactly) {
    for (const char* first :
         {"ZARP config file ", "zarp config file", "ZARP Config File", " ZARP config file", ""}) {
        TempDir dir;
        Rig s(dir);
        // A value away from the start-up one shows that a refused file leaves the state alone:
        // 4444 must still be there, so the refusal has to come before the settings are reset.
        commitField(s.state, "iNE", "4444");
        dir.write("p.ini", crlf({first, "Program version: 062", "", "Nphotons", "99"}));
        EXPECT_FALSE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string())) << first;
        EXPECT_EQ(s.host.messages, std::vector<std::string>{"Not a parameter file!"}) << first;
        EXPECT_EQ(s.state.settings.sim.iNE, 4444) << first;
    }
}

TEST(ParameterFile, KeysInAnyOrderAndUnknownLinesSkipped) {
    TempDir dir;
    Rig s(dir);
    // This field does not occur in the file below, so a load that failed to go back to the
    // start-up values first would leave the 5000 in place.
    commitField(s.state, "iAreaStep", "5000");
    dir.write("p.ini",
              header() + crlf({"Not a key", "17", "Nneutrons", "77", "SomethingNew?", "yes", "EDP", "0.2",
                               "XS", "-2500", "Nphotons", "12345", "FullModel?", "Nphotons"}));
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
    EXPECT_TRUE(s.host.messages.empty()) << s.host.lastMessage();
    EXPECT_EQ(s.state.settings.sim.iNN, 77);
    EXPECT_EQ(s.state.settings.sim.iNE, 12345);  // the old key's value line is not read as a key
    EXPECT_EQ(s.state.settings.sim.eEffDP.text, "0.2");
    EXPECT_EQ(s.state.settings.sim.iSH, -2500);
    // What the file does not name is back at its start-up value.
    Rig fresh(dir);
    // Compared with an untouched Rig instead of a number, so the test stays right if the start-up
    // value is changed.
    EXPECT_EQ(s.state.settings.sim.iAreaStep, fresh.state.settings.sim.iAreaStep);
}

// A file edited by hand loads as the copy it saves reloads: load, save, load, save gives the same folder
// twice and the same array, whatever order the edit left the keys in.
TEST(ParameterFile, KeyOrderOfAHandEditedFileDoesNotChangeWhatItLoads) {
    // The whole text with the block of lines from `key` (its value lines up to the next separator
    // included) moved to just before the line `before`.
    const auto moveBlock = [](const std::string& text, const std::string& key, const std::string& before) {
        // Adding 2 steps over the CR LF in front of the key, so from is the start of the key's
        // line; to is likewise the start of the next separator line, which stays where it is. Both
        // lines must exist and have a line before them, as the result of find is used unchecked.
        const size_t from = text.find("\r\n" + key + "\r\n") + 2;
        const size_t to = text.find("\r\n-------------------------\r\n", from) + 2;
        std::string block = text.substr(from, to - from), rest = text;
        rest.erase(from, to - from);
        // The target is looked up after the erase, because removing the block shifts the positions
        // of everything behind it.
        rest.insert(rest.find("\r\n" + before + "\r\n") + 2, block);
        return rest;
    };
    struct Case {
        const char* name;
        bool tubes;  // the tube set-up with area responses, else the start-up set-up
        // The edits are plain function pointers, so their lambdas cannot capture moveBlock and are
        // handed it as an argument. Its closure type has no name, hence the decltype.
        std::string (*edit)(const std::string&, decltype(moveBlock)&);
        int count;     // PMs after the load
        int sipm;      // PM type after the load
        bool area;     // area response on after the load
        bool refused;  // a message tells of a key that contradicts the array
    };
    const Case cases[] = {
        {"area response before the array", true,
         [](const std::string& t, decltype(moveBlock)& mv) { return mv(t, "AreaResponse", "NumberOfPMTs"); },
         13, 0, true, false},
        {"sensor type after a predefined arrangement", false,
         [](const std::string& t, decltype(moveBlock)&) {
             // Cuts out the 12 characters of the sensor type and its value, then puts the key back
             // with value 1 just before the separator that closes the array group, that is, after
             // the arrangement. The start-up arrangement wins: the type stays 0, the 4 PMs stay,
             // and no message appears.
             std::string e = t;
             e.replace(e.find("PM type\r\n0\r\n"), 12, "");
             e.insert(e.find("-------------------------\r\n", e.find("ArrayConfiguration")),
                      "PM type\r\n1\r\n");
             return e;
         },
         4, 0, false, false},
        // The start-up row count then: 9 PMs of the 4-wide hexagonal grid, fewer than the placement lists.
        {"grid without its row count", true,
         [](const std::string& t, decltype(moveBlock)&) {
             std::string e = t;
             // The 15 characters are the key, its value 3 and both line ends. With 9 = 4 + 5 PMs
             // left, the placement file still lists 13, and the surplus entries must not get in
             // the way.
             e.erase(e.find("NofPMTvert\r\n3\r\n"), 15);
             return e;
         },
         9, 0, true, false},
        {"sensor type without an arrangement", false,
         [](const std::string& t, decltype(moveBlock)&) {
             std::string e = t;
             // The 35 characters cover both the sensor type and the arrangement. With no
             // arrangement named the start-up one holds, and sensor type 1 contradicts it, so one
             // message is expected and the type remains 0.
             e.replace(e.find("PM type\r\n0\r\nArrayConfiguration\r\n1\r\n"), 35, "PM type\r\n1\r\n");
             return e;
         },
         4, 0, false, true},
        {"centres file with a predefined arrangement", false,
         [](const std::string& t, decltype(moveBlock)&) {
             std::string e = t;
             // The count is raised to 5 to agree with the five centres in the positions file, but
             // the arrangement in the file is still a predefined one. The centres are refused with
             // one message and the 4 PMs stay.
             e.replace(e.find("NumberOfPMTs\r\n4\r\n"), 17, "NumberOfPMTs\r\n5\r\n");
             e.insert(e.find("-------------------------\r\n", e.find("ArrayConfiguration")),
                      "PMTpositionsFile\r\nPMTcenterPositions.dat\r\n");
             return e;
         },
         4, 0, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeDataFiles(dir);
        Rig a(dir);
        if (c.tubes) configureTubes(a.state, dir.path() / "src");
        fs::create_directories(dir.path() / "edit");
        ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "edit" / "set.ini").string()));
        // Written in every case, though just the last one names it in its parameter file.
        dir.write("edit/PMTcenterPositions.dat",
                  "1 0 0\r\n2 1000 0\r\n3 0 1000\r\n4 1000 1000\r\n5 500 500\r\n");
        // Replaces the saved file by its edited text; the side files saved next to it stay as they
        // were, so the edited keys meet real data.
        dir.write("edit/set.ini", c.edit(dir.read("edit/set.ini"), moveBlock));

        Rig b(dir);
        ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "edit" / "set.ini").string())) << c.name;
        // An order the loader can sort out must pass silently, and a real contradiction gives
        // exactly one message, not one for each key involved.
        EXPECT_EQ(b.host.messages.size(), c.refused ? 1u : 0u) << c.name << ": " << b.host.lastMessage();
        EXPECT_EQ(b.state.pm.Count, c.count) << c.name;
        EXPECT_EQ(b.state.settings.det.cbxPMsi, c.sipm) << c.name;
        EXPECT_EQ(b.state.settings.sim.cbApplyArea, c.area) << c.name;
        for (const char* f : {"two", "three"}) fs::create_directories(dir.path() / f);
        ASSERT_TRUE(saveParameterFile(b.state, (dir.path() / "two" / "set.ini").string()));
        Rig r(dir);
        ASSERT_TRUE(loadParametersFromPath(r.state, (dir.path() / "two" / "set.ini").string())) << c.name;
        // The saved copy must load without a message even where the edited file was refused
        // something: what b writes describes the state b ended up with, no longer the
        // contradiction.
        EXPECT_TRUE(r.host.messages.empty()) << c.name << ": " << r.host.lastMessage();
        ASSERT_TRUE(saveParameterFile(r.state, (dir.path() / "three" / "set.ini").string()));
        const auto files = folderFiles(dir.path() / "two");
        EXPECT_EQ(files, folderFiles(dir.path() / "three")) << c.name;
        for (const std::string& f : files)
            EXPECT_EQ(dir.read("two/" + f), dir.read("three/" + f)) << c.name << f;
        EXPECT_EQ(r.state.pm.Count, b.state.pm.Count) << c.name;
        EXPECT_EQ(r.state.settings.det.cbxPMsi, b.state.settings.det.cbxPMsi) << c.name;
        EXPECT_EQ(r.state.settings.sim.cbApplyArea, b.state.settings.sim.cbApplyArea) << c.name;
        for (int i = 1; i <= b.state.pm.Count; ++i) {
            EXPECT_EQ(r.state.pm.X[i], b.state.pm.X[i]) << c.name << i;
            EXPECT_EQ(r.state.pm.AreaFile[i], b.state.pm.AreaFile[i]) << c.name << i;
        }
    }
}

TEST(ParameterFile, SpinBoxValuesStayInTheirRanges) {
    TempDir dir;
    Rig s(dir);
    // Three kinds of bad value in one file. Steps and scales below 1 are raised to 1 without a
    // word, SearchZone 100 is raised to 2000 with a message, and "abc" or list item 7 leave the
    // old value and give a message.
    dir.write("p.ini", header() + crlf({"SearchZone", "100", "ResponseAreaStep", "0", "MicronsPerPix:", "-5",
                                        "Scale", "0", "AvRangeDeriv", "abc", "ReconstructionMethod", "7"}));
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
    const auto& r = s.state.settings;
    EXPECT_EQ(r.alg.seSearchZone, 2000);
    EXPECT_EQ(r.alg.iAreaStep, 1);
    EXPECT_EQ(r.mask.iMicronsPerPix, 1);
    EXPECT_EQ(s.state.detView.seMagni, 1);
    // Not a number, or no such list item: the value stays and the user is told.
    EXPECT_EQ(r.alg.iDerAvRange, 1000);
    EXPECT_EQ(r.sim.coAlgorithmSelector, 0);
    // One message each for SearchZone, AvRangeDeriv and ReconstructionMethod, in the order of the
    // file. The third is counted but its wording is not checked.
    ASSERT_EQ(s.host.messages.size(), 3u);
    // the algorithm window's own rules
    EXPECT_EQ(s.host.messages[0], "Minimum Search zone is 2000.");
    EXPECT_EQ(s.host.messages[1], "Invalid input in average range. Setting to 1000");
}

// A file is checked against the ranges the fields keep when typed: the start-up value stays and the
// message names the field.
TEST(ParameterFile, LengthsOutsideTheirRangesAreRefused) {
    TempDir dir;
    Rig s(dir);
    // XS is too large and the three PM lengths too small. 1.5e3 is a number, but the count of
    // photons does not accept this form, so the start-up 250000 stays.
    dir.write("p.ini", header() + crlf({"PMTdiameter", "-5000", "OffPMT", "0", "PMTtoMS", "-5000", "XS",
                                        "4000000", "Nphotons", "1.5e3"}));
    // A refused value does not make the load fail: the call still reports success and the rest of
    // the file counts.
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
    const auto& d = s.state.settings.det;
    EXPECT_EQ(d.iPMTd, 36000);
    // The half size follows from the diameter, 36000 / 2 = 18000, so a refused diameter must not
    // leave a trace here either.
    EXPECT_DOUBLE_EQ(d.PmHalfSize(), 18000.0);
    EXPECT_EQ(d.iOFFPMT, 39000);
    EXPECT_EQ(d.iPMTtoMS, 16000);
    EXPECT_EQ(s.state.settings.sim.iSH, 0);
    EXPECT_EQ(s.state.settings.sim.iNE, 250000);
    EXPECT_EQ(s.host.messages,
              (std::vector<std::string>{
                  "PMT active size should be from 100 to 400000 um! Resetting.",
                  "PMT center-to-center distance should be from 100 to 400000 um! Resetting.",
                  "MSGC-to-PMT distance should be from 2000 to 10000000 um! Resetting.",
                  "Source position X should be from -400000 to 400000 um! Resetting.",
                  "Invalid input in number of photons per neutron. Resetting!",
              }));
}

// A file cut short loads as far as it goes, says where it ended (message and log), and leaves what
// follows the cut at its start-up value; a value whose line lost its end is not read.
TEST(ParameterFile, FileCutShortSaysWhereItEnded) {
    struct Case {
        // The first cut leaves a key with no value line at all. The second turns 45000 into 450
        // without a line end; 450 lies within the allowed range of 100 to 400000, so only the
        // missing line end tells the reader that the value is incomplete.
        const char* cutAfter;  // the file ends after this text
        const char* lastKey;
    };
    for (const Case& c :
         {Case{"PMTdiameter\r\n", "PhotocathodeShape"}, Case{"OffPMT\r\n450", "PMTdiameter"}}) {
        TempDir dir;
        Rig saved(dir);
        // All four values differ from the start-up ones. After the load 4444 shows that the part
        // before the cut was read, and 39000 and 16000 show that the rest was not.
        commitField(saved.state, "iNE", "4444");
        commitField(saved.state, "iPMTd", "30000");
        commitField(saved.state, "iOFFPMT", "45000");
        commitField(saved.state, "iPMTtoMS", "20000");
        const std::string full = parameterFileText(saved.state);
        const size_t at = full.find(c.cutAfter);
        // Guards against a changed key or value in the written text; with no match the cut
        // position below would be meaningless.
        ASSERT_NE(at, std::string::npos) << c.cutAfter;
        dir.write("p.ini", full.substr(0, at + std::string(c.cutAfter).size()));

        Rig s(dir);
        ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
        const std::string said =
            std::string("The parameter file ended early: the last key read in full is \"") + c.lastKey +
            "\". The settings after it keep their start-up values.";
        EXPECT_EQ(s.host.messages, std::vector<std::string>{said}) << c.cutAfter;
        EXPECT_NE(s.state.log.plainText().find(said), std::string::npos) << c.cutAfter;
        EXPECT_EQ(s.state.settings.sim.iNE, 4444) << c.cutAfter;
        EXPECT_EQ(s.state.settings.det.iOFFPMT, 39000) << c.cutAfter;
        EXPECT_EQ(s.state.settings.det.iPMTtoMS, 16000) << c.cutAfter;
    }
}

TEST(ParameterFile, ReconstructionSwitchesFollowTheirWindowsRules) {
    struct Case {
        const char* method;
        bool mode2D;
    };
    for (const Case& c : {Case{"1", true}, Case{"3", false}}) {
        TempDir dir;
        Rig s(dir);
        // The method stands before the switches in the file, so it is known when the 2D switch is
        // read. The stretch factor 0.001 is added to see one more rule of the same window at work.
        dir.write("p.ini", header() + crlf({"ReconstructionMethod", c.method, "Forced1D?", "no", "Forced2D?",
                                            "yes", "StrechInX", "0.001"}));
        ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
        // Least squares has no 2D LRF: the switch stays at 1D.
        EXPECT_EQ(s.state.lrf.Mode2D, c.mode2D) << c.method;
        EXPECT_EQ(s.state.settings.alg.cbForce2Dresponse, c.mode2D) << c.method;
        // The 1D and 2D switches exclude each other, so the first must be the opposite of the
        // second, even though the file says "no" to 1D in both cases.
        EXPECT_NE(s.state.settings.alg.cbForce1Dresponse, c.mode2D) << c.method;
        EXPECT_EQ(s.state.settings.alg.eStrechX.text, "1");
        // The single message is about the stretch factor; method 3 falls back to 1D silently.
        EXPECT_EQ(s.host.messages, std::vector<std::string>{"Ivalid input in \"Strech in X\". Setting to 1"});
    }
}

TEST(ParameterFile, CheckBoxWords) {
    struct Case {
        const char* key;
        const char* word;
        bool before, after;
        bool (*get)(const RunSettings&);
    };
    auto force2d = [](const RunSettings& r) { return r.alg.cbForce2Dresponse; };
    auto outWin = [](const RunSettings& r) { return r.sim.cbOutWin; };
    auto grid = [](const RunSettings& r) { return r.det.cbDriftGrid; };
    // Words are compared with their case, and the checking word belongs to the key: Forced2D?
    // wants "yes" and DriftGrid? wants "Yes". The capitalised or lower-case twin counts as any
    // other word.
    const Case cases[] = {
        // the checking word checks, any other word unchecks
        {"Forced2D?", "yes", false, true, force2d},
        {"Forced2D?", "Yes", true, false, force2d},
        {"Forced2D?", "on", true, false, force2d},
        {"DriftGrid?", "Yes", false, true, grid},
        {"DriftGrid?", "yes", true, false, grid},
        // each written word sets its state, any other word changes nothing
        {"Refraction", "off", true, false, outWin},
        {"Refraction", "on", false, true, outWin},
        {"Refraction", "yes", true, true, outWin},
        {"Refraction", "On", false, false, outWin},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Rig s(dir);
        auto& r = s.state.settings;
        // All three flags get the starting value, so each case can read its own. The plain reader
        // is used below because it does not go back to the start-up values first: "yes" for
        // Refraction must leave true, and "On" must leave false.
        r.alg.cbForce2Dresponse = r.sim.cbOutWin = r.det.cbDriftGrid = c.before;
        dir.write("p.ini", header() + crlf({c.key, c.word}));
        ASSERT_EQ(loadParameterFile(s.state, (dir.path() / "p.ini").string()), ParameterLoad::Loaded);
        EXPECT_EQ(c.get(r), c.after) << c.key << " " << c.word;
    }
}

// Reproducible parallel streams are written as a key of their own only when on: a saved file loads
// with them on, and a file without the key (any file of the classic stream) turns them off.
TEST(ParameterFile, ParallelStreamsKeyRoundTrips) {
    TempDir dir;
    Rig a(dir);
    // Taken with the streams still off, to show that the key does not appear at all, not even with
    // the word "off".
    const std::string classic = parameterFileText(a.state);
    EXPECT_EQ(classic.find("ParallelStreams"), std::string::npos);
    a.state.settings.sim.cbParallelStreams = true;
    const std::string parallel = parameterFileText(a.state);
    EXPECT_NE(parallel.find("RandomSeed\r\n" + std::to_string(a.state.settings.sim.seSeed) +
                            "\r\nParallelStreams\r\non\r\n"),
              std::string::npos);
    ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "on.ini").string()));

    Rig b(dir);
    ASSERT_EQ(loadParameterFile(b.state, (dir.path() / "on.ini").string()), ParameterLoad::Loaded);
    EXPECT_TRUE(b.state.settings.sim.cbParallelStreams);
    EXPECT_EQ(parameterFileText(b.state), parallel);

    a.state.settings.sim.cbParallelStreams = false;
    ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "off.ini").string()));
    // b still has the streams on from the load above, so it is the missing key that turns them off
    // here, even though the plain reader leaves other settings alone.
    ASSERT_EQ(loadParameterFile(b.state, (dir.path() / "off.ini").string()), ParameterLoad::Loaded);
    EXPECT_FALSE(b.state.settings.sim.cbParallelStreams);
    EXPECT_TRUE(b.host.messages.empty()) << b.host.lastMessage();
}

TEST(ParameterFile, GainsFileDeclaringAnImpossibleCountIsRefused) {
    for (int declared : {0, 141}) {
        TempDir dir;
        Rig s(dir);
        std::string gains = std::to_string(declared) + "\r\n";
        // All 141 lines are written for both counts, so the file is never too short, and the
        // refusal can only come from the declared number.
        for (int i = 1; i <= 141; ++i) gains += std::to_string(i) + " 2.5\r\n";
        dir.write("PMTgains.cfg", gains);
        dir.write("p.ini", header() + crlf({"GainsOn?", "yes"}));
        ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
        EXPECT_EQ(s.host.messages,
                  std::vector<std::string>{"Unexpected number of pmts declared in the PMTgains.cfg file"});
        EXPECT_FALSE(s.state.settings.sim.cbuseGains);
        EXPECT_FALSE(s.state.settings.det.cbShowModGains);
        EXPECT_EQ(s.state.pm.Gain[1], 1.0);
    }
    // A short file is a read failure; nothing of it is applied.
    TempDir dir;
    Rig s(dir);
    // Four PMs are declared but two lines follow. The 2.0 for PM 1 is readable, yet PM 1 must keep
    // 1.0: gains are taken over as a whole or not at all.
    dir.write("PMTgains.cfg", "4\r\n1 2.0\r\n2 3.0\r\n");
    dir.write("p.ini", header() + crlf({"GainsOn?", "yes"}));
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
    EXPECT_EQ(s.host.lastMessage(), "Failed to load the data from file PMTgains.cfg with PMT gains");
    EXPECT_EQ(s.state.pm.Gain[1], 1.0);
    EXPECT_FALSE(s.state.settings.sim.cbuseGains);
}

// Gains beyond what a signal can hold (or below zero) are a read failure, the largest in range reads.
TEST(ParameterFile, GainsOutsideTheirRangeAreRefused) {
    for (const char* gain : {"1e12", "1000.5", "-0.5", "1e308"}) {
        TempDir dir;
        Rig s(dir);
        // The bad gain stands in the second line, behind a good 2.5 for PM 1, so a reader that
        // stored values as it went would leave that 2.5 behind.
        dir.write("PMTgains.cfg", std::string("4\r\n1 2.5\r\n2 ") + gain + "\r\n3 1\r\n4 1\r\n");
        dir.write("p.ini", header() + crlf({"GainsOn?", "yes"}));
        ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
        EXPECT_EQ(s.host.lastMessage(), "Failed to load the data from file PMTgains.cfg with PMT gains")
            << gain;
        EXPECT_EQ(s.state.pm.Gain[1], 1.0) << gain;
        EXPECT_FALSE(s.state.settings.sim.cbuseGains) << gain;
    }
    TempDir dir;
    Rig s(dir);
    // Both ends of the range count as inside it: 1000 is the largest gain accepted, with 1000.5
    // refused above, and 0 the smallest.
    dir.write("PMTgains.cfg", "4\r\n1 1000\r\n2 0\r\n3 1\r\n4 1\r\n");
    dir.write("p.ini", header() + crlf({"GainsOn?", "yes"}));
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
    EXPECT_TRUE(s.host.messages.empty()) << s.host.lastMessage();
    EXPECT_EQ(s.state.pm.Gain[1], 1000.0);
}

TEST(ParameterFile, FailedCopiesGiveOneMessageEachAndTheFileIsStillWritten) {
    TempDir dir;
    writeDataFiles(dir);
    Rig s(dir);
    configureTubes(s.state, dir.path() / "src");
    // The files are removed after configureTubes has read them. The tables are still in memory, so
    // it is just the copying during the save that can fail.
    fs::remove(dir.path() / "src" / "area1.dat");
    fs::remove(dir.path() / "src" / "area2.dat");
    fs::remove(dir.path() / "src" / "angular.dat");
    fs::create_directories(dir.path() / "out");
    const std::string out = (dir.path() / "out").string();
    ASSERT_TRUE(saveParameterFile(s.state, out + "/set.ini"));
    // Thirteen PMs use the two area files, but each missing file is reported once.
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{
                                   "Failed to copy area1.dat to the " + out + " directory!",
                                   "Failed to copy area2.dat to the " + out + " directory!",
                                   "Failed to copy the angular data file to the " + out + " directory!",
                               }));
    // A failed copy costs nothing else: the parameter file is complete and the placement file is
    // there as well.
    EXPECT_EQ(dir.read("out/set.ini"), parameterFileText(s.state));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "PMTplacement.cfg"));
}

// Version-58 files number the PMs column by column. In a hexagonal 3 x 3 array with round PMs the old
// numbers 1 and 3 are the PMs now numbered 4 and 5 (the shifted second row, left).
std::string hexagonalFile(const std::string& version) {
    return header(version) + crlf({"ArrayConfiguration", "0", "-------------------------", "Square/Hexagonal",
                                   "1", "NofPMThor", "3", "NofPMTvert", "3", "PhotocathodeShape", "0",
                                   "OffPMT", "39000", "GainsOn?", "yes", "DisabledPMTs", "yes"});
}

TEST(ParameterFile, Version58NumberingIsConvertedOnce) {
    struct Case {
        std::string version;
        std::vector<int> disabled;
        std::vector<int> gainFrom;  // the number whose gain (number + 0.5 in the file) each PM has
        int messages;
    };
    // The gain of each PM tells which number it had in the file. With version 058, PM 1 has 2.5,
    // so it was number 2, and PM 4 has 1.5, so it was number 1. Disabled numbers 1 and 3 move to 4
    // and 5 by the same table. With version 062 every number stands for itself and no message
    // appears.
    for (const Case& c : {Case{"058", {4, 5}, {2, 5, 8, 1, 3, 6, 9, 4, 7, 10}, 1},
                          Case{"062", {1, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0}}) {
        TempDir dir;
        Rig s(dir);
        dir.write("DisabledPMTs.cfg", "1\r\n3\r\n");
        std::string gains = "10\r\n";
        for (int i = 1; i <= 10; ++i) gains += std::to_string(i) + " " + std::to_string(i) + ".5\r\n";
        dir.write("PMTgains.cfg", gains);
        dir.write("p.ini", hexagonalFile(c.version));
        ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
        EXPECT_EQ(
            s.count("Loaded version of ZARP uses another PMT positioning system. Data will be converted."),
            c.messages)
            << c.version;
        // The file names no PM count; the 10 follow from the hexagonal grid, 3 + 4 + 3.
        ASSERT_EQ(s.state.pm.Count, 10);
        std::vector<int> disabled;
        for (int i = 1; i <= s.state.pm.Count; ++i)
            if (s.state.pm.Disabled[i]) disabled.push_back(i);
        EXPECT_EQ(disabled, c.disabled) << c.version;
        EXPECT_EQ(s.state.pm.DisabledCount, 2);
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(s.state.pm.Gain[i], c.gainFrom[i - 1] + 0.5) << c.version << " " << i;

        // Saved again, the file is of the current version and loads without a second conversion.
        TempDir again;
        ASSERT_TRUE(saveParameterFile(s.state, (again.path() / "q.ini").string()));
        Rig t(again);
        ASSERT_TRUE(loadParametersFromPath(t.state, (again.path() / "q.ini").string()));
        // Silence means that no conversion was announced; the flags compared next show that none
        // took place.
        EXPECT_TRUE(t.host.messages.empty());
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(t.state.pm.Disabled[i], s.state.pm.Disabled[i]);
    }
}

TEST(ParameterFile, OldNumberingRunsColumnByColumn) {
    DetectorSettings d;
    d.iNhor = 3, d.iNvert = 3, d.lbCellType = 1, d.iOFFPMT = 39000, d.cbPMTshape = 0;
    const auto old = oldNumberingPositions(d);
    ASSERT_EQ(old.size(), 10u);
    // The list starts at index 0, so old number 1 is old[0]. In the shifted middle row of 4 PMs
    // the leftmost lies 1.5 pitches from the centre, 1.5 x 39000 = 58500, which puts it ahead of
    // the first full column.
    EXPECT_EQ(old[0].x, -58500);
    EXPECT_EQ(old[0].y, 0);
    EXPECT_EQ(old[1].x, -39000);
    EXPECT_EQ(old[1].y, -33774);  // 39000 x 0.866
    EXPECT_EQ(old[9].x, 39000);
    EXPECT_EQ(old[9].y, 33774);
    d.lbCellType = 0;
    const auto square = oldNumberingPositions(d);
    ASSERT_EQ(square.size(), 9u);
    // In the square grid the second number is the middle row of the first column, and the fourth
    // opens the second column, at x = 0.
    EXPECT_EQ(square[1].y, 0);
    EXPECT_EQ(square[3].x, 0);
}

TEST(ParameterFile, NamesFromTheFileStayInsideItsFolder) {
    TempDir dir;
    // A valid spectrum outside the folder: it must never be read through "../x.cfg".
    dir.write("x.cfg", "0.5 1\r\n1 2\r\n1.5 1\r\n");
    // A relative path, the same with backslashes, an absolute path and one with a drive letter.
    // From each just the last part, x.cfg, is used, on every platform.
    for (const char* name : {"../x.cfg", "..\\x.cfg", "/etc/../x.cfg", "C:\\Data\\x.cfg"}) {
        Rig s(dir);
        fs::create_directories(dir.path() / "sub");
        // The previous name's round left its copy here; without removing it the load below would
        // find a file and the first half of the check would be void.
        fs::remove(dir.path() / "sub" / "x.cfg");
        dir.write("sub/p.ini", header() + crlf({"PHSon?", "yes", "PHSfile:", name}));
        ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "sub" / "p.ini").string()));
        EXPECT_EQ(s.host.lastMessage(), std::string("PHS file ") + name + " has I/O or format problems");
        EXPECT_FALSE(s.state.settings.sim.cbUsePHS);

        // The same parameter file now succeeds, since a file of that bare name lies beside it.
        // This shows that the failure before was about the place, not about the form of the name.
        dir.write("sub/x.cfg", "1 1\r\n2 1\r\n3 1\r\n");
        Rig t(dir);
        ASSERT_TRUE(loadParametersFromPath(t.state, (dir.path() / "sub" / "p.ini").string()));
        EXPECT_TRUE(t.state.settings.sim.cbUsePHS) << name;
        EXPECT_EQ(fs::path(t.state.settings.optics.ePHSfilename), dir.path() / "sub" / "x.cfg");
    }
    // A name whose last part is "..", or that is empty, names no file, so there is no path to
    // return.
    EXPECT_FALSE(sideFilePath("/data", ".."));
    EXPECT_FALSE(sideFilePath("/data", "a/.."));
    EXPECT_FALSE(sideFilePath("/data", ""));
    EXPECT_EQ(fs::path(*sideFilePath("/data", "../../etc/passwd")), fs::path("/data/passwd"));
}

TEST(ParameterFile, MissingSideFilesLeaveTheirOptionsOff) {
    TempDir dir;
    Rig s(dir);
    // MaskLoaded is a key without a value line: the next line, MaskFile:, is already a key of its
    // own. The area response needs no name here because its side files have fixed ones.
    dir.write("p.ini", header() + crlf({"AreaResponse", "on", "AngularResponse", "on",
                                        "Angular data file name:", "gone.dat", "DisabledPMTs", "yes",
                                        "NeutronsFromFile?", "yes", "EventFileName", "gone.dat", "MaskLoaded",
                                        "MaskFile:", "gone.bmp", "MaskX:", "10", "MaskY:", "20"}));
    ASSERT_TRUE(loadParametersFromPath(s.state, (dir.path() / "p.ini").string()));
    // Each missing file gives one message, and the load goes on to the next option instead of
    // stopping at the first failure.
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{
                                   "Failed to load area sensitivity of a PMT!",
                                   "Cannot open this file for reading!",
                                   "File not found or wrong format: DisabledPMTs.cfg",
                                   "Error loading event file!",
                                   "Failed to load the mask file!",
                               }));
    const auto& r = s.state.settings;
    EXPECT_FALSE(r.sim.cbApplyArea);
    EXPECT_FALSE(r.sim.cbApplyAngular);
    EXPECT_FALSE(r.drift.cbFromEventFile);
    // With the event file gone the source ends up with monochromatic neutrons, so one of the two
    // choices is still in force.
    EXPECT_TRUE(r.drift.cbMonochromNeutrons);
    EXPECT_FALSE(r.mask.MaskLoaded);
    EXPECT_EQ(s.state.pm.DisabledCount, 0);
}

TEST(ParameterFile, ResultFolderGetsTheSimulationNumberFile) {
    TempDir dir;
    Rig s(dir);
    s.state.settings.sim.SimNumber = 17;
    const std::string path = saveParametersBesideResult(s.state, dir.str());
    EXPECT_EQ(fs::path(path), dir.path() / "17.ini");
    EXPECT_EQ(dir.read("17.ini"), parameterFileText(s.state));
    // The flag is raised after the file has been written; it is what moves the simulation number
    // on.
    EXPECT_TRUE(s.state.flags.AdvanceSimNumber);
    // A folder that does not exist: reported, and the number does not move on.
    Rig t(dir);
    // Failure is told by an empty path. The flag must stay down, or a number would be used up
    // without a file.
    EXPECT_EQ(saveParametersBesideResult(t.state, (dir.path() / "missing").string()), "");
    EXPECT_FALSE(t.state.flags.AdvanceSimNumber);
    EXPECT_EQ(t.host.messages.size(), 1u);
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// "Contracting grid" is written only when it is on, after the start switch of the ML group; reading a
// file puts it back, and a file without the key (every older file) loads with the full grids.
TEST(ParameterFile, ContractingGridRoundTripsAndIsOffWithoutItsKey) {
    TempDir dir;
    Rig a(dir);
    a.state.settings.alg.cbContractingGrid = true;
    ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "on.ini").string()));
    const std::string on = dir.read("on.ini");
    // The long pattern also fixes the place of the key, between the start switch and KnowsGains.
    EXPECT_NE(on.find("StartFromCoG?\r\nyes\r\nContractingGrid?\r\nyes\r\nKnowsGains\r\n"),
              std::string::npos);
    a.state.settings.alg.cbContractingGrid = false;
    ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "off.ini").string()));
    EXPECT_EQ(dir.read("off.ini").find("ContractingGrid"), std::string::npos);

    Rig b(dir);
    ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "on.ini").string()));
    EXPECT_TRUE(b.state.settings.alg.cbContractingGrid);
    // b still has the switch on from the load before, so a file without the key has to turn it off
    // actively.
    ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "off.ini").string()));
    EXPECT_FALSE(b.state.settings.alg.cbContractingGrid);
    // The plain reader (no window rules) stores the word as well.
    ASSERT_EQ(loadParameterFile(b.state, (dir.path() / "on.ini").string()), ParameterLoad::Loaded);
    EXPECT_TRUE(b.state.settings.alg.cbContractingGrid);
    EXPECT_TRUE(b.host.messages.empty());
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// The display of the scan's maps goes into the file only when it is not the start-up display, right
// after the scan's keys; reading puts it back, and a file without the keys shows the start-up display.
TEST(ParameterFile, ScanDisplayRoundTripsAndStartsPlainWithoutItsKeys) {
    TempDir dir;
    Rig plain(dir);
    ASSERT_TRUE(saveParameterFile(plain.state, (dir.path() / "plain.ini").string()));
    const std::string before = dir.read("plain.ini");
    for (const char* k : {"ResolutionMapXY", "ShowResolution", "ShowReconstruction", "ShowVectors"})
        EXPECT_EQ(before.find(k), std::string::npos) << k;

    struct Case {
        int listBox3;
        bool res, dist, vectors;
        const char* written;
    };
    const Case cases[] = {
        {1, true, false, false, "SmallScaleZoom\r\n0\r\nResolutionMapXY\r\n1\r\nShowResolution\r\non\r\n-"},
        {0, false, true, true, "SmallScaleZoom\r\n0\r\nShowReconstruction\r\non\r\nShowVectors\r\non\r\n-"},
        {1, false, false, false, "SmallScaleZoom\r\n0\r\nResolutionMapXY\r\n1\r\n-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Rig a(dir);
        auto& dc = a.state.settings.dc;
        dc.ListBox3 = c.listBox3;
        dc.cbShowRes = c.res;
        dc.cbShowDist = c.dist;
        dc.cbShowVectors = c.vectors;
        ASSERT_TRUE(saveParameterFile(a.state, (dir.path() / "shown.ini").string()));
        EXPECT_NE(dir.read("shown.ini").find(c.written), std::string::npos);

        Rig b(dir);
        ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "shown.ini").string()));
        // A reference into b, not a copy: after the second load below it shows the new values
        // without being fetched again.
        const auto& got = b.state.settings.dc;
        EXPECT_EQ(got.ListBox3, c.listBox3);
        EXPECT_EQ(got.cbShowRes, c.res);
        EXPECT_EQ(got.cbShowDist, c.dist);
        EXPECT_EQ(got.cbShowVectors, c.vectors);
        // The file without the keys brings the start-up display back over the one in force.
        ASSERT_TRUE(loadParametersFromPath(b.state, (dir.path() / "plain.ini").string()));
        // Here b comes from a changed display, so the start-up values must be put back by the load
        // and are not merely left over.
        EXPECT_EQ(got.ListBox3, 0);
        EXPECT_FALSE(got.cbShowRes || got.cbShowDist || got.cbShowVectors);
        EXPECT_TRUE(b.host.messages.empty());
    }
}

}  // namespace
}  // namespace zarp
