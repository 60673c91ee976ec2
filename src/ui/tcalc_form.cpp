/*
 * Runs the window that estimates the photons per neutron from a chain of factors, accepts the
 * result as the current value and sets its random smearing. Field texts are committed through the
 * calculation-field functions of the session, and refresh writes the resulting texts back. An
 * estimate is made on the "=" button and whenever the window is shown or activated; it becomes the
 * set value only through "Accept". Changes that other windows display go out on the bus. Closing
 * commits all fields at once and may be refused.
 */
#include "ui/tcalc_form.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "physics/photon_yield.h"
#include "session/calc_fields.h"
#include "session/main_fields.h"
#include "session/yield_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TCalcForm::TCalcForm(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TCalcForm", "Photons per neutron", parent) {
    auto* lay = new QVBoxLayout(this);

    auto* chain = new QFormLayout;
    addEdit(chain, "Energy per neutron, eV", "Edit3");
    addEdit(chain, "e/ion pair, eV", "iW");
    addEdit(chain, "Charge gain", "iGain");
    addEdit(chain, "e collection\nfactor", "eCollectionFactor");
    // Built by hand because the box shares its row with a button. It needs the same registration
    // and the same two connections as in addEdit, or refresh and commit would pass it by;
    // eSmearingPercent below is handled likewise.
    NumericEdit* phEl = new NumericEdit("iPhEl", true, this);
    edits_.insert("iPhEl", phEl);
    connect(phEl, &NumericEdit::commitRequested, this, &TCalcForm::commit);
    connect(phEl, &NumericEdit::typingStarted, this, &TCalcForm::typingStarted);
    auto* phElRow = new QHBoxLayout;
    phElRow->addWidget(phEl, 1);
    phElRow->addWidget(addButton("Suggest", "bSuggestPhEl"));
    chain->addRow("ph/el", phElRow);
    lay->addLayout(chain);

    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(addButton("=", "bCalculate"));
    resultRow->addWidget(new QLabel("Photons per neutron\n(total)"));
    eResult_ = new QLineEdit(this);
    eResult_->setObjectName("eResult");
    eResult_->setReadOnly(true);
    resultRow->addWidget(eResult_, 1);
    resultRow->addWidget(addButton("Accept", "Button1"));
    lay->addLayout(resultRow);

    auto* current = new QFormLayout;
    eCurrentNumPhot_ = new QLineEdit(this);
    eCurrentNumPhot_->setObjectName("eCurrentNumPhot");
    eCurrentNumPhot_->setReadOnly(true);
    current->addRow("Currently set value of Photons per neutron:", eCurrentNumPhot_);
    lay->addLayout(current);

    auto* gbSmearing = new QGroupBox;
    gbSmearing->setObjectName("gbSmearing");
    auto* sl = new QVBoxLayout(gbSmearing);
    cbActivateSmearing_ = new QCheckBox("Randomize number of photons per neutron", this);
    cbActivateSmearing_->setObjectName("cbActivateSmearing");
    // toggled also fires when refresh calls setChecked. Without the test, a change made elsewhere
    // would be written back and announced a second time.
    connect(cbActivateSmearing_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        // The same setting as "Apply smearing" of the main window.
        setChoice(state_, "cbApplySmearingMain", on ? 1 : 0);
        settingsChanged();
    });
    sl->addWidget(cbActivateSmearing_);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel("Smearing = Gaussian with the width of "));
    auto* width = new NumericEdit("eSmearingPercent", true, this);
    edits_.insert("eSmearingPercent", width);
    connect(width, &NumericEdit::commitRequested, this, &TCalcForm::commit);
    connect(width, &NumericEdit::typingStarted, this, &TCalcForm::typingStarted);
    widthRow->addWidget(width);
    widthRow->addWidget(new QLabel("%"));
    sl->addLayout(widthRow);
    sl->addWidget(new QLabel("of the average value, which is the currently set Photons per neutron"));
    auto* smearButtons = new QHBoxLayout;
    smearButtons->addWidget(addButton("Suggest width", "bSuggestSmearing"));
    smearButtons->addWidget(addButton("Test generator", "Button2"));
    sl->addLayout(smearButtons);
    lay->addWidget(gbSmearing);

    // These look-ups need the buttons to be registered already, so they come after the whole
    // layout has been built.
    connect(buttons_["bCalculate"], &QPushButton::clicked, this, &TCalcForm::bCalculateClick);
    connect(buttons_["Button1"], &QPushButton::clicked, this, &TCalcForm::Button1Click);
    connect(buttons_["bSuggestPhEl"], &QPushButton::clicked, this, &TCalcForm::bSuggestPhElClick);
    connect(buttons_["bSuggestSmearing"], &QPushButton::clicked, this, &TCalcForm::bSuggestSmearingClick);
    connect(buttons_["Button2"], &QPushButton::clicked, this, &TCalcForm::Button2Click);

    resize(420, 360);
    refresh();
}

// Registering the box in edits_ is enough for refresh to fill it, as that loop asks calcFieldText
// for the text of each key. The name must therefore be one the calculation fields know.
NumericEdit* TCalcForm::addEdit(QFormLayout* f, const QString& label, const QString& name) {
    auto* e = new NumericEdit(name, true, this);
    f->addRow(label, e);
    edits_.insert(name, e);
    connect(e, &NumericEdit::commitRequested, this, &TCalcForm::commit);
    connect(e, &NumericEdit::typingStarted, this, &TCalcForm::typingStarted);
    return e;
}

