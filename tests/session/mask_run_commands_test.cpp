#include "session/mask_run_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "simulation/simulation_fixture.h"

namespace zarp {
namespace {

using testing_sim::crlfLines;
using testing_sim::SimWorld;
namespace fs = std::filesystem;

// A picture of the given rows: '#' lets neutrons through, '.' absorbs.
MaskImage picture(const std::vector<std::string>& rows) {
    MaskImage m;
    m.width = static_cast<int32_t>(rows[0].size());
    m.height = static_cast<int32_t>(rows.size());
    for (const auto& r : rows)
        for (char c : r) m.white.push_back(c == '.');
    return m;
}

// The 4-PM world with a mask placed at the centre, p um per pixel.
struct MaskWorld : SimWorld {
    explicit MaskWorld(const std::vector<std::string>& rows, int32_t p = 2000) {
        s.mask.image = picture(rows);
        s.settings.mask.iMicronsPerPix = p;
        EXPECT_TRUE(PlaceMaskCommand(s));
        s.settings.sim.seNum = 20;
    }
    int64_t binned() const {
        int64_t n = 0;
        for (int32_t c : s.ScreenBins.counts) n += c;
        return n;
    }
};

std::vector<std::vector<double>> numberRows(const std::string& path, int skip) {
    std::vector<std::vector<double>> rows;
    std::ifstream f(path);
    std::string line;
    for (int i = 0; i < skip; ++i) std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream ss(line);
        std::vector<double> r;
        double v;
        while (ss >> v) r.push_back(v);
        rows.push_back(r);
    }
    return rows;
}

TEST(MaskRun, RegistersTheEventsAskedForInsideTheTransparentPart) {
    // Only the left column lets neutrons through: X in -3000 .. -1000 um of the -3000 .. 3000 box.
    MaskWorld w({"#..", "#..", "#.."});
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    ASSERT_EQ(w.s.events.records.size(), 20u);
    EXPECT_EQ(w.s.RegisteredCount, 20);
    EXPECT_EQ(w.s.maskRun.registeredText, "20");
    EXPECT_EQ(w.binned(), 20);
    EXPECT_TRUE(binAndSaveEnabled(w.s));
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_GT(w.s.maskRun.lastAttempts, 20);
    double meanX = 0.0;
    for (const TOneEvent& e : w.s.events.records) {
        EXPECT_EQ(e.Number, 0);
        meanX += e.X / 20.0;
    }
    // The CoG pulls towards the centre but keeps the side.
    EXPECT_LT(meanX, -300.0);
    // Registered events persist over runs until cleared.
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    EXPECT_EQ(w.s.events.records.size(), 40u);
    ClearMaskEvents(w.s);
    EXPECT_TRUE(w.s.events.records.empty());
    EXPECT_EQ(w.s.RegisteredCount, 0);
    EXPECT_FALSE(binAndSaveEnabled(w.s));
    // Moving the mask forgets the events of the old place.
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    w.s.settings.mask.iMaskX = 500;
    ASSERT_TRUE(PlaceMaskCommand(w.s));
    EXPECT_TRUE(w.s.events.records.empty());
    EXPECT_FALSE(w.s.maskRun.eventsExist);
}

// The left half of a 100 x 100 picture at 40 um per pixel: with the pixel rule (the pixel of a point
// is the nearest one) column 0 and the last row get half a pixel, so 49.5 % x 99.5 % of the box passes.
std::vector<std::string> leftHalf() {
    return std::vector<std::string>(100, std::string(50, '#') + std::string(50, '.'));
}

TEST(MaskRun, AHalfPassingMaskNeedsAboutTwiceTheNeutrons) {
    MaskWorld w(leftHalf(), 40);
    w.s.settings.sim.seNum = 100;
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    EXPECT_EQ(w.s.events.records.size(), 100u);
    // Attempts - 100 is negative-binomial with mean 100 and spread 14.
    EXPECT_GT(w.s.maskRun.lastAttempts, 150);
    EXPECT_LT(w.s.maskRun.lastAttempts, 260);
}

TEST(MaskRun, AMaskThatPassesNothingEndsTheRunWithAMessage) {
    MaskWorld w({"..", ".."});
    EXPECT_FALSE(GenerateNeutronsCommand(w.s));
    EXPECT_TRUE(w.s.events.records.empty());
    EXPECT_TRUE(w.s.maskRun.passedNothing);
    EXPECT_EQ(w.s.maskRun.lastAttempts, kMaskAttemptsWithoutEvent);
    EXPECT_EQ(w.host.lastMessage(), kMaskPassesNothing);
    EXPECT_FALSE(w.s.flags.RunInProgress);
    EXPECT_FALSE(binAndSaveEnabled(w.s));
}

TEST(MaskRun, StopEndsTheRunAtTheNextCheck) {
    MaskWorld w(leftHalf(), 40);
    w.s.settings.sim.seNum = 1000;
    struct StopHost : TestHost {
        RunState* s = nullptr;
        void processEvents() override {
            TestHost::processEvents();
            if (s) s->flags.StopRequested = true;
        }
    };
    StopHost h;
    RunState& s = w.s;
    s.host = &h;
    h.s = &s;
    EXPECT_FALSE(GenerateNeutronsCommand(s));
    // The first check after 50 neutrons or 50 registered events, whichever comes first.
    EXPECT_GT(s.events.records.size(), 0u);
    EXPECT_LE(s.events.records.size(), size_t(kMaskRunCheckEvery));
    EXPECT_EQ(s.maskRun.lastAttempts, kMaskRunCheckEvery);
    EXPECT_FALSE(s.flags.RunInProgress);
    EXPECT_EQ(s.maskRun.progress, 0);
    s.host = &w.host;
}

TEST(MaskRun, NothingRunsWithoutAMaskOrDuringAnotherRun) {
    SimWorld w;
    EXPECT_FALSE(GenerateNeutronsCommand(w.s));
    MaskWorld m({"#"});
    m.s.flags.RunInProgress = true;
    EXPECT_FALSE(GenerateNeutronsCommand(m.s));
    EXPECT_TRUE(m.s.events.records.empty());
    RemoveMaskCommand(m.s);
    EXPECT_FALSE(generateNeutronsEnabled(m.s));
}

TEST(MaskRun, WithTheEventFileExactlyItsRecordsAreUsedWhateverPasses) {
    // The left half of the mask passes; the records alternate between the halves.
    MaskWorld w({"#.", "#."});
    fs::copy(fs::path(ZARP_SOURCE_DIR) / "LIB", w.dir.path() / "LIB", fs::copy_options::recursive);
    std::string records;
    for (int i = 0; i < 10; ++i)
        records += (i % 2 ? "1000 " : "-1000 ") + std::to_string(100 * i) + " 0 0 1.8\r\n";
    w.dir.write("n.dat", records);
    auto& d = w.s.settings.drift;
    d.cbFromEventFile = true;
    d.cbMonochromNeutrons = false;
    d.EventFileName = (w.dir.path() / "n.dat").string();
    w.s.settings.sim.cbDrift = true;
    w.s.settings.sim.seNum = 3;  // not read with the file
    ASSERT_TRUE(GenerateNeutronsCommand(w.s)) << w.host.lastMessage();
    EXPECT_EQ(w.s.maskRun.lastAttempts, 10);
    // Only the five records on the open half can register, each when its neutron is captured.
    EXPECT_LE(w.s.events.records.size(), 5u);
    // Past the last record the index goes back to the first.
    EXPECT_EQ(d.iCurNIndex, 1);
}

TEST(MaskRun, CountTextsDuringAndAfterTheRun) {
    EXPECT_EQ(registeredCountText(99999, true), "99999");
    EXPECT_EQ(registeredCountText(123456, true), "1.235E5");
    EXPECT_EQ(registeredCountText(9999, false), "9999");
    EXPECT_EQ(registeredCountText(12345, false), "1.23E4");
}

// ---- the logger ------------------------------------------------------------------------------------

TEST(MaskLogger, OneLinePerEventOfFourPlusFourNumbersWithTheMapAndSetUpBeside) {
    MaskWorld w({"##", "##"});
    w.s.settings.sim.seNum = 10;
    fs::create_directories(w.dir.path() / "log");
    const std::string path = (w.dir.path() / "log" / "hits.dat").string();
    ASSERT_TRUE(StartMaskLoggerAt(w.s, path));
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    StopMaskLogger(w.s);
    const auto lines = crlfLines(path);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], ">PMT hits recorded for neutrons passed through the mask");
    EXPECT_EQ(lines[2].rfind(">Format (one row = one event): Xcapture", 0), 0u);
    const auto rows = numberRows(path, 3);
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 8u);
        // The capture point is on the mask, the reconstruction is the registered one.
        EXPECT_LE(std::abs(rows[i][0]), 2000.0);
        EXPECT_NEAR(rows[i][2], w.s.events.records[i].X, 1e-9 * std::max(1.0, std::abs(rows[i][2])));
        EXPECT_NEAR(rows[i][3], w.s.events.records[i].Y, 1e-9 * std::max(1.0, std::abs(rows[i][3])));
    }
    const auto map = crlfLines((w.dir.path() / "log" / kPmtMapFile).string());
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(map[0], ">Format:  PMT#   X[um]  Y[um]");
    EXPECT_TRUE(fs::is_regular_file(w.dir.path() / "log" / "hits.ini"));
    // With the energy the lines have one number more.
    w.s.settings.sim.cbIncludeEnergy = true;
    ASSERT_TRUE(StartMaskLoggerAt(w.s, path));
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    StopMaskLogger(w.s);
    for (const auto& r : numberRows(path, 3)) EXPECT_EQ(r.size(), 9u);
}

