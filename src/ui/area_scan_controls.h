#pragma once
// The area-scan controls of the main window's page "   Area  ": STOP, "Evaluate reconstruction",
// the display choices of the maps on the detector view, the save and load buttons of the map files,
// "Apply correction field" with its failure count. "SIMULATE over area" stays
// with the page (the main window enables it with the other run buttons) and calls simulate().

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QWidget>

#include "session/area_scan_commands.h"
#include "session/run_state.h"
#include "ui/window_bus.h"

namespace zarp {

class AreaScanControls : public QWidget {
    Q_OBJECT
public:
    AreaScanControls(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    // "SIMULATE over area" with the page's run hooks.
    void simulate(const SimulationHooks& hooks);
    // Shows the state again (the page calls it when it refreshes).
    void refresh();

    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QComboBox* ListBox3() const { return ListBox3_; }

private:
    QPushButton* addButton(QBoxLayout* l, const QString& caption, const QString& name);
    QCheckBox* addCheck(QBoxLayout* l, const QString& caption, const QString& name, bool* setting);
    AreaScanHooks hooks(const SimulationHooks& sim);
    void done();

    RunState& state_;
    WindowBus& bus_;
    QMap<QString, QPushButton*> buttons_;
    QMap<QString, QCheckBox*> checks_;
    QComboBox* ListBox3_ = nullptr;
    QLineEdit* Edit21_ = nullptr;
    QLineEdit* eCorrFileName_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
