/*
 * Builds the page that controls the iterative LRF and gain reconstruction and keeps its widgets in
 * step with the run state. Edits and check boxes are registered by name, and the same name is the
 * key under which the session functions read and write the value. User input goes to a session
 * function first, and the changes it reports are then sent over the bus. refresh copies the state
 * back into the widgets, with refreshing_ raised so that the signals this causes are not taken for
 * user input.
 */
#include "ui/adaptive_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "session/command_guard.h"
#include "session/iteration_commands.h"
#include "session/iteration_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// Creates the widgets row by row, then connects the buttons and fills everything from the state.
// The widgets have Qt parents, which delete them, so the stored pointers need no clean-up.
AdaptiveTab::AdaptiveTab(RunState& state, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    setObjectName("tsAdaptive");
    auto* l = new QVBoxLayout(this);
    auto* gb = new QGroupBox("Iterative LRF/gain reconstruction", this);
    gb->setObjectName("gbIterative");
    gb->setToolTip(
        "If \"Process data\" was performed, the time needed to perform an iteration is greatly "
        "reduced (ML reconstruction data exist)!");
    auto* g = new QGridLayout(gb);
    // The last widget of each grid row advances the counter with row++. A widget appended after it
    // would land in the next row.
    int row = 0;
    auto label = [&](const QString& text, int r, int c) { g->addWidget(new QLabel(text, gb), r, c); };

    bPerformIterations_ = new QPushButton("Perform iterations", gb);
    bPerformIterations_->setObjectName("bPerformIterations");
    // Checkable so that the button can stay down during a run; refresh sets its position from the
    // state.
    bPerformIterations_->setCheckable(true);
    bPerformIterations_->setToolTip(
        "Iterative determination of LRF (and gains) using flood illumination data");
    sbStopIterations_ = new QPushButton("Stop", gb);
    sbStopIterations_->setObjectName("sbStopIterations");
    sbStopIterations_->setCheckable(true);
    g->addWidget(bPerformIterations_, row, 0);
    g->addWidget(addEdit("iNumIter", false), row, 1);
    label("Iteration(s)", row, 2);
    g->addWidget(sbStopIterations_, row, 3);
    g->addWidget(addCheck("Show detailed log", "cbDetailedLogIter"), row++, 4);

    label("1st adjacent averaging range: +-", row, 0);
    g->addWidget(addEdit("iAdjPoints", false), row, 1);
    label("points", row++, 2);
    label("Reconstruction range:", row, 0);
    QCheckBox* dynamic = addCheck("Dynamic: cut-offs at", "cbDynamic");
    dynamic->setToolTip(
        "Replace the low statistics \"head\" and \"tail\" of the reconstructed LRF with scaled "
        "\"Shaping LRF\" provided by the user; The limit is calculated automatically as a "
        "fraction from max statistics");
    g->addWidget(dynamic, row, 1);
    g->addWidget(addEdit("eWeightFrommax", true), row, 2);
    label("% of max statistics", row, 3);
    label("but not less than", row, 4);
    g->addWidget(addEdit("iWeightMinimum", false), row++, 5);
    QCheckBox* fixed = addCheck("Fixed:   start at", "cbIgnoreDirectInput");
    fixed->setToolTip(
        "Replace the low statistics \"head\" and \"tail\" of the reconstructed LRF with scaled "
        "\"Shaping LRF\" provided by the user. Limits are given directly");
    g->addWidget(fixed, row, 1);
    g->addWidget(addEdit("iWeightReplacementLeft", false), row, 2);
    label("stop at", row, 3);
    g->addWidget(addEdit("iWeightReplacementRight", false), row++, 4);
    label("2nd adjacent averaging range: +-", row, 0);
    g->addWidget(addEdit("iAdjPoints2", false), row, 1);
    label("points", row++, 2);

    // The trailing 1, 2 is the row and column span, which lets the long caption run across two
    // columns.
    g->addWidget(addCheck("Correct for the event energy", "cbCorrForEnergy"), row++, 0, 1, 2);
    QCheckBox* sigmas = addCheck("Calculate sigma using experiumental data", "cbCalculateSigmas");
    sigmas->setToolTip("Recommended only for experimental data sets with very good statistics!");
    g->addWidget(sigmas, row++, 0, 1, 3);
    label("Replace sigma with sqrt(LRF) ", row, 0);
    label("if events in this bin are less than ", row, 1);
    g->addWidget(addEdit("iSigmaLimit", false), row++, 2);
    l->addWidget(gb);

    auto* gains = new QGroupBox("Gains (One LRF mode only)", this);
    gains->setObjectName("gbGains");
    gains->setToolTip("Typically should be activated after a few iterations");
    auto* gl = new QHBoxLayout(gains);
    QCheckBox* go = addCheck("Perform Gain Factor Optimization", "cbDoGainFactorOptimization");
    go->setToolTip(
        "Estimate gains from the difference between the expected PMT hits and the reconstructed hits "
        "for a given PMT. Only events between Min and Max radius from the PMT center are considered");
    gl->addWidget(go);
    gl->addWidget(new QLabel("Min R:", gains));
    gl->addWidget(addEdit("eGOmin", true));
    gl->addWidget(new QLabel("Max R:", gains));
    gl->addWidget(addEdit("eGOmax", true));
    gl->addWidget(new QLabel("um", gains));
    l->addWidget(gains);

    auto* bottom = new QHBoxLayout;
    bUndoIteration_ = new QPushButton("Undo last iteration(s)", this);
    bUndoIteration_->setObjectName("bUndoIteration");
    pbExp_ = new QProgressBar(this);
    pbExp_->setObjectName("pbExp");
    // QProgressBar ignores values outside its range, so the progress in the state has to be a
    // percentage from 0 to 100.
    pbExp_->setRange(0, 100);
    bottom->addWidget(bUndoIteration_);
    bottom->addWidget(pbExp_, 1);
    l->addLayout(bottom);
    l->addStretch(1);

    // Uses clicked, which setChecked does not emit, so refresh can move this button without
    // starting another run.
    connect(bPerformIterations_, &QPushButton::clicked, this, &AdaptiveTab::bPerformIterationsClick);
    // Pressed during a run, the button stays down until the run sees it at its next check.
    connect(sbStopIterations_, &QPushButton::toggled, this, [this](bool down) {
        if (!refreshing_) state_.iteration.sbStopIterations = down;
    });
    // The page is refreshed before the bus is told. Change::Settings is added whatever the undo
    // itself reports.
    connect(bUndoIteration_, &QPushButton::clicked, this, [this] {
        Changes c;
        runCommand(state_, [&] { c = UndoIterations(state_); });
        refresh();
        bus_.notify(c | Change::Settings);
    });
    // Has to come last, since refresh uses the buttons, the progress bar and the registered
    // fields.
    refresh();
}