TEST(MaskLogger, AFileThatCannotBeOpenedLeavesTheLoggerOff) {
    MaskWorld w({"#"});
    EXPECT_FALSE(StartMaskLoggerAt(w.s, (w.dir.path() / "no" / "such" / "x.dat").string()));
    EXPECT_EQ(w.host.lastMessage(), "Failed to open log file to write");
    EXPECT_FALSE(w.s.maskRun.loggerOn());
    EXPECT_TRUE(w.s.maskRun.loggerFile.empty());
    // Cancelling the dialog leaves it off too.
    EXPECT_FALSE(StartMaskLogger(w.s));
    EXPECT_FALSE(w.s.maskRun.loggerOn());
}

// ---- files of the registered events -------------------------------------------------------------------

TEST(MaskFiles, BinAndSaveOver39mmInBinsOf100um) {
    MaskWorld w({"##", "##"});
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    const std::string target = w.dir.str() + "/binned.dat";
    w.host.dialogAnswers.push_back(target);
    ASSERT_TRUE(BinAndSaveMaskEvents(w.s));
    EXPECT_EQ(w.host.dialogs.back().title, "Save binned mask simulation data");
    // The result folder of the run was made in the dated folder.
    EXPECT_TRUE(fs::is_directory(fs::path(w.dayDir()) / "#1--22-Dec-2026"));
    const auto lines = crlfLines(target);
    ASSERT_EQ(lines.size(), 4u + 390u);
    EXPECT_EQ(lines[0], "> Mask simulation binned data");
    EXPECT_EQ(lines[1], "> Xfrom: -19500 um; Bins: 389");
    EXPECT_EQ(lines[2], "> Yfrom: -19500 um; Bins: 389");
    EXPECT_EQ(lines[3], "> Bin size: 100 um.");
    int64_t total = 0;
    for (size_t j = 4; j < lines.size(); ++j) {
        std::istringstream ss(lines[j]);
        int n = 0, v;
        while (ss >> v) {
            ++n;
            total += v;
        }
        EXPECT_EQ(n, 390);
    }
    EXPECT_EQ(total, 20);
    EXPECT_TRUE(fs::is_regular_file(fs::path(target).parent_path() / "1.ini"));
    EXPECT_TRUE(w.s.flags.AdvanceSimNumber);
}

