/*
 * Edits the table of PM centres, checks PMs for overlap, and converts centres to and from cell
 * text and the positions file. Most tests fill a PmArray through tableOf(), change it with one of
 * the edit functions and compare the centres that pmCentres() returns. PM numbers and overlap
 * flags count from 1, while the vectors of centres count from 0. The overlap and file tests need
 * no state from the edit tests.
 */
#include "geometry/pm_table.h"

#include <gtest/gtest.h>

#include "core/text_format.h"

namespace zarp {
namespace {

// The array starts out default constructed, so no flags come with the centres; c[0] becomes PM 1.
PmArray tableOf(const std::vector<PmCentre>& c) {
    PmArray pm;
    setPmCentres(pm, c);
    return pm;
}

// The three centres differ, so an order can be read off them. The quarter micrometre shows that
// edits move the exact value and not the rounded text of a cell.
const std::vector<PmCentre> kThree = {{-19500, -10000}, {19500.25, -10000}, {0, 23000}};

TEST(PmTableEdits, AddGrowsByOneAtTheCentreUpTo140) {
    PmArray pm = tableOf(kThree);
    pm.Disabled[4] = true;  // left over from an earlier layout
    pm.AreaFile[4] = 2;
    EXPECT_EQ(addPm(pm), PmTableEdit::Done);
    EXPECT_EQ(pm.Count, 4);
    EXPECT_EQ(pm.X[4], 0.0);
    EXPECT_EQ(pm.Y[4], 0.0);
    EXPECT_FALSE(pm.Disabled[4]);
    EXPECT_EQ(pm.AreaFile[4], -1);
    // The count alone decides whether a PM can be added, so the slots need no filling here.
    pm.Count = kMaxPms;
    EXPECT_EQ(addPm(pm), PmTableEdit::AtMaximum);
    EXPECT_EQ(pm.Count, kMaxPms);
}

TEST(PmTableEdits, RemoveMovesTheRowToTheEndAndShortens) {
    PmArray pm = tableOf(kThree);
    // Valid rows are 1 to Count; 0 and 4 lie just outside and change nothing.
    EXPECT_EQ(removePm(pm, 0), PmTableEdit::NoSelection);
    EXPECT_EQ(removePm(pm, 4), PmTableEdit::NoSelection);
    EXPECT_EQ(removePm(pm, 1), PmTableEdit::Done);
    ASSERT_EQ(pm.Count, 2);
    EXPECT_EQ(pm.X[1], 19500.25);
    EXPECT_EQ(pm.Y[2], 23000);
    // Row 1 exists, but a table of two PMs is the smallest one allowed, so the edit is refused.
    EXPECT_EQ(removePm(pm, 1), PmTableEdit::AtMinimum);
    EXPECT_EQ(pm.Count, 2);
}

TEST(PmTableEdits, RemovingTheLastRowLeavesTheOthers) {
    PmArray pm = tableOf(kThree);
    EXPECT_EQ(removePm(pm, 3), PmTableEdit::Done);
    EXPECT_EQ(pmCentres(pm), std::vector<PmCentre>(kThree.begin(), kThree.begin() + 2));
}

TEST(PmTableEdits, RemovingADisabledPmRecountsTheDisabled) {
    PmArray pm = tableOf(kThree);
    pm.Disabled[3] = true;
    pm.DisabledCount = 1;
    removePm(pm, 2);  // PM 3's centre becomes PM 2, the slot of 3 leaves the table
    // The disabled flag belongs to the slot and does not travel with the centre. The centre of the
    // old PM 3 is now the enabled PM 2, so a count left at 1 would be stale.
    EXPECT_EQ(pm.DisabledCount, 0);
}

TEST(PmTableEdits, MoveRenumbersInTheNewOrder) {
    struct Case {
        int from, to;
        std::vector<int> order;  // old numbers in the new order
    };
    // A move takes the row out and inserts it at the target while the others close up: 1 to 3
    // gives 2, 3, 1, where an exchange of the two would give 3, 2, 1.
    const Case cases[] = {
        {1, 3, {2, 3, 1}}, {3, 1, {3, 1, 2}}, {2, 3, {1, 3, 2}},
        {2, 2, {1, 2, 3}}, {0, 2, {1, 2, 3}},  // no such row
    };
    for (const Case& c : cases) {
        PmArray pm = tableOf(kThree);
        movePm(pm, c.from, c.to);
        std::vector<PmCentre> want;
        for (int n : c.order) want.push_back(kThree[static_cast<size_t>(n - 1)]);
        EXPECT_EQ(pmCentres(pm), want) << c.from << " -> " << c.to;
    }
}

TEST(PmTableEdits, MirrorsAreTheirOwnInverse) {
    PmArray pm = tableOf(kThree);
    invertY(pm);
    EXPECT_EQ(pm.Y[3], -23000);
    EXPECT_EQ(pm.X[3], 0);
    invertY(pm);
    EXPECT_EQ(pmCentres(pm), kThree);
    swapXY(pm);
    EXPECT_EQ(pm.X[2], -10000);
    EXPECT_EQ(pm.Y[2], 19500.25);
    swapXY(pm);
    EXPECT_EQ(pmCentres(pm), kThree);
}

TEST(PmTableEdits, SetCentresReportsAChange) {
    PmArray pm = tableOf(kThree);
    EXPECT_FALSE(setPmCentres(pm, kThree));
    auto moved = kThree;
    moved[1].y = -9999;
    EXPECT_TRUE(setPmCentres(pm, moved));
    // A shorter list counts as a change and also sets the new Count, so PM 3 is dropped.
    EXPECT_TRUE(setPmCentres(pm, {{0, 0}, {1, 1}}));  // shorter
    EXPECT_EQ(pm.Count, 2);
}

TEST(PmTableCells, OnlyWholeMicrometres) {
    EXPECT_EQ(parsePmCell("-19500"), -19500);
    EXPECT_EQ(parsePmCell("+7"), 7);
    EXPECT_FALSE(parsePmCell("19.5"));
    EXPECT_FALSE(parsePmCell(""));
    EXPECT_FALSE(parsePmCell("1-2"));
    // Cells show whole micrometres with halves rounded to even: 2.5 becomes 2, and -0.5 becomes 0
    // without a minus sign. The fraction is lost in the text, not in the table.
    EXPECT_EQ(pmCellText(19500.25), "19500");
    EXPECT_EQ(pmCellText(-0.5), "0");
    EXPECT_EQ(pmCellText(2.5), "2");
}

// Two PMs of size D = 36000 at the distance given along X and Y; whether both are flagged.
TEST(PmOverlapCheck, TouchingOverlappingAndSeparatedShapes) {
    const int32_t D = 36000;
    // The half width is rounded before doubling, as the vertices are whole micrometres: 0.866 *
    // 18000 = 15588, so the pitch is 31176.
    const double hexPitch = 2 * roundHalfEven(0.866 * D / 2);  // flat side to flat side
    struct Case {
        const char* what;
        int shape;
        double dx, dy;
        bool overlap;
    };
    // Touching is no overlap for any shape, so the limits come in pairs 1 um apart. Squares must
    // overlap along both axes. Packed hexagon rows touch along the slanted sides at an offset of
    // (15588, 27000); 100 um less in Y makes them overlap.
    const Case cases[] = {
        {"round, touching", 0, D, 0, false},
        {"round, 1 um closer", 0, D - 1, 0, true},
        {"round, diagonal inside", 0, 25000, 25000, true},  // 35355 apart
        {"round, diagonal apart", 0, 25500, 25500, false},  // 36062 apart
        {"square, edge to edge", 1, D, 0, false},
        {"square, 1 um into each other", 1, D - 1, 0, true},
        {"square, corner to corner", 1, D, D, false},
        {"square, apart in Y only", 1, 0, D + 5, false},
        {"square, overlapping corners", 1, D - 1, D - 1, true},
        {"hexagon, flat sides touching", 2, hexPitch, 0, false},
        {"hexagon, flat sides 1 um into each other", 2, hexPitch - 1, 0, true},
        {"hexagon, apart", 2, hexPitch + 1000, 0, false},
        {"hexagon, corners touching", 2, 0, D, false},
        {"hexagon, corners 1 um into each other", 2, 0, D - 1, true},
        {"hexagon, packed rows touching", 2, hexPitch / 2, roundHalfEven(0.75 * D), false},
        {"hexagon, packed rows too close", 2, hexPitch / 2, roundHalfEven(0.75 * D) - 100, true},
    };
    for (const Case& c : cases) {
        // The pair lies away from the origin, so a check that used positions instead of their
        // difference would fail.
        PmArray pm = tableOf({{1000, -2000}, {1000 + c.dx, -2000 + c.dy}});
        const PmOverlaps o = checkOverlaps(pm, c.shape, D);
        EXPECT_EQ(o.any, c.overlap) << c.what;
        EXPECT_EQ(o.flag[1], c.overlap) << c.what;
        EXPECT_EQ(o.flag[2], c.overlap) << c.what;
        EXPECT_STREQ(overlapCaption(o), c.overlap ? "OVERLAP!" : "no overlap") << c.what;
    }
}

TEST(PmOverlapCheck, OnlyThePmsThatMeetAreFlagged) {
    PmArray pm = tableOf({{0, 0}, {30000, 0}, {100000, 0}});
    // PMs 1 and 2 are 30000 apart, less than the diameter of 36000; PM 3 is 70000 from its nearest
    // neighbour.
    const PmOverlaps o = checkOverlaps(pm, 0, 36000);
    EXPECT_TRUE(o.flag[1]);
    EXPECT_TRUE(o.flag[2]);
    EXPECT_FALSE(o.flag[3]);
}

TEST(PmOverlapCheck, HexagonVerticesAreWholeMicrometres) {
    // The centre is rounded as well, 0.4 to 0. The half size is 18001, and the vertices start at
    // the one with the lowest Y and go on to positive X, which puts v[3] opposite v[0].
    const auto v = hexagonVertices(0.4, 0, 36002);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, -18001);
    EXPECT_EQ(v[1].x, 15589);  // round(0.866 x 18001) = round(15588.866)
    EXPECT_EQ(v[1].y, -9000);  // round(9000.5) to even
    EXPECT_EQ(v[4].x, -15589);
    EXPECT_EQ(v[3].y, 18001);
    EXPECT_TRUE(insideHexagonOutline(v, {0, 0}));
    EXPECT_TRUE(insideHexagonOutline(v, {15588, 0}));
    EXPECT_FALSE(insideHexagonOutline(v, {15589, 0}));       // on the flat side
    EXPECT_FALSE(insideHexagonOutline(v, {15000, -17000}));  // beyond the slanted side
}

TEST(PmPositionsFile, WrittenInTheDataFormAndReadBackExactly) {
    const PmArray pm = tableOf({{-19500, 0.1}, {1.0 / 3.0, -2.5e5}});
    const std::string text = pmPositionsText(pm);
    // A line has 49 characters: two numbers of 23, the blank between them, and the carriage return
    // and line feed.
    EXPECT_EQ(text.substr(0, 49), formatSci23(-19500) + " " + formatSci23(0.1) + "\r\n");
    const PmPositionsRead r = parsePmPositions(text, kMaxPms);
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(r.lines, 2);
    ASSERT_EQ(r.centres.size(), 2u);
    PmArray back = tableOf(r.centres);
    // The text is what must match, as 1/3 has more binary digits than the written decimals hold;
    // the value itself is compared with a tolerance.
    EXPECT_EQ(pmPositionsText(back), text);
    EXPECT_NEAR(back.X[2], 1.0 / 3.0, 1e-14);
}

TEST(PmPositionsFile, ReaderStopsAtABadLineAndCountsEveryLine) {
    // The empty line is skipped but counted, a tab separates as well as a blank, and text after
    // the second number is ignored. The fourth line is bad: it is counted, reading ends there, and
    // 6 7 is never reached.
    const PmPositionsRead r = parsePmPositions("1 2\n\n3\t4 extra\r\nx 5\n6 7\n", kMaxPms);
    EXPECT_FALSE(r.wellFormed);
    EXPECT_EQ(r.lines, 4);
    EXPECT_EQ(r.centres, (std::vector<PmCentre>{{1, 2}, {3, 4}}));
    // Enough centres read: what follows is not looked at.
    const PmPositionsRead two = parsePmPositions("1 2\n3 4\nx\n", 2);
    EXPECT_TRUE(two.wellFormed);
    EXPECT_EQ(two.centres.size(), 2u);
    EXPECT_EQ(parsePmPositions("1\n", kMaxPms).wellFormed, false);
    // Text of nothing but white space has no lines, unlike the empty line between centres above.
    EXPECT_EQ(parsePmPositions(" \r\n", kMaxPms).lines, 0);
    // A centre farther out than any array reaches is a bad line: its rounding has no integer.
    for (const char* far : {"1.2e24 0\n", "0 -1.2e24\n", "10000000.5 0\n"}) {
        const PmPositionsRead f = parsePmPositions(std::string("1 2\n") + far, kMaxPms);
        EXPECT_FALSE(f.wellFormed) << far;
        // The good line before the bad one is kept.
        EXPECT_EQ(f.centres.size(), 1u) << far;
    }
    // The limit of 10000000 um itself is still accepted, on both sides.
    EXPECT_TRUE(parsePmPositions("-10000000 10000000\n", kMaxPms).wellFormed);
}

}  // namespace
}  // namespace zarp
