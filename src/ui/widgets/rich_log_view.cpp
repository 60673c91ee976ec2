#include "ui/widgets/rich_log_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace zarp {

namespace {

QTextBlockFormat blockFormatOf(const LogParagraph& p, double scale) {
    QTextBlockFormat bf;
    QList<QTextOption::Tab> tabs;
    for (int t : p.tabStops) tabs.append(QTextOption::Tab(t * scale, QTextOption::LeftTab));
    bf.setTabPositions(tabs);
    return bf;
}

void insertRuns(QTextCursor& c, const LogParagraph& p) {
    for (const auto& r : p.runs) {
        QTextCharFormat cf;
        cf.setForeground(QColor((r.color >> 16) & 0xFF, (r.color >> 8) & 0xFF, r.color & 0xFF));
        cf.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
        c.insertText(QString::fromStdString(r.text), cf);
    }
}

}  // namespace

RichLogView::RichLogView(RichLog& log, const QString& name, QWidget* parent) : QTextEdit(parent), log_(log) {
    setObjectName(name);
    setReadOnly(true);
    setLineWrapMode(QTextEdit::NoWrap);
    // The log only grows; an undo history of it would keep a second copy of every report.
    document()->setUndoRedoEnabled(false);
    log_.onChanged = [this] { refresh(); };
    tabScale_ = tabScaleFor(font());
    rebuild();
}

double RichLogView::tabScaleFor(const QFont& font) {
    return std::max(1.0, QFontMetricsF(font).averageCharWidth() / kLayoutCharWidth);
}

void RichLogView::changeEvent(QEvent* e) {
    QTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        tabScale_ = tabScaleFor(font());
        rebuild();
    }
}

RichLogView::~RichLogView() {
    log_.onChanged = nullptr;
}

// A report of a long session's log costs its own length: only the paragraphs the log gained since
// the last refresh are put into the document, at the top or at the bottom.
void RichLogView::refresh() {
    const RichLog::Growth g = log_.growth();
    if (g.clears != shown_.clears || g.atTop < shown_.atTop || g.atBottom < shown_.atBottom ||
        shown_.atTop + shown_.atBottom == 0) {
        rebuild();
        return;
    }
    const auto& paras = log_.paragraphs();
    const size_t newTop = g.atTop - shown_.atTop;
    const size_t newBottom = g.atBottom - shown_.atBottom;
    if (newTop > 0) {
        // Each new paragraph takes over the first block's start; a block break after it hands the
        // old text on, and the last break gives the old first paragraph its own format back.
        QTextCursor c(document());
        c.movePosition(QTextCursor::Start);
        const QTextBlockFormat oldFirst = c.blockFormat();
        c.setBlockFormat(blockFormatOf(paras[0], tabScale_));
        for (size_t i = 0; i < newTop; ++i) {
            insertRuns(c, paras[i]);
            c.insertBlock(i + 1 < newTop ? blockFormatOf(paras[i + 1], tabScale_) : oldFirst);
        }
    }
    if (newBottom > 0) {
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        for (size_t i = paras.size() - newBottom; i < paras.size(); ++i) {
            c.insertBlock(blockFormatOf(paras[i], tabScale_));
            insertRuns(c, paras[i]);
        }
    }
    shown_ = g;
    moveCursor(QTextCursor::Start);
}

void RichLogView::rebuild() {
    clear();
    QTextCursor c(document());
    bool first = true;
    for (const auto& p : log_.paragraphs()) {
        if (first)
            c.setBlockFormat(blockFormatOf(p, tabScale_));
        else
            c.insertBlock(blockFormatOf(p, tabScale_));
        first = false;
        insertRuns(c, p);
    }
    shown_ = log_.growth();
    moveCursor(QTextCursor::Start);
}

}  // namespace zarp
