#pragma once
// The page "  Single event  " of the experimental-data pages: one event of the loaded file chosen by
// its number, its reconstruction by CoG, ML, LS(ml) and LS(fit) in the coloured log, the verdicts of
// the filters, and the boxes that choose the energy plot and the map drawn on the detector view. The
// commands are the engine's; the page forwards the edits and clicks and shows the state.

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "session/run_state.h"
#include "session/single_event_commands.h"
#include "ui/window_bus.h"

namespace zarp {

class NumericEdit;
class RichLogView;

class SingleEventPage : public QWidget {
    Q_OBJECT
public:
    SingleEventPage(RunState& state, WindowBus& bus, QWidget* parent = nullptr);
    static QString caption() { return "  Single event  "; }

    // Shows the state: the fields, boxes, labels and the log.
    void refresh();

    NumericEdit* seEventNumber() const { return seEventNumber_; }
    QPushButton* bRefresh() const { return bRefresh_; }
    QCheckBox* box(const QString& name) const { return boxes_.value(name); }
    QLabel* label(int i) const { return labels_[static_cast<size_t>(i)]; }
    RichLogView* log() const { return reSingleEvent_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void commit(NumericEdit* e);
    void clickBox(const QString& name, bool on);
    void readAndRefresh();
    void analyse();

    RunState& state_;
    WindowBus& bus_;
    NumericEdit* seEventNumber_ = nullptr;
    NumericEdit* eEnScaleFactor_ = nullptr;
    QPushButton* bRefresh_ = nullptr;
    QMap<QString, QCheckBox*> boxes_;
    std::array<QLabel*, kSingleEventLabels> labels_{};
    RichLogView* reSingleEvent_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
