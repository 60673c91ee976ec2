/*
 * Edits the neutron beam and electron drift settings and shows the quantities derived from them.
 * The controls are kept in maps keyed by object name, and the same names select the rules and
 * display texts in the session code, so a name has to match on both sides. A user's action goes to
 * a rule or command, the message is shown, refresh() reloads the window from the state, and the
 * bus is then told of the change. While refreshing_ is set, signals caused by that reload are
 * ignored. Closing commits the fields together and may be refused.
 */
#include "ui/tdrift_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "session/drift_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TDriftForm::TDriftForm(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TDriftForm", "Neutron capture and electron drift", parent) {
    auto* lay = new QVBoxLayout(this);

    auto* gbCapture = new QGroupBox("Neutron capture", this);
    gbCapture->setObjectName("gbCapture");
    auto* cv = new QVBoxLayout(gbCapture);
    cv->addWidget(addBox("Monochromatic neutrons", "cbMonochromNeutrons"));
    auto* cg = new QGridLayout;
    cv->addLayout(cg);
    addEdit(cg, 0, "Neutron wavelength:", "eNeutrWave", true, "\u00C5");
    addShown(cg, 1, "Capture cross-section:", "eNeutronCrossSection", "barn");
    addShown(cg, 2, "Mean free path:", "eMeanFreePath", "\u00B5m");

    // The page index is what gets stored as pcMonoType: 0 for the parallel beam, 1 for the point
    // source. Reordering the tabs would change the meaning of stored settings.
    monoType_ = new QTabWidget(gbCapture);
    monoType_->setObjectName("pcMonoType");
    auto* parallel = new QWidget;
    parallel->setObjectName("tsParallel");
    auto* pg = new QGridLayout(parallel);
    addEdit(pg, 0, "Tangent in X:", "eTanX", true);
    addEdit(pg, 1, "Tangent in Y:", "eTanY", true);
    addShown(pg, 2, "Fraction captured over effective drift gap: ", "eFractionCaptured");
    monoType_->addTab(parallel, "  Parallel beam of neutrons   ");
    auto* point = new QWidget;
    point->setObjectName("tsPoint");
    auto* sg = new QGridLayout(point);
    sg->addWidget(new QLabel("Source position:", point), 0, 0, 1, 3);
    addEdit(sg, 1, "X:", "iDeltaX", false, "\u00B5m");
    addEdit(sg, 2, "Y:", "iDeltaY", false, "\u00B5m");
    addEdit(sg, 3, "Distance from MSGC plate:", "eSourceDistance", true);
    distUnits_ = new QComboBox(point);
    distUnits_->setObjectName("cbDistUnits");
    // The position in this list is the stored unit, so 0 is µm, 1 is mm and 2 is m. New units
    // belong at the end.
    distUnits_->addItems({"\u00B5m", "mm", "m"});
    // Takes column 2, where addEdit() would put a unit label. The distance edit is created without
    // a unit to leave it free.
    sg->addWidget(distUnits_, 3, 2);
    monoType_->addTab(point, "     Point source of neutrons    ");
    cv->addWidget(monoType_);
    // Connected after the pages and units are added, because filling an empty tab widget or combo
    // box moves its index from -1 to 0 and would be stored as a choice.
    connect(monoType_, &QTabWidget::currentChanged, this, &TDriftForm::pcMonoTypeChange);
    connect(distUnits_, &QComboBox::currentIndexChanged, this, &TDriftForm::cbDistUnitsChange);
    cv->addWidget(addButton("Test neutron generator", "SpeedButton1"));

    cv->addWidget(addBox("Neutron data from event file", "cbFromEventFile"));
    auto* fg = new QGridLayout;
    cv->addLayout(fg);
    addShown(fg, 0, "File:", "eEventFileName");
    addShown(fg, 1, "Records:", "eTotEvents");
    addEdit(fg, 2, "Current index:", "iCurNIndex", false);
    addShown(fg, 3, "Thist neutron data:", "eCurNData");
    lay->addWidget(gbCapture);

    auto* gbDrift = new QGroupBox("Electron drift", this);
    gbDrift->setObjectName("gbDrift");
    auto* dv = new QVBoxLayout(gbDrift);
    auto* dg = new QGridLayout;
    dv->addLayout(dg);
    addEdit(dg, 0, "Electron drift speed (w):", "eDriftSpeed", true, "cm/\u00B5s");
    auto* speedButtons = new QHBoxLayout;
    speedButtons->addWidget(addButton("Evaluate base on pure CF4 data", "bRecDriftVfromCF4"));
    speedButtons->addWidget(addButton("Evaluate based on 50% He - 50% CF4 data", "bRecDriftVfromHe50CF4"));
    dv->addLayout(speedButtons);
    auto* dg2 = new QGridLayout;
    dv->addLayout(dg2);
    addEdit(dg2, 0, "Transverse diffusion coefficient Dt:", "eDtrans", true, "cm\u00B2/\u00B5s");
    QPushButton* dt = addButton("Evaluate based on pure CF4 Dt/w data", "bRecDtFromPurCF4");
    dt->setToolTip("Have to re-evaluate after changing w!");
    dv->addWidget(dt);
    dv->addWidget(addBox("Simulate transverse diffusion", "cbSimEleDrift"));
    auto* gg = new QGridLayout;
    dv->addLayout(gg);
    addShown(gg, 0, "Root-mean-square deviation for the maximum drift:", "eRMSdev", "\u00B5m");
    addShown(gg, 1, "Total gas density:", "eTotDens", "1/cm\u00B3");
    addShown(gg, 2, "Reduced electric field:", "eEoverN", "V cm\u00B2");
    addShown(gg, 3, "Primary ionization electrons:", "ePrimElAtMS");
    // Column 3 lies to the right of the unit column, so the button shares the row without covering
    // anything.
    gg->addWidget(addButton("Set", "bSetCalc"), 3, 3);
    addShown(gg, 4, "Sec. photons per prim. e:", "eSecPhPrimEl");
    gg->addWidget(addButton("Set", "bSetPhPerPrEl"), 4, 3);
    lay->addWidget(gbDrift);
    lay->addStretch();

    // The buttons must exist in the map by now: operator[] on a missing name inserts a null
    // pointer and the connect would fail.
    connect(buttons_["SpeedButton1"], &QPushButton::clicked, this, &TDriftForm::SpeedButton1Click);
    connect(buttons_["bRecDriftVfromCF4"], &QPushButton::clicked, this, &TDriftForm::bRecDriftVfromCF4Click);
    connect(buttons_["bRecDriftVfromHe50CF4"], &QPushButton::clicked, this,
            &TDriftForm::bRecDriftVfromHe50CF4Click);
    connect(buttons_["bRecDtFromPurCF4"], &QPushButton::clicked, this, &TDriftForm::bRecDtFromPurCF4Click);
    connect(buttons_["bSetCalc"], &QPushButton::clicked, this, &TDriftForm::bSetCalcClick);
    connect(buttons_["bSetPhPerPrEl"], &QPushButton::clicked, this, &TDriftForm::bSetPhPerPrElClick);
    resize(460, 640);
    // Comes last because refresh() walks the control maps and uses both selectors and iCurNIndex.
    refresh();
}