QPushButton* TCalcForm::addButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

// Fills the widgets from the state, with refreshing_ raised so that the handlers do not take the
// new values for user input.
void TCalcForm::refresh() {
    refreshing_ = true;
    const auto& c = state_.settings.calc;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) {
        NumericEdit* e = it.value();
        // Leaves the box the user is typing in untouched until its text has been committed.
        if (!(e->hasFocus() && state_.flags.EditPending))
            e->setText(q(calcFieldText(state_, it.key().toStdString())));
    }
    eResult_->setText(q(c.eResult));
    eCurrentNumPhot_->setText(QString::number(state_.settings.sim.iNE));
    cbActivateSmearing_->setChecked(state_.settings.sim.cbApplySmearingMain);
    // During a run the two buttons keep their state. Outside one, "Accept" follows the flag kept
    // with the calculation, and the generator test needs a plotter.
    if (!state_.flags.RunInProgress) {
        buttons_["Button1"]->setEnabled(c.Button1Enabled);
        buttons_["Button2"]->setEnabled(state_.graph.plotter != nullptr);
    }
    refreshing_ = false;
}

// The two tests are independent: a set holding both changes hides the window and still updates its
// contents.
void TCalcForm::refreshFor(Changes c) {
    if (c.has(Change::ParameterFile)) hide();
    if (c.has(Change::Yield)) refresh();
}

// Shows the window before raising and activating it. The panel then picks the boxes to flash:
// three for the primary electrons, two for the photons per electron, and none for another value.
void TCalcForm::bringUp(WindowPanel panel) {
    show();
    raise();
    activateWindow();
    // The drift window asks where its electron numbers come from.
    if (panel == WindowPanel::PrimaryElectronFields)
        for (const char* f : {"Edit3", "iW", "eCollectionFactor"}) edits_[f]->flash(2);
    if (panel == WindowPanel::PhotonsPerElectronFields)
        for (const char* f : {"iGain", "iPhEl"}) edits_[f]->flash(2);
}

// iNE or the smearing switch changed: the main window shows them.
void TCalcForm::settingsChanged() {
    refresh();
    bus_.notify(Change::Settings);
}

// Commits one field and shows the text that comes back. A name the session does not know leaves
// the box and the settings untouched. A message returns the focus to the box, but the other
// windows are still notified.
void TCalcForm::commit(NumericEdit* e) {
    if (refreshing_) return;
    const CommitOutcome o = commitCalcField(state_, e->objectName().toStdString(), e->text().toStdString());
    if (!o.known) return;
    e->setText(q(o.text));
    if (!o.message.empty()) {
        state_.host->message(o.message);
        e->setFocus();
    }
    settingsChanged();
}

void TCalcForm::typingStarted(NumericEdit*) {
    if (refreshing_) return;
    calcTypingStarted(state_);
}

void TCalcForm::bCalculateClick() {
    EstimateYield(state_);
    refresh();
}

// Passes on the changes that acceptYield reports instead of a fixed Change::Settings, so the
// notification matches what was accepted.
void TCalcForm::Button1Click() {
    const CommitOutcome o = acceptYield(state_);
    refresh();
    bus_.notify(o.changes);
}

void TCalcForm::bSuggestPhElClick() {
    SuggestPhEl(state_);
    refresh();
}

// Goes through settingsChanged, unlike the ph/el suggestion above, which refreshes this window
// only.
void TCalcForm::bSuggestSmearingClick() {
    SuggestSmearing(state_);
    settingsChanged();
}

// An empty string means there is nothing to tell the user. No widget is refreshed after the test.
void TCalcForm::Button2Click() {
    const std::string message = TestGeneratorCommand(state_);
    if (!message.empty()) state_.host->message(message);
}

// The estimate has to come before refresh, which copies eResult from the state into the box.
void TCalcForm::showEvent(QShowEvent* e) {
    SatelliteWindow::showEvent(e);
    EstimateYield(state_);
    refresh();
}

void TCalcForm::changeEvent(QEvent* e) {
    SatelliteWindow::changeEvent(e);
    // Activation shows the current iNE and a fresh estimate.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        EstimateYield(state_);
        refresh();
    }
}

// Commits the fields together, in contrast to commit, which handles one. Each reset field shows
// its message, and the first of them gets the focus if the window has to stay open.
void TCalcForm::closeEvent(QCloseEvent* e) {
    std::vector<std::string> texts;
    // The texts are collected in the order of calcFields(), and commits[i] is later matched to
    // names[i], so both loops must use the same list. All texts are read before one is rewritten.
    for (const std::string& name : calcFields()) texts.push_back(edits_[q(name)]->text().toStdString());
    CalcCloseOutcome o = commitCalcFieldsForClose(state_, texts);
    NumericEdit* firstReset = nullptr;
    const auto& names = calcFields();
    for (size_t i = 0; i < names.size(); ++i) {
        const CommitOutcome& c = o.commits[i];
        NumericEdit* field = edits_[q(names[i])];
        field->setText(q(c.text));
        if (c.reset) {
            state_.host->message(c.message);
            if (!firstReset) firstReset = field;
        }
    }
    // Comes before the test for closing, so the committed values are shown and announced even if
    // the window stays open.
    settingsChanged();
    // This branch relies on a refused close coming with at least one reset field, which has set
    // firstReset in the loop above.
    if (!o.mayClose) {
        e->ignore();
        firstReset->setFocus();
        return;
    }
    e->accept();
}

}  // namespace zarp
