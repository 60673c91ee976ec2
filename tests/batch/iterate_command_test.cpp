/*
 * Checks that the batch command "iterate" produces the same LRF as the iteration run through a
 * window session, and that unusable command lines are refused without output. IterateWorld first
 * prepares the inputs: a set-up saved with a fixed seed, a flood set made from it, and a starting
 * LRF. The main test then feeds these files to the batch command and to a GuiWorld session and
 * compares the two saved LRF files. The inputs are themselves made by batch commands, so a failure
 * of "flood" or "generate-lrf" shows up here as well.
 */
#include "batch/iterate_command.h"

#include <gtest/gtest.h>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "session/experimental_commands.h"
#include "session/iteration_commands.h"
#include "session/iteration_fields.h"
#include "session/lrf_file_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/process_commands.h"

namespace zarp {
namespace {

using namespace testing_batch;

// The text of a file below its first line (the program version, the time and the simulation number).
std::string belowFirstLine(const std::string& text) {
    // Text without a line break gives an empty string, so two such texts compare equal whatever
    // they hold.
    const size_t e = text.find('\n');
    return e == std::string::npos ? std::string() : text.substr(e + 1);
}

struct IterateWorld {
    BatchWorld b;
    std::string setup, events, pm, lrf;
    IterateWorld() {
        {
            // The session lives only in this block; the saved file alone carries the seed on to
            // the batch runs.
            GuiWorld g;
            commitField(g.s, "seSeed", "4711");
            setup = b.path("setup.ini");
            EXPECT_TRUE(saveParameterFile(g.s, setup));
        }
        events = b.path("flood/flood.dat");
        pm = b.path("flood/flood_pm.dat");
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow.
        EXPECT_EQ(b.run({"flood", setup, "--events", "400", "--out", events, "--quiet"}), kExitOk)
            << b.err.str();
        EXPECT_EQ(b.run({"generate-lrf", setup, "--out", b.path("lrf"), "--quiet"}), kExitOk) << b.err.str();
        lrf = b.path("lrf/LRF.dat");
    }
};

// The batch cycles give the LRF the window's cycles give, with the diagnostic tables below tmp/.
TEST(IterateCommand, WritesTheLrfOfTheWindowsCycles) {
    IterateWorld w;
    const std::string out = w.b.path("out");
    ASSERT_EQ(w.b.run({"iterate", w.setup, "--pm-positions", w.pm, "--events-file", w.events, "--lrf", w.lrf,
                       "--cycles", "2", "--method", "ml", "--threads", "3", "--out", out, "--quiet"}),
              kExitOk)
        << w.b.err.str();
    ASSERT_TRUE(fs::is_regular_file(fs::path(out) / kIteratedLrfFile));
    EXPECT_TRUE(fs::is_directory(fs::path(out) / "tmp"));

    GuiWorld g;
    ASSERT_TRUE(loadParametersFromPath(g.s, w.setup));
    ASSERT_TRUE(LoadPmPositionsFrom(g.s, w.pm).done);
    ASSERT_TRUE(LoadExperimentalEventsFrom(g.s, w.events).done);
    chooseProcessMethod(g.s, kMaximumLikelihood);
    ASSERT_TRUE(LoadShapingLrfFrom(g.s, w.lrf).done);
    commitIterationField(g.s, "iNumIter", "2");
    const IterationOutcome r = PerformIterationsIn(g.s, g.dir.str());
    ASSERT_TRUE(r.finished) << g.host.lastMessage();
    const std::string mine = (g.dir.path() / "mine.dat").string();
    ASSERT_FALSE(SaveIterationLrfsTo(g.s, mine).empty());
    // The first lines hold the time of writing and may differ between the two runs; the rest must
    // agree exactly.
    EXPECT_EQ(belowFirstLine(readFile(fs::path(out) / kIteratedLrfFile)), belowFirstLine(readFile(mine)));
}

// Command lines that cannot run say why and write nothing.
TEST(IterateCommand, BadCommandLinesWriteNothing) {
    IterateWorld w;
    const std::string out = w.b.path("out");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // A command line that contradicts itself gives kExitBadCommand, while one that is well formed
    // but names a missing LRF file gives kExitFailed.
    const std::vector<Case> cases{
        {{"--lrf", w.lrf}, kExitBadCommand, "iterate: give --pm-positions FILE with --events-file FILE"},
        {{"--logger-file", w.events, "--pm-positions", w.pm, "--lrf", w.lrf}, kExitBadCommand, "excludes"},
        {{"--pm-positions", w.pm, "--events-file", w.events, "--lrf", w.b.path("none.dat")},
         kExitFailed,
         "did not load"},
        {{"--pm-positions", w.pm, "--events-file", w.events, "--lrf", w.lrf, "--cycles", "0"},
         kExitBadCommand,
         "--cycles 0: not accepted"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a message left by an earlier case cannot satisfy the
        // search below.
        w.b.err.str("");
        std::vector<std::string> args{"iterate", w.setup, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(w.b.run(args), c.code) << w.b.err.str();
        EXPECT_NE(w.b.err.str().find(c.says), std::string::npos) << w.b.err.str();
        // The cases share one output folder, so a file written by one of them would fail the later
        // ones too.
        EXPECT_FALSE(fs::exists(fs::path(out) / kIteratedLrfFile));
    }
}

}  // namespace
}  // namespace zarp
