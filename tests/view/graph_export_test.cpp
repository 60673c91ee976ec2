/*
 * Checks writing a plotted series to a text file and reserving numbered names for graph images,
 * with the disk output kept in a temporary folder. A scripted host plays the user: paths pushed to
 * dialogAnswers are what the save dialog returns, so they must be queued before the export call
 * that uses them. The dialogs and messages the host records are compared afterwards.
 */
#include "view/graph_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "session/run_state.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

class GraphExportTest : public ::testing::Test {
protected:
    TempDir dir;
    TestHost host;
    // Built from host, so host has to stay declared above it: members are constructed in order of
    // declaration.
    RunState s{host};
    GraphModel m;

    // Image paths are built under ProgramDir, so this keeps the created tmp folder inside the
    // temporary one.
    GraphExportTest() { s.ProgramDir = dir.str(); }
};

TEST_F(GraphExportTest, AsciiOfTheCutSeriesHas4000LinesIn23CharacterForm) {
    std::vector<double> x(4001), y(4001);
    for (int i = 0; i < 4001; ++i) x[static_cast<size_t>(i)] = 1.5 * i, y[static_cast<size_t>(i)] = -i;
    graphSetMain(m, host, x, y, 4001, 0, 6000, -4000, 0, "X", "Y", false);
    const std::string path = (dir.path() / "out.dat").string();
    host.dialogAnswers.push_back(path);
    ASSERT_TRUE(exportGraphAscii(*s.host, "LRF", m.main));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Save graph data in an ASCII file");
    EXPECT_EQ(host.dialogs[0].defaultExt, "dat");

    const std::string text = dir.read("out.dat");
    std::istringstream in(text);
    std::string line;
    int lines = 0;
    std::string first, second;
    while (std::getline(in, line)) {
        // Two numbers of 23 characters, one space between them and the carriage return: 48 in all.
        ASSERT_EQ(line.size(), 23u + 1 + 23 + 1) << "line " << lines;  // CR left by getline
        EXPECT_EQ(line.back(), '\r');
        if (lines == 0) first = line;
        if (lines == 1) second = line;
        ++lines;
    }
    EXPECT_EQ(lines, 4000);
    EXPECT_EQ(first, " 0.00000000000000E+0000  0.00000000000000E+0000\r");
    // A minus sign takes the leading place that a positive number fills with a space, so the width
    // stays 23.
    EXPECT_EQ(second, " 1.50000000000000E+0000 -1.00000000000000E+0000\r");
}

// The kind is compared as a whole, not as a prefix, and a refusal comes before the save dialog is
// opened.
TEST_F(GraphExportTest, AsciiRefusedForScatterSpreadOnly) {
    m.main.x = {1};
    m.main.y = {2};
    EXPECT_FALSE(exportGraphAscii(*s.host, "Scatter Spread", m.main));
    EXPECT_EQ(host.lastMessage(), "Not possible to save for this graph type");
    EXPECT_TRUE(host.dialogs.empty());

    for (const char* kind : {"Scatter Spread Individual", "Scatter energies"}) {
        const std::string name = std::string(kind) + ".dat";
        host.dialogAnswers.push_back((dir.path() / name).string());
        EXPECT_TRUE(exportGraphAscii(*s.host, kind, m.main)) << kind;
        EXPECT_EQ(dir.read(name), " 1.00000000000000E+0000  2.00000000000000E+0000\r\n");
    }
}

// A cancelled dialog (nullopt) fails without a message; a path in a folder that does not exist
// fails with one.
TEST_F(GraphExportTest, AsciiCancelledOrUnwritable) {
    m.main.x = {1};
    m.main.y = {2};
    host.dialogAnswers.push_back(std::nullopt);
    EXPECT_FALSE(exportGraphAscii(*s.host, "", m.main));
    EXPECT_TRUE(host.messages.empty());
    const std::string bad = (dir.path() / "missing" / "x.dat").string();
    host.dialogAnswers.push_back(bad);
    EXPECT_FALSE(exportGraphAscii(*s.host, "", m.main));
    EXPECT_EQ(host.lastMessage(), "Cannot create file \"" + bad + "\"");
}

TEST_F(GraphExportTest, ImagePathsAreNumberedBySimNumberInTmp) {
    s.settings.sim.SimNumber = 7;
    // SimNumber is taken by reference: 7 names this file and the setting is left at 8 for the
    // next.
    auto p = reserveGraphImagePath(s.ProgramDir, s.settings.sim.SimNumber, *s.host, ".jpg");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(std::filesystem::path(*p), dir.path() / "tmp" / "graph7.jpg");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "tmp"));
    EXPECT_EQ(s.settings.sim.SimNumber, 8);
    auto q = reserveGraphImagePath(s.ProgramDir, s.settings.sim.SimNumber, *s.host, ".bmp");
    EXPECT_EQ(std::filesystem::path(*q).filename(), "graph8.bmp");
    // The number never leaves its range.
    s.settings.sim.SimNumber = kMaxSimNumber;
    auto last = reserveGraphImagePath(s.ProgramDir, s.settings.sim.SimNumber, *s.host, ".bmp");
    EXPECT_EQ(std::filesystem::path(*last).filename(), "graph100000000.bmp");
    EXPECT_EQ(s.settings.sim.SimNumber, kMaxSimNumber);

    // A plain file cannot hold a tmp folder, so the reservation has to fail with a message and no
    // path.
    dir.write("blocked", "a file where the program folder should be");
    s.ProgramDir = (dir.path() / "blocked").string();
    EXPECT_FALSE(reserveGraphImagePath(s.ProgramDir, s.settings.sim.SimNumber, *s.host, ".jpg").has_value());
    EXPECT_NE(host.lastMessage().find("Cannot create file"), std::string::npos);
}

}  // namespace
}  // namespace zarp
