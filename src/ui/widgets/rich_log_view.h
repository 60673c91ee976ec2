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

private:
    void rebuild();
    RichLog& log_;
    RichLog::Growth shown_;  // what of the log the document holds
};

}  // namespace zarp