// Creates an edit and registers it under its name, which must be one the iteration field functions
// know. Typing marks an edit as pending, and commit clears the mark.
NumericEdit* AdaptiveTab::addEdit(const QString& name, bool real) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* ed) { commit(ed); });
    connect(e, &NumericEdit::typingStarted, this, [this] {
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

// Registers the box like an edit, but a toggle is applied at once, with no pending stage. The
// refresh that follows shows the value the state really holds, along with any fields it enables or
// disables.
QCheckBox* AdaptiveTab::addCheck(const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    checks_.insert(name, c);
    connect(c, &QCheckBox::toggled, this, [this, name](bool on) {
        // Without this, each setChecked in refresh that changes a box would write to the state and
        // start another refresh.
        if (refreshing_) return;
        const Changes ch = setIterationCheck(state_, name.toStdString(), on);
        refresh();
        if (ch.any()) bus_.notify(ch);
    });
    return c;
}

// The session function parses the text and returns what the field should now show, which replaces
// what was typed.
void AdaptiveTab::commit(NumericEdit* e) {
    const CommitOutcome o =
        commitIterationField(state_, e->objectName().toStdString(), e->text().toStdString());
    // Cleared before the bus is notified; while it is set, refresh leaves the focused field alone.
    state_.flags.EditPending = false;
    e->setText(q(o.text));
    if (!o.message.empty()) state_.host->message(o.message);
    if (o.changes.any()) bus_.notify(o.changes);
}

// Runs the iterations and returns to the page only when the command is over. The Stop button acts
// through the state in the meantime.
void AdaptiveTab::bPerformIterationsClick() {
    IterationOutcome o;
    runCommand(state_, [&] { o = PerformIterations(state_); });
    // The flag keeps the release of the Stop button from being written to the state as user input.
    // It must be lowered again before refresh, which sets and clears the same flag itself.
    refreshing_ = true;
    sbStopIterations_->setChecked(false);
    refreshing_ = false;
    // selectTab is an optional callback, so it is tested before the call.
    if (selectTab && o.showEnergyTab) selectTab("   Energy   ");
    refresh();
    bus_.notify(o.changes | Change::Settings);
}

// refreshing_ is a plain flag, not a counter: a nested refresh would lower it too early and let
// the remaining updates pass as user input.
void AdaptiveTab::refresh() {
    refreshing_ = true;
    const IterationView& v = state_.iteration;
    // A field that has the focus and an uncommitted edit keeps its text; otherwise a refresh
    // during typing would wipe out the half-typed number. All other fields are rewritten.
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        if (!(it.value()->hasFocus() && state_.flags.EditPending))
            it.value()->setText(q(iterationFieldText(state_, it.key().toStdString())));
    for (auto it = checks_.begin(); it != checks_.end(); ++it)
        it.value()->setChecked(iterationCheck(state_, it.key().toStdString()));
    const bool gainsOn = gainOptimisationEnabled(state_);
    // These lookups need the exact names given to addCheck and addEdit. A misspelt one yields a
    // null pointer, not an error.
    checks_["cbDoGainFactorOptimization"]->setEnabled(gainsOn);
    edits_["eGOmin"]->setEnabled(gainsOn);
    edits_["eGOmax"]->setEnabled(gainsOn);
    edits_["iSigmaLimit"]->setEnabled(state_.settings.iter.cbCalculateSigmas);
    bPerformIterations_->setChecked(v.bPerformIterationsDown);
    bPerformIterations_->setEnabled(!state_.flags.RunInProgress);
    sbStopIterations_->setEnabled(v.sbStopIterationsEnabled);
    sbStopIterations_->setChecked(v.sbStopIterations);
    // Undo needs both an iteration that can be undone and no run in progress.
    bUndoIteration_->setEnabled(state_.expView.bUndoIterationEnabled && !state_.flags.RunInProgress);
    pbExp_->setValue(v.pbExp);
    refreshing_ = false;
}

}  // namespace zarp
