/*
 * Builds a settings window for gain estimation and keeps its controls in step with the shared run
 * state. Fields, check boxes and buttons are kept in maps by object name, and for fields and check
 * boxes the same name is the key handed to the session functions, so one handler serves each of
 * these two kinds. A user edit goes into the state first, its changes then go out over the bus,
 * and refresh() writes the state back into the controls with refreshing_ set, so that those writes
 * are not taken for edits. Starting the estimation and closing the window both commit the fields
 * first.
 */
#include "ui/tgains_f.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "session/command_guard.h"
#include "session/gain_estimation_commands.h"
#include "session/gains_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// The names passed to makeCheck, makeEdit and makeButton must match those used in refresh(): a
// lookup of an unregistered name gives null, and refresh() uses the result without a test.
TGainsF::TGainsF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TGainsF", "Estimate gains using flood field illumination data", parent) {
    auto* v = new QVBoxLayout(this);
    // The stretch after the last widget takes up the spare width, so the widgets of a row stay
    // together at the left.
    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* h = new QHBoxLayout;
        for (QWidget* w : widgets) h->addWidget(w);
        h->addStretch(1);
        return h;
    };

    auto* all = new QGroupBox(this);
    auto* va = new QVBoxLayout(all);
    va->addWidget(makeCheck("Use relative cut-offs of _all_ PMs", "cbUseAllCutOffs"));
    va->addLayout(
        row({makeCheck("Replace cut-offs with average signal", "cbUseStatisticsOfAll"),
             new QLabel("using top"), makeEdit("eFractionForAll", true), new QLabel("% of events")}));
    v->addWidget(all);

    auto* part = new QGroupBox(this);
    auto* vp = new QVBoxLayout(part);
    vp->addWidget(makeCheck("Use cut-offs and symmetry", "cbUsePartCutOffs"));
    vp->addLayout(
        row({makeCheck("Select central PMTs", "cbSelectIllumPMTs"), makeButton("Clear", "bClearSelection"),
             new QLabel("Fraction:"), makeEdit("eFractionForPartial", true), new QLabel("%")}));
    edit("eFractionForPartial")->setToolTip("Top fraction of events, which are used in gain determination");
    vp->addLayout(row({makeCheck("Do not link central PMs", "cbDOntLinkCentral"),
                       makeCheck("Replace cut-offs with average signal", "cbSecondReplaceCutOffByStat")}));
    v->addWidget(part);

    auto* sets = new QGroupBox(this);
    auto* vs = new QVBoxLayout(sets);
    vs->addWidget(makeCheck("Use symmetry in sets of 4 PMs", "cbUseQuartets"));
    vs->addLayout(row({new QLabel("Bins:"), makeEdit("iBins", false), new QLabel("Overlap:"),
                       makeEdit("eFractionZone", true), new QLabel("%")}));
    // This box is made without a helper and is in no map; refresh() reaches it through the member
    // pointer.
    cbDefinedQuartets_ = new QComboBox(this);
    cbDefinedQuartets_->setObjectName("cbDefinedQuartets");
    vs->addLayout(row({makeCheck("Use only:", "cbOnlyUserDefinedQuartets"), cbDefinedQuartets_,
                       makeCheck("Mark sets to use", "cbDefineSets"), makeButton("Clear", "bClearSets")}));
    v->addWidget(sets);

    auto* energy = new QGroupBox(this);
    energy->setTitle("Energy");
    auto* ve = new QHBoxLayout(energy);
    ve->addWidget(makeCheck("Reconstructed energy", "cbUseEnergyEstimation"));
    ve->addWidget(makeCheck("Energy from input file", "cbUseProvidedEnergyForGain"));
    ve->addWidget(makeCheck("apply energy filter", "cbLimitEnergy"));
    v->addWidget(energy);

    v->addLayout(row(
        {makeCheck("Visualize events ", "cbShowOnGraph"), makeButton("Estimate gains", "EstimateGains")}));

    connect(button("EstimateGains"), &QPushButton::clicked, this, &TGainsF::EstimateGainsClick);
    connect(button("bClearSelection"), &QPushButton::clicked, this,
            [this] { bus_.notify(ClearCentralMarks(state_)); });
    connect(button("bClearSets"), &QPushButton::clicked, this, [this] { bus_.notify(ClearSets(state_)); });
    // This must come after all controls exist, because refresh() looks them up by name and also
    // fills cbDefinedQuartets_.
    refresh();
    resize(520, 380);
}

NumericEdit* TGainsF::makeEdit(const QString& name, bool real) {
    auto* e = new NumericEdit(name, real, this);
    e->setMaximumWidth(60);
    edits_.insert(name, e);
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* ed) { commit(ed); });
    return e;
}

