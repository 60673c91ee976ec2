/*
 * Edits the stopping and straggling settings of the tracks and starts three displays computed from
 * them. Check boxes, the unit selector and the numeric fields pass their value with their object
 * name to the session code, and changed() then shows the message, refreshes the window and
 * notifies the bus. refresh() writes the state into the controls under refreshing_, which the
 * handlers test to ignore their own echo. Closing the window commits every field once more and may
 * be refused.
 */
#include "ui/ttrack_f.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "session/track_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TTrackF::TTrackF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TTrackF", "Proton and triton energy deposition", parent) {
    auto* lay = new QVBoxLayout(this);

    auto* gbStopping = new QGroupBox("Stopping", this);
    gbStopping->setObjectName("gbStopping");
    auto* sv = new QVBoxLayout(gbStopping);
    sv->addWidget(addBox("Simulate stopping in CF4", "cbCF4stopping"));
    sv->addWidget(addBox("Account for He-3 stopping", "cbIncludeHe3stopping"));
    lay->addWidget(gbStopping);

    auto* gbStraggling = new QGroupBox("Straggling (standard deviation)", this);
    gbStraggling->setObjectName("gbStraggling");
    auto* g = new QGridLayout(gbStraggling);
    g->addWidget(addBox("Longitudinal straggling", "cbLongitudinalStruggling"), 0, 0, 1, 5);
    // The caption goes into the given column and the field into the next, so two pairs fill
    // columns 0 to 3 and the unit label takes column 4. The check boxes span all five.
    addEdit(g, 1, 0, "Proton:", "eLongP", true);
    addEdit(g, 1, 2, "Triton:", "eLongT", true);
    g->addWidget(addUnitLabel(), 1, 4);
    g->addWidget(addBox("Lateral straggling", "cbLateralStruggling"), 2, 0, 1, 5);
    addEdit(g, 3, 0, "Proton:", "eLatP", true);
    addEdit(g, 3, 2, "Triton:", "eLatT", true);
    g->addWidget(addUnitLabel(), 3, 4);
    auto* unitsRow = new QHBoxLayout;
    unitsRow->addWidget(new QLabel("Units:", gbStraggling));
    units_ = new QComboBox(gbStraggling);
    units_->setObjectName("coStragglingUnits");
    // The position in this list is the value stored in the settings, so the order must not change.
    units_->addItems({"\u00B5m bar", "\u00B5m"});
    unitsRow->addWidget(units_);
    unitsRow->addWidget(addUnitLabel());
    unitsRow->addStretch();
    g->addLayout(unitsRow, 4, 0, 1, 5);
    // Unlike clicked, currentIndexChanged is sent for changes made by the program as well. The
    // connection is made after addItems(), which moves the index from -1 to 0 and would otherwise
    // call the handler during construction.
    connect(units_, &QComboBox::currentIndexChanged, this, &TTrackF::coStragglingUnitsChange);
    lay->addWidget(gbStraggling);

    auto* gbDisplays = new QGroupBox("Displays", this);
    gbDisplays->setObjectName("gbDisplays");
    auto* d = new QGridLayout(gbDisplays);
    addEdit(d, 0, 0, "Events to process:", "iEvNum", false);
    d->addWidget(addButton("Proton and triton energy deposition", "bShowEnDep"), 1, 0, 1, 4);
    d->addWidget(addButton("1D projected distribution of centroids", "bShowCentroids"), 2, 0, 1, 4);
    d->addWidget(addButton("Show proton and triton footprint", "bShowFoot"), 3, 0, 1, 2);
    addEdit(d, 3, 2, "Contrast:", "iContrast", false);
    lay->addWidget(gbDisplays);
    lay->addStretch();

    connect(buttons_["bShowEnDep"], &QPushButton::clicked, this, &TTrackF::bShowEnDepClick);
    connect(buttons_["bShowCentroids"], &QPushButton::clicked, this, &TTrackF::bShowCentroidsClick);
    connect(buttons_["bShowFoot"], &QPushButton::clicked, this, &TTrackF::bShowFootClick);
    resize(380, 420);
    // refresh() looks the controls up by name, so all of them have to be registered before this
    // call.
    refresh();
}

QCheckBox* TTrackF::addBox(const QString& caption, const QString& name) {
    auto* b = new QCheckBox(caption, this);
    b->setObjectName(name);
    boxes_.insert(name, b);
    connect(b, &QCheckBox::clicked, this, [this, name](bool on) { boxClicked(name, on); });
    return b;
}

