#include "core/rich_log.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zarp
