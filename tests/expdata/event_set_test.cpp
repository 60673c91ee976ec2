/*
 * Checks how event text files are split into lines, parsed, counted and read as a range, and how
 * the PM positions, array geometry and entry fields behave. The tests build up from line splitting
 * and number parsing to the header scan, the counting and EventPass, which yields the records of a
 * range in file order. File tests write their input through filePath into a TempDir, while the
 * parsing, geometry and field tests work in memory. An EventLineShape tells the parser which
 * columns to expect. Signals and PMs in a PmArray are numbered from 1, but centres read from a
 * file from 0.
 */
#include "expdata/event_set.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarp {
namespace {

// Writes the content first and returns the full path as a string, so a test can create its input
// inside the call that reads it.
std::string filePath(const TempDir& dir, const std::string& name, const std::string& content) {
    dir.write(name, content);
    return (dir.path() / name).string();
}

// ---- lines and numbers ------------------------------------------------------------------------

TEST(LineReader, LineEndsBomAndLongLines) {
    TempDir dir;
    // A block of 64 bytes: lines cross block boundaries, and one line is longer than a block.
    const std::string longLine(200, 'x');
    // The byte order mark stands in a literal of its own because a hex escape takes in every hex
    // digit that follows: joined to "first", the f would become part of the last escape.
    const std::string text =
        "\xEF\xBB\xBF"
        "first\r\nsecond\n\n" +
        longLine + "\r\nlast";
    const std::string p = filePath(dir, "lines.txt", text);
    LineReader r(64);
    ASSERT_TRUE(r.open(p));
    std::vector<std::string> lines;
    std::string_view l;
    while (r.next(l)) lines.emplace_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", longLine, "last"}));
    // The number is that of the last line delivered, counted from 1. The empty line counts, and
    // the failed call at the end of the file adds nothing.
    EXPECT_EQ(r.lineNumber(), 5);
    EXPECT_TRUE(r.atEnd());
}

TEST(EventLines, FirstTokenDecidesBetweenHeaderAndEvent) {
    struct Case {
        const char* line;
        bool event;
    };
    // The whole first token must be a decimal number, so "12abc" and "1,5" fail although they
    // begin with digits. "inf" and "nan" are refused too, although from_chars would accept them,
    // so a header word of that kind is not taken for an event.
    const Case cases[] = {
        {"1e3 2 3", true},  {"  \t-4.5\t7", true}, {".5", true},       {"+12", true},  {"", false},
        {"   ", false},     {"PM1 PM2", false},    {"inf 1 2", false}, {"nan", false}, {"1,5 2", false},
        {"12abc 3", false}, {"0x1A", false},       {"-", false},       {"E5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isEventLine(c.line), c.event) << '"' << c.line << '"';
}

TEST(EventLines, NumbersInAnyDecimalOrExponentForm) {
    EventLineShape shape;
    shape.pmCount = 5;
    // With the energy on, the line needs pmCount + 1 = 6 numbers: five signals, then the energy.
    // The words after the sixth number are not parsed.
    shape.energy = true;
    EventRecord ev;
    std::string found;
    ASSERT_TRUE(parseEventLine("1 -2.5 3e2 +4.0E-1 .25 0.9 ignored words", shape, ev, found)) << found;
    EXPECT_EQ(ev.Signal[1], 1.0);
    EXPECT_EQ(ev.Signal[2], -2.5);
    EXPECT_EQ(ev.Signal[3], 300.0);
    EXPECT_EQ(ev.Signal[4], 0.4);
    EXPECT_EQ(ev.Signal[5], 0.25);
    EXPECT_EQ(ev.Energy, 0.9);
}

// The reader's own paths for short decimals must give the double that from_chars gives, bit for
// bit, whatever the lengths of the parts, the exponent and where the number sits on the line.
TEST(EventLines, EveryNumberAsFromChars) {
    // The fixed seed makes a failing line come up again when the same build is rerun.
    std::mt19937 gen(20261224);
    auto digits = [&](int n) {
        std::string d;
        for (int k = 0; k < n; ++k) d += static_cast<char>('0' + gen() % 10);
        return d;
    };
    for (int line = 0; line < 400; ++line) {
        EventLineShape shape;
        shape.pmCount = 1 + static_cast<int>(gen() % 40);
        std::string text;
        std::vector<std::string> numbers;
        for (int i = 0; i < shape.pmCount; ++i) {
            std::string n;
            if (gen() % 4 == 0) n += '-';
            // Up to 11 digits before the point and 13 after it give numbers of up to 24 digits,
            // more than a double can hold exactly, so rounding is tested as well as the short
            // forms.
            const int whole = static_cast<int>(gen() % 12), frac = static_cast<int>(gen() % 14);
            n += digits(whole);
            // A number needs at least one digit. With no whole part the point is always written,
            // and one digit is forced if the fraction would be empty too, giving ".7". With a
            // whole part the fraction may be empty, giving "12.".
            if (gen() % 3 != 0 || whole == 0) n += "." + digits(whole == 0 && frac == 0 ? 1 : frac);
            // One or two exponent digits keep the value between about 1e-112 and 1e110 unless it
            // is zero. That is well inside the range of a double, so from_chars does not fail and
            // leave expected at 0.
            if (gen() % 6 == 0)
                n += std::string(gen() % 2 ? "e" : "E") + (gen() % 2 ? "-" : "") + digits(1 + gen() % 2);
            numbers.push_back(n);
            text += n + (gen() % 3 == 0 ? "\t" : " ");
        }
        if (gen() % 2) text.pop_back();  // the last number ends the line
        EventRecord ev;
        std::string found;
        ASSERT_TRUE(parseEventLine(text, shape, ev, found)) << text << ": " << found;
        for (int i = 1; i <= shape.pmCount; ++i) {
            const std::string& n = numbers[static_cast<size_t>(i - 1)];
            double expected = 0;
            std::from_chars(n.data(), n.data() + n.size(), expected, std::chars_format::general);
            uint64_t a, b;
            // Comparing the bits tells -0.0 from 0.0, which == would treat as equal. Inputs such
            // as "-0" can come up here.
            std::memcpy(&a, &ev.Signal[i], 8);
            std::memcpy(&b, &expected, 8);
            EXPECT_EQ(a, b) << n;
        }
    }
}

TEST(EventLines, ShortOrBrokenLineSaysWhatWasFound) {
    EventLineShape shape;
    shape.pmCount = 3;
    EventRecord ev;
    std::string found;
    EXPECT_FALSE(parseEventLine("1 2", shape, ev, found));
    // The count is of numbers already read, so a missing third number is reported as "after 2 of
    // 3", and a bad second token as "after 1 of 3".
    EXPECT_EQ(found, "the end of the line after 2 of 3 numbers");
    EXPECT_FALSE(parseEventLine("1 x2 3", shape, ev, found));
    EXPECT_EQ(found, "\"x2\" after 1 of 3 numbers");
}

TEST(EventLines, SimulatedLinesBeginWithTheCapturePointAndHoldHitCounts) {
    EventLineShape shape;
    shape.pmCount = 2;
    shape.simulated = true;
    shape.integerHits = true;
    EventRecord ev;
    std::string found;
    // The columns are true X, true Y, reconstructed X, reconstructed Y, then one hit count per PM:
    // 4 + 2 = 6 numbers for two PMs.
    ASSERT_TRUE(parseEventLine("-1500 2000 -1480.5 1990.25 17 3", shape, ev, found)) << found;
    EXPECT_EQ(ev.TrueX, -1500);
    EXPECT_EQ(ev.TrueY, 2000);
    EXPECT_EQ(ev.RecX, -1480.5);
    EXPECT_EQ(ev.RecY, 1990.25);
    EXPECT_EQ(ev.Signal[1], 17.0);
    EXPECT_EQ(ev.Signal[2], 3.0);
    // A hit count with a fraction breaks the line, and so does a true coordinate with one, as the
    // next call shows. The reconstructed coordinates may have fractions, as -1480.5 does above.
    EXPECT_FALSE(parseEventLine("-1500 2000 -1480.5 1990.25 17.5 3", shape, ev, found));
    EXPECT_FALSE(parseEventLine("-1500.5 2000 -1480.5 1990.25 17 3", shape, ev, found));
}

// ---- header scan and counting -------------------------------------------------------------------

TEST(HeaderScan, Cases) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<int32_t> header;
    };
    // The result is the number of lines before the first event line, so 0 means that events start
    // at once, while nullopt means that no start was found. An event line counts as the start only
    // if another line follows it: "head\n1 2\n" gives nullopt, but "\n1 2\n3 4\n" gives 1.
    const Case cases[] = {
        {"two text lines", "Run 12\r\nPM signals\r\n1 2\r\n3 4\r\n", 2},
        {"exponent first token", "1e3 2\n3 4\n", 0},
        {"empty line is a header line", "\n1 2\n3 4\n", 1},
        {"word then blank", "header\n\t\n5 6\n7 8", 2},
        {"no numeric line", "a\nb\nc\n", std::nullopt},
        {"only event line last", "head\n1 2\n", std::nullopt},
        {"only event line last, no line end", "head\n1 2", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(scanHeaderLines(filePath(dir, "ev.dat", c.text)), c.header) << c.name;
    }
}

TEST(CountEvents, CountsLinesKeepsTheLargestSignalAndIgnoresTheRest) {
    TempDir dir;
    // One header line, three events and two empty lines at the end, which are neither counted nor
    // an error. The shape asks for two numbers, so 99, 100 and "extra" are left unread.
    const std::string p = filePath(dir, "ev.dat", "h\r\n1 2 99 extra\r\n7.5 -3 100\r\n4 5\r\n\r\n\r\n");
    EventLineShape shape;
    shape.pmCount = 2;
    const EventCountResult c = countEvents(p, 1, shape);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.count, 3);
    // The energy column (the third number) is no signal.
    EXPECT_EQ(c.maxSignal, 7.5);
}

TEST(CountEvents, BrokenLineNamesItsLineNumber) {
    struct Case {
        const char* name;
        std::string text;
        int64_t line;
        const char* found;
    };
    const Case cases[] = {
        {"short line", "h\n1 2 3\n4 5\n6 7 8\n", 3, "the end of the line after 2 of 3 numbers"},
        {"word", "h\n1 2 3\n4 five 6\n", 3, "\"five\" after 1 of 3 numbers"},
        {"empty line between events", "h\n1 2 3\n\n4 5 6\n", 3, "an empty line between events"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EventLineShape shape;
        shape.pmCount = 3;
        const EventCountResult r = countEvents(filePath(dir, "ev.dat", c.text), 1, shape);
        EXPECT_FALSE(r.ok) << c.name;
        // Stops the test here if there is no error, because the next lines dereference it.
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->line, c.line) << c.name;
        EXPECT_EQ(r.error->found, c.found) << c.name;
    }
}

TEST(CountEvents, ProgressEveryThousandEvents) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2500; ++i) text += "1 2\n";
    EventLineShape shape;
    shape.pmCount = 2;
    std::vector<int32_t> seen;
    const EventCountResult c =
        countEvents(filePath(dir, "ev.dat", text), 0, shape, [&](int32_t n) { seen.push_back(n); });
    EXPECT_EQ(c.count, 2500);
    // The callback gets the running count at full thousands only. The last 500 events bring no
    // call, so the total has to come from the result.
    EXPECT_EQ(seen, (std::vector<int32_t>{1000, 2000}));
}

