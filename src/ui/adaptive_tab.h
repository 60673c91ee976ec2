#pragma once
// The tab "     Adaptive algorithms     " of the experimental-data page: the iterative LRF and gain
// reconstruction from flood data with its settings, "Perform iterations" with its Stop, "Undo last
// iteration(s)" and the iteration gauge. The commands and the field rules are the engine's; the tab
// forwards the clicks and entries and shows the state.

#include <QCheckBox>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "session/run_state.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

namespace zarp {

class AdaptiveTab : public QWidget {
    Q_OBJECT
public:
    AdaptiveTab(RunState& state, WindowBus& bus, QWidget* parent = nullptr);
    static QString caption() { return "     Adaptive algorithms     "; }

    void refresh();

    // Brings a tab of the page to the front by its caption ("   Energy   ").
    std::function<void(const QString&)> selectTab;

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QPushButton* bPerformIterations() const { return bPerformIterations_; }
    QPushButton* sbStopIterations() const { return sbStopIterations_; }
    QPushButton* bUndoIteration() const { return bUndoIteration_; }
    QProgressBar* pbExp() const { return pbExp_; }

private:
    NumericEdit* addEdit(const QString& name, bool real);
    QCheckBox* addCheck(const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    void bPerformIterationsClick();

    RunState& state_;
    WindowBus& bus_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> checks_;
    QPushButton* bPerformIterations_ = nullptr;
    QPushButton* sbStopIterations_ = nullptr;
    QPushButton* bUndoIteration_ = nullptr;
    QProgressBar* pbExp_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
