/*
 * Runs the commands that load, inherit, save and scale light response functions (LRFs) on a
 * RunState, with real files in a temporary directory and a test host that records messages and
 * supplies dialog answers. The order of calls matters: a shaping LRF comes first and fixes the
 * span, and an iteration LRF loaded later must cover that span. Loading fills the response and
 * sigma tables, either one common pair or one pair per PM, depending on the model chosen with
 * setLrfModel. The last test joins the commands to simulation and processing, to check that
 * scaling brings the average energy to 1.
 */
#include "session/lrf_file_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "geometry/active_pms.h"
#include "geometry/pm_layout.h"
#include "reconstruction/cog.h"
#include "reconstruction/lrf_files.h"
#include "reconstruction/lrf_generation.h"
#include "session/array_settings.h"
#include "session/engine_inputs.h"
#include "session/experimental_commands.h"
#include "session/process_commands.h"
#include "session/simulation_commands.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// The loader expects four heading lines before the data; a text with three is refused with
// kLrfWrongFormat.
const std::string kComments = "> a\r\n> b\r\n> c\r\n> d\r\n";

// An LRF file of `bins` points on the native grid, value f(b), with 0 from bin `zeroFrom` on.
std::string lrfText(int bins, int zeroFrom = 1 << 30, double scale = 1.0) {
    std::string t = kComments;
    // Bin b lies at b * 100 um. At scale 1, bin 0 holds 500 and bin 100 holds 500 / 2 = 250. The
    // default zeroFrom is far above the bin counts used here, so no value becomes 0.
    for (int b = 0; b < bins; ++b)
        t += std::to_string(b * 100) + " " +
             formatSci23(b >= zeroFrom ? 0.0 : scale * 500.0 / (1.0 + b * 0.01)) + "\r\n";
    return t;
}

// Three PMs of which PM 2 is not active, in experimental-data mode.
struct LrfFileCommands : ::testing::Test {
    TempDir dir;
    TestHost host;
    // Must stay below host, since members are built in order of declaration and the state is
    // constructed from the host.
    RunState s{host};

    void SetUp() override {
        s.ProgramDir = dir.str();
        s.WorkDir = dir.str();
        s.pm.Count = 3;
        // The gap in the numbering shows whether per-PM files and tables go by PM number: files
        // must be numbered 1 and 3, not 1 and 2.
        for (int i = 1; i <= 3; ++i) s.pm.Active[i] = i != 2;
        s.flags.SimulationMode = false;
    }
    std::string file(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return (dir.path() / name).string();
    }
    // Searches all recorded messages, for a warning that need not be the last one.
    bool has(const std::string& message) const {
        return std::find(host.messages.begin(), host.messages.end(), message) != host.messages.end();
    }
    void loadShaping(int bins, int zeroFrom = 1 << 30) {
        const LrfCommandOutcome o = LoadShapingLrfFrom(s, file("shaping.dat", lrfText(bins, zeroFrom)));
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without a loaded LRF.
        ASSERT_TRUE(o.done);
    }
};

