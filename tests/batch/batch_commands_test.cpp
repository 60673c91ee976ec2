/*
 * Runs the batch sub-commands in the test process and holds the files they write against those of
 * the matching window commands. A test saves a set-up with writeSetup, has a GuiWorld load it and
 * run the window command for the reference files, then gives the same set-up path to
 * BatchWorld::run and compares the two folders by name and content. The two worlds work in
 * separate folders and meet only in that set-up file. The shard tests add a step: a run in pieces,
 * merged, must equal the run in one piece. The refusal tests check the exit code, the reason given
 * and that the output folder holds no file.
 */
#include "batch/batch_commands.h"

#include <gtest/gtest.h>

#include "batch/batch_fixture.h"
#include "session/lrf_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/repeated_events.h"
#include "session/result_files.h"

namespace zarp {
namespace {

using namespace testing_batch;

// A small set-up saved by the window program: 30 events, a fixed seed, the source off centre.
std::string writeSetup(const fs::path& folder, int32_t events = 30, int32_t sourceX = 3000,
                       bool distortion = false) {
    // This window program lives only for the call; the set-up is saved in the caller's folder,
    // where both the window and the batch run can load it afterwards.
    GuiWorld g;
    commitField(g.s, "iNN", std::to_string(events));
    commitField(g.s, "iSH", std::to_string(sourceX));
    commitField(g.s, "seSeed", "777");
    if (distortion) setChoice(g.s, "cbApplyDistortionCorrection", 1);
    const std::string path = (folder / "setup.ini").string();
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed save is
    // reported here and the path is still returned.
    EXPECT_TRUE(saveParameterFile(g.s, path));
    return path;
}

// The window program's run of the set-up with "Autosave": its result folder.
fs::path guiRun(GuiWorld& g, const std::string& setup) {
    // The set-up is loaded before Autosafe2 is switched on, so that loading it cannot undo the
    // switch.
    EXPECT_TRUE(loadParametersFromPath(g.s, setup));
    g.s.settings.menu.Autosafe2 = true;
    EXPECT_TRUE(SimulateNEventsCommand(g.s));
    // The message is streamed only when the expectation fails, that is when the list has an entry,
    // so front() is never called on an empty list.
    EXPECT_TRUE(g.host.messages.empty()) << g.host.messages.front();
    // The folder name carries the run's number, read after the run: with SimNumber 1 it is
    // "#1--22-Dec-2026" below the day's folder.
    return g.dayDir() / ("#" + std::to_string(g.s.settings.sim.SimNumber) + "--22-Dec-2026");
}

TEST(BatchSimulate, WritesTheFilesOfTheWindowsRunByteForByte) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path());
    GuiWorld g;
    const fs::path gui = guiRun(g, setup);
    // ASSERT ends the test here if the batch run fails, since comparing the files of a failed run
    // would only add noise.
    ASSERT_EQ(b.run({"simulate", setup, "--out", b.path("out"), "--quiet"}), kExitOk) << b.err.str();
    EXPECT_EQ(b.err.str(), "");
    const std::vector<std::string> files = filesBelow(gui);
    // The names are compared before the contents, so a file that only one of the programs writes
    // is a failure too.
    EXPECT_EQ(filesBelow(b.path("out")), files);
    // Two empty folders would compare equal and the loop below would check nothing; this keeps the
    // test from passing that way.
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) EXPECT_EQ(readFile(b.dir.path() / "out" / f), readFile(gui / f)) << f;
    // The run is what the set-up asks for: 30 positions after the summary's 15 lines.
    const std::string summary = readFile(b.dir.path() / "out" / kSingleLocationFile);
    // Counts line ends, so the last line needs one as well: 15 + 30 = 45 in all.
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 15 + 30);
}

