#pragma once
// "Neutron capture and electron drift": the neutron beam (a monochromatic parallel beam or point
// source, or the records of a neutron event file) with the capture values it gives, and the drift of
// the primary electrons (speed, transverse diffusion and their look-ups) with the gas quantities. A
// view: every control forwards to the engine's drift rules and shows the outcome.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>

#include "core/field_rules.h"
#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

class QGridLayout;

namespace zarp {

class TDriftForm : public SatelliteWindow {
    Q_OBJECT
public:
    TDriftForm(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    // Gas, gap and light-yield settings of other windows change what this one shows.
    Changes shows() const override {
        return Change::Capture | Change::Settings | Change::Yield | Change::ParameterFile;
    }
    void bringUp(WindowPanel) override;

    QCheckBox* box(const QString& name) const { return boxes_.value(name); }
    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QLineEdit* shown(const QString& name) const { return shown_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QTabWidget* pcMonoType() const { return monoType_; }
    QComboBox* cbDistUnits() const { return distUnits_; }

    // Handlers, named after their controls.
    bool commitEdit(NumericEdit* e);
    void boxClicked(const QString& name, bool checked);
    void pcMonoTypeChange(int page);
    void cbDistUnitsChange(int index);
    void SpeedButton1Click();  // "Test neutron generator"
    void bRecDriftVfromCF4Click();
    void bRecDriftVfromHe50CF4Click();
    void bRecDtFromPurCF4Click();
    void bSetCalcClick();
    void bSetPhPerPrElClick();

protected:
    // Shown or activated, the window shows the values of the settings of the moment.
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QCheckBox* addBox(const QString& caption, const QString& name);
    NumericEdit* addEdit(QGridLayout* g, int row, const QString& caption, const QString& name, bool real,
                         const QString& unit = {});
    QLineEdit* addShown(QGridLayout* g, int row, const QString& caption, const QString& name,
                        const QString& unit = {});
    QPushButton* addButton(const QString& caption, const QString& name);
    void changed(const CommitOutcome& o);
    void commandDone(const std::string& message);

    QMap<QString, QCheckBox*> boxes_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QLineEdit*> shown_;
    QMap<QString, QPushButton*> buttons_;
    QTabWidget* monoType_ = nullptr;
    QComboBox* distUnits_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
