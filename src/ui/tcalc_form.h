#pragma once
// "Photons per neutron": the light yield of an event estimated from the gas-detector chain, and the
// smearing of the yield from event to event.

#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

class QFormLayout;

namespace zarp {

class TCalcForm : public SatelliteWindow {
    Q_OBJECT
public:
    TCalcForm(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    ~TCalcForm() override { silenceNumericEdits(this); }

    // Shows the settings, the current iNE and the estimate.
    void refresh() override;
    // The main window's smearing switch; a parameter file read closes the window.
    Changes shows() const override { return Change::Yield | Change::ParameterFile; }
    void refreshFor(Changes c) override;
    void bringUp(WindowPanel) override;

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    QLineEdit* eResult() const { return eResult_; }
    QLineEdit* eCurrentNumPhot() const { return eCurrentNumPhot_; }
    QCheckBox* cbActivateSmearing() const { return cbActivateSmearing_; }

    void bCalculateClick();        // "="
    void Button1Click();           // "Accept"
    void bSuggestPhElClick();      // "Suggest"
    void bSuggestSmearingClick();  // "Suggest width"
    void Button2Click();           // "Test generator"

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    NumericEdit* addEdit(QFormLayout* f, const QString& label, const QString& name);
    QPushButton* addButton(const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    void typingStarted(NumericEdit* e);
    void settingsChanged();

    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QPushButton*> buttons_;
    QLineEdit* eResult_ = nullptr;
    QLineEdit* eCurrentNumPhot_ = nullptr;
    QCheckBox* cbActivateSmearing_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
