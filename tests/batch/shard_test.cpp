/*
 * Tests the parts from which a sharded run is put together: the shard specification, the split of
 * events into ranges, the shard file, the merge and the staged output folder. samplePartial builds
 * a run with numbers that are hard to carry through text, cutIntoShards takes it apart, and
 * mergeShards must give back the same bits. Sets that are incomplete, doubled or from different
 * runs must be refused with a message that names the fault. One test does the same with a run
 * simulated in a window session and compares the summary files. The staged folder is tested for
 * keeping unfinished results out of sight until commit.
 */
#include "batch/shard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "batch/staged_output.h"
#include "session/main_fields.h"
#include "session/repeated_events.h"
#include "session/result_files.h"

namespace zarp {
namespace {

using namespace testing_batch;

TEST(ShardSpecText, AcceptsTasksOfAnArrayOnly) {
    std::string error;
    const auto s = parseShard("3/4", error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->index, 3);
    EXPECT_EQ(s->count, 4);
    // The index counts from 0, so 4/4 is already out of range while 3/4 is the last task. The
    // whole text must match: a missing number, a trailing letter or a blank inside is refused.
    for (const char* bad : {"4/4", "-1/4", "1/0", "1", "1/", "/4", "a/4", "1/4x", "1 /4"})
        EXPECT_FALSE(parseShard(bad, error)) << bad;
}

TEST(ShardRanges, EveryItemInExactlyOneShardInOrder) {
    // The last two pairs have more shards than items: with 3 items in 5 shards, no part may exceed
    // one item, so two shards stay empty.
    for (const auto& [total, n] :
         {std::pair{10, 1}, std::pair{10, 3}, std::pair{10000, 7}, std::pair{3, 5}, std::pair{1, 4}}) {
        // The item that the next shard with any content must start at. Items count from 1 and
        // ranges include their last item, so a gap or an overlap shows up as a wrong first item.
        int32_t next = 1;
        for (int i = 0; i < n; ++i) {
            const ItemRange r = shardRange(total, {i, n});
            // An empty range has no meaningful first item and must not move `next`.
            if (r.empty()) continue;
            EXPECT_EQ(r.first, next) << total << " " << n << " " << i;
            next = r.last + 1;
            // Parts differ by one item at most.
            EXPECT_LE(r.size(), (total + n - 1) / n);
        }
        // Ends one past the last item, 11 for a total of 10; a smaller value means that items at
        // the end were left out.
        EXPECT_EQ(next, total + 1) << total << " " << n;
    }
}

PointPartial samplePartial(int events) {
    PointPartial p;
    p.point = 2;
    p.sourceX = -5000;
    p.sourceY = 300;
    p.simNumber = 7;
    p.stream = {true, false, 4711, 3};
    p.totalEvents = events;
    p.pmCount = 3;
    p.kx = 0.9871234567;
    // The events add no PMT signals; the sums of hits are set by hand after the loop.
    PmSignals none;
    none.clear();
    for (int i = 0; i < events; ++i) {
        // Event 1 gets the smallest positive double, which a careless conversion to text turns
        // into zero.
        const double x =
            i == 1 ? std::numeric_limits<double>::denorm_min() : -5000.0 + std::sin(i) * 1e-3 * (i + 1);
        // Event 0 has the energy -0.0, whose sign is easily lost. The others lie only i steps
        // above 1.0, so they come back distinct only if the text keeps all digits of a double.
        addRunEvent(p.run, x, 300.0 / (i + 3.0),
                    i == 0 ? -0.0 : 1.0 + std::numeric_limits<double>::epsilon() * i, none, 0);
    }
    // One entry more than pmCount, with entry 0 left at zero.
    p.run.sumHits = {0, 10, 20, 30};
    p.run.sumPe = {0, 1, 2, 3};
    // Start and end are the same state, so every cut of this run fits its neighbour; the tests of
    // refusals change this on purpose.
    p.run.start = p.run.end = RunLevelState{8000, 400, true};
    return p;
}

void expectSameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // The fatal check returns from this function when the lengths differ, which keeps the loop and
    // memcmp inside both arrays.
    ASSERT_EQ(a.size(), b.size());
    // Equality of doubles would accept -0.0 for 0.0. The sign check names the index at fault, and
    // memcmp then covers all the remaining bits.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::signbit(a[i]), std::signbit(b[i])) << i;
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
}

TEST(ShardMerge, PartsThroughTheirFilesGiveTheWholeBitForBit) {
    const PointPartial whole = samplePartial(23);
    // One shard is the trivial cut, 4 does not divide the 23 events evenly, and 30 leaves at least
    // seven shards without events.
    for (int n : {1, 4, 30}) {
        std::string error;
        auto files = cutIntoShards(whole, n);
        std::reverse(files.begin(), files.end());  // shards finish in any order
        const auto merged = mergeShards(files, error);
        ASSERT_TRUE(merged) << error;
        ASSERT_EQ(merged->size(), 1u);
        const PointPartial& m = (*merged)[0];
        // The order of the events counts as well as their values. Adding doubles in another order
        // can change the last bits, so the sums below match only if the merge goes through the
        // events as the whole run did.
        expectSameBits(m.run.x, whole.run.x);
        expectSameBits(m.run.y, whole.run.y);
        expectSameBits(m.run.energy, whole.run.energy);
        // The sums of positions continue event by event over the parts: those of the whole run.
        expectSameBits({m.run.sumX, m.run.sumY, m.run.sumXX, m.run.sumYY},
                       {whole.run.sumX, whole.run.sumY, whole.run.sumXX, whole.run.sumYY});
        EXPECT_EQ(m.run.sumHits, whole.run.sumHits);
        EXPECT_EQ(m.run.sumPe, whole.run.sumPe);
        EXPECT_EQ(m.run.count, whole.run.count);
        EXPECT_EQ(m.kx, whole.kx);
        EXPECT_EQ(m.sourceX, whole.sourceX);
        EXPECT_EQ(m.stream.seed, 4711);
        EXPECT_EQ(m.stream.run, 3);
    }
}

// Shards merged as they finish, in any grouping, merge with the rest to the whole run.
TEST(ShardMerge, PartialMergesAreShardsOfTheirOwn) {
    const PointPartial whole = samplePartial(17);
    const auto files = cutIntoShards(whole, 5);
    std::string error;
    // The second and third groupings join shards that are not neighbours, such as 0, 2 and 4, and
    // the third also names them out of order. A partial merge therefore has to keep its parts
    // apart until the gaps are filled.
    for (const std::vector<std::vector<int>>& groups :
         {std::vector<std::vector<int>>{{0, 1}, {2}, {3, 4}}, {{0, 2, 4}, {1, 3}}, {{4, 1}, {0, 3, 2}}}) {
        std::vector<ShardFile> partials;
        for (const std::vector<int>& g : groups) {
            std::vector<ShardFile> some;
            for (int i : g) some.push_back(files[i]);
            auto c = combineShards(some, error);
            ASSERT_TRUE(c) << error;
            // The combined shard goes through its text form too, so a partial merge can be stored
            // and picked up later like any other shard file.
            auto back = parseShardFile(shardFileText(*c), error);
            ASSERT_TRUE(back) << error;
            partials.push_back(std::move(*back));
        }
        // Not all there yet: still a partial result.
        EXPECT_FALSE(mergeShards({partials.begin(), partials.end() - 1}, error));
        const auto merged = mergeShards(partials, error);
        ASSERT_TRUE(merged) << error;
        ASSERT_EQ(merged->size(), 1u);
        expectSameBits((*merged)[0].run.x, whole.run.x);
        expectSameBits((*merged)[0].run.energy, whole.run.energy);
        EXPECT_EQ((*merged)[0].run.sumHits, whole.run.sumHits);
    }
    ShardFile f;
    f.count = 5;
    // A file of several shards lists their indices in its name, joined by a plus sign.
    f.indices = {0, 2};
    EXPECT_EQ(shardFileName(f), "shard-0+2-of-5.zps");
}

TEST(ShardMerge, RefusesIncompleteOrForeignSets) {
    const PointPartial whole = samplePartial(12);
    std::string error;
    auto files = cutIntoShards(whole, 3);
    {
        auto missing = files;
        // Each block changes its own copy of the three good files, so one fault at a time is
        // tested.
        missing.erase(missing.begin() + 1);
        EXPECT_FALSE(mergeShards(missing, error));
        EXPECT_EQ(error, "shard 1 of 3 is missing");
    }
    {
        auto twice = files;
        // All three shards are present, so only the doubled one can be the reason for the refusal.
        twice.push_back(files[2]);
        EXPECT_FALSE(mergeShards(twice, error));
        EXPECT_EQ(error, "shard 2 is given twice");
    }
    {
        auto other = files;
        other[0].setupDigest = "ffffffffffffffff";
        EXPECT_FALSE(mergeShards(other, error));
        EXPECT_EQ(error, "shards 0 and 1 were run with different set-ups");
    }
    {
        auto mixed = files;
        // The source of one part is shifted while the set-up digest stays the same; the mismatch
        // must be found in the point itself. The message says position 2 because samplePartial
        // sets point = 2.
        mixed[1].points[0].sourceX += 100;
        EXPECT_FALSE(mergeShards(mixed, error));
        EXPECT_EQ(error, "the parts of position 2 come from different runs");
    }
    {
        // A part simulated from another search zone than the one its predecessor ended in.
        auto grown = files;
        // Twelve events in three shards make four each, so the second part begins at event 5. It
        // still starts from the search zone 400, and that no longer matches the 9000 in which the
        // first part now ends.
        grown[0].points[0].run.end.searchZone = 9000;
        EXPECT_FALSE(mergeShards(grown, error));
        EXPECT_NE(error.find(
                      "position 2: run part from event 5 was simulated from another LRF span or search zone"),
                  std::string::npos)
            << error;
    }
    {
        // The replaced shard comes from a cut into three and holds events 1 to 4, while the others
        // come from a cut into four. Sets with different shard counts do not merge.
        auto otherCut = cutIntoShards(whole, 4);
        otherCut[0] = files[0];
        EXPECT_FALSE(mergeShards(otherCut, error));
    }
}

TEST(ShardFileText, TruncatedOrForeignFilesAreRefused) {
    ShardFile f;
    f.count = 2;
    f.indices = {1};
    f.setupDigest = "00000000000000aa";
    f.points.push_back(samplePartial(5));
    const std::string text = shardFileText(f);
    std::string error;
    // The full text must be readable first, or the refusals below would prove nothing.
    ASSERT_TRUE(parseShardFile(text, error)) << error;
    // Any cut before the end line loses the file: a shard still being written is never merged.
    for (size_t cutAt : {size_t(0), size_t(11), text.size() / 2, text.size() - 4})
        EXPECT_FALSE(parseShardFile(text.substr(0, cutAt), error)) << cutAt;
    EXPECT_FALSE(parseShardFile("ZARP config file\n", error));
    EXPECT_EQ(error, "not a shard file");
}

TEST(SetupDigest, IgnoresOnlyTheTimeAndTheThreads) {
    const std::string a =
        "ZARP config file\r\nProgram version: 062\r\nLocal time (d-m-y h:m:s): 22-Dec-2026 "
        "10:30:15\r\nX\r\n1\r\n";
    std::string b = a;
    // The replacement has the same length and touches only the time of day, so any change of the
    // digest would come from the time.
    b.replace(b.find("10:30:15"), 8, "11:00:00");
    std::string c = a;
    // The last digit 1 of the text is the value under X, so this is a change of a real setting and
    // must show in the digest.
    c.replace(c.rfind('1'), 1, "2");
    EXPECT_EQ(setupDigest(a), setupDigest(b));
    EXPECT_NE(setupDigest(a), setupDigest(c));
    const std::string threads = "X\r\nNumOfThreads\r\n1\r\nRotation\r\noff\r\n";
    std::string moreThreads = threads, rotated = threads;
    // The line breaks around the digit make sure that a whole value line is replaced. The thread
    // count may change without effect on the digest, so shards run with different numbers of
    // threads still merge.
    moreThreads.replace(moreThreads.find("\n1\r"), 3, "\n12\r");
    rotated.replace(rotated.find("off"), 3, "on");
    EXPECT_EQ(setupDigest(threads), setupDigest(moreThreads));
    EXPECT_NE(setupDigest(threads), setupDigest(rotated));
}

// The window program's run, taken apart into shards and merged again, writes its own summary file.
TEST(ShardMerge, MergedRunWritesTheSummaryOfTheWindowsRun) {
    GuiWorld g;
    commitField(g.s, "iNN", "40");
    commitField(g.s, "iSH", "2500");
    ASSERT_TRUE(SimulateNEventsCommand(g.s));
    const std::string expected = runSummaryText(g.s);
    const PointPartial whole = partialOfRun(g.s, 1);
    // Checked before any cutting: if this fails, the fault lies in taking the run over into a
    // partial and not in the merge.
    EXPECT_EQ(summaryOfPartial(g.host, whole), expected);
    std::string error;
    // Forty events in six shards give parts of unequal size.
    const auto merged = mergeShards(cutIntoShards(whole, 6), error);
    ASSERT_TRUE(merged) << error;
    EXPECT_EQ(summaryOfPartial(g.host, (*merged)[0]), expected);
    // Energies are those of the registered events.
    ASSERT_EQ(whole.run.energy.size(), g.s.events.records.size());
    // The last energy is compared as well as the count, since a list of the right length could
    // still be out of order.
    EXPECT_EQ(whole.run.energy.back(), g.s.events.records.back().Energy);
}

TEST(StagedOutputFolder, FilesAppearOnlyOnCommit) {
    TempDir d;
    const fs::path out = d.path() / "out";
    {
        // The object lives only in this block; its destructor removes the staging folder when
        // commit was not called.
        StagedOutput s;
        std::string error;
        ASSERT_TRUE(s.open(out.string(), error)) << error;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the folder is listed.
        std::ofstream(fs::path(s.stagingDir()) / "a.dat") << "a";
        EXPECT_TRUE(filesBelow(out).size() == 1 &&
                    filesBelow(out)[0].find(".part/a.dat") != std::string::npos);
        // Not committed: gone with the staging folder.
    }
    EXPECT_TRUE(filesBelow(out).empty());
    // The output folder itself remains after the staged files are gone, but with nothing in it,
    // not even an empty staging folder.
    EXPECT_TRUE(fs::is_empty(out));
    StagedOutput s;
    std::string error;
    ASSERT_TRUE(s.open(out.string(), error)) << error;
    fs::create_directories(fs::path(s.stagingDir()) / "point-0001");
    std::ofstream(fs::path(s.stagingDir()) / "point-0001" / "b.dat") << "b";
    std::ofstream(fs::path(s.stagingDir()) / "last.zps") << "z";
    // Written straight into the output folder and not staged: commit must add its files beside
    // those already there and leave them alone.
    std::ofstream(out / "b-old.dat") << "old";
    ASSERT_TRUE(s.commit(error, {"last.zps"})) << error;
    // The subfolder point-0001 is kept, and no name contains .part any more, so the staging folder
    // has gone.
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"b-old.dat", "last.zps", "point-0001/b.dat"}));
}

}  // namespace
}  // namespace zarp
