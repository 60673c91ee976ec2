/*
 * Compares the batch command "process" with the window session's own processing, and checks that a
 * range processed in shards merges back into the same file. makeFloodSet writes the inputs through
 * the batch "flood" command, and windowRecords replays the same files in a GuiWorld to get the
 * expected text. The comparisons are on whole files, so a difference in a single digit fails them.
 * The last test works on the shard file alone: written, read back, and refused when its head is
 * broken. The tests share no state, as each one that needs files builds its own BatchWorld and
 * flood set.
 */
#include "batch/process_command.h"

#include <gtest/gtest.h>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "processing/process_data.h"
#include "session/experimental_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "session/parameter_session.h"
#include "session/process_commands.h"

namespace zarp {
namespace {

using namespace testing_batch;

// A flood set of the default set-up (fixed seed) in `folder`: the set-up, the events in the
// experimental format with their PM positions, and a PM-hits log of the same run.
struct FloodSet {
    std::string setup, events, pmPositions, logger;
};
FloodSet makeFloodSet(BatchWorld& b, int events) {
    FloodSet f;
    {
        // The session ends with this block, and the later runs know the seed only through
        // setup.ini.
        GuiWorld g;
        commitField(g.s, "seSeed", "4711");
        f.setup = b.path("setup.ini");
        EXPECT_TRUE(saveParameterFile(g.s, f.setup));
    }
    f.events = b.path("flood/flood.dat");
    f.pmPositions = b.path("flood/flood_pm.dat");
    f.logger = b.path("log/flood.dat");
    const std::string n = std::to_string(events);
    // Both runs start from the same set-up and event count, so the fixed seed makes the two
    // formats describe the same events. Their results can then be checked by the same test.
    EXPECT_EQ(b.run({"flood", f.setup, "--events", n, "--out", f.events, "--quiet"}), kExitOk) << b.err.str();
    EXPECT_EQ(b.run({"flood", f.setup, "--events", n, "--format", "logger", "--out", f.logger, "--quiet"}),
              kExitOk)
        << b.err.str();
    return f;
}

// What the window program writes with "Save reconstruction data" after "Process data" of the same
// set, range and method.
std::string windowRecords(const FloodSet& f, bool logger, int method, int from = 0, int to = 0) {
    // A fresh session takes its parameters from the saved set-up, as the batch run does. With from
    // = 0 the whole set is processed and `to` is not looked at.
    GuiWorld g;
    EXPECT_TRUE(loadParametersFromPath(g.s, f.setup));
    if (logger) {
        EXPECT_TRUE(LoadSimulatedEventsFrom(g.s, f.logger).done);
    } else {
        EXPECT_TRUE(LoadPmPositionsFrom(g.s, f.pmPositions).done);
        EXPECT_TRUE(LoadExperimentalEventsFrom(g.s, f.events).done);
    }
    if (from > 0) {
        setInputDataChoice(g.s, "cbuseFirstEvents", 1);
        commitInputDataField(g.s, "euseEventsTo", std::to_string(to));
        commitInputDataField(g.s, "eUseEventsFrom", std::to_string(from));
    }
    chooseProcessMethod(g.s, method);
    EXPECT_TRUE(ProcessData(g.s).ran);
    // Without this check two empty results would compare equal, and the test would pass with
    // nothing processed.
    EXPECT_FALSE(g.s.events.records.empty());
    return reconstructionDataText(g.s.events.records);
}

// The batch run writes the window's file byte for byte, with the set-up beside it; with the
// simulated log as with the experimental files; over a range as over the whole set.
TEST(ProcessCommand, WritesTheWindowsReconstructionData) {
    BatchWorld b;
    const FloodSet f = makeFloodSet(b, 120);
    struct Case {
        bool logger;
        int from, to;
    };
    // The first two cases process the whole set from each kind of input; the third takes events 11
    // to 97 of 120, so that neither end of the range falls on an end of the set.
    for (const Case c : {Case{false, 0, 0}, Case{true, 0, 0}, Case{false, 11, 97}}) {
        SCOPED_TRACE(std::to_string(c.logger) + " " + std::to_string(c.from));
        // Each case gets its own folder, here out-0-0, out-1-0 and out-0-11, so no case can read
        // the result of another.
        const std::string out = b.path("out-" + std::to_string(c.logger) + "-" + std::to_string(c.from));
        std::vector<std::string> args{"process", f.setup, "--method", "cog",    "--threads",
                                      "3",       "--out", out,        "--quiet"};
        if (c.logger) {
            args.insert(args.end(), {"--logger-file", f.logger});
        } else {
            args.insert(args.end(), {"--pm-positions", f.pmPositions, "--events-file", f.events});
        }
        if (c.from > 0)
            args.insert(args.end(), {"--from", std::to_string(c.from), "--to", std::to_string(c.to)});
        ASSERT_EQ(b.run(args), kExitOk) << b.err.str();
        EXPECT_EQ(readFile(fs::path(out) / kReconstructionDataFile),
                  windowRecords(f, c.logger, kCenterOfGravity, c.from, c.to));
        // The set-up is looked for by its extension, in subfolders too, so the test does not
        // depend on its file name.
        bool ini = false;
        for (const std::string& name : filesBelow(out)) ini = ini || fs::path(name).extension() == ".ini";
        EXPECT_TRUE(ini);
    }
}

// Shards of the range merge into the file of the whole run; a missing or doubled shard is named
// and nothing is written.
TEST(ProcessCommand, ShardsMergeIntoTheWholeRunsFile) {
    BatchWorld b;
    const FloodSet f = makeFloodSet(b, 100);
    // Runs the same range each time; only the extra arguments and the output folder differ. Events
    // 5 to 93 are 89 events, which three shards cannot share equally, so the merge has to cope
    // with parts of unequal size.
    auto process = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args{
            "process", f.setup, "--pm-positions", f.pmPositions, "--events-file", f.events, "--from", "5",
            "--to",    "93",    "--out",          out,           "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        return b.run(args);
    };
    ASSERT_EQ(process({}, b.path("whole")), kExitOk) << b.err.str();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(process({"--shard", std::to_string(i) + "/3"}, b.path("s" + std::to_string(i))), kExitOk)
            << b.err.str();
    // The folders are named out of order on purpose: the merge must order the parts by what the
    // shard files say and not by the command line.
    ASSERT_EQ(b.run({"merge", b.path("s2"), b.path("s0"), b.path("s1"), "--out", b.path("merged")}), kExitOk)
        << b.err.str();
    EXPECT_EQ(readFile(b.dir.path() / "merged" / kReconstructionDataFile),
              readFile(b.dir.path() / "whole" / kReconstructionDataFile));

    b.err.str("");
    // Shards 0 and 2 are there but shard 1 is not. Shards are counted from 0, so the message names
    // 1 of 3.
    EXPECT_EQ(b.run({"merge", b.path("s0"), b.path("s2"), "--out", b.path("bad")}), kExitFailed);
    EXPECT_NE(b.err.str().find("shard 1 of 3 is missing"), std::string::npos) << b.err.str();
    // Three folders are given for three shards, so a mere count of the files would not notice that
    // shard 0 stands in for shard 2.
    EXPECT_EQ(b.run({"merge", b.path("s0"), b.path("s0"), b.path("s1"), "--out", b.path("bad")}),
              kExitFailed);
    EXPECT_NE(b.err.str().find("shard 0 is given twice"), std::string::npos) << b.err.str();
    // Both refused merges name the same folder, so this one check covers them both.
    EXPECT_FALSE(fs::exists(b.dir.path() / "bad" / kReconstructionDataFile));
}

// Command lines that cannot run say why and write nothing.
TEST(ProcessCommand, BadCommandLinesWriteNothing) {
    BatchWorld b;
    const FloodSet f = makeFloodSet(b, 30);
    const std::string out = b.path("out");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // The flood set holds 30 events, which makes 31 the first value of --to out of range. This can
    // be known only once the set is loaded, yet it still counts as a bad command and not as a
    // failed run.
    const std::vector<Case> cases{
        {{"--out", out}, kExitBadCommand, "give --pm-positions FILE with --events-file FILE"},
        {{"--events-file", f.events, "--out", out}, kExitBadCommand, "give --pm-positions"},
        {{"--pm-positions", f.pmPositions, "--events-file", f.events, "--to", "31", "--out", out},
         kExitBadCommand,
         "--to 31: not accepted (the set holds 30 events)"},
        {{"--pm-positions", f.pmPositions, "--events-file", b.path("none.dat"), "--out", out},
         kExitFailed,
         "the data set did not load"},
        {{"--logger-file", f.logger, "--energy", "--out", out}, kExitBadCommand, "--energy applies to"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the search below sees only the message of this run.
        b.err.str("");
        std::vector<std::string> args{"process", f.setup};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(b.run(args), c.code) << b.err.str();
        EXPECT_NE(b.err.str().find(c.says), std::string::npos) << b.err.str();
        EXPECT_FALSE(fs::exists(fs::path(out) / kReconstructionDataFile));
    }
}

TEST(ProcessShard, FileRoundTripsAndRefusesBrokenHeads) {
    ProcessShard p;
    // The numbers fit together: 100 events in 5 shards make 20 each, and index 2, counted from 0,
    // is the third part, events 41 to 60.
    p.index = 2;
    p.count = 5;
    p.from = 41;
    p.to = 60;
    p.rangeFrom = 1;
    p.rangeTo = 100;
    p.setupDigest = "0123456789abcdef";
    // The records carry their own line breaks, CR and LF, which must come back unchanged.
    p.records = "a b c d\r\ne f g h\r\n";
    std::string error;
    const auto back = parseProcessShard(processShardText(p), error);
    ASSERT_TRUE(back) << error;
    // Writing the parsed shard again and comparing the texts covers all that the file stores,
    // without a comparison field by field.
    EXPECT_EQ(processShardText(*back), processShardText(p));
    EXPECT_EQ(processShardFileName(p), "process-shard-2-of-5.zpr");
    // In turn: an empty file, a foreign first line, index 5 of 5 where the highest is 4, and a
    // head that stops after its range line.
    for (const char* bad : {"", "ZARP shard\n", "ZARP process shard\nshard 5 5\n",
                            "ZARP process shard\nshard 0 1\nevents 1 2\nrange 1 2\n"})
        EXPECT_FALSE(parseProcessShard(bad, error)) << bad;
}

}  // namespace
}  // namespace zarp
