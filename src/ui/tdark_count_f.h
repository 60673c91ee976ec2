#pragma once
// The dark-count calculator of SiPM arrays: the per-pixel, per-event probability from the dark-count
// rate of a PM and the integration time.

#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

namespace zarp {

class TDarkCountF : public SatelliteWindow {
    Q_OBJECT
public:
    TDarkCountF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Responses; }
    // Brought up by the main window's "Calculate": shows the stored texts first.
    void bringUp(WindowPanel) override;

    NumericEdit* eTotalRate() const { return eTotalRate_; }
    NumericEdit* eTime() const { return eTime_; }
    QLineEdit* eProb() const { return eProb_; }
    QPushButton* bCopy() const { return bCopy_; }

    // Commits a field; true when its text was accepted as typed.
    bool commitRate();
    bool commitTime();
    void bCopyClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Commits the field's text by its rule and puts the outcome into the field.
    bool commitEdit(NumericEdit* e);
    void showProbability();

    NumericEdit* eTotalRate_ = nullptr;
    NumericEdit* eTime_ = nullptr;
    QLineEdit* eProb_ = nullptr;
    QPushButton* bCopy_ = nullptr;
};

}  // namespace zarp