TEST(BatchSimulate, OverridesActAsTheFieldsTypedBeforeTheRun) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path());
    GuiWorld g;
    ASSERT_TRUE(loadParametersFromPath(g.s, setup));
    // Each value differs from what the set-up holds (30 events, X 3000, seed 777), so an option
    // that the batch program ignored would show up as different files.
    commitField(g.s, "iNN", "12");
    commitField(g.s, "iSH", "-4000");
    commitField(g.s, "iSV", "2500");
    commitField(g.s, "seSeed", "4242");
    g.s.settings.menu.Autosafe2 = true;
    ASSERT_TRUE(SimulateNEventsCommand(g.s));
    const fs::path gui = g.dayDir() / "#1--22-Dec-2026";
    // The position is joined to --at with an equals sign because it begins with a minus and could
    // be taken for an option if it stood alone.
    ASSERT_EQ(b.run({"simulate", setup, "--out", b.path("out"), "--events", "12", "--at=-4000,2500", "--seed",
                     "4242", "--quiet"}),
              kExitOk)
        << b.err.str();
    // A file that the batch run did not write reads as empty text here, and so differs from any
    // window file with content.
    for (const std::string& f : filesBelow(gui))
        EXPECT_EQ(readFile(b.dir.path() / "out" / f), readFile(gui / f)) << f;
}

TEST(BatchSimulate, PointsListIsTheWindowsRunsOneAfterTheOther) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path(), 10);
    // Four lines but two points: the comment and the blank line give no run, and the last line
    // ends in CR LF to show that the carriage return does no harm.
    b.dir.write("points.txt", "# two sources\n-5000 0\n\n2000 3000\r\n");
    GuiWorld g;
    ASSERT_TRUE(loadParametersFromPath(g.s, setup));
    g.s.settings.menu.Autosafe2 = true;
    // One window program makes both runs without loading the set-up again, so the second starts
    // from the state the first left behind. The batch run over the list has to carry that state on
    // in the same way to give equal files.
    for (const auto& [x, y] : {std::pair{-5000, 0}, std::pair{2000, 3000}}) {
        commitField(g.s, "iSH", std::to_string(x));
        commitField(g.s, "iSV", std::to_string(y));
        ASSERT_TRUE(SimulateNEventsCommand(g.s));
    }
    ASSERT_EQ(b.run({"simulate", setup, "--points", b.path("points.txt"), "--out", b.path("out"), "--quiet"}),
              kExitOk)
        << b.err.str();
    // Both sides count from 1: the window's folder "#1--22-Dec-2026" belongs to
    // pointFolderName(1), the source at -5000,0, and the second to the source at 2000,3000.
    for (int k = 1; k <= 2; ++k) {
        const fs::path gui = g.dayDir() / ("#" + std::to_string(k) + "--22-Dec-2026");
        const fs::path mine = b.dir.path() / "out" / pointFolderName(k);
        ASSERT_EQ(filesBelow(mine), filesBelow(gui)) << k;
        for (const std::string& f : filesBelow(gui)) EXPECT_EQ(readFile(mine / f), readFile(gui / f)) << f;
    }
}

TEST(BatchGenerateLrf, WritesTheSavedLrfOfTheWindowCommand) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path());
    GuiWorld g;
    ASSERT_TRUE(loadParametersFromPath(g.s, setup));
    // The window's generation on every processor; the batch one on the three threads it is given.
    commitField(g.s, "iNumThreads", "3");
    ASSERT_EQ(GenerateLrfCommand(g.s), GenerationOutcome::Done);
    // The save gets a folder of its own, so that filesBelow lists just what SaveLrf1D wrote and
    // not the rest of the window program's folder.
    const fs::path guiDir = g.dir.path() / "saved";
    fs::create_directories(guiDir);
    // The answer has to be queued before the command runs, because SaveLrf1D asks for its file
    // name while it works. The name matters: the batch program must arrive at the same one.
    g.host.dialogAnswers.push_back((guiDir / "LRF.dat").string());
    ASSERT_TRUE(SaveLrf1D(g.s));
    ASSERT_EQ(b.run({"generate-lrf", setup, "--out", b.path("lrf"), "--threads", "3", "--quiet"}), kExitOk)
        << b.err.str();
    ASSERT_EQ(filesBelow(b.path("lrf")), filesBelow(guiDir));
    for (const std::string& f : filesBelow(guiDir))
        EXPECT_EQ(readFile(b.dir.path() / "lrf" / f), readFile(guiDir / f)) << f;
}

