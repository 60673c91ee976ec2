/*
 * Builds the LRF controls and ties them to engine commands that work on the shared RunState. The
 * load, use-simulated and scale buttons collect an LrfCommandOutcome and pass it to finish(),
 * which redraws the tab and announces the changes on the bus. The two model boxes go through
 * chooseModel(), which treats them as one either-or choice. refresh() is the way back from state
 * to widgets, and refreshing_ marks the toggles it causes so that they are not taken for the
 * user's.
 */
#include "ui/lrf_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "session/command_guard.h"
#include "session/lrf_file_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// The state and the bus are kept by reference and must outlive the tab. Widgets made here without
// a parent get one once their layout is installed on a widget, so nothing needs deleting by hand.
LrfTab::LrfTab(RunState& state, WindowBus& bus, QWidget* parent) : QWidget(parent), state_(state), bus_(bus) {
    setObjectName("tsLRF");
    auto* l = new QVBoxLayout(this);

    // The shaping LRF: the start of the iterations and the head and tail of every LRF they make.
    auto* gbShaping = new QGroupBox("Shaping LRF");
    gbShaping->setObjectName("gbShapingLRF");
    auto* ls = new QVBoxLayout(gbShaping);
    auto* ready = new QHBoxLayout;
    ready->addWidget(new QLabel("Ready?"));
    lRespready_ = new QLabel;
    lRespready_->setObjectName("lRespready");
    ready->addWidget(lRespready_);
    ready->addStretch();
    bLoadResponse_ = new QPushButton("Load from file");
    bLoadResponse_->setObjectName("bLoadResponse");
    bUseSimulatedLRF_ = new QPushButton("Use simulated");
    bUseSimulatedLRF_->setObjectName("bUseSimulatedLRF");
    ready->addWidget(bLoadResponse_);
    ready->addWidget(bUseSimulatedLRF_);
    ls->addLayout(ready);
    eLRFfilename_ = new QLineEdit;
    eLRFfilename_->setObjectName("eLRFfilename");
    eLRFfilename_->setReadOnly(true);
    ls->addWidget(eLRFfilename_);
    auto* span = new QHBoxLayout;
    span->addWidget(new QLabel("Non-zero LRF is available from 0 to:"));
    eMaxIndex_ = new QLineEdit;
    eMaxIndex_->setObjectName("eMaxIndex");
    eMaxIndex_->setReadOnly(true);
    span->addWidget(eMaxIndex_);
    span->addWidget(new QLabel("um"));
    span->addStretch();
    ls->addLayout(span);
    l->addWidget(gbShaping);
    connect(bLoadResponse_, &QPushButton::clicked, this, [this] {
        LrfCommandOutcome o;
        // The outcome is declared outside the lambda so that finish() can use it after runCommand
        // returns; if the assignment is not reached, it still holds its defaults.
        runCommand(state_, [&] { o = LoadShapingLrf(state_); });
        finish(o);
    });
    connect(bUseSimulatedLRF_, &QPushButton::clicked, this, [this] {
        LrfCommandOutcome o;
        runCommand(state_, [&] { o = UseSimulatedShapingLrf(state_); });
        finish(o);
    });

    auto* gbLoad = new QGroupBox("Load LRF(s) to be used in reconstruction");
    gbLoad->setObjectName("gbLoadIterationLRF");
    auto* ll = new QHBoxLayout(gbLoad);
    Button13_ = new QPushButton("Load LRF(s)");
    Button13_->setObjectName("Button13");
    ll->addWidget(Button13_);
    ll->addWidget(new QLabel("Replaces data for this iteration, not the shaping LRF"));
    ll->addStretch();
    l->addWidget(gbLoad);
    connect(Button13_, &QPushButton::clicked, this, [this] {
        LrfCommandOutcome o;
        runCommand(state_, [&] { o = LoadIterationLrfs(state_); });
        finish(o);
    });

    // "Save LRF(s)" and, beside it, the slot of "Undo last iteration(s)".
    auto* save = new QHBoxLayout;
    bSaveIterResponse_ = new QPushButton("Save LRF(s)");
    bSaveIterResponse_->setObjectName("bSaveIterResponse");
    save->addWidget(bSaveIterResponse_);
    // Left empty here: undoSlot() hands this layout out so that the undo button can be placed in
    // it.
    undoSlot_ = new QHBoxLayout;
    undoSlot_->setObjectName("undoSlot");
    save->addLayout(undoSlot_);
    save->addStretch();
    l->addLayout(save);
    // Saving yields no outcome, so neither a refresh nor a bus notice follows.
    connect(bSaveIterResponse_, &QPushButton::clicked, this,
            [this] { runCommand(state_, [&] { SaveIterationLrfs(state_); }); });

    auto* gbModel = new QGroupBox("LRF model");
    gbModel->setObjectName("gbLRFmodel");
    auto* lm = new QVBoxLayout(gbModel);
    auto* optional = new QLabel("** optional **");
    optional->setObjectName("lLRFmodelOptional");
    lm->addWidget(optional);
    cbUseOneResponse_ = new QCheckBox("One LRF for all PMs");
    cbUseOneResponse_->setObjectName("cbUseOneResponse");
    cbIndividualResponses_ = new QCheckBox("Individual LRF for each PM");
    cbIndividualResponses_->setObjectName("cbIndividualResponses");
    lm->addWidget(cbUseOneResponse_);
    lm->addWidget(cbIndividualResponses_);
    l->addWidget(gbModel);
    // toggled also fires when code changes the box, unlike clicked, which is why chooseModel() has
    // to check refreshing_.
    connect(cbUseOneResponse_, &QCheckBox::toggled, this, [this](bool on) { chooseModel(false, on); });
    connect(cbIndividualResponses_, &QCheckBox::toggled, this, [this](bool on) { chooseModel(true, on); });

    gbSetAvEn1_ = new QGroupBox;
    gbSetAvEn1_->setObjectName("gbSetAvEn1");
    auto* le = new QHBoxLayout(gbSetAvEn1_);
    bSetAvE1_ = new QPushButton("Scale LRF to have average energy = 1");
    bSetAvE1_->setObjectName("bSetAvE1");
    le->addWidget(bSetAvE1_);
    le->addStretch();
    l->addWidget(gbSetAvEn1_);
    connect(bSetAvE1_, &QPushButton::clicked, this, [this] {
        LrfCommandOutcome o;
        // The scale command returns only its changes, so the other fields of the outcome keep
        // their defaults.
        runCommand(state_, [&] { o.changes = ScaleLrfToAverageEnergy(state_); });
        finish(o);
    });
    l->addStretch(1);
    // Must come last, since refresh() uses the widgets created above.
    refresh();
}

