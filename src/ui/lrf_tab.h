#pragma once
// The tab "    LRF    " of the experimental-data page: the shaping LRF (from a file or taken over from
// the simulation), the LRFs loaded for the next iteration, "Save LRF(s)", the choice between one LRF
// for all PMs and one per PM, and the scale to an average energy of 1. The commands are the engine's;
// the tab forwards the clicks and shows the state.

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "session/lrf_file_commands.h"
#include "session/run_state.h"
#include "ui/window_bus.h"

namespace zarp {

class LrfTab : public QWidget {
    Q_OBJECT
public:
    LrfTab(RunState& state, WindowBus& bus, QWidget* parent = nullptr);
    static QString caption() { return "    LRF    "; }

    // Shows the state: the shaping LRF, the model boxes, the enabled states.
    void refresh();

    // "Use simulated" without a simulated LRF brings up the "  Single point  " tab of the simulation
    // page (the algorithms window comes up through the bus).
    std::function<void()> showSimulationLrf;

    // The place beside "Save LRF(s)" where "Undo last iteration(s)" goes.
    QBoxLayout* undoSlot() const { return undoSlot_; }

    QPushButton* bLoadResponse() const { return bLoadResponse_; }
    QPushButton* bUseSimulatedLRF() const { return bUseSimulatedLRF_; }
    QPushButton* button13() const { return Button13_; }
    QPushButton* bSaveIterResponse() const { return bSaveIterResponse_; }
    QPushButton* bSetAvE1() const { return bSetAvE1_; }
    QGroupBox* gbSetAvEn1() const { return gbSetAvEn1_; }
    QCheckBox* cbUseOneResponse() const { return cbUseOneResponse_; }
    QCheckBox* cbIndividualResponses() const { return cbIndividualResponses_; }
    QLabel* lRespready() const { return lRespready_; }
    QLineEdit* eLRFfilename() const { return eLRFfilename_; }
    QLineEdit* eMaxIndex() const { return eMaxIndex_; }

private:
    void finish(const LrfCommandOutcome& o);
    void chooseModel(bool individual, bool on);

    RunState& state_;
    WindowBus& bus_;
    QLabel* lRespready_ = nullptr;
    QLineEdit* eLRFfilename_ = nullptr;
    QLineEdit* eMaxIndex_ = nullptr;
    QPushButton* bLoadResponse_ = nullptr;
    QPushButton* bUseSimulatedLRF_ = nullptr;
    QPushButton* Button13_ = nullptr;
    QPushButton* bSaveIterResponse_ = nullptr;
    QBoxLayout* undoSlot_ = nullptr;
    QCheckBox* cbUseOneResponse_ = nullptr;
    QCheckBox* cbIndividualResponses_ = nullptr;
    QGroupBox* gbSetAvEn1_ = nullptr;
    QPushButton* bSetAvE1_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
