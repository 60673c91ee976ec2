#pragma once
// The "Maximum Likelihood" and "Least Squares" groups of the algorithms window: the search zone and its
// start point, the fit's iteration limits, derivative range, step cap and energy estimate. The window
// places the two groups in its right column and forwards refresh and close.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QObject>

#include "session/run_state.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

namespace zarp {

class TAlgMlLsGroups : public QObject {
    Q_OBJECT
public:
    TAlgMlLsGroups(RunState& s, WindowBus& bus, QWidget* window);

    QGroupBox* mlGroup() const { return gbML_; }
    QGroupBox* lsGroup() const { return gbLS_; }
    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* cbStartFromCoG() const { return cbStartFromCoG_; }
    QCheckBox* cbContractingGrid() const { return cbContractingGrid_; }
    QComboBox* cbxEnergyLS() const { return cbxEnergyLS_; }
    QLabel* lSigmaBackground() const { return lSigmaBackground_; }

    // Shows the settings; the search zone is red after an enlargement during a run.
    void refresh();
    // Runs the validation of every field as leaving it would; false when one reported an error (the
    // window then stays open).
    bool validateAll();

private:
    NumericEdit* addEdit(QWidget* group, QFormLayout* f, const QString& label, const QString& name,
                         const QString& unit = {});
    // Commits one field; returns the message shown (empty for none).
    std::string commit(NumericEdit* e);

    RunState& s_;
    WindowBus& bus_;  // settings of the groups that other windows show
    QWidget* window_;
    QGroupBox* gbML_ = nullptr;
    QGroupBox* gbLS_ = nullptr;
    QMap<QString, NumericEdit*> edits_;
    QCheckBox* cbStartFromCoG_ = nullptr;
    QCheckBox* cbContractingGrid_ = nullptr;
    QComboBox* cbxEnergyLS_ = nullptr;
    QLabel* lSigmaBackground_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