// ---- the pass -----------------------------------------------------------------------------------

TEST(EventPassTest, ReadsTheRangeInFileOrder) {
    TempDir dir;
    std::string text = "header one\r\nheader two\r\n";
    for (int k = 1; k <= 10; ++k)
        text += std::to_string(k) + " " + std::to_string(10 * k) + " " + std::to_string(0.5 * k) + "\r\n";
    EventSet set;
    set.FileName = filePath(dir, "ev.dat", text);
    set.HeaderLines = 2;
    set.EventCount = 10;
    // Small blocks, so that the pass refills many times.
    EventPass pass(set, 2, EventRange{4, 7}, true, 64);
    ASSERT_TRUE(pass.open());
    std::vector<int32_t> numbers;
    while (pass.next()) {
        const EventRecord& ev = pass.event();
        // Number is the event's place in the file, not in the range, so the first record is 4
        // rather than 1.
        numbers.push_back(ev.Number);
        EXPECT_EQ(ev.Signal[1], ev.Number);
        EXPECT_EQ(ev.Signal[2], 10.0 * ev.Number);
        EXPECT_EQ(ev.Energy, 0.5 * ev.Number);
    }
    // The end of the range and a broken line both make next() return false, so only error() tells
    // them apart after the loop.
    EXPECT_FALSE(pass.error());
    EXPECT_EQ(numbers, (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(pass.percent(), 100);
}

TEST(EventPassTest, StopsAtALineThatDoesNotHoldTheEvent) {
    TempDir dir;
    EventSet set;
    set.FileName = filePath(dir, "ev.dat", "1 2\n3\n5 6\n");
    set.EventCount = 3;
    EventPass pass(set, 2, EventRange{1, 3}, false);
    ASSERT_TRUE(pass.open());
    EXPECT_TRUE(pass.next());
    EXPECT_FALSE(pass.next());
    ASSERT_TRUE(pass.error());
    EXPECT_EQ(pass.error()->line, 2);
}

TEST(EventPassTest, RangeFromTheSettings) {
    ExpDataSettings exp;
    // While cbuseFirstEvents is off, the range covers the whole file, whatever the two fields
    // hold.
    EXPECT_EQ(eventRange(exp, 25000).from, 1);
    EXPECT_EQ(eventRange(exp, 25000).to, 25000);
    exp.cbuseFirstEvents = true;
    exp.eUseEventsFrom = TextValue{"5", 5};
    exp.euseEventsTo = TextValue{"9", 9};
    EXPECT_EQ(eventRange(exp, 25000).from, 5);
    EXPECT_EQ(eventRange(exp, 25000).count(), 5);
    // The end of the range is cut to the number of events in the file: 5..9 becomes 5..7 when
    // there are only 7.
    EXPECT_EQ(eventRange(exp, 7).to, 7);
}

// ---- PM positions -------------------------------------------------------------------------------

TEST(PmPositions, FilesAndTheirFaults) {
    TempDir dir;
    // Leading blanks, a four-digit exponent and an empty line at the end are accepted: 3.0E+0004
    // is read as 30000.
    const PmPositionsFile ok = readPmPositions(filePath(dir, "a.dat", "-30000 0\r\n 3.0E+0004 0.5\r\n\r\n"));
    ASSERT_EQ(ok.status, PmPositionsFile::Status::Loaded);
    ASSERT_EQ(ok.centres.size(), 2u);
    EXPECT_EQ(ok.centres[1].x, 30000.0);
    EXPECT_EQ(ok.centres[1].y, 0.5);
    EXPECT_EQ(readPmPositions((dir.path() / "none.dat").string()).status,
              PmPositionsFile::Status::CannotOpen);
    EXPECT_EQ(readPmPositions(filePath(dir, "e.dat", "")).status, PmPositionsFile::Status::Empty);
    const PmPositionsFile bad = readPmPositions(filePath(dir, "b.dat", "1 2\n3\n"));
    EXPECT_EQ(bad.status, PmPositionsFile::Status::WrongFormat);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->line, 2);
    std::string many;
    // The loop includes kMaxPms itself, so the file has one line more than the limit.
    for (int i = 0; i <= kMaxPms; ++i) many += std::to_string(i) + " 0\n";
    EXPECT_EQ(readPmPositions(filePath(dir, "m.dat", many)).status, PmPositionsFile::Status::WrongFormat);
    // A PMT map has a header line and the PM number in front of the coordinates, so X is the
    // second column.
    const PmPositionsFile map = readPmtMap(filePath(dir, "PMTmap.dat", "PM X Y\n1 -100 5\n2 100 5\n"));
    ASSERT_EQ(map.status, PmPositionsFile::Status::Loaded);
    EXPECT_EQ(map.centres[0].x, -100.0);
    EXPECT_EQ(map.centres[1].y, 5.0);
}

// ---- array geometry -----------------------------------------------------------------------------

PmArray arrayOf(const std::vector<PmCentre>& centres) {
    PmArray pm;
    pm.Count = static_cast<int>(centres.size());
    // PmArray is filled from index 1, so centre 0 becomes PM 1.
    for (int i = 1; i <= pm.Count; ++i) {
        pm.X[i] = centres[static_cast<size_t>(i - 1)].x;
        pm.Y[i] = centres[static_cast<size_t>(i - 1)].y;
        pm.Active[i] = true;
    }
    return pm;
}

std::vector<PmCentre> squareGrid(int n, double pitch) {
    std::vector<PmCentre> c;
    // The offset 3.5 is (8 - 1) / 2, which centres the grid on the origin for n = 8. With a pitch
    // of 60000 the coordinates run from -210000 to 210000, and PM 1 has the smallest X and Y.
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) c.push_back({(col - 3.5) * pitch, (row - 3.5) * pitch});
    return c;
}