TEST(BatchDefaults, WritesTheSetUpOfAFreshProgram) {
    BatchWorld b;
    GuiWorld g;
    const fs::path guiFile = g.dir.path() / "fresh.ini";
    // Nothing is typed or loaded before this save, so the file holds the values the window program
    // starts with.
    ASSERT_TRUE(saveParameterFile(g.s, guiFile.string()));
    ASSERT_EQ(b.run({"defaults", "--out", b.path("d"), "--name", "fresh.ini"}), kExitOk) << b.err.str();
    EXPECT_EQ(readFile(b.dir.path() / "d" / "fresh.ini"), readFile(guiFile));
    // A starting point that the batch program runs as it is.
    ASSERT_EQ(b.run({"simulate", b.path("d/fresh.ini"), "--events", "3", "--out", b.path("r"), "--quiet"}),
              kExitOk)
        << b.err.str();
    EXPECT_TRUE(fs::exists(b.dir.path() / "r" / kSingleLocationFile));
}

// The shards of the window's run, each in its folder with the set-up beside it, merge into the
// files of that run; shards merged as they finish give the same.
TEST(BatchMerge, ShardFoldersMergeIntoTheFilesOfTheWholeRun) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path(), 25);
    GuiWorld g;
    const fs::path gui = guiRun(g, setup);
    // Reads the finished run from the session, so it must come after guiRun. The 25 events do not
    // divide evenly by 3, so the shards differ in size.
    const auto shards = cutIntoShards(partialOfRun(g.s, 1), 3);
    for (const ShardFile& f : shards) {
        // cutIntoShards gives each file a single index, so indices[0] names the shard and its
        // folder, shard-0 to shard-2.
        const fs::path d = b.dir.path() / ("shard-" + std::to_string(f.indices[0]));
        fs::create_directories(d);
        fs::copy_file(gui / "1.ini", d / "1.ini");
        b.dir.write("shard-" + std::to_string(f.indices[0]) + "/" + shardFileName(f), shardFileText(f));
    }
    // The folders are given in the order 2, 0, 1: the merge must put the events in order by shard
    // index, not by argument.
    ASSERT_EQ(b.run({"merge", "--out", b.path("m"), b.path("shard-2"), b.path("shard-0"), b.path("shard-1")}),
              kExitOk)
        << b.err.str();
    EXPECT_EQ(filesBelow(b.path("m")), filesBelow(gui));
    for (const std::string& f : filesBelow(gui))
        EXPECT_EQ(readFile(b.dir.path() / "m" / f), readFile(gui / f)) << f;

    // With --partial a gap is accepted. Shards 0 and 2 become one shard file that carries both
    // indices, with the set-up beside it and no summary yet.
    ASSERT_EQ(b.run({"merge", "--partial", "--out", b.path("p"), b.path("shard-0"), b.path("shard-2")}),
              kExitOk)
        << b.err.str();
    EXPECT_EQ(filesBelow(b.path("p")), (std::vector<std::string>{"1.ini", "shard-0+2-of-3.zps"}));
    // The same gap without --partial is a failure that names the absent shard and writes no
    // summary.
    EXPECT_EQ(b.run({"merge", "--out", b.path("m2"), b.path("p")}), kExitFailed);
    EXPECT_NE(b.err.str().find("merge: shard 1 of 3 is missing"), std::string::npos) << b.err.str();
    EXPECT_FALSE(fs::exists(b.dir.path() / "m2" / kSingleLocationFile));
    // The partial file holds 0 and 2 and the folder adds 1, so the set is complete and must give
    // the same summary as the window's run.
    ASSERT_EQ(b.run({"merge", "--out", b.path("m3"), b.path("p"), b.path("shard-1")}), kExitOk)
        << b.err.str();
    EXPECT_EQ(readFile(b.dir.path() / "m3" / kSingleLocationFile), readFile(gui / kSingleLocationFile));
}

// The text with the value of the thread count left out.
std::string withoutThreads(std::string t) {
    // The value stands on the line after its label. The label has 12 characters and its line end
    // 2, so the value starts at k + 14: "NumOfThreads", "4" becomes "NumOfThreads" and an empty
    // line. A text without the label comes back unchanged, so every result file can pass through
    // here.
    const size_t k = t.find("NumOfThreads\r\n");
    if (k == std::string::npos) return t;
    const size_t v = k + 14, e = t.find("\r\n", v);
    return t.erase(v, e - v);
}

