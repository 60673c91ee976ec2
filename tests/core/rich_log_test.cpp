#include "core/rich_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarp {
namespace {

TEST(RichLog, NewestBlockOnTopInItsOwnOrder) {
    RichLog log;
    int changes = 0;
    log.onChanged = [&] { ++changes; };
    RichLog::Block a;
    a.add("first line").newline();
    log.insertAtTop(a);
    RichLog::Block b;
    b.tabs({100, 200}).add("X:\t", 0xFF0000, true).add("12").newline().add("second");
    log.insertAtTop(b);
    EXPECT_EQ(log.plainText(), "X:\t12\nsecond\nfirst line");
    ASSERT_EQ(log.paragraphs().size(), 3u);
    EXPECT_EQ(log.paragraphs()[0].tabStops, (std::vector<int>{100, 200}));
    EXPECT_EQ(log.paragraphs()[1].tabStops, (std::vector<int>{100, 200}));
    EXPECT_TRUE(log.paragraphs()[0].runs[0].bold);
    EXPECT_EQ(changes, 2);
}

TEST(RichLog, RtfCarriesColoursBoldTabsAndEscapes) {
    RichLog log;
    RichLog::Block b;
    b.tabs({80}).add("a{b}\\c\td", 0x0000FF, true).add(" \xC2\xB5m").newline();
    log.append(b);
    std::string rtf = log.toRtf();
    EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green0\\blue255;\\red0\\green0\\blue0;}"), std::string::npos);
    EXPECT_NE(rtf.find("\\pard\\tx1200 "), std::string::npos);
    EXPECT_NE(rtf.find("\\cf1\\b a\\{b\\}\\\\c\\tab d"), std::string::npos);
    EXPECT_NE(rtf.find("\\u181?m"), std::string::npos);  // micro sign
    EXPECT_EQ(rtf.back(), '\n');
}

// The whole log written out from its paragraphs in one go: colour table in order of first appearance
// from the top, one \\pard line per paragraph.
std::string rtfOfWholeLog(const std::vector<LogParagraph>& paras) {
    std::vector<uint32_t> colors;
    for (const auto& p : paras)
        for (const auto& r : p.runs)
            if (std::find(colors.begin(), colors.end(), r.color) == colors.end()) colors.push_back(r.color);
    if (colors.empty()) colors.push_back(0);
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n{\\colortbl ;";
    for (uint32_t c : colors)
        out += "\\red" + std::to_string(c >> 16) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
               std::to_string(c & 0xFF) + ";";
    out += "}\r\n\\viewkind4\\uc1\\f0\\fs20\r\n";
    for (const auto& p : paras) {
        out += "\\pard";
        for (int t : p.tabStops) out += "\\tx" + std::to_string(t * 15);
        out += ' ';
        for (const auto& r : p.runs) {
            out += "\\cf" +
                   std::to_string(std::find(colors.begin(), colors.end(), r.color) - colors.begin() + 1);
            out += r.bold ? "\\b " : "\\b0 ";
            for (char ch : r.text) {
                if (ch == '\\' || ch == '{' || ch == '}') out += '\\';
                if (ch == '\t')
                    out += "\\tab ";
                else
                    out += ch;
            }
        }
        out += "\\par\r\n";
    }
    return out + "}\r\n";
}

// A session's log saved after every change, against the whole log written out anew each time. The
// steps cover a colour table that keeps its numbers (reports that open with black), one that is
// renumbered from the top (a block of red only, a new first colour), colours added at the bottom,
// blocks of one empty paragraph and a clear.
TEST(RichLog, SavedFileAfterEveryChangeIsTheWholeLogWrittenAnew) {
    struct Step {
        enum { Top, Bottom, Clear } op;
        uint32_t firstColor, secondColor;
        bool empty = false;
    };
    const Step steps[] = {
        {Step::Top, 0, 0},           {Step::Top, 0, 0xFF0000},
        {Step::Top, 0, 0x0000FF},    {Step::Top, 0xFF0000, 0xFF0000},
        {Step::Bottom, 0x008000, 0}, {Step::Top, 0x123456, 0},
        {Step::Top, 0, 0, true},     {Step::Bottom, 0, 0, true},
        {Step::Top, 0, 0xFF0000},    {Step::Clear, 0, 0},
        {Step::Top, 0x0000FF, 0},    {Step::Bottom, 0, 0xFF0000},
    };
    TempDir dir;
    const std::string path = (dir.path() / "autolog1.rtf").string();
    RichLog log;
    std::vector<LogParagraph> expected;
    int n = 0;
    for (const Step& st : steps) {
        RichLog::Block b;
        if (!st.empty) {
            b.tabs({40 + n, 90});
            b.add("Run {" + std::to_string(n) + "}\t", st.firstColor, n % 2 == 0);
            b.add("x\\y\r\n", st.secondColor, true);
            b.add("second\tline of " + std::to_string(n), st.secondColor).newline();
        }
        auto paras = b.paragraphs();
        if (paras.size() > 1 && paras.back().runs.empty()) paras.pop_back();
        if (st.op == Step::Top) {
            log.insertAtTop(b);
            expected.insert(expected.begin(), paras.begin(), paras.end());
        } else if (st.op == Step::Bottom) {
            log.append(b);
            expected.insert(expected.end(), paras.begin(), paras.end());
        } else {
            log.clear();
            expected.clear();
        }
        ASSERT_TRUE(log.saveRtf(path));
        const std::string want = rtfOfWholeLog(expected);
        ASSERT_EQ(dir.read("autolog1.rtf"), want) << "after step " << n;
        ASSERT_EQ(log.toRtf(), want) << "after step " << n;
        ++n;
    }
}

}  // namespace
}  // namespace zarp