QCheckBox* TGainsF::makeCheck(const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    checks_.insert(name, c);
    // The toggled signal also fires when code calls setChecked(), so the refreshing_ test keeps
    // refresh() from writing its own values back as user choices.
    connect(c, &QCheckBox::toggled, this, [this, name](bool on) {
        if (refreshing_) return;
        bus_.notify(setGainScenario(state_, name.toStdString(), on));
        // One box can affect others: cbLimitEnergy, for example, is enabled only while one of the
        // two energy sources is on. So the whole window is shown anew.
        refresh();
    });
    return c;
}

QPushButton* TGainsF::makeButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

// Also returns true when there is nothing to refuse: during a refresh, and for a name that
// commitGainsField() does not know. Otherwise the field takes the returned text, and the result is
// true only if the value was not reset and no message came back.
bool TGainsF::commit(NumericEdit* e) {
    if (refreshing_) return true;
    state_.flags.EditPending = false;
    const CommitOutcome o = commitGainsField(state_, e->objectName().toStdString(), e->text().toStdString());
    if (!o.known) return true;
    e->setText(q(o.text));
    if (!o.message.empty()) state_.host->message(o.message);
    if (o.changes.any()) bus_.notify(o.changes);
    return !o.reset && o.message.empty();
}

bool TGainsF::commitAll() {
    bool ok = true;
    // The call stands to the left of && so that it runs for each field. With ok first, one refused
    // field would leave the later ones uncommitted.
    for (NumericEdit* e : edits_) ok = commit(e) && ok;
    return ok;
}

void TGainsF::refresh() {
    refreshing_ = true;
    const GainSettings& g = state_.settings.gains;
    // Two of the boxes below also depend on the detector view: cbSelectIllumPMTs and cbDefineSets
    // show a tick only while the view is in their own marking mode, even if the setting itself is
    // on.
    const auto set = [this](const char* name, bool on) { check(name)->setChecked(on); };
    set("cbUseAllCutOffs", g.cbUseAllCutOffs);
    set("cbUseStatisticsOfAll", g.cbUseStatisticsOfAll);
    set("cbUsePartCutOffs", g.cbUsePartCutOffs);
    set("cbSelectIllumPMTs", g.cbSelectIllumPMTs && state_.detView.mode == ViewMode::CentralPmts);
    set("cbDOntLinkCentral", g.cbDOntLinkCentral);
    set("cbSecondReplaceCutOffByStat", g.cbSecondReplaceCutOffByStat);
    set("cbUseQuartets", g.cbUseQuartets);
    set("cbOnlyUserDefinedQuartets", g.cbOnlyUserDefinedQuartets);
    set("cbDefineSets", g.cbDefineSets && state_.detView.mode == ViewMode::Quartets);
    set("cbUseEnergyEstimation", state_.process.cbUseEnergyEstimation);
    set("cbUseProvidedEnergyForGain", g.cbUseProvidedEnergyForGain);
    set("cbLimitEnergy", g.cbLimitEnergy);
    set("cbShowOnGraph", g.cbShowOnGraph);
    check("cbUseEnergyEstimation")->setEnabled(state_.process.cbUseEnergyEstimationEnabled);
    check("cbLimitEnergy")->setEnabled(state_.process.cbUseEnergyEstimation || g.cbUseProvidedEnergyForGain);
    // A field with the focus is skipped, so a refresh caused elsewhere does not overwrite a number
    // that is being typed.
    for (NumericEdit* e : edits_)
        if (!e->hasFocus()) e->setText(q(gainsFieldText(state_, e->objectName().toStdString())));
    // The list is rebuilt each time, so a refresh puts the selection back on the first entry. With
    // no sets the box simply stays empty.
    cbDefinedQuartets_->clear();
    for (const std::string& t : setListTexts(state_)) cbDefinedQuartets_->addItem(q(t));
    cbDefinedQuartets_->setCurrentIndex(0);
    button("EstimateGains")->setEnabled(!state_.flags.RunInProgress);
    refreshing_ = false;
}

void TGainsF::EstimateGainsClick() {
    // A refused field stops the command before it starts, after all fields have been committed and
    // corrected texts shown.
    if (!commitAll()) return;
    GainCommandResult r;
    runCommand(state_, [&] { r = EstimateGainsCommand(state_); });
    if (r.showCutOffPage) bus_.showWindow(WindowKey::Tf1, WindowPanel::CutOffs);
    // Change::Settings is added to whatever the command reports, so windows that show settings are
    // told even when r holds no changes.
    bus_.notify(r.changes | Change::Settings);
}

void TGainsF::closeEvent(QCloseEvent* e) {
    // A field that still holds a bad value is reset first, and the window stays open to show it.
    if (!commitAll()) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace zarp