// Every file of `a` and `b` (the same names), byte for byte; but for their thread counts when
// `threadsMayDiffer`.
void expectSameFiles(const fs::path& a, const fs::path& b, bool threadsMayDiffer = false) {
    const std::vector<std::string> files = filesBelow(a);
    // Guards against two empty folders, which would otherwise count as the same.
    EXPECT_FALSE(files.empty());
    EXPECT_EQ(filesBelow(b), files);
    // Runs even when the name lists differ, so one failure report shows the contents that differ
    // as well.
    for (const std::string& f : files) {
        const std::string x = readFile(a / f), y = readFile(b / f);
        EXPECT_EQ(threadsMayDiffer ? withoutThreads(x) : x, threadsMayDiffer ? withoutThreads(y) : y) << f;
    }
}

TEST(BatchParallelStreams, TheWindowsRunInReproducibleStreams) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path(), 20);
    GuiWorld g;
    ASSERT_TRUE(loadParametersFromPath(g.s, setup));
    setChoice(g.s, "cbParallelStreams", 1);
    // The same thread count as the batch command below, so the files are compared in full, thread
    // count included.
    commitField(g.s, "iNumThreads", "4");
    g.s.settings.menu.Autosafe2 = true;
    ASSERT_TRUE(SimulateNEventsCommand(g.s));
    ASSERT_EQ(
        b.run({"simulate", setup, "--parallel-streams", "--threads", "4", "--out", b.path("out"), "--quiet"}),
        kExitOk)
        << b.err.str();
    expectSameFiles(g.dayDir() / "#1--22-Dec-2026", b.dir.path() / "out");
    // Equal files alone would also result if both programs ignored the choice of streams; the line
    // in the summary proves that the mode was in use.
    EXPECT_NE(
        readFile(b.dir.path() / "out" / kSingleLocationFile).find("> Random stream: reproducible parallel"),
        std::string::npos);
}

// Shards of a run in reproducible streams, each on its own number of threads and some without
// events, merge into the files of the run in one piece.
struct ShardedRun {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    int events;
    int shards;
    // Added to the run in one piece and to every shard alike.
    std::vector<std::string> options;
    // True runs the three sources of points.txt in place of the set-up's single one.
    bool points;
    // Set in the saved set-up, not by an option; rows that leave it out get false.
    bool distortion = false;
};

class BatchShards : public testing::TestWithParam<ShardedRun> {};

TEST_P(BatchShards, MergeIntoTheRunInOnePiece) {
    const ShardedRun& c = GetParam();
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path(), c.events, 3000, c.distortion);
    b.dir.write("points.txt", "-6000 0\n0 0\n2500 -1500\n");
    // What the whole run and its shards share. They may differ only in output folder, shard and
    // thread count; any other difference would make them pieces of another run.
    std::vector<std::string> common = {"--parallel-streams", "--quiet"};
    common.insert(common.end(), c.options.begin(), c.options.end());
    if (c.points) common.insert(common.end(), {"--points", b.path("points.txt")});
    std::vector<std::string> whole = {"simulate", setup, "--out", b.path("whole")};
    whole.insert(whole.end(), common.begin(), common.end());
    ASSERT_EQ(b.run(whole), kExitOk) << b.err.str();
    // The remark in the summary shows that the correction really took part, so that the case does
    // not pass as a plain run.
    if (c.distortion) {
        EXPECT_NE(readFile(b.dir.path() / "whole" / kSingleLocationFile)
                      .find("> (and taking into account the distortion corrections)"),
                  std::string::npos);
    }
    std::vector<std::string> merge = {"merge", "--out", b.path("merged")};
    // Goes from the last shard to the first, so the merge receives its folders in reverse. The
    // thread counts vary with the index: for four shards, i = 3, 2, 1, 0 run on 1, 3, 2, 1
    // threads.
    for (int i = c.shards - 1; i >= 0; --i) {
        const std::string dir = b.path("shard-" + std::to_string(i));
        std::vector<std::string> shard = {"simulate",  setup,
                                          "--out",     dir,
                                          "--shard",   std::to_string(i) + "/" + std::to_string(c.shards),
                                          "--threads", std::to_string(1 + i % 3)};
        shard.insert(shard.end(), common.begin(), common.end());
        ASSERT_EQ(b.run(shard), kExitOk) << b.err.str();
        merge.push_back(dir);
    }
    ASSERT_EQ(b.run(merge), kExitOk) << b.err.str();
    // The summaries byte for byte; the set-ups but for the threads each shard ran on.
    expectSameFiles(b.dir.path() / "whole", b.dir.path() / "merged", true);
    for (const std::string& f : filesBelow(b.path("whole"))) {
        // Searches within the path and does not compare it whole, because with a point list each
        // summary lies in its point's folder.
        if (f.find(kSingleLocationFile) == std::string::npos) continue;
        EXPECT_EQ(readFile(b.dir.path() / "whole" / f), readFile(b.dir.path() / "merged" / f)) << f;
    }
}

