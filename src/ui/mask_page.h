#pragma once
// The controls of the page "    Neutron mask   " below its event count: "GENERATE neutrons" and
// "Stop" with the gauge, the registered-event counter, "Clear events", the PM-hits logger, the
// binned save and its bounds, "Save reconstruction", and the button to the mask window.

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "session/run_state.h"
#include "session/simulation_commands.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

namespace zarp {

class MaskPage : public QWidget {
    Q_OBJECT
public:
    MaskPage(RunState& state, WindowBus& bus, QWidget* parent = nullptr);

    // The hooks of the main window's runs (redraw, flashing verbosity, marks).
    std::function<SimulationHooks()> runHooks;

    void refresh();

    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QLineEdit* shown(const QString& name) const { return shown_.value(name); }
    QProgressBar* gauge() const { return pbMask_; }

    void generate();
    void toggleLogger(bool on);

private:
    SimulationHooks hooks();
    QPushButton* addButton(QBoxLayout* l, const QString& caption, const QString& name);
    bool commitEdit(NumericEdit* e);

    RunState& state_;
    WindowBus& bus_;
    QMap<QString, QPushButton*> buttons_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> checks_;
    QMap<QString, QLineEdit*> shown_;
    QProgressBar* pbMask_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
