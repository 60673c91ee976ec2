/*
 * Edits the amplifier deviation, the ADC bits and the ignored low bits, and shows the increment
 * and maximum count that follow from them. Each control commits its text by name into the shared
 * optics settings, and showDerived() then reads those settings back. refresh() goes the other way,
 * from settings to controls, with the spin boxes' signals blocked.
 */
#include "ui/telectronics_form.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "optics/pm_response.h"
#include "session/electronics_fields.h"

namespace zarp {

TElectronicsForm::TElectronicsForm(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TElectronicsForm", "Read-Out electronics", parent) {
    auto* f = new QFormLayout(this);
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName("Edit1");
    f->addRow("Amplifier standard deviation:", edit1_);
    adcBits_ = new QSpinBox(this);
    adcBits_->setObjectName("iADCbits");
    // A new spin box holds 0, so this range moves it to 8 and emits valueChanged. The connections
    // are made further down so that this does not overwrite the stored setting.
    adcBits_->setRange(8, 18);
    f->addRow("ADC bits:", adcBits_);
    digStep_ = new QSpinBox(this);
    digStep_->setObjectName("iDigStep");
    digStep_->setRange(0, 12);
    f->addRow("Ignored low bits:", digStep_);
    increment_ = new QLineEdit(this);
    increment_->setObjectName("eIncrement");
    increment_->setReadOnly(true);
    f->addRow("Increment:", increment_);
    maxCount_ = new QLineEdit(this);
    maxCount_->setObjectName("eMaxCount");
    maxCount_->setReadOnly(true);
    f->addRow("Maximum count:", maxCount_);
    auto* buttons = new QHBoxLayout;
    auto* calibrate = new QPushButton("Calibrate gains", this);
    calibrate->setObjectName("bCalibrateGains");  // no action
    buttons->addWidget(calibrate);
    auto* stop = new QPushButton("Stop", this);
    stop->setObjectName("bStop");
    buttons->addWidget(stop);
    f->addRow(buttons);

    connect(edit1_, &QLineEdit::editingFinished, this,
            [this] { commitElectronicsField(state_, "Edit1", edit1_->text().toStdString()); });
    connect(adcBits_, &QSpinBox::valueChanged, this, [this](int v) {
        // The commit comes first because showDerived() reads the state and not the spin box.
        commitElectronicsField(state_, "iADCbits", std::to_string(v));
        showDerived();
    });
    connect(digStep_, &QSpinBox::valueChanged, this, [this](int v) {
        commitElectronicsField(state_, "iDigStep", std::to_string(v));
        showDerived();
    });
    connect(stop, &QPushButton::clicked, this, [this] { state_.optics.ElectronicsStop = true; });
    refresh();
    resize(300, 220);
}

void TElectronicsForm::showDerived() {
    // The increment depends on the ignored bits alone, while the maximum count needs both
    // settings.
    increment_->setText(QString::number(ElectronicsIncrement(state_.optics.iDigStep)));
    maxCount_->setText(QString::number(ElectronicsMaxCount(state_.optics.iADCbits, state_.optics.iDigStep)));
}

void TElectronicsForm::refresh() {
    // Without the blockers, setValue() would commit the values just read. The line edit needs
    // none, as setText() does not emit editingFinished.
    const QSignalBlocker b1(adcBits_), b2(digStep_);
    edit1_->setText(QString::fromStdString(state_.optics.ElectronicsSigma));
    adcBits_->setValue(state_.optics.iADCbits);
    digStep_->setValue(state_.optics.iDigStep);
    showDerived();
}

}  // namespace zarp