// Three events in five shards leave at least two shards empty, and those must still write
// something the merge accepts. 30 events in 4 shards and 8 in 3 do not divide evenly, while 12 in
// 3 do.
INSTANTIATE_TEST_SUITE_P(
    Runs, BatchShards,
    testing::Values(ShardedRun{"CogFourShards", 30, 4, {}, false},
                    ShardedRun{"MoreShardsThanEvents", 3, 5, {"--at=-3000,4000"}, false},
                    ShardedRun{"MaximumLikelihood", 12, 3, {"--method", "ml"}, false},
                    ShardedRun{"PointsOverTwoShards", 6, 2, {}, true},
                    // Every shard measures the same distortion factors in the streams of their steps.
                    ShardedRun{"DistortionCorrected", 8, 3, {}, false, true}),
    [](const testing::TestParamInfo<ShardedRun>& i) { return std::string(i.param.name); });

// Bad command lines and set-ups: the reason on the error stream, a non-zero exit, and no file in the
// output folder (neither a result nor anything half-written).
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // "SETUP", "OUT", "FOREIGN", "POINTS" stand for the fixture's paths
    // kExitBadCommand or kExitFailed; the test wants this very code, not just any that is not
    // zero.
    int exit;
    // A part of the expected message; it is searched for, so the text around it may change.
    const char* says;
};

class BatchRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(BatchRefusals, SayWhyExitNonZeroAndLeaveNoFile) {
    const Refusal& r = GetParam();
    BatchWorld b;
    // A valid set-up, so a refusal comes from the case's arguments and not from the file.
    const std::string setup = writeSetup(b.dir.path(), 5);
    b.dir.write("foreign.ini", "zarp config file\r\nProgram version: 062\r\n");
    b.dir.write("points.txt", "1000 2000\n1000 x\n");
    // No folder can be created below a plain file, whatever rights the test runs with, so this
    // makes the output folder fail reliably.
    b.dir.write("blocker", "a file where the output folder should be");
    std::vector<std::string> args;
    // Takes a copy of each argument, since a placeholder is replaced by its path; only an argument
    // that matches as a whole is replaced.
    for (std::string a : r.args) {
        if (a == "SETUP") a = setup;
        if (a == "OUT") a = b.path("out");
        if (a == "FOREIGN") a = b.path("foreign.ini");
        if (a == "POINTS") a = b.path("points.txt");
        if (a == "BLOCKED") a = b.path("blocker/out");
        args.push_back(a);
    }
    EXPECT_EQ(b.run(args), r.exit);
    EXPECT_NE(b.err.str().find(r.says), std::string::npos) << b.err.str();
    // filesBelow gives an empty list for a folder that does not exist, so the check holds whether
    // or not the command got as far as creating it.
    EXPECT_TRUE(filesBelow(b.path("out")).empty());
}