NumericEdit* TTrackF::addEdit(QGridLayout* g, int row, int col, const QString& caption, const QString& name,
                              bool real) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    g->addWidget(new QLabel(caption, this), row, col);
    g->addWidget(e, row, col + 1);
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* x) { commitEdit(x); });
    connect(e, &NumericEdit::typingStarted, this, [this] {
        // Together with the focus, this flag protects a half-typed text from refresh().
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

QPushButton* TTrackF::addButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

QLabel* TTrackF::addUnitLabel() {
    auto* l = new QLabel(this);
    // The number is taken before the label is appended, so the names run from lUnits1 in order of
    // creation.
    l->setObjectName(QString("lUnits%1").arg(unitLabels_.size() + 1));
    unitLabels_.append(l);
    return l;
}

// The window is refreshed before others are notified, because one choice can change the unit
// labels and which controls are enabled.
void TTrackF::changed(const CommitOutcome& o) {
    if (!o.message.empty()) state_.host->message(o.message);
    refresh();
    if (o.changes.any()) bus_.notify(o.changes);
}

bool TTrackF::commitEdit(NumericEdit* e) {
    if (refreshing_) return true;
    const CommitOutcome o = commitTrackField(state_, e->objectName().toStdString(), e->text().toStdString());
    // A name the session code does not know leaves the field as it is and counts as success.
    if (!o.known) return true;
    // Written here directly because refresh(), called by changed(), passes over a focused field
    // while EditPending is set.
    e->setText(q(o.text));
    changed(o);
    // A reset without a message also counts as a failure.
    return o.message.empty() && !o.reset;
}

void TTrackF::boxClicked(const QString& name, bool checked) {
    if (refreshing_) return;
    changed(setTrackChoice(state_, name.toStdString(), checked ? 1 : 0));
}

void TTrackF::coStragglingUnitsChange(int index) {
    // An index of -1 means that nothing is selected, which is not a value to store.
    if (refreshing_ || index < 0) return;
    changed(setTrackChoice(state_, "coStragglingUnits", index));
}

void TTrackF::bShowEnDepClick() {
    // An empty string means there is nothing to report.
    const std::string m = ShowEnergyDeposition(state_);
    if (!m.empty()) state_.host->message(m);
}

void TTrackF::bShowCentroidsClick() {
    const std::string m = ShowCentroids(state_);
    if (!m.empty()) state_.host->message(m);
}

void TTrackF::bShowFootClick() {
    std::string m;
    // A failure may come without a text; then nothing is shown and the information window is not
    // opened.
    if (!ShowFootprintCommand(state_, m)) {
        if (!m.empty()) state_.host->message(m);
        return;
    }
    // The picture is shown by the small information window.
    bus_.notify(Change::Capture);
    bus_.showWindow(WindowKey::TInfo);
}

void TTrackF::refresh() {
    refreshing_ = true;
    const TrackSettings& t = state_.settings.tracks;
    boxes_["cbCF4stopping"]->setChecked(t.cbCF4stopping);
    boxes_["cbIncludeHe3stopping"]->setChecked(t.cbIncludeHe3stopping);
    boxes_["cbLongitudinalStruggling"]->setChecked(t.cbLongitudinalStruggling);
    boxes_["cbLateralStruggling"]->setChecked(t.cbLateralStruggling);
    units_->setCurrentIndex(t.coStragglingUnits);
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        if (!(it.value()->hasFocus() && state_.flags.EditPending))
            it.value()->setText(q(trackFieldText(state_, it.key().toStdString())));
    const QString unit = q(stragglingUnitLabel(state_));
    // All unit labels follow the one selector, so they always show the same text.
    for (QLabel* l : unitLabels_) l->setText(unit);
    // The run lock owns the controls while a run goes.
    if (!state_.flags.RunInProgress) {
        // During a run this block is skipped and the enabled states stay as they are; the first
        // refresh after the run sets them again.
        for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
            it.value()->setEnabled(trackControlEnabled(state_, it.key().toStdString()));
        for (auto it = edits_.begin(); it != edits_.end(); ++it)
            it.value()->setEnabled(trackControlEnabled(state_, it.key().toStdString()));
        units_->setEnabled(trackControlEnabled(state_, "coStragglingUnits"));
    }
    refreshing_ = false;
}

void TTrackF::bringUp(WindowPanel) {
    refresh();
    show();
    raise();
    activateWindow();
}

void TTrackF::showEvent(QShowEvent* e) {
    SatelliteWindow::showEvent(e);
    // The state may have changed while the window was hidden.
    refresh();
}

void TTrackF::changeEvent(QEvent* e) {
    SatelliteWindow::changeEvent(e);
    // The event comes for losing activation as well; only gaining it calls for a refresh.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
}

void TTrackF::closeEvent(QCloseEvent* e) {
    // Every field is committed; one that needed resetting keeps the window open to show it.
    std::vector<std::string> texts;
    const auto& names = trackFields();
    // All texts are collected before the first commit, so no field is rewritten before it has been
    // read. Each name in trackFields() must have been given to addEdit(), since the map returns a
    // null pointer for any other.
    for (const std::string& n : names) texts.push_back(edits_[q(n)]->text().toStdString());
    const TrackCloseOutcome o = commitTrackFieldsForClose(state_, texts);
    NumericEdit* first = nullptr;
    Changes changes;
    for (size_t i = 0; i < names.size(); ++i) {
        // texts, commits and names share one order, so index i means the same field in all three.
        const CommitOutcome& c = o.commits[i];
        NumericEdit* field = edits_[q(names[i])];
        field->setText(q(c.text));
        changes |= c.changes;
        if (!c.message.empty()) {
            state_.host->message(c.message);
            // Each message is shown, but only the first field with one is remembered, to receive
            // the focus below.
            if (!first) first = field;
        }
    }
    refresh();
    // The changes of all fields are merged and sent once, and they are sent even if the window
    // then stays open.
    if (changes.any()) bus_.notify(changes);
    // The session code decides whether the window may close; a message alone does not hold it
    // open.
    if (!o.mayClose) {
        e->ignore();
        if (first) first->setFocus();
        return;
    }
    e->accept();
}

}  // namespace zarp
