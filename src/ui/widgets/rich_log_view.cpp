#include "ui/widgets/rich_log_view.h"

#include <QTextBlock>
#include <QTextCursor>

namespace zarp {

RichLogView::RichLogView(RichLog& log, const QString& name, QWidget* parent) : QTextEdit(parent), log_(log) {
    setObjectName(name);
    setReadOnly(true);
    setLineWrapMode(QTextEdit::NoWrap);
    log_.onChanged = [this] { refresh(); };
    refresh();
}

RichLogView::~RichLogView() {
    log_.onChanged = nullptr;
}

void RichLogView::refresh() {
    clear();
    QTextCursor c(document());
    bool first = true;
    for (const auto& p : log_.paragraphs()) {
        QTextBlockFormat bf;
        QList<QTextOption::Tab> tabs;
        for (int t : p.tabStops) tabs.append(QTextOption::Tab(t, QTextOption::LeftTab));
        bf.setTabPositions(tabs);
        if (first)
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf);
        first = false;
        for (const auto& r : p.runs) {
            QTextCharFormat cf;
            cf.setForeground(QColor((r.color >> 16) & 0xFF, (r.color >> 8) & 0xFF, r.color & 0xFF));
            cf.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
            c.insertText(QString::fromStdString(r.text), cf);
        }
    }
    moveCursor(QTextCursor::Start);
}

}  // namespace zarp