TEST(ArrayGeometryTest, SquareHexagonalAndUnknown) {
    const ArrayGeometry sq = EvaluateArrayGeometry(arrayOf(squareGrid(8, 60000)), 1);
    EXPECT_EQ(sq.symmetry, 1);
    EXPECT_EQ(sq.step, 60000.0);
    // PM 1 has the smallest Y, so the top row is the one with the lowest Y, not the highest.
    EXPECT_EQ(sq.topLeft, 1);
    EXPECT_EQ(arrayGeometryReport(sq),
              "Assuming square packing\r\nTop Left PMT number: 1      PMT positioning step: 60000\r\n");

    // Rows of a hexagonal array: the top row is offset by half a pitch against the next one.
    std::vector<PmCentre> hex;
    // 0.866 is close to half the square root of 3, so neighbours in adjacent rows are about
    // 29999.3 apart. The step must still come out as exactly 30000, the spacing within a row.
    const double d = 30000, h = 0.866 * d;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) hex.push_back({col * d + (row % 2 == 0 ? 0.5 * d : 0.0), row * h});
    const ArrayGeometry hx = EvaluateArrayGeometry(arrayOf(hex), 1);
    EXPECT_EQ(hx.symmetry, 2);
    EXPECT_EQ(hx.step, d);
    EXPECT_EQ(arrayGeometryReport(hx).substr(0, 28), "Assuming haxagonal packing\r\n");

    // A single PM has no neighbour to measure a distance to, so the symmetry is 0 and the step
    // unknown.
    const ArrayGeometry one = EvaluateArrayGeometry(arrayOf({{100, 200}}), 1);
    EXPECT_EQ(one.symmetry, 0);
    EXPECT_EQ(one.step, kUnknownStep);
    EXPECT_EQ(arrayGeometryReport(one), "Failed to understand the array geometry! Set data manually!\r\n");
    ExpDataSettings exp;
    showArrayGeometry(exp, one);
    EXPECT_EQ(exp.lAEresult, "Fail!");
    EXPECT_EQ(exp.eStep.text, "??");
    showArrayGeometry(exp, sq);
    EXPECT_EQ(exp.lAEresult, "OK!");
    EXPECT_EQ(exp.eStep.text, "60000");
    EXPECT_EQ(exp.cbLoadedArraySymmetry, 1);
}

