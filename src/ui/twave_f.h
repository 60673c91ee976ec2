#pragma once
// The optics window: emission spectrum, PM quantum efficiency and window, the output window's index
// and transmission, the drift grid model and the waveshifters in front of the PMs, with the displays
// of each curve. A view: every control forwards to the engine's rules and shows the outcome.

#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "core/field_rules.h"
#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

namespace zarp {

class TWaveF : public SatelliteWindow {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 422;
    static constexpr int kWideWidth = 652;  // with the waveshifter group

    TWaveF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Settings | Change::ParameterFile | Change::Lrf; }
    // The window closes when a parameter file is read.
    void refreshFor(Changes c) override;
    void bringUp(WindowPanel) override;

    QCheckBox* box(const QString& name) const { return boxes_.value(name); }
    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QLineEdit* shown(const QString& name) const { return shown_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QSpinBox* iInAngle() const { return iInAngle_; }
    QWidget* waveshifterGroup() const { return gbWaveshifter_; }

    // Handlers, named after their controls.
    bool commitEdit(NumericEdit* e);
    void boxClicked(const QString& name, bool checked);
    void loadClick(const QString& command);
    void displayClick(const QString& name);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QCheckBox* addBox(QLayout* l, const QString& caption, const QString& name);
    NumericEdit* addEdit(QLayout* l, const QString& name);
    QLineEdit* addShown(QLayout* l, const QString& name);
    QPushButton* addButton(QLayout* l, const QString& caption, const QString& name);
    void changed(const CommitOutcome& o);

    QMap<QString, QCheckBox*> boxes_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QLineEdit*> shown_;
    QMap<QString, QPushButton*> buttons_;
    QSpinBox* iInAngle_ = nullptr;
    QWidget* gbWaveshifter_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