TEST_F(LrfFileCommands, ShapingLrfEndsBeforeItsFirstZero) {
    s.events.records.emplace_back(1, 0, 0, 1, 1, 0);
    s.process.RecDataAvailable = true;
    // Switched off beforehand, so the check after the load proves that the load turned it on.
    s.settings.iter.cbCorrForEnergy = false;
    // The file has 4001 points but is 0 from bin 2500, so the last usable bin is 2499, which lies
    // at 249900 um.
    loadShaping(4001, 2500);
    EXPECT_TRUE(s.settings.iter.cbCorrForEnergy) << "the iterations correct for the energy again";
    EXPECT_EQ(s.lrf.ResponseMaxIndex, 2499);
    EXPECT_EQ(s.expView.eMaxIndex, "249900");
    EXPECT_EQ(s.expView.lRespready, "Yes");
    EXPECT_EQ(s.expView.eLRFfilename, (dir.path() / "shaping.dat").string());
    EXPECT_TRUE(s.flags.LrfReady);
    EXPECT_TRUE(s.expView.cbResponseReady);
    EXPECT_TRUE(s.lrf.ShapingLrf == s.lrf.CommonResponse);
    EXPECT_TRUE(s.lrf.SigmaReady);
    // Without a sigma table of its own the LRF gets the square root of its value, rounded to the
    // Real48 precision of the tables: bin 100 holds 250, so sigma is about 15.81.
    EXPECT_EQ(s.lrf.ResponseSigma[100], roundToReal48(std::sqrt(s.lrf.CommonResponse[100])));
    EXPECT_TRUE(s.events.records.empty()) << "the processed data are reset";
    EXPECT_FALSE(s.process.RecDataAvailable);
    EXPECT_NE(s.expLog.plainText().find(">Response file: shaping.dat"), std::string::npos);
}

TEST_F(LrfFileCommands, ShapingLrfReadErrorsEndTheLoad) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The first text lacks one heading line; the second has the full heading, but its first point
    // is at 100 um instead of 0.
    const Case cases[] = {
        {"> a\r\n> b\r\n> c\r\n0 1\r\n", kLrfWrongFormat},
        {kComments + "100 1\r\n", kLrfNotFromZero},
    };
    for (const Case& c : cases) {
        // Cleared so that the last message can only come from the present case.
        host.messages.clear();
        const LrfCommandOutcome o = LoadShapingLrfFrom(s, file("bad.dat", c.text));
        EXPECT_FALSE(o.done);
        EXPECT_EQ(host.lastMessage(), c.message);
        EXPECT_EQ(s.expView.lRespready, "No");
        EXPECT_FALSE(s.flags.LrfReady);
    }
}

TEST_F(LrfFileCommands, InterpolatedShapingLrfWarns) {
    std::string t = kComments;
    // Points 200 um apart, twice the native step, so the odd bins have to be interpolated. The
    // values run from 100 at 0 um down to 90 at 1000 um.
    for (int d = 0; d <= 1000; d += 200)
        t += std::to_string(d) + " " + std::to_string(100 - d / 100) + "\r\n";
    ASSERT_TRUE(LoadShapingLrfFrom(s, file("coarse.dat", t)).done);
    EXPECT_TRUE(has(kLrfInterpolated));
    EXPECT_EQ(s.lrf.ResponseMaxIndex, 10);
    // Bin 3 is at 300 um, midway between 98 at 200 um and 96 at 400 um.
    EXPECT_EQ(s.lrf.CommonResponse[3], 97);
}

TEST_F(LrfFileCommands, UseSimulatedNeedsTheSimulatedLrf) {
    // Nothing has been generated yet, so the command refuses and its outcome asks for the
    // simulation's LRF to be shown.
    LrfCommandOutcome o = UseSimulatedShapingLrf(s);
    EXPECT_EQ(host.lastMessage(), kResponseNotReady);
    EXPECT_TRUE(o.showSimulationLrf);
    EXPECT_FALSE(o.done);

    for (int b = 0; b <= 40; ++b) s.lrf.CommonResponse.set(b, 50.0 - b);
    s.lrf.ResponseMaxIndex = 60;  // bins 41.. are 0: the span ends at 40
    s.flags.LrfReady = true;
    o = UseSimulatedShapingLrf(s);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(s.expView.eLRFfilename, kInheritedLrf);
    EXPECT_EQ(s.lrf.ResponseMaxIndex, 40);
    // The field shows the span in um: bin 40 times 100.
    EXPECT_EQ(s.expView.eMaxIndex, "4000");
    EXPECT_EQ(s.lrf.CommonResponse[40], 10);
    EXPECT_NE(s.expLog.plainText().find(">Response file: inherited from simulation module"),
              std::string::npos);
}