TEST(ArrayGeometryTest, OnlyActivePmsCount) {
    // PM 1 is not read out: the top-left PM is the next one of the top row.
    PmArray pm = arrayOf(squareGrid(8, 60000));
    pm.Active[1] = false;
    const ArrayGeometry g = EvaluateArrayGeometry(pm, 1);
    EXPECT_EQ(g.topLeft, 2);
    EXPECT_EQ(g.step, 60000.0);
}

// ---- fields -------------------------------------------------------------------------------------

TEST(RangeFields, StartOfTheRange) {
    struct Case {
        const char* typed;
        const char* from;
        const char* to;
        const char* message;
    };
    // 1234 events loaded, the range 1..100 before each entry.
    const Case cases[] = {
        {"2.6", "3", "100", ""},
        {"2.5", "2", "100", ""},  // half to even
        {"abc", "1", "100", "Ivalid input in the start of event region of interest. Resetting"},
        {"0", "1", "100", "Number of events should be positive. Resetting"},
        {"-7", "1", "100", "Number of events should be positive. Resetting"},
        {"5000", "1234", "1234", ""},
        {"150", "150", "150", ""},
    };
    for (const Case& c : cases) {
        ExpDataSettings exp;
        exp.euseEventsTo = TextValue{"100", 100};
        const CommitOutcome o = commitEventsFrom(exp, 1234, c.typed);
        EXPECT_EQ(o.text, c.from) << c.typed;
        EXPECT_EQ(exp.eUseEventsFrom.text, c.from) << c.typed;
        EXPECT_EQ(exp.euseEventsTo.text, c.to) << c.typed;
        EXPECT_EQ(o.message, c.message) << c.typed;
    }
}

