/*
 * Runs the batch command "mask-run" on small bitmaps written here and checks its files, its exit
 * codes and its messages. An open mask must give an event file and a hits log that a window
 * session can load again with the same number of events. A closed mask, a missing picture and a
 * request for no events must fail. The set-up comes from writeSetup, which saves a session with a
 * fixed seed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "batch/batch_commands.h"
#include "batch/batch_fixture.h"
#include "session/experimental_commands.h"
#include "session/main_fields.h"
#include "session/parameter_file.h"
#include "simulation/mask_run.h"

namespace zarp {
namespace {

using namespace testing_batch;

// A 24-bit BMP of w x 1 pixels: every pixel black (neutrons pass) or white.
std::string writeLineBmp(const fs::path& folder, int w, bool black) {
    // The headers take 54 bytes: 14 for the file header with these two letters, 40 for the
    // information header. Numbers go in low byte first, as the format demands.
    std::vector<uint8_t> b{'B', 'M'};
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16, while
    // 40 pixels take 120 and need no padding.
    const uint32_t stride = (3u * w + 3) / 4 * 4;
    put(54 + stride, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(w), 4);
    put(1, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    // Padding bytes stay 0 in a white picture too; only the first 3 * w bytes are colour.
    for (uint32_t i = 0; i < stride; ++i) b.push_back(i < 3u * w && !black ? 255 : 0);
    const std::string path = (folder / (black ? "open.bmp" : "closed.bmp")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return path;
}

std::string writeSetup(const fs::path& folder) {
    GuiWorld g;
    commitField(g.s, "seSeed", "99");
    const std::string path = (folder / "setup.ini").string();
    EXPECT_TRUE(saveParameterFile(g.s, path));
    return path;
}

// A last line without a line break counts; a break at the very end adds no further line.
size_t countLines(const fs::path& p) {
    std::istringstream in(readFile(p));
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) ++n;
    return n;
}

TEST(BatchMaskRun, WritesTheEventsAndTheLogThatLoadEventsReads) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path());
    const std::string mask = writeLineBmp(b.dir.path(), 40, true);
    ASSERT_EQ(b.run({"mask-run", setup, "--mask", mask, "--events", "30", "--log-hits", "--out", b.path("m"),
                     "--quiet"}),
              kExitOk)
        << b.err.str();
    const fs::path out = b.dir.path() / "m";
    // With 30 events, the event file has one line more than events and the hits log three more, so
    // a lost or doubled event changes the count.
    EXPECT_EQ(countLines(out / kMaskEventsFile), 31u);
    EXPECT_EQ(countLines(out / kMaskHitsFile), 33u);
    EXPECT_TRUE(fs::is_regular_file(out / "PMTmap.dat"));
    EXPECT_TRUE(fs::is_regular_file(out / "mask_hits.ini"));
    GuiWorld g;
    ASSERT_TRUE(LoadSimulatedEventsFrom(g.s, (out / kMaskHitsFile).string()).done) << g.host.lastMessage();
    EXPECT_EQ(g.s.eventSet.EventCount, 30);
}

TEST(BatchMaskRun, AClosedMaskOrAMissingPictureFails) {
    BatchWorld b;
    const std::string setup = writeSetup(b.dir.path());
    EXPECT_EQ(b.run({"mask-run", setup, "--mask", writeLineBmp(b.dir.path(), 4, false), "--events", "5",
                     "--out", b.path("c"), "--quiet"}),
              kExitFailed);
    // The error text is not emptied between the runs, so each check looks for a message of its
    // own.
    EXPECT_NE(b.err.str().find(kMaskPassesNothing), std::string::npos) << b.err.str();
    EXPECT_EQ(b.run({"mask-run", setup, "--mask", b.path("none.bmp"), "--events", "5", "--out", b.path("d")}),
              kExitFailed);
    EXPECT_NE(b.err.str().find("Failed to load the mask file!"), std::string::npos);
    // This line asks for no events and is refused as a bad command, before the missing picture
    // could turn the result into kExitFailed.
    EXPECT_EQ(b.run({"mask-run", setup, "--mask", b.path("none.bmp"), "--events", "0"}), kExitBadCommand);
}

}  // namespace
}  // namespace zarp