TEST_F(LrfFileCommands, ShapingLrfInIndividualModeBuildsPerPmTables) {
    // The model is chosen before the load, so the load itself has to build the per-PM tables.
    setLrfModel(s, true);
    s.settings.exp.cbUseEstimatedGains = true;
    s.pm.EstimatedGain[3] = 2.0;
    loadShaping(301);
    // The tables are indexed by PM number, so three PMs take four entries, counting entry 0.
    ASSERT_EQ(s.lrf.IndividualResponses.size(), 4u);
    EXPECT_EQ(s.lrf.IndividualResponses[3][5], roundToReal48(s.lrf.CommonResponse[5] * 2.0));
    // Sigma is the root of the response after the gain is applied. At bin 5 the response is about
    // 476.2 * 2 = 952.4 and sigma about 30.9; doubling the common sigma would give 43.6.
    EXPECT_EQ(s.lrf.IndividualSigmas[3][5], roundToReal48(std::sqrt(s.lrf.IndividualResponses[3][5])));
}

TEST_F(LrfFileCommands, IterationLrfNeedsTheShapingLrfAndExperimentalMode) {
    const std::string p = file("it.dat", lrfText(1501));
    EXPECT_FALSE(LoadIterationLrfsFrom(s, p).done);
    EXPECT_EQ(host.lastMessage(), kFirstLoadShaping);
    // In simulation mode the command ends silently, before a file dialog is opened.
    s.flags.SimulationMode = true;
    host.messages.clear();
    EXPECT_FALSE(LoadIterationLrfs(s).done);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.dialogs.empty());
}

TEST_F(LrfFileCommands, IterationLrfShorterThanTheShapingSpanIsRefused) {
    loadShaping(1501);  // 150 mm
    ASSERT_EQ(s.lrf.ResponseMaxIndex, 1500);
    const LrfCommandOutcome o = LoadIterationLrfsFrom(s, file("short.dat", lrfText(1001)));  // 100 mm
    EXPECT_FALSE(o.done);
    EXPECT_EQ(host.lastMessage(), kLrfTooShort);
    // The refusal also withdraws the ready state that the shaping LRF had set, so a failed load
    // does not leave the old LRF in use as ready.
    EXPECT_EQ(s.expView.lRespready, "No");
    EXPECT_FALSE(s.flags.LrfReady);
}

TEST_F(LrfFileCommands, IterationLrfAndItsSigmaFile) {
    loadShaping(1501);
    const TResponse shaping = s.lrf.ShapingLrf;
    // Longer than the shaping LRF, with points up to bin 1600. The span must still end at 1500,
    // and the doubled values tell this LRF from the shaping one.
    const std::string p = file("it.dat", lrfText(1601, 1 << 30, 2.0));
    struct Case {
        const char* what;
        std::string sigma;  // text of itSIGMA.dat; empty: no file
        const char* message;
        bool fromFile;
    };
    // The last three cases have a sigma file; only the one that is readable and reaches bin 1500
    // is used. The short one has 1000 points and ends at bin 999. In none of the cases does a
    // sigma problem make the LRF load fail.
    const Case cases[] = {
        {"no sigma file", "",
         "LRF was loaded. The corresponding file with uncertainties was not found, sigma is set to sqrt of "
         "LRF",
         false},
        {"sigma file loaded", lrfText(1501, 1 << 30, 0.1),
         "LRF was loaded together with the corresponding file with uncertainties", true},
        {"broken sigma file", kComments + "0 x\r\n",
         "LRF was loaded. The corresponding file with uncertainties was found, but FAILED to load! Sigma is "
         "set "
         "to sqrt of LRF",
         false},
        {"short sigma file", lrfText(1000, 1 << 30, 0.1),
         "LRF was loaded. The corresponding file with uncertainties was found, but reported too short range! "
         "Sigma is set to sqrt of LRF",
         false},
    };
    for (const Case& c : cases) {
        // The cases share one directory, so the sigma file of the previous case must go before the
        // case without one can be tested.
        std::filesystem::remove(dir.path() / "itSIGMA.dat");
        if (!c.sigma.empty()) file("itSIGMA.dat", c.sigma);
        host.messages.clear();
        const LrfCommandOutcome o = LoadIterationLrfsFrom(s, p);
        EXPECT_TRUE(o.done) << c.what;
        EXPECT_EQ(host.lastMessage(), c.message) << c.what;
        EXPECT_EQ(s.lrf.ResponseMaxIndex, 1500) << c.what;
        // Only the working response is replaced; the shaping LRF stays as it was loaded.
        EXPECT_TRUE(s.lrf.ShapingLrf == shaping) << c.what;
        // Bin 10 of the doubled LRF is 2 * 500 / 1.1, about 909.1; the sigma file at scale 0.1
        // gives 50 / 1.1, about 45.5, far from the root of about 30.2.
        EXPECT_EQ(s.lrf.CommonResponse[10], roundToReal48(1000.0 / 1.1)) << c.what;
        const double expected =
            c.fromFile ? roundToReal48(50.0 / 1.1) : roundToReal48(std::sqrt(s.lrf.CommonResponse[10]));
        EXPECT_EQ(s.lrf.ResponseSigma[10], expected) << c.what;
        EXPECT_TRUE(s.flags.LrfReady) << c.what;
    }
}