TEST(RangeFields, EndOfTheRange) {
    struct Case {
        const char* typed;
        const char* from;
        const char* to;
        const char* message;
    };
    // 1234 events loaded, the range 50..100 before each entry.
    const Case cases[] = {
        {"99.5", "50", "100", ""},
        {"x", "50", "1234", "Ivalid input in the stop of event region of interest. Resetting"},
        {"0", "1", "1", "Number of events should be positive. Resetting"},
        {"99999", "50", "1234", ""},
        {"20", "20", "20", ""},
    };
    for (const Case& c : cases) {
        ExpDataSettings exp;
        exp.eUseEventsFrom = TextValue{"50", 50};
        exp.euseEventsTo = TextValue{"100", 100};
        const CommitOutcome o = commitEventsTo(exp, 1234, c.typed);
        EXPECT_EQ(o.text, c.to) << c.typed;
        EXPECT_EQ(exp.eUseEventsFrom.text, c.from) << c.typed;
        EXPECT_EQ(exp.euseEventsTo.text, c.to) << c.typed;
        EXPECT_EQ(o.message, c.message) << c.typed;
    }
}

TEST(ArrayFields, ToleranceAndStep) {
    struct Case {
        bool step;
        const char* typed;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {false, "5", "5", ""},
        {false, "100", "100", ""},
        {false, "x", "1", "Ivalid input in the tolerance value!"},
        {false, "0.5", "1", "Tolerance value should be in the range from 1 to 100"},
        {false, "101", "1", "Tolerance value should be in the range from 1 to 100"},
        {true, "??", "??", ""},
        {true, "0", "0", ""},
        {true, "25000.5", "25000.5", ""},
        {true, "-1", "??", "Ivalid input in the PMT center-to-center distance!"},
        {true, "far", "??", "Ivalid input in the PMT center-to-center distance!"},
    };
    for (const Case& c : cases) {
        ExpDataSettings exp;
        const CommitOutcome o = c.step ? commitStep(exp, c.typed) : commitTolerance(exp, c.typed);
        EXPECT_EQ(o.text, c.text) << c.typed;
        EXPECT_EQ(o.message, c.message) << c.typed;
    }
    ExpDataSettings exp;
    commitStep(exp, "25000.5");
    EXPECT_EQ(exp.eStep.value, 25000.5);
    commitStep(exp, "??");
    EXPECT_EQ(exp.eStep.value, kUnknownStep);
}

}  // namespace
}  // namespace zarp
