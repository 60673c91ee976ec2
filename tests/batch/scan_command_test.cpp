/*
 * Checks the batch command "scan" in two ways: shards of a grid must merge into the files of the
 * scan in one piece, and the evaluated maps must equal those of a window session. writeScanSetup
 * saves a small set-up that keeps the scans short and fixes the seed, which the shard comparison
 * rests on. Command lines that cannot run must name their reason and leave no map behind. The last
 * test takes a hand-made shard through its text form and back, without any scan.
 */
#include "batch/scan_command.h"

#include <gtest/gtest.h>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "geometry/pm_layout.h"
#include "session/area_scan_commands.h"
#include "session/array_settings.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"

namespace zarp {
namespace {

using namespace testing_batch;

// The merge test compares these files one by one between the merged and the whole scan.
const char* const kMapFiles[] = {"X-res.dat",
                                 "Y-res.dat",
                                 "Reconstruction-XY.dat",
                                 "DistortionCoefficient-X.dat",
                                 "DistortionCoefficient-Y.dat",
                                 "CorrectionField.dat"};

// 64 PMTs with a fifth of the default light, a 3 x 3 grid of 3 mm around the centre; with
// `gridNodes` the distortion comes from the grid nodes (a border of nodes more, and the merge's step).
std::string writeScanSetup(const fs::path& folder, bool gridNodes) {
    GuiWorld g;
    RunState& s = g.s;
    s.settings.det.coPMTarrangement = kArrangement64;
    ApplyArrangement(s);
    auto& sim = s.settings.sim;
    sim.seSeed = 4711;
    sim.iNE = 50000;
    sim.cbApplySmearingMain = true;
    sim.iNN = 12;
    // Lengths are in micrometres. From -3000 to 3000 in steps of 3000 gives the nodes -3000, 0 and
    // 3000 in each direction, nine in all.
    sim.iXfrom = sim.iYfrom = -3000;
    sim.iXto = sim.iYto = 3000;
    sim.iAreaStep = 3000;
    s.settings.alg.iAreaStep = 2000;
    // The two set-ups differ only in these settings and in the file name, so a failure in just one
    // of them points to the distortion correction.
    if (gridNodes) {
        sim.cbApplyDistortionCorrection = true;
        s.settings.dc.lbAreaDist = 0;
    }
    const std::string path = (folder / (gridNodes ? "grid.ini" : "setup.ini")).string();
    EXPECT_TRUE(saveParameterFile(s, path));
    return path;
}

// Shards of the grid merge into the map files of the scan in one piece, whatever the order the shards
// are named in; with the distortion from the grid nodes too, which needs every node.
TEST(ScanCommand, ShardsMergeIntoTheMapsOfTheWholeScan) {
    for (const bool gridNodes : {false, true}) {
        SCOPED_TRACE(gridNodes);
        BatchWorld b;
        const std::string setup = writeScanSetup(b.dir.path(), gridNodes);
        // The whole scan runs on two threads and the shards leave the thread count to the set-up;
        // the maps must not depend on it. The option --parallel-streams is needed here because
        // --shard is refused without it.
        ASSERT_EQ(b.run({"scan", setup, "--parallel-streams", "--threads", "2", "--out", b.path("whole"),
                         "--quiet"}),
                  kExitOk)
            << b.err.str();
        // Nine nodes do not divide evenly by four, so the shards of the plain grid differ in size.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(b.run({"scan", setup, "--parallel-streams", "--shard", std::to_string(i) + "/4",
                             "--out", b.path("s" + std::to_string(i)), "--quiet"}),
                      kExitOk)
                << b.err.str();
        ASSERT_EQ(b.run({"merge", b.path("s3"), b.path("s1"), b.path("s0"), b.path("s2"), "--out",
                         b.path("merged")}),
                  kExitOk)
            << b.err.str();
        for (const char* f : kMapFiles) {
            const std::string whole = readFile(b.dir.path() / "whole" / f);
            // Two empty texts would compare equal, so the whole scan must first prove to have
            // written something.
            EXPECT_FALSE(whole.empty()) << f;
            EXPECT_EQ(readFile(b.dir.path() / "merged" / f), whole) << f;
        }
        // Drops what the earlier runs wrote, so the message found below is that of the incomplete
        // merge.
        b.err.str("");
        EXPECT_EQ(b.run({"merge", b.path("s0"), b.path("s1"), b.path("s3"), "--out", b.path("bad")}),
                  kExitFailed);
        EXPECT_NE(b.err.str().find("shard 2 of 4 is missing"), std::string::npos) << b.err.str();
        EXPECT_FALSE(fs::exists(b.dir.path() / "bad" / "X-res.dat"));
    }
}