TEST_F(LrfFileCommands, IndividualIterationLrfsFollowTheTemplate) {
    setLrfModel(s, true);
    loadShaping(101);
    file("lrf1.dat", lrfText(101, 1 << 30, 1.0));
    file("lrf3.dat", lrfText(101, 1 << 30, 3.0));
    file("lrf1SIGMA.dat", lrfText(101, 1 << 30, 0.5));
    // The name of one file serves as template: the number before the extension is replaced by that
    // of each active PM. No lrf2.dat exists, and none is needed because PM 2 is not active.
    LrfCommandOutcome o = LoadIterationLrfsFrom(s, (dir.path() / "lrf1.dat").string());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(host.lastMessage(),
              "LRFs were loaded. The corresponding files with uncertainties were not found, sigma is set to "
              "sqrt of "
              "LRF");
    EXPECT_EQ(s.lrf.IndividualResponses[3][0], 1500);
    // Sigma is settled per PM: PM 1 takes 0.5 * 500 = 250 from its file, while PM 3, which has
    // none, takes the root of 1500. One missing file is enough for the "not found" message.
    EXPECT_EQ(s.lrf.IndividualSigmas[1][0], 250);
    EXPECT_EQ(s.lrf.IndividualSigmas[3][0], roundToReal48(std::sqrt(1500.0)));

    file("lrf3SIGMA.dat", lrfText(101, 1 << 30, 0.25));
    o = LoadIterationLrfsFrom(s, (dir.path() / "lrf1.dat").string());
    EXPECT_EQ(host.lastMessage(),
              "LRFs were loaded together with the corresponding files with uncertainties (sigma)");
    EXPECT_EQ(s.lrf.IndividualSigmas[3][0], 125);

    file("lrf3SIGMA.dat", "broken");
    o = LoadIterationLrfsFrom(s, (dir.path() / "lrf1.dat").string());
    EXPECT_EQ(host.lastMessage(),
              "LRFs were loaded. The corresponding files with uncertainties were found, but I/O error was "
              "reported! "
              "Sigma is set to sqrt of LRF");

    // Fifty points end at bin 49, below the span of 100 set by the shaping LRF; one short file
    // refuses the whole set.
    file("lrf3.dat", lrfText(50));
    o = LoadIterationLrfsFrom(s, (dir.path() / "lrf1.dat").string());
    EXPECT_FALSE(o.done);
    EXPECT_EQ(host.lastMessage(), kLrfTooShort);
    EXPECT_EQ(s.expView.lRespready, "No");
}

