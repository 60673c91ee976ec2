/*
 * Checks the text that carries user options and window positions from one program run to the next,
 * first as strings and then through files in a temporary folder. Options go from a RunState
 * through userDefaultFieldsOf into userDefaultsText, and come back through applyUserDefaults,
 * which changes the state its fields were taken from. The day is passed in both ways, since the
 * simulation number counts only on the day it was written. Window placement takes its own path
 * through placementText and parsePlacement, one line per window.
 */
#include "persistence/user_defaults.h"

#include <gtest/gtest.h>

#include "core/text_format.h"
#include "session/engine_inputs.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// Fixed days keep the results independent of the clock; their serials are 46378 and 46377.
const LocalDateTime kToday{2026, 12, 22, 9, 0, 0, 0};
const LocalDateTime kYesterday{2026, 12, 21, 9, 0, 0, 0};

// Builds the fourth line with the same formatting calls as the expected output needs, so a wrong
// number format has to be caught by a literal elsewhere.
std::string defaultsLine4(const LocalDateTime& day, int sim) {
    return formatSci23(static_cast<double>(dateSerial(day))) + " " + std::to_string(sim) + "\r\n";
}

TEST(UserDefaults, WrittenFileHasFourCrLfLines) {
    TestHost h;
    RunState s{h};
    s.settings.menu.Alwaysloadparametersonprogramstart1 = true;
    s.settings.sim.SimNumber = 7;
    EXPECT_EQ(userDefaultsText(userDefaultFieldsOf(s), kToday), "1\r\n0\r\n1\r\n" + defaultsLine4(kToday, 7));
    // Pins the helper to a literal: serial 46378 in 23 characters, with a leading blank and a
    // four-digit exponent.
    EXPECT_EQ(defaultsLine4(kToday, 7), " 4.63780000000000E+0004 7\r\n");
    // Results saved under this number: the next start continues with the next one.
    s.flags.AdvanceSimNumber = true;
    EXPECT_EQ(userDefaultsText(userDefaultFieldsOf(s), kToday), "1\r\n0\r\n1\r\n" + defaultsLine4(kToday, 8));
}

// The parallel-streams switch rides on a fifth line that only a file written with it on has, so
// the classic file keeps its four lines and an old file starts with the switch off.
TEST(UserDefaults, ParallelStreamsOnTheirOwnLine) {
    TestHost h;
    RunState s{h};
    s.settings.sim.SimNumber = 7;
    s.settings.sim.cbParallelStreams = true;
    const std::string text = userDefaultsText(userDefaultFieldsOf(s), kToday);
    EXPECT_EQ(text, "1\r\n0\r\n0\r\n" + defaultsLine4(kToday, 7) + "1\r\n");
    // The third file is dated yesterday and still turns the switch on: unlike the simulation
    // number, it does not depend on the day.
    for (const auto& [file, expected] :
         {std::pair{text, true}, std::pair{"0\r\n0\r\n0\r\n" + defaultsLine4(kToday, 7), false},
          std::pair{"0\r\n0\r\n0\r\n" + defaultsLine4(kYesterday, 7) + "1\r\n", true},
          std::pair{"0\r\n0\r\n0\r\n" + defaultsLine4(kToday, 7) + "0\r\n", false}}) {
        // A new state for each file, so a switch turned on by one cannot carry over to the next.
        TestHost h2;
        RunState r{h2};
        applyUserDefaults(userDefaultFieldsOf(r), file, kToday);
        EXPECT_EQ(r.settings.sim.cbParallelStreams, expected) << file;
    }
}

TEST(UserDefaults, SimNumberRestoredOnlyOnTheSameDay) {
    struct Case {
        LocalDateTime written;
        int expectSim;
    };
    for (const Case& c : {Case{kToday, 7}, Case{kYesterday, 1}}) {
        TestHost h;
        RunState s{h};
        // The first two values are the opposite of a new state's, so the checks below prove that
        // these lines were read whatever the day.
        applyUserDefaults(userDefaultFieldsOf(s), "0\r\n1\r\n0\r\n" + defaultsLine4(c.written, 7), kToday);
        EXPECT_EQ(s.settings.sim.SimNumber, c.expectSim);
        EXPECT_FALSE(s.settings.menu.Saveplacementonexit1);
        EXPECT_TRUE(s.settings.menu.Alwayssaveparametersonexit1);
    }
    // Serials no day has (beyond any integer) are not today either.
    for (const char* serial : {"9e300", "-9e300", "9.3e18", "-9.3e18"}) {
        // 9.3e18 lies just above the signed 64-bit limit of about 9.22e18, where converting a
        // double to an integer is undefined in C++.
        TestHost h;
        RunState s{h};
        applyUserDefaults(userDefaultFieldsOf(s), std::string("0\r\n1\r\n0\r\n") + serial + " 7\r\n", kToday);
        EXPECT_EQ(s.settings.sim.SimNumber, 1) << serial;
        EXPECT_TRUE(s.settings.menu.Alwayssaveparametersonexit1) << serial;
    }
}

