// The log view follows the log piece by piece; what it shows must be what a view built from the whole
// log shows.

#include "ui/widgets/rich_log_view.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>

namespace zarp {
namespace {

// Block texts, tab stops and the colour and weight of every run.
std::string describe(const QTextDocument& d) {
    std::string out;
    for (QTextBlock b = d.begin(); b != d.end(); b = b.next()) {
        QString line = b.text() + " |";
        for (const auto& t : b.blockFormat().tabPositions()) line += QString(" %1").arg(t.position);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            line += QString(" [%1 %2 %3]")
                        .arg(f.text())
                        .arg(f.charFormat().foreground().color().name())
                        .arg(f.charFormat().fontWeight());
        }
        out += line.toStdString() + "\n";
    }
    return out;
}

RichLog::Block block(int n, uint32_t color, bool empty = false) {
    RichLog::Block b;
    if (empty) return b;
    b.tabs({30 + n});
    b.add("top " + std::to_string(n) + "\t", color, true).add("rest\n", 0x00FF00);
    b.tabs({70}).add("second " + std::to_string(n)).newline();
    return b;
}

TEST(RichLogView, FollowsInsertsAppendsAndClearsAsAFreshViewShowsThem) {
    RichLog log;
    RichLogView view(log, "re1");
    const auto check = [&](const char* step) {
        {
            RichLogView fresh(log, "fresh");
            EXPECT_EQ(describe(*view.document()), describe(*fresh.document())) << step;
        }
        log.onChanged = [&view] { view.refresh(); };  // the fresh view took the callback and let it go
    };
    log.insertAtTop(block(1, 0xFF0000));
    check("first at top");
    log.insertAtTop(block(2, 0x0000FF));
    log.append(block(3, 0));
    check("top and bottom");
    log.insertAtTop(block(4, 0, true));
    log.insertAtTop(block(5, 0xFF0000));
    check("an empty paragraph under a new top");
    log.append(block(6, 0, true));
    log.append(block(7, 0x0000FF));
    check("an empty paragraph at the bottom");
    log.clear();
    check("cleared");
    log.append(block(8, 0));
    log.insertAtTop(block(9, 0xFF0000));
    check("after the clear");
}

}  // namespace
}  // namespace zarp

namespace zarp {
namespace {

// The repeated-run report's header: each caption ends before the next tab stop in the view's own
// font, so the numbers below stand under their headers (fixed pixel stops put them a column off with
// a font wider than the one they were laid out for).
TEST(RichLogViewTabs, ReportHeadersFitBetweenTheirStops) {
    const std::vector<int> stops{20, 75, 130, 185, 240, 295};
    const char* headers[] = {"Actual, um", "Mean, um", "Sigma, um", "Resolution, um"};
    for (int pointSize : {8, 10, 12}) {
        RichLog log;
        RichLog::Block b;
        b.tabs(stops).add("\tActual, um\tMean, um\tSigma, um\tResolution, um").newline();
        log.insertAtTop(b);
        QFont font;
        font.setPointSize(pointSize);
        RichLogView view(log, "re1");
        view.setFont(font);
        const QTextBlock first = view.document()->begin();
        const auto tabs = first.blockFormat().tabPositions();
        ASSERT_EQ(tabs.size(), 6);
        const QFontMetricsF fm(view.font());
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(tabs[i].position + fm.horizontalAdvance(headers[i]), tabs[i + 1].position)
                << pointSize << " pt: " << headers[i];
    }
}

}  // namespace
}  // namespace zarp