// Shared ending of the commands that report an outcome. The tab is redrawn before the bus is
// notified, so it already shows the new state when listeners react. Change::Settings is added
// whatever the command reported.
void LrfTab::finish(const LrfCommandOutcome& o) {
    if (o.showSimulationLrf) {
        if (showSimulationLrf) showSimulationLrf();
        bus_.showWindow(WindowKey::TAlgForm);
    }
    refresh();
    bus_.notify(o.changes | Change::Settings);
}

void LrfTab::chooseModel(bool individual, bool on) {
    // refresh() sets both boxes, and without this return each box it flips would start another
    // model change.
    if (refreshing_) return;
    // Exactly one box is checked: unchecking "One LRF for all PMs" leaves it checked; unchecking the
    // individual box is choosing one LRF.
    if (!on && !individual) {
        // The click has already cleared the box while the state is unchanged, so redrawing from
        // the state checks it again.
        refresh();
        return;
    }
    Changes c;
    // Only checking the individual box gives true. Checking the common box arrives as (false,
    // true) and unchecking the individual one as (true, false); both give false, one LRF for all.
    runCommand(state_, [&] { c = setLrfModel(state_, individual && on); });
    // Also flips the box that was not clicked, so the pair agrees with the state again.
    refresh();
    bus_.notify(c | Change::Settings);
}

void LrfTab::refresh() {
    refreshing_ = true;
    const ExpDataView& v = state_.expView;
    lRespready_->setText(q(v.lRespready));
    eLRFfilename_->setText(q(v.eLRFfilename));
    eMaxIndex_->setText(q(v.eMaxIndex));
    const bool individual = state_.lrf.UseIndividual;
    cbUseOneResponse_->setChecked(!individual);
    cbIndividualResponses_->setChecked(individual);
    // Scaling is offered only with one LRF for all PMs. Disabling the group disables the button in
    // it too, even when the loop below enables that button.
    gbSetAvEn1_->setEnabled(!individual);
    // A run in progress locks the five command buttons; the model boxes are not among them.
    const bool idle = !state_.flags.RunInProgress;
    for (QPushButton* b : {bLoadResponse_, bUseSimulatedLRF_, Button13_, bSaveIterResponse_, bSetAvE1_})
        b->setEnabled(idle);
    refreshing_ = false;
}

}  // namespace zarp
