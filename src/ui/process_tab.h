#pragma once
// The tab "    Reconstruct events    " of the experimental-data page: the algorithm of data
// processing, "Process data" with its Stop, the detailed log, the running list of average
// chi-squares and "Save reconstruction data". The commands are the engine's; the tab forwards the
// clicks and shows the state.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "session/run_state.h"
#include "ui/window_bus.h"

namespace zarp {

class EventMapGroup;

class ProcessTab : public QWidget {
    Q_OBJECT
public:
    ProcessTab(RunState& state, WindowBus& bus, QWidget* parent = nullptr);

    // Shows the state: the algorithm boxes, the list, the enabled states.
    void refresh();

    // Brings a tab of the page to the front by its caption ("    LRF    ", "   Energy   ").
    std::function<void(const QString&)> selectTab;

    QCheckBox* cbUseOnlyCoG() const { return cbUseOnlyCoG_; }
    QCheckBox* cbUseML() const { return cbUseML_; }
    QCheckBox* cbUseLS() const { return cbUseLS_; }
    QPushButton* bProcessIterationData() const { return bProcessIterationData_; }
    QPushButton* spStopProcess() const { return spStopProcess_; }
    EventMapGroup* eventMaps() const { return maps_; }

private:
    void chooseMethod(int method, bool on);
    void bProcessIterationDataClick();

    RunState& state_;
    WindowBus& bus_;
    QCheckBox* cbUseOnlyCoG_ = nullptr;
    QCheckBox* cbUseML_ = nullptr;
    QCheckBox* cbUseLS_ = nullptr;
    QCheckBox* cbDetailedProcessLog_ = nullptr;
    QPushButton* bGotoAlgSetup_ = nullptr;
    QPushButton* bProcessIterationData_ = nullptr;
    QPushButton* spStopProcess_ = nullptr;
    QPushButton* bSaveReconstruction_ = nullptr;
    QListWidget* Memo1_ = nullptr;
    EventMapGroup* maps_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
