/*
 * Lets the user choose the reconstruction method, process the data, stop that processing and save
 * the result. Clicks change state_.process directly or through engine commands, and refresh() then
 * writes the state back into the widgets. While it does so, refreshing_ is set, and the toggle
 * handlers return without acting. Outcomes that call for another tab are passed on through
 * selectTab, and changes go out over the bus.
 */
#include "ui/process_tab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "processing/process_state.h"
#include "reconstruction/cog.h"
#include "session/command_guard.h"
#include "session/process_commands.h"
#include "ui/event_map_group.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

ProcessTab::ProcessTab(RunState& state, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    setObjectName("tsReconstructEvents");
    auto* l = new QVBoxLayout(this);

    auto* gbAlg = new QGroupBox("Reconstruction algorithm:");
    gbAlg->setObjectName("gbRecAlgorithm");
    auto* la = new QHBoxLayout(gbAlg);
    // Makes one method box. The method number is captured by value because the connection outlives
    // this call.
    auto box = [&](const QString& caption, const QString& name, int method) {
        auto* c = new QCheckBox(caption);
        c->setObjectName(name);
        la->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this, method](bool on) { chooseMethod(method, on); });
        return c;
    };
    cbUseOnlyCoG_ = box("CoG", "cbUseOnlyCoG", kCenterOfGravity);
    cbUseML_ = box("ML", "cbUseML", kMaximumLikelihood);
    cbUseLS_ = box("LS", "cbUseLS", kLeastSquares);
    bGotoAlgSetup_ = new QPushButton("Setup");
    bGotoAlgSetup_->setObjectName("bGotoAlgSetup");
    la->addWidget(bGotoAlgSetup_);
    la->addStretch();
    connect(bGotoAlgSetup_, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TAlgForm); });
    l->addWidget(gbAlg);

    auto* run = new QHBoxLayout;
    bProcessIterationData_ = new QPushButton("Process data");
    bProcessIterationData_->setObjectName("bProcessIterationData");
    spStopProcess_ = new QPushButton("Stop");
    spStopProcess_->setObjectName("spStopProcess");
    spStopProcess_->setCheckable(true);
    cbDetailedProcessLog_ = new QCheckBox("Show detailed log");
    cbDetailedProcessLog_->setObjectName("cbDetailedProcessLog");
    run->addWidget(bProcessIterationData_);
    run->addWidget(spStopProcess_);
    run->addWidget(cbDetailedProcessLog_);
    run->addStretch();
    l->addLayout(run);
    connect(bProcessIterationData_, &QPushButton::clicked, this, &ProcessTab::bProcessIterationDataClick);
    // Pressed during a run, the button stays down until the run sees it at its next check.
    connect(spStopProcess_, &QPushButton::toggled, this, [this](bool down) {
        // Writes the flag both when the button goes down and when the user releases it again, so a
        // second click withdraws the request.
        if (!refreshing_) state_.process.spStopProcess = down;
    });
    connect(cbDetailedProcessLog_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) state_.process.cbDetailedProcessLog = on;
    });

    auto* heading = new QLabel(kChiSquareHeading);
    heading->setObjectName("lChiSquare");
    l->addWidget(heading);
    Memo1_ = new QListWidget;
    Memo1_->setObjectName("Memo1");
    Memo1_->setToolTip(kChiSquareHint);
    l->addWidget(Memo1_, 1);

    maps_ = new EventMapGroup(state_, bus_);
    // selectTab is read when the map group calls, not now, so a callback assigned after
    // construction is still found.
    maps_->selectTab = [this](const QString& caption) {
        if (selectTab) selectTab(caption);
    };
    l->addWidget(maps_);

    bSaveReconstruction_ = new QPushButton("Save reconstruction data");
    bSaveReconstruction_->setObjectName("bSaveReconstruction");
    bSaveReconstruction_->setToolTip("Saves reconstruction data 1 line per event:  XR, YR, Energy, Error");
    connect(bSaveReconstruction_, &QPushButton::clicked, this,
            [this] { runCommand(state_, [&] { SaveExpReconstructionData(state_); }); });
    l->addWidget(bSaveReconstruction_);
    refresh();
}

// Turns three independent check boxes into one choice. With ML chosen, checking LS stores LS, and
// refresh() then unchecks ML; that toggle comes back here and ends at the refreshing_ test.
void ProcessTab::chooseMethod(int method, bool on) {
    if (refreshing_) return;
    // Exactly one box is checked: unchecking the checked one checks it again.
    if (!on && state_.process.Method == method) {
        // The state still names this method, so redrawing from it puts the check mark back.
        refresh();
        return;
    }
    // A box cleared while another method is current carries no choice.
    if (!on) return;
    const Changes c = chooseProcessMethod(state_, method);
    refresh();
    bus_.notify(c | Change::Settings);
}

void ProcessTab::bProcessIterationDataClick() {
    // Filled inside the guarded call but read after it, and left at its defaults if the command
    // does not get as far as the assignment.
    ProcessOutcome o;
    runCommand(state_, [&] { o = ProcessData(state_); });
    refreshing_ = true;
    // refresh() does not touch the Stop button, so it is released here. Under refreshing_ the
    // release does not reach the toggle handler's write to the state.
    spStopProcess_->setChecked(false);
    refreshing_ = false;
    if (selectTab) {
        // If both flags are set, the energy tab is selected last and ends up in front.
        if (o.showLrfTab) selectTab("    LRF    ");
        if (o.showEnergyTab) selectTab("   Energy   ");
    }
    refresh();
    bus_.notify(o.changes | Change::Settings);
}

void ProcessTab::refresh() {
    refreshing_ = true;
    const ProcessState& p = state_.process;
    // At most one comparison holds, so setting the boxes from Method also clears the earlier
    // choice.
    cbUseOnlyCoG_->setChecked(p.Method == kCenterOfGravity);
    cbUseML_->setChecked(p.Method == kMaximumLikelihood);
    cbUseLS_->setChecked(p.Method == kLeastSquares);
    cbDetailedProcessLog_->setChecked(p.cbDetailedProcessLog);
    bProcessIterationData_->setEnabled(!state_.flags.RunInProgress);
    // The list is rebuilt from the state each time; clearing it first keeps repeated refreshes
    // from adding the same lines again.
    Memo1_->clear();
    for (const auto& line : p.Memo1) Memo1_->addItem(q(line));
    maps_->refresh();
    refreshing_ = false;
}

}  // namespace zarp