TEST(MaskFiles, BinsOfTheEventsAndTheirEdges) {
    std::vector<TOneEvent> e;
    for (double x : {-19500.0, -19401.0, 19499.0, 19500.0, -19550.0})
        e.emplace_back(0, x, 0.0, 1.0, 0.0, 0.0);
    const MaskBinning b = BinMaskEvents(e, -19500, -19500, 19500, 19500, 100.0);
    ASSERT_EQ(b.nx, 390);
    const size_t row = 195 * 390;
    EXPECT_EQ(b.counts[row + 0], 3);  // -19500, -19401 and -19550 (trunc of -0.5 is 0)
    EXPECT_EQ(b.counts[row + 389], 1);
    // The bin size 0 counts as 1; reversed bounds still give their width.
    EXPECT_EQ(BinMaskEvents(e, 0, 0, 10, 10, 0.0).nx, 10);
    EXPECT_EQ(BinMaskEvents(e, 10, 0, 0, 10, 3.0).nx, 3);
    EXPECT_EQ(BinMaskEvents(e, 0, 0, 1, 1, 100.0).nx, 1);
}

TEST(MaskFiles, SaveReconstructionWritesOneLinePerEvent) {
    MaskWorld w({"##", "##"});
    w.host.dialogAnswers.push_back(w.dir.str() + "/none.dat");
    EXPECT_FALSE(SaveMaskReconstruction(w.s));
    EXPECT_EQ(w.host.lastMessage(), "No events to save!");
    EXPECT_FALSE(BinAndSaveMaskEvents(w.s));
    ASSERT_TRUE(GenerateNeutronsCommand(w.s));
    const std::string target = w.dir.str() + "/rec.dat";
    w.host.dialogAnswers.clear();
    w.host.dialogAnswers.push_back(target);
    ASSERT_TRUE(SaveMaskReconstruction(w.s));
    const auto lines = crlfLines(target);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "> Mask simulation data: X[um] Y[um] Energy");
    const auto rows = numberRows(target, 1);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0].size(), 3u);
}

}  // namespace
}  // namespace zarp
