#pragma once
// Shows a RichLog: coloured and bold runs, tab stops, newest paragraph at the top.

#include <QTextEdit>

#include "core/rich_log.h"

namespace zarp {

class RichLogView : public QTextEdit {
    Q_OBJECT
public:
    RichLogView(RichLog& log, const QString& name, QWidget* parent = nullptr);
    ~RichLogView() override;
    void refresh();

    // The log's tab stops are laid out for a font whose average character is 5 pixels wide (96 dpi);
    // a wider font spreads them by its own width, so a report's columns stay under their headers.
    static constexpr double kLayoutCharWidth = 5.0;
    static double tabScaleFor(const QFont& font);
    double tabScale() const { return tabScale_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void rebuild();
    double tabScale_ = 1.0;
    RichLog& log_;
    RichLog::Growth shown_;  // what of the log the document holds
};

}  // namespace zarp