// The batch scan writes the maps the window's scan computes (here the evaluation from the noise-free
// signals, which needs no stream).
TEST(ScanCommand, EvaluateWritesTheWindowsMaps) {
    BatchWorld b;
    const std::string setup = writeScanSetup(b.dir.path(), false);
    // The area is given as X0,Y0,X1,Y1. It widens the grid of the set-up on two sides only: X now
    // starts at -6000 and Y ends at 6000.
    ASSERT_EQ(b.run({"scan", setup, "--evaluate", "--area=-6000,-3000,3000,6000", "--out", b.path("eval"),
                     "--quiet"}),
              kExitOk)
        << b.err.str();
    GuiWorld g;
    ASSERT_TRUE(loadParametersFromPath(g.s, setup));
    // Only two limits need changing, since the saved set-up already has iYfrom = -3000 and iXto =
    // 3000.
    g.s.settings.sim.iXfrom = -6000;
    g.s.settings.sim.iYto = 6000;
    g.s.scan.areaSelected = true;
    ASSERT_TRUE(EvaluateReconstructionCommand(g.s)) << g.host.lastMessage();
    // From -6000 to 3000 in steps of 3000 there are four nodes, and the same from -3000 to 6000.
    EXPECT_EQ(g.s.scan.maps.grid.nodes(), 4 * 4);
    EXPECT_EQ(readFile(b.dir.path() / "eval" / "Reconstruction-XY.dat"),
              reconstructionMapText(g.s, g.host.now()));
}

// Command lines that cannot run say why and write nothing.
TEST(ScanCommand, BadCommandLinesWriteNothing) {
    BatchWorld b;
    const std::string setup = writeScanSetup(b.dir.path(), false);
    const std::string out = b.path("out");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // The third case has too few numbers and the fourth has its X limits the wrong way round, 5000
    // before -5000; both get the same message about the form of the option.
    const std::vector<Case> cases{
        {{"--evaluate", "--shard", "0/2"}, kExitBadCommand, "--shard applies to the simulated scan"},
        {{"--shard", "0/2"}, kExitBadCommand, "--shard needs --parallel-streams"},
        {{"--area=1,2,3"}, kExitBadCommand, "--area wants X0,Y0,X1,Y1"},
        {{"--area=5000,0,-5000,10"}, kExitBadCommand, "--area wants X0,Y0,X1,Y1"},
        {{"--step", "50"}, kExitBadCommand, "--step 50: not accepted"},
    };
    for (const Case& c : cases) {
        b.err.str("");
        std::vector<std::string> args{"scan", setup, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(b.run(args), c.code) << b.err.str();
        EXPECT_NE(b.err.str().find(c.says), std::string::npos) << b.err.str();
        EXPECT_FALSE(fs::exists(fs::path(out) / "X-res.dat"));
    }
}

TEST(ScanShard, FileRoundTripsAndRefusesHalfWrittenFiles) {
    ScanShard p;
    p.index = 1;
    p.count = 3;
    p.grid.step = 2000;
    // The limits are inclusive node indices: -2 to 2 and -1 to 1 make 5 x 3 = 15 nodes. This part
    // holds two of them, so each list below has two entries.
    p.grid.i0 = -2;
    p.grid.i1 = 2;
    p.grid.j0 = -1;
    p.grid.j1 = 1;
    p.first = 5;
    p.nodes = 2;
    p.setupDigest = "00000000deadbeef";
    p.start = {8000, 1500, true};
    p.end = {10000, 1600, true};
    p.recX = {10, -20};
    p.recY = {30, 40};
    p.resX = {1500, 1600};
    p.resY = {1700, 1800};
    // One third has no finite decimal form, so it shows whether the text keeps enough digits to
    // restore the same double.
    p.coefX = {1.0 / 3.0, 0.0};
    p.coefY = {1.25, 0.1};
    p.mainPm = {1, 7};
    std::string error;
    const std::string text = scanShardText(p);
    const auto back = parseScanShard(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(scanShardText(*back), text);
    // Equal texts alone would not reveal digits lost in the first writing, as the shortened number
    // would be written the same way again. This compares with the original values exactly.
    EXPECT_EQ(back->coefX, p.coefX);
    EXPECT_EQ(scanShardFileName(p), "scan-shard-1-of-3.zas");
    // Without its last four characters the file counts as unfinished, though all its data may be
    // there.
    EXPECT_FALSE(parseScanShard(text.substr(0, text.size() - 4), error));
    EXPECT_FALSE(parseScanShard("ZARP shard\n", error));
}

}  // namespace
}  // namespace zarp