// A value that is malformed or out of range, in an option or in the points file, ends with
// kExitBadCommand. A parameter file, shard or output folder that cannot be used ends with
// kExitFailed. Shard 4/4 is the first index too high, as four shards are numbered 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BatchRefusals,
    testing::Values(Refusal{"NoSubcommand", {}, kExitBadCommand, "A subcommand is required"},
                    Refusal{"UnknownOption",
                            {"simulate", "SETUP", "--out", "OUT", "--evnts", "3"},
                            kExitBadCommand,
                            "--evnts"},
                    Refusal{"NoParameterFile", {"simulate", "--out", "OUT"}, kExitBadCommand, "PARAMFILE"},
                    Refusal{"MissingParameterFile",
                            {"simulate", "/nonexistent/x.ini", "--out", "OUT"},
                            kExitFailed,
                            "No such parameter file: /nonexistent/x.ini"},
                    Refusal{"ForeignParameterFile",
                            {"simulate", "FOREIGN", "--out", "OUT"},
                            kExitFailed,
                            "zarp-batch: Not a parameter file!"},
                    Refusal{"TooManyEvents",
                            {"simulate", "SETUP", "--out", "OUT", "--events", "20000"},
                            kExitBadCommand,
                            "10 000 is the maximum number of neutrons."},
                    Refusal{"NoEvents",
                            {"simulate", "SETUP", "--out", "OUT", "--events", "0"},
                            kExitBadCommand,
                            "Should be at least one neutron :)"},
                    Refusal{"SourceBeyondReach",
                            {"simulate", "SETUP", "--out", "OUT", "--at", "500000,0"},
                            kExitBadCommand,
                            "Source position X should be from -400000 to 400000 um! Resetting."},
                    Refusal{"SourceNotAPair",
                            {"simulate", "SETUP", "--out", "OUT", "--at", "12"},
                            kExitBadCommand,
                            "--at wants X,Y"},
                    Refusal{"BadMethod",
                            {"simulate", "SETUP", "--out", "OUT", "--method", "svd"},
                            kExitBadCommand,
                            "--method"},
                    Refusal{"BadPointsLine",
                            {"simulate", "SETUP", "--out", "OUT", "--points", "POINTS"},
                            kExitBadCommand,
                            "points.txt:2: a point is two integers"},
                    Refusal{"ShardWithoutParallelStreams",
                            {"simulate", "SETUP", "--out", "OUT", "--shard", "1/4"},
                            kExitBadCommand,
                            "--shard needs --parallel-streams"},
                    Refusal{"ShardOutOfRange",
                            {"simulate", "SETUP", "--out", "OUT", "--shard", "4/4", "--parallel-streams"},
                            kExitBadCommand,
                            "--shard wants i/n with 0 <= i < n"},
                    Refusal{"ShardOfLrf",
                            {"generate-lrf", "SETUP", "--out", "OUT", "--shard", "0/2"},
                            kExitBadCommand,
                            "--shard"},
                    Refusal{"MergeNothing", {"merge", "OUT"}, kExitFailed, "no such shard file or folder"},
                    Refusal{"UnwritableOutput",
                            {"simulate", "SETUP", "--out", "BLOCKED", "--events", "2"},
                            kExitFailed,
                            "Cannot create the output folder"}),
    [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(BatchHostAnswers, QuestionsGetTheSafeAnswerAndSaySo) {
    std::ostringstream err;
    BatchHost h(err);
    EXPECT_FALSE(h.askYesNo("Remember parameters?"));
    // True means Abort, as the recorded answer below shows.
    EXPECT_TRUE(h.askAbortIgnore("Continue?"));
    FileDialogRequest lrf;
    lrf.title = "Save LRF";
    // No path is planned yet, so the dialog counts as cancelled and a command gets no file name.
    EXPECT_EQ(h.saveFileDialog(lrf), std::nullopt);
    // A planned path answers the next save dialog silently: the text compared below has no line
    // for it.
    h.plannedPaths.push_back("/tmp/x.dat");
    EXPECT_EQ(h.saveFileDialog({}), std::optional<std::string>("/tmp/x.dat"));
    EXPECT_EQ(err.str(),
              "zarp-batch: Remember parameters? -- answered No\n"
              "zarp-batch: Continue? -- answered Abort\n"
              "zarp-batch: Save LRF -- cancelled (no file chosen in batch mode)\n");
    // Throws and does not end the process, so a caller can still turn the failure into an exit
    // code. It comes after the comparison above, which therefore need not include its text.
    EXPECT_THROW(h.fatal("Critical failure"), CommandAbandoned);
    // Only the fatal message counts; the two questions and the cancelled dialog do not.
    EXPECT_EQ(h.messageCount, 1);
}

}  // namespace
}  // namespace zarp
