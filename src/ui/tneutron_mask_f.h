#pragma once
// The "Neutron Mask" window: loads the mask picture, places it on the detector (centre, scale,
// rotation), chooses how the detector view shows it, and hands the mask to the view's mask mode.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include "session/simulation_commands.h"
#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

namespace zarp {

class TNeutronMaskF : public SatelliteWindow {
    Q_OBJECT
public:
    TNeutronMaskF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Settings | Change::DetectorView | Change::ParameterFile; }

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QComboBox* showType() const { return cbMaskShowType_; }
    QLineEdit* fileName() const { return eMaskFile_; }

    // Commits a field by its rule; true when the text was accepted as typed.
    bool commitEdit(NumericEdit* e);
    void loadClick();
    void loadFrom(const QString& path);
    void removeClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    SimulationHooks hooks();
    NumericEdit* addEdit(QFormLayout* f, const QString& caption, const QString& name, bool real,
                         const QString& unit);
    QPushButton* addButton(QBoxLayout* l, const QString& caption, const QString& name);

    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QPushButton*> buttons_;
    QMap<QString, QCheckBox*> checks_;
    QComboBox* cbMaskShowType_ = nullptr;
    QLineEdit* eMaskFile_ = nullptr;
    bool refreshing_ = false;
    bool pendingReset_ = false;  // a field had to be reset: the window stays open until it is fixed
};

}  // namespace zarp