TEST_F(LrfFileCommands, SaveOneLrfWithSigmaAndReloadBitForBit) {
    loadShaping(201);
    s.settings.sim.SimNumber = 12;
    // Queues the file name that the save dialog will return.
    host.dialogAnswers.push_back((dir.path() / "out.dat").string());
    const std::vector<std::string> written = SaveIterationLrfs(s);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(host.dialogs.back().title, "Save LRF");
    EXPECT_EQ(host.dialogs.back().filter, kLrfDataFilter);
    EXPECT_EQ(host.dialogs.back().defaultExt, "dat");
    const std::string lrf = dir.read("out.dat");
    const std::string out = (dir.path() / "out.dat").string();
    // Compares the heading up to the first data row, at distance 0. It has four lines, as the
    // loader requires.
    EXPECT_EQ(lrf.substr(0, lrf.find("\r\n0 ")),
              "> Program version: 062; Local date/time: 22-Dec-2026 10:30:15; Simulation #12\r\n"
              "> Light response function\r\n> Number of points: 201\r\n"
              "> Format: Distance[um] Response[expected number of photons]");
    EXPECT_NE(lrf.find("\r\n20000 " + formatSci23(s.lrf.CommonResponse[200]) + "\r\n"), std::string::npos);
    const std::string sigma = dir.read("outSIGMA.dat");
    EXPECT_EQ(sigma.substr(0, sigma.find("\r\n0 ")),
              "> Program version: 062; Local date/time: 22-Dec-2026 10:30:15; Simulation #12\r\n"
              "> File of standard deviation. Correspondiong LRF filename: " +
                  out +
                  "\r\n> Number of points: 201\r\n"
                  "> Format: Distance[um] Sigma[expected number of photons]");

    const TResponse lrfBefore = s.lrf.CommonResponse, sigmaBefore = s.lrf.ResponseSigma;
    // Emptied so that equality after the reload can only come from the files. The comparison is
    // exact, so the written digits must restore the stored values without loss.
    s.lrf.CommonResponse.clear();
    s.lrf.ResponseSigma.clear();
    ASSERT_TRUE(LoadIterationLrfsFrom(s, out).done);
    EXPECT_EQ(host.lastMessage(), "LRF was loaded together with the corresponding file with uncertainties");
    EXPECT_TRUE(s.lrf.CommonResponse == lrfBefore);
    EXPECT_TRUE(s.lrf.ResponseSigma == sigmaBefore);
}

TEST_F(LrfFileCommands, SaveWithoutSigmaTablesWritesTheLrfOnly) {
    for (int b = 0; b <= 10; ++b) s.lrf.CommonResponse.set(b, 10.0 - b * 0.5);
    s.lrf.ResponseMaxIndex = 10;
    // With no valid sigmas the save writes one file and skips the SIGMA companion.
    s.lrf.SigmaReady = false;
    const auto written = SaveIterationLrfsTo(s, (dir.path() / "solo.dat").string());
    EXPECT_EQ(written.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "soloSIGMA.dat"));
}

