/*
 * Edits the signal-conditioning settings through two tabs and a group box that share one base
 * widget. Controls are registered by name, and that name is all the session functions get to find
 * the field, its text and whether it is enabled. A typed value passes through commit() and a
 * ticked box or chosen row through choose(); both end in changed(), which shows the state again
 * and notifies the bus. refreshing_ marks updates made by the program, so that they are not stored
 * as user input. Commands that read events work only after setEventSource() has supplied a source.
 */
#include "ui/conditioning_tabs.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "session/conditioning_commands.h"
#include "session/conditioning_fields.h"
#include "ui/widgets/qt_text.h"
#include "view/graph_state.h"

namespace zarp {

// ---- shared ------------------------------------------------------------------------------------

ConditioningWidget::ConditioningWidget(RunState& s, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(s), bus_(bus) {}

// The name decides whether the field takes real numbers, is the key in edits_ and is what commit()
// later reads back through objectName(). It must therefore be one the conditioning fields know.
NumericEdit* ConditioningWidget::addEdit(QBoxLayout* l, const QString& name) {
    auto* e = new NumericEdit(name, isConditioningRealField(name.toStdString()), this);
    l->addWidget(e);
    edits_.insert(name, e);
    connect(e, &NumericEdit::commitRequested, this, &ConditioningWidget::commit);
    connect(e, &NumericEdit::typingStarted, this, [this](NumericEdit*) {
        // The pending flag makes refresh() spare the field while it has the focus, so that an
        // update from elsewhere does not wipe half-typed text.
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

// The box holds no link to a setting. Its state travels by name as 1 or 0 through choose(), and
// refresh() reads it back by the same name, taking any non-zero value as ticked.
QCheckBox* ConditioningWidget::addBox(QBoxLayout* l, const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    l->addWidget(c);
    boxes_.insert(name, c);
    connect(c, &QCheckBox::toggled, this, [this, name](bool on) { choose(name, on ? 1 : 0); });
    return c;
}

QPushButton* ConditioningWidget::addButton(QBoxLayout* l, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    l->addWidget(b);
    buttons_.insert(name, b);
    return b;
}

// Enabled states depend on whether a source exists, so they are worked out again at once. The call
// is virtual and reaches the buttons of the derived widget; an empty source greys the commands
// that read events.
void ConditioningWidget::setEventSource(EventSource source) {
    events_ = std::move(source);
    refreshEnabled();
}

void ConditioningWidget::refresh() {
    refreshing_ = true;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) {
        NumericEdit* e = it.value();
        // Both conditions are needed: a focused field with nothing pending is overwritten, and so
        // is a field without the focus even when an edit is pending.
        if (!(e->hasFocus() && state_.flags.EditPending))
            e->setText(q(conditioningFieldText(state_, it.key().toStdString())));
    }
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        it.value()->setChecked(conditioningChoiceValue(state_, it.key().toStdString()) != 0);
    refreshEnabled();
    refreshing_ = false;
}

// Covers boxes and edits only. Buttons depend on more than the field rules, such as events or a
// plotter, so the derived classes set them in their overrides.
void ConditioningWidget::refreshEnabled() {
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        it.value()->setEnabled(conditioningControlEnabled(state_, it.key().toStdString()));
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        it.value()->setEnabled(conditioningControlEnabled(state_, it.key().toStdString()));
}

void ConditioningWidget::refreshFor(Changes c) {
    if (c.has(Change::Settings) || c.has(Change::ParameterFile)) refresh();
}

void ConditioningWidget::commit(NumericEdit* e) {
    // Setting the text in refresh() must not count as an entry by the user.
    if (refreshing_) return;
    const CommitOutcome o =
        commitConditioningField(state_, e->objectName().toStdString(), e->text().toStdString());
    // A name the session does not know ends here, before the field or the rest of the program is
    // touched.
    if (!o.known) return;
    // The field takes the text that comes back from the commit, which may differ from what was
    // typed.
    e->setText(q(o.text));
    if (!o.message.empty()) {
        state_.host->message(o.message);
        // The focus goes back after the message, so that the user can correct the entry in place.
        e->setFocus();
    }
    // The distribution is drawn here once; the other windows are told the rest.
    Changes rest = o.changes;
    // refreshFor() is virtual: in the cut-offs tab it draws the distribution, in the other widgets
    // it ignores this change. The inverted mask then removes just this change, so a set of
    // Settings and SignalDistribution goes on as Settings alone and the bus does not ask for a
    // second drawing.
    if (rest.has(Change::SignalDistribution)) {
        refreshFor(Change::SignalDistribution);
        rest = Changes(static_cast<Change>(rest.bits() & ~static_cast<uint32_t>(Change::SignalDistribution)));
    }
    changed(rest);
}

// Also reached by the signals that setChecked() and setCurrentRow() emit during a refresh, which
// the first test drops. After a real choice changed() reads the value back from the state, so the
// control shows what was stored, not merely what was clicked.
void ConditioningWidget::choose(const QString& name, int value) {
    if (refreshing_) return;
    const CommitOutcome o = setConditioningChoice(state_, name.toStdString(), value);
    if (!o.message.empty()) state_.host->message(o.message);
    changed(o.changes);
}

// Settings is added to whatever the command reported, so even an empty set of changes produces a
// notification. refresh() is virtual, so the tab's own controls are updated before the bus is
// told.
void ConditioningWidget::changed(Changes c) {
    refresh();
    bus_.notify(c | Change::Settings);
}

// ---- "   Cut-offs   " ----------------------------------------------------------------------------

CutOffsTab::CutOffsTab(RunState& s, WindowBus& bus, QWidget* parent) : ConditioningWidget(s, bus, parent) {
    setObjectName("tsCutOffs");
    auto* lay = new QVBoxLayout(this);

    auto* individual = new QGroupBox("Individual PM maximum signal cut-offs", this);
    auto* il = new QVBoxLayout(individual);
    addBox(il, "Enable", "cbEnableCutOffs");
    auto* pmRow = new QHBoxLayout;
    pmRow->addWidget(new QLabel("PM #:"));
    addEdit(pmRow, "iPMTNum");
    pmRow->addWidget(new QLabel("Cut-off:"));
    addEdit(pmRow, "eCutOff");
    il->addLayout(pmRow);
    addButton(il, "Show signal distribution", "bShowHitsStat");
    lay->addWidget(individual);

    auto* sum = new QGroupBox("Cut-off for the sum of PM signal", this);
    auto* sl = new QVBoxLayout(sum);
    addBox(sl, "Enable", "cbSumCutOffs");
    auto* sumRow = new QHBoxLayout;
    sumRow->addWidget(new QLabel("Min sum:"));
    addEdit(sumRow, "eMinSum");
    sumRow->addWidget(new QLabel("Max sum:"));
    addEdit(sumRow, "eMaxSum");
    sl->addLayout(sumRow);
    addBox(sl, "Corrected for gain", "cbCorrSUMCutOffByGain");
    addBox(sl, "Include passive PMs", "cbIncludePassive");
    addButton(sl, "Show distribution ", "bShowSumHitsDistr");
    lay->addWidget(sum);

    lay->addWidget(new QLabel("If signal <=0 is found,"));
    lbZeroBehavior_ = new QListWidget(this);
    lbZeroBehavior_->setObjectName("lbZeroBehavior");
    lbZeroBehavior_->addItems(
        {"Set signal to 0 and continue", "Ignore that event", "Leave it as is (potentially dangerous)"});
    lbZeroBehavior_->setMaximumHeight(64);
    connect(lbZeroBehavior_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports row -1 when the list has no current row; that is not a choice and must not be
        // stored.
        if (row >= 0) choose("lbZeroBehavior", row);
    });
    lay->addWidget(lbZeroBehavior_);

    auto* files = new QHBoxLayout;
    addButton(files, "Save cut-offs", "bSaveCutOffs");
    addButton(files, "Load cut-offs", "bLoadCutOffs");
    lay->addLayout(files);
    lay->addStretch(1);

    connect(buttons_["bShowHitsStat"], &QPushButton::clicked, this, &CutOffsTab::bShowHitsStatClick);
    connect(buttons_["bShowSumHitsDistr"], &QPushButton::clicked, this, &CutOffsTab::bShowSumHitsDistrClick);
    connect(buttons_["bSaveCutOffs"], &QPushButton::clicked, this, &CutOffsTab::bSaveCutOffsClick);
    connect(buttons_["bLoadCutOffs"], &QPushButton::clicked, this, &CutOffsTab::bLoadCutOffsClick);
    // Must stay last: refresh() uses lbZeroBehavior_ and the named buttons, which have to exist by
    // then. Inside this constructor the virtual calls already resolve to the versions of
    // CutOffsTab.
    refresh();
}

void CutOffsTab::refresh() {
    ConditioningWidget::refresh();
    // The base refresh() has lowered the guard on its return, so it is raised again here;
    // otherwise setCurrentRow() would send the shown row through choose() as if the user had
    // picked it.
    refreshing_ = true;
    lbZeroBehavior_->setCurrentRow(state_.settings.exp.lbZeroBehavior);
    refreshing_ = false;
}

void CutOffsTab::refreshFor(Changes c) {
    ConditioningWidget::refreshFor(c);
    // The PM of the cut-off work moved on: the graph follows it while it shows the distributions of a
    // set of more than one event.
    if (c.has(Change::SignalDistribution) && hasEvents() && state_.graph.GraphKind == graph_kind::kCutOff) {
        // With one event or none nothing is drawn, but the fields are still refreshed below, so
        // the PM number and its cut-off follow the move.
        if (state_.eventSet.EventCount > 1) ShowSignalDistribution(state_, events());
        refresh();
    }
}

void CutOffsTab::refreshEnabled() {
    ConditioningWidget::refreshEnabled();
    // Drawing needs both an event source and a plotter. The button for a single PM must also pass
    // its own field rule, while the one for the sum needs nothing further.
    const bool readsEvents = hasEvents() && state_.graph.plotter != nullptr;
    buttons_["bShowHitsStat"]->setEnabled(readsEvents && conditioningControlEnabled(state_, "bShowHitsStat"));
    buttons_["bShowSumHitsDistr"]->setEnabled(readsEvents);
}

void CutOffsTab::bShowHitsStatClick() {
    // The click methods are public and can be called without the button, so the greyed button
    // alone does not guarantee a source.
    if (!hasEvents()) return;
    ShowSignalDistribution(state_, events());
    changed(Change::Settings);
}

void CutOffsTab::bShowSumHitsDistrClick() {
    if (!hasEvents()) return;
    ShowSumDistribution(state_, events());
    changed(Change::Settings);
}

void CutOffsTab::bSaveCutOffsClick() {
    // The command returns what it changed, and changed() passes that on; loading below works the
    // same way.
    changed(SaveCutOffs(state_));
}

void CutOffsTab::bLoadCutOffsClick() {
    changed(LoadCutOffs(state_));
}

// ---- "   Gains   " -------------------------------------------------------------------------------

GainsTab::GainsTab(RunState& s, WindowBus& bus, QWidget* parent) : ConditioningWidget(s, bus, parent) {
    setObjectName("tsGains");
    auto* lay = new QVBoxLayout(this);
    addBox(lay, "Use estimated relative gains", "cbUseEstimatedGains");

    setGains_ = new QGroupBox("Set relative gains", this);
    setGains_->setObjectName("gbSetGains");
    auto* gl = new QHBoxLayout(setGains_);
    gl->addWidget(new QLabel("PM#"));
    addEdit(gl, "iPMTNgain");
    addEdit(gl, "eGain");
    addBox(gl, "auto-increment", "cbAutoincGains");
    lay->addWidget(setGains_);

    lGainWarning_ = new QLabel("Remember: changing gains affects reconstruction!", this);
    lGainWarning_->setObjectName("lGainWarning");
    lay->addWidget(lGainWarning_);

    addBox(lay, "Show estimated relative gains", "cbShowGains");
    addBox(lay, "Show gains used in simulation", "cbShowSimGains");

    auto* files = new QHBoxLayout;
    addButton(files, "Save gains", "bSaveGains");
    addButton(files, "Load gains", "bLoadGains");
    lay->addLayout(files);

    auto* copy = new QGroupBox("Copy gains", this);
    auto* cl = new QHBoxLayout(copy);
    addButton(cl, "from simulation", "bSetGainFactAsMC");
    lay->addWidget(copy);

    addButton(lay, "Estimate gains", "bOpenGains");
    auto* list = new QHBoxLayout;
    addButton(list, "List gains", "bTypeGains");
    list->addWidget(new QLabel("(text log)"));
    lay->addLayout(list);
    lay->addStretch(1);

    connect(buttons_["bSaveGains"], &QPushButton::clicked, this, &GainsTab::bSaveGainsClick);
    connect(buttons_["bLoadGains"], &QPushButton::clicked, this, &GainsTab::bLoadGainsClick);
    connect(buttons_["bSetGainFactAsMC"], &QPushButton::clicked, this, &GainsTab::bSetGainFactAsMCClick);
    connect(buttons_["bOpenGains"], &QPushButton::clicked, this, &GainsTab::bOpenGainsClick);
    connect(buttons_["bTypeGains"], &QPushButton::clicked, this, &GainsTab::bTypeGainsClick);
    // Comes after all controls are built, because the refresh reaches refreshEnabled() below,
    // which uses the group box, the warning label and a named button.
    refresh();
}

void GainsTab::refreshEnabled() {
    ConditioningWidget::refreshEnabled();
    const bool gains = conditioningControlEnabled(state_, "eGain");
    // Disabling the group also disables the PM number, the gain and the auto-increment box inside
    // it, whatever the base class has just set for each of them.
    setGains_->setEnabled(gains);
    // The warning is hidden rather than greyed, and flashGainWarning() relies on that to tell
    // whether there is anything to flash.
    lGainWarning_->setVisible(conditioningControlEnabled(state_, "lGainWarning"));
    buttons_["bSetGainFactAsMC"]->setEnabled(conditioningControlEnabled(state_, "bSetGainFactAsMC"));
}

void GainsTab::flashGainWarning() {
    // isHidden() is true only when the label itself was hidden. isVisible() would not do, as it is
    // also false while a parent such as the tab page is not shown.
    if (lGainWarning_->isHidden()) return;
    lGainWarning_->setStyleSheet("color: red;");
    // The label is also the timer's context object, so the call is dropped if the label is
    // destroyed within the 100 ms. The empty style sheet brings back the normal colour.
    QTimer::singleShot(100, lGainWarning_, [label = lGainWarning_] { label->setStyleSheet(QString()); });
}

void GainsTab::bSaveGainsClick() {
    changed(SaveGains(state_));
}

void GainsTab::bLoadGainsClick() {
    changed(LoadGains(state_));
}

void GainsTab::bSetGainFactAsMCClick() {
    changed(SetGainsFromSimulation(state_));
}

void GainsTab::bOpenGainsClick() {
    bus_.showWindow(WindowKey::TGainsF);
}

void GainsTab::bTypeGainsClick() {
    // The log window is brought up first, then the list is appended to the experiment log as one
    // block ending in a new line. No setting changes, so the bus is notified directly and not
    // through changed().
    bus_.showWindow(WindowKey::TLOGform);
    RichLog::Block b;
    b.add(TypeGains(state_)).newline();
    state_.expLog.append(b);
    bus_.notify(Change::Settings);
}

// ---- conversion group of "   Energy   " ---------------------------------------------------------

EnergyConversionGroup::EnergyConversionGroup(RunState& s, WindowBus& bus, QWidget* parent)
    : ConditioningWidget(s, bus, parent) {
    setObjectName("gbConversion");
    auto* lay = new QVBoxLayout(this);
    addBox(lay, "Convert PMT signal to photo-electrons", "cbDoNorm");
    auto* scaler = new QHBoxLayout;
    scaler->addWidget(new QLabel("Average signal per one photoelectron:"));
    addEdit(scaler, "eScaler");
    // addButton() returns the button, which lets the tooltip be set in the same statement; the
    // click is connected below by name.
    addButton(scaler, "Evaluate", "bEstimateNorm")->setToolTip("Zero-iteration response is used!");
    lay->addLayout(scaler);
    auto* pm = new QHBoxLayout;
    pm->addWidget(new QLabel("using LRF and the signal of PM #"));
    addEdit(pm, "iNumPMTforEnergy");
    lay->addLayout(pm);
    auto* radius = new QHBoxLayout;
    radius->addWidget(new QLabel("for events withing "));
    addEdit(radius, "iEnergyGoodRadius");
    radius->addWidget(new QLabel("um"));
    lay->addLayout(radius);
    connect(buttons_["bEstimateNorm"], &QPushButton::clicked, this,
            &EnergyConversionGroup::bEstimateNormClick);
    refresh();
}

void EnergyConversionGroup::refreshEnabled() {
    ConditioningWidget::refreshEnabled();
    // Only an event source is required here, not a plotter, since the estimate yields a number and
    // no graph.
    buttons_["bEstimateNorm"]->setEnabled(hasEvents());
}

void EnergyConversionGroup::bEstimateNormClick() {
    if (!hasEvents()) return;
    // changed() refreshes the fields after the estimate, so eScaler shows the value then held in
    // the settings.
    changed(EstimateScalerCommand(state_, events()));
}

}  // namespace zarp
