#include "batch/flood.h"

#include <gtest/gtest.h>

#include <sstream>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "session/array_settings.h"
#include "session/experimental_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"

namespace zarp {
namespace {

using namespace testing_batch;

// A small set-up saved by the window program, with a fixed seed.
std::string writeFloodSetup(const fs::path& folder) {
    GuiWorld g;
    commitField(g.s, "seSeed", "4711");
    const std::string path = (folder / "setup.ini").string();
    EXPECT_TRUE(saveParameterFile(g.s, path));
    return path;
}

// The number of PMs and the array's area of a set-up as the window program has it after loading it.
struct SetupArray {
    int pmCount = 0;
    FloodArea area;
};
SetupArray arrayOf(const std::string& setup) {
    GuiWorld g;
    EXPECT_TRUE(loadParametersFromPath(g.s, setup));
    updateArrayForRedraw(g.s);
    return {g.s.pm.Count, arrayFloodArea(g.s.pm, g.s.settings.det.PmHalfSize())};
}

// The rows of numbers of a text file, header lines (a first token that is not a number) left out.
std::vector<std::vector<double>> numberRows(const fs::path& p) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(readFile(p));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> row;
        double v;
        while (ls >> v) row.push_back(v);
        if (!row.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

struct FloodCase {
    const char* format;
    bool energy;
};

class FloodFormats : public ::testing::TestWithParam<FloodCase> {};

// Each format loads with the program's own loaders, with the events and PMs of the run, and the truth
// lies in the area asked for, one point per event.
TEST_P(FloodFormats, LoadWithTheProgramsLoadersAndTheTruthLiesInTheArea) {
    const FloodCase c = GetParam();
    const bool logger = std::string(c.format) == "logger";
    BatchWorld b;
    const std::string setup = writeFloodSetup(b.dir.path());
    const SetupArray a = arrayOf(setup);
    ASSERT_GT(a.pmCount, 1);
    std::vector<std::string> args{"flood",
                                  setup,
                                  "--events",
                                  "25",
                                  "--format",
                                  c.format,
                                  "--area=-20000,-15000,10000,5000",
                                  "--out",
                                  b.path("out/flood.dat"),
                                  "--quiet"};
    if (c.energy) args.push_back("--energy");
    ASSERT_EQ(b.run(args), kExitOk) << b.err.str();
    EXPECT_EQ(b.err.str(), "");
    const fs::path out = b.dir.path() / "out";
    std::vector<std::string> expected =
        logger ? std::vector<std::string>{"PMTmap.dat", "flood.dat", "flood.ini", "flood_truth.dat"}
               : std::vector<std::string>{"flood.dat", "flood_pm.dat", "flood_truth.dat"};
    for (const std::string& f : expected) EXPECT_TRUE(fs::is_regular_file(out / f)) << f;

    GuiWorld g;
    if (c.energy) setInputDataChoice(g.s, "cbExpDataHaveEnergy", 1);
    if (logger) {
        ASSERT_TRUE(LoadSimulatedEventsFrom(g.s, (out / "flood.dat").string()).done)
            << g.host.messages.front();
    } else {
        ASSERT_TRUE(LoadPmPositionsFrom(g.s, (out / "flood_pm.dat").string()).done);
        ASSERT_TRUE(LoadExperimentalEventsFrom(g.s, (out / "flood.dat").string()).done)
            << g.host.messages.front();
        EXPECT_EQ(g.s.eventSet.HeaderLines, 1);
    }
    EXPECT_EQ(g.s.eventSet.EventCount, 25);
    EXPECT_EQ(g.s.pm.Count, a.pmCount);

    // Every event line holds the leading four numbers of the logger, a signal per PM, the energy.
    const auto rows = numberRows(out / "flood.dat");
    ASSERT_EQ(rows.size(), 25u);
    for (const auto& r : rows) EXPECT_EQ(r.size(), size_t(a.pmCount + (logger ? 4 : 0) + (c.energy ? 1 : 0)));

    const auto truth = numberRows(out / "flood_truth.dat");
    ASSERT_EQ(truth.size(), 25u);
    for (size_t i = 0; i < truth.size(); ++i) {
        ASSERT_EQ(truth[i].size(), 2u);
        EXPECT_GE(truth[i][0], -20000);
        EXPECT_LE(truth[i][0], 10000);
        EXPECT_GE(truth[i][1], -15000);
        EXPECT_LE(truth[i][1], 5000);
        // The logger's capture point is the true point.
        if (logger) {
            EXPECT_EQ(rows[i][0], truth[i][0]);
            EXPECT_EQ(rows[i][1], truth[i][1]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FloodFormats,
                         ::testing::Values(FloodCase{"experimental", false}, FloodCase{"experimental", true},
                                           FloodCase{"logger", false}, FloodCase{"logger", true}),
                         [](const ::testing::TestParamInfo<FloodCase>& p) {
                             return std::string(p.param.format) + (p.param.energy ? "Energy" : "");
                         });

// Without --area the events spread over the array: the bounding box of the centres widened by half a
// PM, and they reach well beyond its middle half (30 events cover both halves of each side with
// probability above 1 - 4 x 2^-30).
TEST(Flood, DefaultAreaIsTheArraysAndTheSameSeedGivesTheSameFiles) {
    BatchWorld b;
    const std::string setup = writeFloodSetup(b.dir.path());
    const FloodArea a = arrayOf(setup).area;
    ASSERT_EQ(b.run({"flood", setup, "--events", "30", "--out", b.path("one/f.dat"), "--quiet"}), kExitOk)
        << b.err.str();
    const auto truth = numberRows(b.dir.path() / "one" / "f_truth.dat");
    ASSERT_EQ(truth.size(), 30u);
    bool left = false, right = false, low = false, high = false;
    const double mx = (a.x0 + a.x1) / 2, my = (a.y0 + a.y1) / 2;
    for (const auto& t : truth) {
        EXPECT_GE(t[0], std::floor(a.x0));
        EXPECT_LE(t[0], std::ceil(a.x1));
        EXPECT_GE(t[1], std::floor(a.y0));
        EXPECT_LE(t[1], std::ceil(a.y1));
        left |= t[0] < mx;
        right |= t[0] > mx;
        low |= t[1] < my;
        high |= t[1] > my;
    }
    EXPECT_TRUE(left && right && low && high);

    ASSERT_EQ(b.run({"flood", setup, "--events", "30", "--out", b.path("two/f.dat"), "--quiet"}), kExitOk);
    for (const char* f : {"f.dat", "f_pm.dat", "f_truth.dat"})
        EXPECT_EQ(readFile(b.dir.path() / "one" / f), readFile(b.dir.path() / "two" / f)) << f;
    // Another seed is another flood.
    ASSERT_EQ(
        b.run({"flood", setup, "--events", "30", "--seed", "99", "--out", b.path("three/f.dat"), "--quiet"}),
        kExitOk);
    EXPECT_NE(readFile(b.dir.path() / "one" / "f.dat"), readFile(b.dir.path() / "three" / "f.dat"));
    EXPECT_NE(readFile(b.dir.path() / "one" / "f_truth.dat"),
              readFile(b.dir.path() / "three" / "f_truth.dat"));
}

// The gains act on the written signals only: the same seed gives the same events, so a PM of gain 2
// reads exactly twice its signal of the run at gain 1 in every event (twice an integer hit count is
// exact in both formats), and the other PMs read the same. The truth file names the gains used.
TEST(Flood, GainsScaleTheirPmsSignalsExactly) {
    BatchWorld b;
    const std::string setup = writeFloodSetup(b.dir.path());
    const int n = arrayOf(setup).pmCount;
    const int doubled = 2;  // PM number
    std::string gains;
    for (int k = 1; k <= n; ++k) gains += k == doubled ? "2\n" : "1\n";
    b.dir.write("gains.txt", "# relative gains\n" + gains);
    for (const char* format : {"experimental", "logger"}) {
        SCOPED_TRACE(format);
        const int lead = std::string(format) == "logger" ? 4 : 0;
        const std::string plain = b.path(std::string(format) + "-1/f.dat");
        const std::string gained = b.path(std::string(format) + "-2/f.dat");
        ASSERT_EQ(b.run({"flood", setup, "--events", "20", "--format", format, "--out", plain, "--quiet"}),
                  kExitOk)
            << b.err.str();
        ASSERT_EQ(b.run({"flood", setup, "--events", "20", "--format", format, "--gains", b.path("gains.txt"),
                         "--out", gained, "--quiet"}),
                  kExitOk)
            << b.err.str();
        const auto one = numberRows(plain), two = numberRows(gained);
        ASSERT_EQ(one.size(), 20u);
        ASSERT_EQ(two.size(), 20u);
        double sumOne = 0.0;
        for (size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(one[i].size(), two[i].size());
            for (int k = 1; k <= n; ++k) {
                const double expected = k == doubled ? 2.0 * one[i][lead + k - 1] : one[i][lead + k - 1];
                EXPECT_EQ(two[i][lead + k - 1], expected) << "event " << i + 1 << " PM " << k;
            }
            sumOne += one[i][lead + doubled - 1];
        }
        EXPECT_GT(sumOne, 0.0) << "the doubled PM saw no light: the check would be empty";
        const std::string truth = readFile(fs::path(gained).parent_path() / "f_truth.dat");
        EXPECT_NE(truth.find("> Relative gains of PMT#1, 2, 3, ...: 1 2 1"), std::string::npos) << truth;
    }
}

// A bad command line gives its reason and exit code 2, and leaves nothing under the result's names.
TEST(Flood, BadArgumentsWriteNothing) {
    BatchWorld b;
    const std::string setup = writeFloodSetup(b.dir.path());
    const int n = arrayOf(setup).pmCount;
    b.dir.write("short.txt", "1\n2\n");
    std::string badGain;
    for (int k = 1; k <= n; ++k) badGain += k == 3 ? "-1\n" : "1\n";
    b.dir.write("negative.txt", badGain);
    struct Bad {
        std::vector<std::string> args;
        const char* reason;
    };
    const std::vector<Bad> cases{
        {{"--events", "0"}, "--events"},
        {{"--events", "5", "--area", "1,2,3"}, "--area"},
        {{"--events", "5", "--area", "10,0,5,20"}, "--area"},
        {{"--events", "5", "--gains", b.path("short.txt")}, "2 gains"},
        {{"--events", "5", "--gains", b.path("negative.txt")}, "positive"},
        {{"--events", "5", "--gains", b.path("none.txt")}, "none.txt"},
        {{"--events", "5", "--format", "csv"}, "--format"},
    };
    for (const Bad& c : cases) {
        std::vector<std::string> args{"flood", setup, "--out", b.path("out/f.dat"), "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        b.err.str("");
        EXPECT_EQ(b.run(args), kExitBadCommand) << c.reason;
        EXPECT_NE(b.err.str().find(c.reason), std::string::npos) << b.err.str();
        EXPECT_TRUE(filesBelow(b.path("out")).empty()) << c.reason;
    }
    // A missing set-up is a failed run, again with nothing written.
    EXPECT_EQ(b.run({"flood", b.path("none.ini"), "--events", "5", "--out", b.path("out/f.dat")}),
              kExitFailed);
    EXPECT_TRUE(filesBelow(b.path("out")).empty());
}

// The help names every option and the truth file's name; a run without --quiet says how far it is on
// stderr, as the other sub-commands do.
TEST(Flood, HelpNamesTheFilesAndTheRunShowsItsProgress) {
    BatchWorld b;
    EXPECT_EQ(b.run({"flood", "--help"}), kExitOk);
    for (const char* word : {"PARAMFILE", "--events", "--area", "--gains", "--energy", "--format", "--seed",
                             "--out", "--quiet", "_truth.dat", "_pm.dat", "PMTmap.dat"})
        EXPECT_NE(b.out.str().find(word), std::string::npos) << word;
    const std::string setup = writeFloodSetup(b.dir.path());
    ASSERT_EQ(b.run({"flood", setup, "--events", "5", "--out", b.path("out/f.dat")}), kExitOk);
    EXPECT_NE(b.err.str().find("zarp-batch: flood: 100%"), std::string::npos) << b.err.str();
}

TEST(Flood, CompanionFileNamesFollowTheEventsFile) {
    const auto f = floodFilesOf("/data/run7/flood-a.dat");
    EXPECT_EQ(f.events, "flood-a.dat");
    EXPECT_EQ(f.positions, "flood-a_pm.dat");
    EXPECT_EQ(f.pmtMap, "PMTmap.dat");
    EXPECT_EQ(f.parameters, "flood-a.ini");
    EXPECT_EQ(f.truth, "flood-a_truth.dat");
}

}  // namespace
}  // namespace zarp