TEST_F(LrfFileCommands, SaveIndividualLrfsNamesFilesByActivePm) {
    setLrfModel(s, true);
    loadShaping(101);
    host.dialogAnswers.push_back((dir.path() / "run.dat").string());
    const std::vector<std::string> written = SaveIterationLrfs(s);
    EXPECT_EQ(host.dialogs.back().title,
              "Template file name (no extension!). PMT # will be added automatically!");
    // The extension of the chosen name is taken off before the PM number is added, so run.dat
    // leads to run1.dat and run1SIGMA.dat.
    const std::string stem = (dir.path() / "run").string();
    EXPECT_EQ(written, (std::vector<std::string>{stem + "1.dat", stem + "1SIGMA.dat", stem + "3.dat",
                                                 stem + "3SIGMA.dat"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "run2.dat"));
    const std::string pm3 = dir.read("run3.dat");
    EXPECT_NE(pm3.find("\r\n> Light response function for PMT# 3\r\n"), std::string::npos);
    const std::string sigma3 = dir.read("run3SIGMA.dat");
    EXPECT_NE(sigma3.find("\r\n> File of standard deviation for PMT# 3 Corresponding LRF filename: " + stem +
                          "3.dat\r\n"),
              std::string::npos);

    // They reload to the same tables.
    const TResponse lrf3 = s.lrf.IndividualResponses[3], sigma3Table = s.lrf.IndividualSigmas[3];
    s.lrf.IndividualResponses[3].clear();
    s.lrf.IndividualSigmas[3].clear();
    // Naming the file of PM 1 must bring back PM 3 as well, through the template.
    ASSERT_TRUE(LoadIterationLrfsFrom(s, stem + "1.dat").done);
    EXPECT_TRUE(s.lrf.IndividualResponses[3] == lrf3);
    EXPECT_TRUE(s.lrf.IndividualSigmas[3] == sigma3Table);
}

TEST_F(LrfFileCommands, SaveReportsAWriteError) {
    loadShaping(11);
    // The parent directories do not exist, so the file cannot be opened and no name is returned as
    // written.
    const auto written = SaveIterationLrfsTo(s, (dir.path() / "no" / "such" / "x.dat").string());
    EXPECT_TRUE(written.empty());
    // rfind from position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(host.lastMessage().rfind("Cannot write to file ", 0), 0u);
}

TEST_F(LrfFileCommands, ScaleToAverageEnergy) {
    EXPECT_FALSE(ScaleLrfToAverageEnergy(s).any());
    EXPECT_EQ(host.lastMessage(), kScaleNeedsData);

    loadShaping(101);
    // One event of energy 0 gives an average of 0, which cannot serve as a scale factor.
    s.events.records.emplace_back(1, 0, 0, 0.0, 1, 0);
    ScaleLrfToAverageEnergy(s);
    EXPECT_EQ(host.lastMessage(), kZeroAverageEnergy);

    s.events.records.clear();
    // The average is (0.5 + 1 + 1.5 + 2) / 4 = 1.25, the factor expected for the LRF below.
    for (double e : {0.5, 1.0, 1.5, 2.0}) s.events.records.emplace_back(1, 0, 0, e, 1, 0);
    const TResponse before = s.lrf.CommonResponse, sigma = s.lrf.ResponseSigma;
    s.process.RecDataAvailable = true;
    ScaleLrfToAverageEnergy(s);
    for (int b : {0, 50, 100}) EXPECT_EQ(s.lrf.CommonResponse[b], roundToReal48(before[b] * 1.25)) << b;
    EXPECT_TRUE(s.lrf.ResponseSigma == sigma) << "the sigma table stays";
    EXPECT_TRUE(s.events.records.empty());
    EXPECT_FALSE(s.process.RecDataAvailable);
}

TEST_F(LrfFileCommands, ModelSwitchRefreshesSigmasAndDisablesUndo) {
    loadShaping(101);
    s.expView.bUndoIterationEnabled = true;
    setLrfModel(s, true);
    EXPECT_TRUE(s.lrf.UseIndividual);
    EXPECT_FALSE(s.expView.bUndoIterationEnabled);
    EXPECT_TRUE(s.lrf.SigmaReady);
    // No gains are set here, so the table of PM 1 equals the common response.
    EXPECT_TRUE(s.lrf.IndividualResponses[1] == s.lrf.CommonResponse);
    EXPECT_EQ(s.lrf.IndividualSigmas[1][4], roundToReal48(std::sqrt(s.lrf.CommonResponse[4])));
    setLrfModel(s, false);
    EXPECT_FALSE(s.lrf.UseIndividual);
    EXPECT_TRUE(s.lrf.SigmaReady);
}

TEST_F(LrfFileCommands, ResetOfExperimentalModeForgetsTheShapingLrf) {
    setLrfModel(s, true);
    loadShaping(101);
    ResetExperimentalMode(s);
    EXPECT_EQ(s.expView.lRespready, "No");
    EXPECT_FALSE(s.lrf.UseIndividual);
    EXPECT_EQ(s.expView.eLRFfilename, "");
    EXPECT_EQ(s.expView.eMaxIndex, "??");
}

// The "4 PMTs" camera with its generated LRF, and a small flood simulated through the whole chain,
// loaded as an experimental data set: after the scale, the events come out with energy 1 on average.
TEST(LrfScaleOnProcessedData, NextProcessingGivesAverageEnergyOne) {
    TempDir dir;
    TestHost host;
    RunState s{host};
    s.ProgramDir = dir.str();
    s.settings.det.coPMTarrangement = kArrangement4;
    ApplyArrangement(s);
    SelectActive(s.pm, s.settings.det, s.settings.sim.iSH, s.settings.sim.iSV);
    s.settings.sim.iNE = 20000;
    s.settings.sim.cbReconstructEnenrgy = true;
    ASSERT_EQ(GenerateResponse(s, false), GenerationOutcome::Done);
    // A fixed seed makes the simulated hits, and with them the energies, the same on repeated
    // runs.
    s.rng.ResetToSeed(77);
    EventSetup setup;
    PrepareEventSetup(s, setup, false);
    EventContext ctx = MakeEventContext(s, setup);
    std::string text = "Flood\r\n";
    double maxSignal = 0.0;
    const int events = 40;
    for (int e = 0; e < events; ++e) {
        // Spreads the sources over -8000 to 7999 um without drawing from the random generator;
        // event 1 lies at x = 7919 - 8000 = -81 and y = 8729 - 8000 = 729.
        ctx.sourceX = (e * 7919 % 16000) - 8000.0;
        ctx.sourceY = (e * 104729 % 16000) - 8000.0;
        ASSERT_TRUE(SimulateEvent(s, ctx));
        // Signals of 1.6 photons each: a camera 60 % brighter than the LRF says.
        for (int k = 1; k <= s.pm.Count; ++k) {
            const double v = s.signals.Hits[k] * 1.6;
            maxSignal = std::max(maxSignal, v);
            // One line per event with the signals in PM order; the line break after the last PM
            // ends the event.
            text += formatGeneral(v, 15) + (k < s.pm.Count ? " " : "\r\n");
        }
    }
    dir.write("flood.dat", text);
    // The simulation is over and its output now stands in for measured data. The fields below
    // describe the file written above, with its single heading line.
    s.flags.SimulationMode = false;
    s.eventSet.PmPositionsLoaded = true;
    s.eventSet.FileName = (dir.path() / "flood.dat").string();
    s.eventSet.HeaderLines = 1;
    s.eventSet.EventCount = events;
    s.eventSet.MaxSignal = maxSignal;
    ASSERT_TRUE(UseSimulatedShapingLrf(s).done);
    chooseProcessMethod(s, kMaximumLikelihood);
    ASSERT_TRUE(ProcessData(s, true).ran);
    ASSERT_GT(s.events.records.size(), 20u);
    double before = 0.0;
    for (const TOneEvent& e : s.events.records) before += e.Energy;
    before /= static_cast<double>(s.events.records.size());
    // Signals 1.6 times the LRF should give energies near 1.6; the limit of 1.3 leaves room for
    // statistics in this small sample.
    EXPECT_GT(before, 1.3);

    ScaleLrfToAverageEnergy(s);
    EXPECT_TRUE(s.events.records.empty());
    // The scale emptied the records, so the same file is processed again with the new LRF.
    // Multiplying the LRF by the average energy divides the energies by it, which brings their
    // average to 1.
    ASSERT_TRUE(ProcessData(s, true).ran);
    double after = 0.0;
    for (const TOneEvent& e : s.events.records) after += e.Energy;
    after /= static_cast<double>(s.events.records.size());
    EXPECT_NEAR(after, 1.0, 1e-9);
}

}  // namespace
}  // namespace zarp