TEST(UserDefaults, ReadingStopsAtTheFirstError) {
    struct Case {
        const char* text;
        bool place, saveParams, loadParams;
        int sim;
    };
    // Values read before the error stay and the rest keep their starting state of 1, 0, 0. With
    // "0, 1, x" the placement option goes off, saving goes on and loading stays off.
    const Case cases[] = {
        {"", true, false, false, 1},
        {"0\r\n", false, false, false, 1},
        {"0\r\n1\r\nx\r\n", false, true, false, 1},
        {"2\r\n1\r\n1\r\n", false, true, true, 1},                    // any number but 1 is unchecked
        {"1\r\n1\r\n1\r\n 4.6013E+0004\r\n", true, true, true, 1},    // number missing
        {"1\r\n1\r\n1\r\n 4.6013E+0004 0\r\n", true, true, true, 1},  // out of range
    };
    for (const auto& c : cases) {
        TestHost h;
        RunState s{h};
        applyUserDefaults(userDefaultFieldsOf(s), c.text, kToday);
        EXPECT_EQ(s.settings.menu.Saveplacementonexit1, c.place) << c.text;
        EXPECT_EQ(s.settings.menu.Alwayssaveparametersonexit1, c.saveParams) << c.text;
        EXPECT_EQ(s.settings.menu.Alwaysloadparametersonprogramstart1, c.loadParams) << c.text;
        EXPECT_EQ(s.settings.sim.SimNumber, c.sim) << c.text;
    }
}

TEST(Placement, RoundTripAndShortFiles) {
    WindowPlacement p{};
    for (int i = 0; i < kPlacementLines; ++i) p[i] = {10 * i, 20 * i, 300 + i, 400 + i, true, true};
    std::string text = placementText(p);
    // The inner find ends the first line and the outer one the second, so two whole lines are
    // compared. The first has no size although its entry has hasSize set.
    EXPECT_EQ(text.substr(0, text.find("\r\n", text.find("\r\n") + 2) + 2), "0 0\r\n10 20 301 401\r\n");

    WindowPlacement back = parsePlacement(text);
    for (int i = 0; i < kPlacementLines; ++i) {
        EXPECT_TRUE(back[i].hasPosition);
        EXPECT_EQ(back[i].left, 10 * i);
        EXPECT_EQ(back[i].top, 20 * i);
    }
    // Only the detector view gets its stored size back; the PM table's is read and ignored.
    EXPECT_FALSE(back[static_cast<int>(WindowId::TPMTform)].hasSize);
    EXPECT_TRUE(back[static_cast<int>(WindowId::TLSform)].hasSize);
    // 302 is 300 + 2, the width given to entry 2 above.
    EXPECT_EQ(back[static_cast<int>(WindowId::TLSform)].width, 302);

    // A file of 14 lines places every window but the gains and mask windows.
    std::string fourteen;
    size_t pos = 0;
    // Each pass moves pos just behind the next line end, so after 14 passes it is the length of
    // the first 14 lines. The text must have that many, as a failed find would wrap pos round to
    // 1.
    for (int i = 0; i < 14; ++i) pos = text.find("\r\n", pos) + 2;
    fourteen = text.substr(0, pos);
    WindowPlacement short14 = parsePlacement(fourteen);
    EXPECT_TRUE(short14[static_cast<int>(WindowId::TTrackF)].hasPosition);
    EXPECT_FALSE(short14[static_cast<int>(WindowId::TGainsF)].hasPosition);
    EXPECT_FALSE(short14[static_cast<int>(WindowId::TNeutronMaskF)].hasPosition);

    // A broken line ends the reading there.
    WindowPlacement broken = parsePlacement("5 6\r\n1 2 3\r\n7 8\r\n");
    EXPECT_TRUE(broken[0].hasPosition);
    EXPECT_FALSE(broken[1].hasPosition);
    // "7 8" would be valid by itself, so its unset position shows that reading stops at the bad
    // line and does not skip it.
    EXPECT_FALSE(broken[2].hasPosition);
}

TEST(Placement, ResetMovesEveryWindowToTheCorner) {
    WindowPlacement r = resetPlacement();
    for (const auto& w : r) {
        EXPECT_TRUE(w.hasPosition);
        EXPECT_EQ(w.left, 0);
        EXPECT_EQ(w.top, 0);
    }
    EXPECT_EQ(r[static_cast<int>(WindowId::TScatterF)].hasPosition, true);
    EXPECT_EQ(r[static_cast<int>(WindowId::TLSform)].width, 600);
    // A reset sets a size for this window too, whereas parsing a file drops it.
    EXPECT_EQ(r[static_cast<int>(WindowId::TPMTform)].height, 600);
    EXPECT_FALSE(r[static_cast<int>(WindowId::TGF)].hasSize);
}

TEST(Placement, FilesInDefaultsFolder) {
    TempDir dir;
    TestHost h;
    RunState s{h};
    std::string defaults = (dir.path() / "Defaults").string();
    // Written with the starting simulation number 1 and today's date, which the later read must
    // match to restore the number.
    ASSERT_TRUE(writeUserDefaults(userDefaultFieldsOf(s), defaults, kToday));
    WindowPlacement p{};
    p[0] = {3, 4, 0, 0, true, false};
    ASSERT_TRUE(writePlacement(p, defaults));
    EXPECT_EQ(dir.read("Defaults/WindowsData.ini").substr(0, 5), "3 4\r\n");
    // A value that differs from the file's, so that the 1 found after reading cannot be left over
    // from before the write.
    s.settings.sim.SimNumber = 99;
    readUserDefaults(userDefaultFieldsOf(s), defaults, kToday);
    EXPECT_EQ(s.settings.sim.SimNumber, 1);
    EXPECT_TRUE(readPlacement(defaults)[0].hasPosition);
    // A folder that does not exist gives entries without a position, not an exception.
    EXPECT_FALSE(readPlacement((dir.path() / "nowhere").string())[0].hasPosition);
}

}  // namespace
}  // namespace zarp
