#pragma once
// "Read-Out electronics": amplifier noise and ADC settings kept with the parameters. The simulated
// signals do not use them.

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui/satellite_window.h"

namespace zarp {

class TElectronicsForm : public SatelliteWindow {
    Q_OBJECT
public:
    TElectronicsForm(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Responses; }

    QLineEdit* Edit1() const { return edit1_; }
    QSpinBox* iADCbits() const { return adcBits_; }
    QSpinBox* iDigStep() const { return digStep_; }
    QLineEdit* eIncrement() const { return increment_; }
    QLineEdit* eMaxCount() const { return maxCount_; }

private:
    void showDerived();

    QLineEdit* edit1_ = nullptr;
    QSpinBox* adcBits_ = nullptr;
    QSpinBox* digStep_ = nullptr;
    QLineEdit* increment_ = nullptr;
    QLineEdit* maxCount_ = nullptr;
};

}  // namespace zarp