QCheckBox* TDriftForm::addBox(const QString& caption, const QString& name) {
    auto* b = new QCheckBox(caption, this);
    b->setObjectName(name);
    boxes_.insert(name, b);
    // clicked is emitted for a user's action but not for setChecked(), so loading the boxes from
    // the state does not store them again.
    connect(b, &QCheckBox::clicked, this, [this, name](bool on) { boxClicked(name, on); });
    return b;
}

NumericEdit* TDriftForm::addEdit(QGridLayout* g, int row, const QString& caption, const QString& name,
                                 bool real, const QString& unit) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    g->addWidget(new QLabel(caption, this), row, 0);
    g->addWidget(e, row, 1);
    if (!unit.isEmpty()) g->addWidget(new QLabel(unit, this), row, 2);
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* x) { commitEdit(x); });
    connect(e, &NumericEdit::typingStarted, this, [this] {
        // Marks unfinished typing in the shared state. refresh() tests this flag together with the
        // focus before it overwrites an edit.
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

// Builds a read-only row. It has no commit path, and refresh() fills it through driftDisplayText()
// by the same name.
QLineEdit* TDriftForm::addShown(QGridLayout* g, int row, const QString& caption, const QString& name,
                                const QString& unit) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    shown_.insert(name, e);
    g->addWidget(new QLabel(caption, this), row, 0);
    g->addWidget(e, row, 1);
    if (!unit.isEmpty()) g->addWidget(new QLabel(unit, this), row, 2);
    return e;
}

QPushButton* TDriftForm::addButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

void TDriftForm::changed(const CommitOutcome& o) {
    if (!o.message.empty()) state_.host->message(o.message);
    // The window reloads before others are notified, since one accepted value can alter the
    // derived fields here. It also reloads after a refused choice, which puts a box, tab or unit
    // back to its stored state.
    refresh();
    if (o.changes.any()) bus_.notify(o.changes);
}

void TDriftForm::commandDone(const std::string& message) {
    if (!message.empty()) state_.host->message(message);
    refresh();
    // A command returns just a message and no set of changes, so the capture change is announced
    // after each command, even one that reported something.
    bus_.notify(Change::Capture);
}

bool TDriftForm::commitEdit(NumericEdit* e) {
    if (refreshing_) return true;
    const CommitOutcome o = commitDriftField(state_, e->objectName().toStdString(), e->text().toStdString());
    // A name the rules do not know leaves the text alone and counts as accepted.
    if (!o.known) return true;
    // Written here directly because the refresh inside changed() skips this edit if it still has
    // the focus and typing is marked as pending.
    e->setText(q(o.text));
    changed(o);
    return o.message.empty();
}

void TDriftForm::boxClicked(const QString& name, bool checked) {
    if (refreshing_) return;
    changed(setDriftChoice(state_, name.toStdString(), checked ? 1 : 0));
}

void TDriftForm::pcMonoTypeChange(int page) {
    // Qt reports -1 when there is no current page, and that is not a choice to store.
    if (refreshing_ || page < 0) return;
    changed(setDriftChoice(state_, "pcMonoType", page));
}

void TDriftForm::cbDistUnitsChange(int index) {
    if (refreshing_ || index < 0) return;
    changed(setDriftChoice(state_, "cbDistUnits", index));
}

void TDriftForm::SpeedButton1Click() {
    commandDone(TestNeutronGeneratorCommand(state_));
}

void TDriftForm::bRecDriftVfromCF4Click() {
    // The flag picks the data the speed is evaluated from: false for pure CF4, true for the 50% He
    // - 50% CF4 mixture.
    commandDone(EvalDriftSpeedCommand(state_, false));
}

void TDriftForm::bRecDriftVfromHe50CF4Click() {
    commandDone(EvalDriftSpeedCommand(state_, true));
}

void TDriftForm::bRecDtFromPurCF4Click() {
    commandDone(EvalDtCommand(state_));
}

// The electron numbers come from the photons-per-neutron window: it shows the fields that set them.
void TDriftForm::bSetCalcClick() {
    bus_.showWindow(WindowKey::TCalcForm, WindowPanel::PrimaryElectronFields);
}

// Nothing is stored here. The bus opens the other window at the fields for photons per electron,
// and a changed yield comes back through shows().
void TDriftForm::bSetPhPerPrElClick() {
    bus_.showWindow(WindowKey::TCalcForm, WindowPanel::PhotonsPerElectronFields);
}

void TDriftForm::refresh() {
    refreshing_ = true;
    // Has to run before the texts are read, so that the derived values match the current settings.
    RefreshDriftValues(state_);
    const DriftSettings& d = state_.settings.drift;
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        it.value()->setChecked(driftChoice(state_, it.key().toStdString()) != 0);
    // These two setters emit their change signals at once when the index differs. The handlers see
    // refreshing_ and return.
    monoType_->setCurrentIndex(d.pcMonoType);
    distUnits_->setCurrentIndex(d.cbDistUnits);
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        if (!(it.value()->hasFocus() && state_.flags.EditPending))
            it.value()->setText(q(driftFieldText(state_, it.key().toStdString())));
    for (auto it = shown_.begin(); it != shown_.end(); ++it)
        it.value()->setText(q(driftDisplayText(state_, it.key().toStdString())));
    // The run lock owns the controls while a run goes.
    if (!state_.flags.RunInProgress)
        edits_["iCurNIndex"]->setEnabled(driftControlEnabled(state_, "iCurNIndex"));
    refreshing_ = false;
}

void TDriftForm::bringUp(WindowPanel) {
    // Opening the window shows the capture values of the current wavelength.
    const std::string m = OpenDriftWindow(state_);
    if (!m.empty()) state_.host->message(m);
    // Follows OpenDriftWindow() so that the window appears with the values which that call left in
    // the state.
    refresh();
    show();
    raise();
    activateWindow();
}

void TDriftForm::showEvent(QShowEvent* e) {
    SatelliteWindow::showEvent(e);
    refresh();
}

void TDriftForm::changeEvent(QEvent* e) {
    SatelliteWindow::changeEvent(e);
    // ActivationChange arrives both when the window gains and when it loses activation. Only the
    // gain reloads, picking up what was changed elsewhere meanwhile.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
}

void TDriftForm::closeEvent(QCloseEvent* e) {
    // Every field is committed in the stated order; one that needed a correction keeps the window open.
    std::vector<std::string> texts;
    const auto& names = driftFields();
    // The texts are collected before anything is committed, because a refresh would overwrite
    // them. Each name in driftFields() needs an edit in the map, or a null pointer is dereferenced
    // here.
    for (const std::string& n : names) texts.push_back(edits_[q(n)]->text().toStdString());
    const DriftCloseOutcome o = commitDriftFieldsForClose(state_, texts);
    NumericEdit* first = nullptr;
    Changes changes;
    for (size_t i = 0; i < names.size(); ++i) {
        // Outcomes are matched to fields by position, so commits must hold one entry per name in
        // the same order. With a message at indexes 2 and 5, both are shown and the edit of index
        // 2 is remembered for the focus.
        const CommitOutcome& c = o.commits[i];
        changes |= c.changes;
        if (!c.message.empty()) {
            state_.host->message(c.message);
            if (!first) first = edits_[q(names[i])];
        }
    }
    refresh();
    // The changes of the separate fields are merged into one notification. It is sent even if the
    // window stays open, since the accepted fields are already stored.
    if (changes.any()) bus_.notify(changes);
    if (!o.mayClose) {
        e->ignore();
        if (first) first->setFocus();
        return;
    }
    e->accept();
}

}  // namespace zarp
