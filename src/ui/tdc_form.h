#pragma once
// "Sptial distortion corrections": how the area scan measures the local stretch of the
// reconstruction (the neighbouring grid nodes, or additional steps of a given offset and event count
// around each node) and the definition of the distortion coefficient. A view: every control forwards
// to the engine's rules and shows the outcome.

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"

namespace zarp {

class TDCform : public SatelliteWindow {
    Q_OBJECT
public:
    TDCform(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    // iNN sets the offset events; a parameter file sets every field.
    Changes shows() const override { return Change::Settings | Change::ParameterFile | Change::Results; }
    void bringUp(WindowPanel) override;

    NumericEdit* seAreaCross() const { return seAreaCross_; }
    NumericEdit* seCrossEvents() const { return seCrossEvents_; }
    QListWidget* lbAreaDist() const { return lbAreaDist_; }
    QPushButton* Button1() const { return Button1_; }
    QPlainTextEdit* Memo1() const { return Memo1_; }

    // Handlers, named after their controls.
    bool commitEdit(NumericEdit* e);
    void lbAreaDistClick(int item);
    void Button1Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    NumericEdit* seAreaCross_ = nullptr;
    NumericEdit* seCrossEvents_ = nullptr;
    QListWidget* lbAreaDist_ = nullptr;
    QPushButton* Button1_ = nullptr;
    QPlainTextEdit* Memo1_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
