#pragma once
// "Proton and triton energy deposition": stopping in CF4 and He-3, the longitudinal and lateral
// straggling of the two capture products with their unit, and the three displays of the tracks (the
// energy deposition and the centroid distribution in the graph window, the footprint in "Sim"). A
// view: every control forwards to the engine's track rules and shows the outcome.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>

#include "core/field_rules.h"
#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

class QGridLayout;

namespace zarp {

class TTrackF : public SatelliteWindow {
    Q_OBJECT
public:
    TTrackF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Capture | Change::Settings | Change::ParameterFile; }
    void bringUp(WindowPanel) override;

    QCheckBox* box(const QString& name) const { return boxes_.value(name); }
    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QComboBox* coStragglingUnits() const { return units_; }
    // The labels that name the straggling unit.
    QList<QLabel*> unitLabels() const { return unitLabels_; }

    // Handlers, named after their controls.
    bool commitEdit(NumericEdit* e);
    void boxClicked(const QString& name, bool checked);
    void coStragglingUnitsChange(int index);
    void bShowEnDepClick();
    void bShowCentroidsClick();
    void bShowFootClick();

protected:
    // Shown or activated, the window shows the values of the settings of the moment.
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QCheckBox* addBox(const QString& caption, const QString& name);
    NumericEdit* addEdit(QGridLayout* g, int row, int col, const QString& caption, const QString& name,
                         bool real);
    QPushButton* addButton(const QString& caption, const QString& name);
    QLabel* addUnitLabel();
    void changed(const CommitOutcome& o);

    QMap<QString, QCheckBox*> boxes_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QPushButton*> buttons_;
    QComboBox* units_ = nullptr;
    QList<QLabel*> unitLabels_;
    bool refreshing_ = false;
};

}  // namespace zarp
