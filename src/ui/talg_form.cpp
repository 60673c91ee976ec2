/*
 * Builds the window that generates, shows and saves the light response function and edits the
 * stretched centre-of-gravity settings, and keeps it in step with the shared RunState. An edit
 * travels from its widget through commit into the settings; refresh then writes the state back to
 * the widgets, and the bus tells the other windows. Widgets sit in maps keyed by name, so the
 * names given at construction must match those used for look-up later. The refreshing_ flag
 * separates values set by the program from those set by the user. A 100 ms timer mirrors
 * generation progress, wherever the generation was started.
 */
#include "ui/talg_form.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>

#include "reconstruction/cog.h"
#include "reconstruction/lrf_generation.h"
#include "reconstruction/lrf_store.h"
#include "session/alg_fields.h"
#include "session/command_guard.h"
#include "session/lrf_commands.h"
#include "session/reconstruction_runs.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// The order matters: widgets must be in the maps before the connections look them up, and Memo1_,
// both gauges and bRespStop must exist before the timer or refresh reaches showProgress, which
// uses them without a null test.
TAlgForm::TAlgForm(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TAlgForm", "Reconstruction algorithms and Light Response Function", parent) {
    auto* columns = new QHBoxLayout(this);

    // ---- left column: the LRF panel
    auto* gbLrf = new QGroupBox("Light Response Function (LRF) generation");
    gbLrf->setObjectName("gbLRF");
    auto* lrf = new QVBoxLayout(gbLrf);
    auto* genRow = new QHBoxLayout;
    genRow->addWidget(addButton("Generate LRF", "sbGenResp"));
    genRow->addWidget(addButton("Stop", "bRespStop"));
    lrf->addLayout(genRow);
    auto* f = new QFormLayout;
    addEdit(f, "Area step:", "iAreaStep", false, "µm")
        ->setToolTip(
            "Increasing the area step value above 100 improves calculation speed but can greately "
            "reduce accuracy (especially if refraction is activated)!");
    addEdit(f, "LRF span:", "eMaxIndexLength", true, "µm");
    lrf->addLayout(f);
    auto* dims = new QHBoxLayout;
    dims->addWidget(addCheck("Force 2D LRF", "cbForce2Dresponse"));
    dims->addWidget(addCheck("Force 1D LRF", "cbForce1Dresponse"));
    lrf->addLayout(dims);
    eRespMode_ = new QLineEdit(this);
    eRespMode_->setObjectName("eRespMode");
    eRespMode_->setReadOnly(true);
    lrf->addWidget(eRespMode_);
    auto* ready = new QHBoxLayout;
    lResponseReady_ = new QLabel(this);
    lResponseReady_->setObjectName("lResponseReady");
    ready->addWidget(lResponseReady_);
    QCheckBox* cbReady = addCheck("", "cbResponseReady");
    cbReady->setVisible(false);  // the ready state as a box other windows uncheck
    ready->addWidget(cbReady);
    lrf->addLayout(ready);

    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(addButton("Save LRF", "sSaveResp"));
    auto* fs = new QFormLayout;
    addEdit(fs, "step", "iStepForSave", false, "µm");
    addEdit(fs, "angle", "ePhiAngleSave", true, "°");
    saveRow->addLayout(fs);
    lrf->addLayout(saveRow);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(addButton("Save 2D array", "bSaveRespArray"));
    fileRow->addWidget(addButton("Plot LRF", "Button1"));
    lrf->addLayout(fileRow);

    lrf->addWidget(addButton("Show LRF at the offset of:", "bShowResp"));
    auto* offsets = new QHBoxLayout;
    auto* fxy = new QFormLayout;
    addEdit(fxy, "dX:", "eX", true, "µm");
    addEdit(fxy, "dY:", "eY", true, "µm");
    auto* frp = new QFormLayout;
    addEdit(frp, "R:", "eR", true, "µm");
    addEdit(frp, "Phi:", "ePhi", true, "°");
    offsets->addLayout(fxy);
    offsets->addLayout(frp);
    lrf->addLayout(offsets);
    // refresh does not write these four boxes, so they need a starting text here. Later changes
    // come from typing and from the conversion in commit.
    for (const char* n : {"eX", "eY", "eR", "ePhi"}) edits_[n]->setText("0");
    QPushButton* hits = addButton("Show expected PMT hits using LRF", "sbShowHideRespHits");
    // Pressed and released are used instead of clicked, so the expected hits stay on the detector
    // view just as long as the button is held down.
    connect(hits, &QPushButton::pressed, this, &TAlgForm::sbShowHideRespHitsDown);
    connect(hits, &QPushButton::released, this, &TAlgForm::sbShowHideRespHitsUp);
    lrf->addWidget(hits);

    Memo1_ = new QPlainTextEdit(this);
    Memo1_->setObjectName("Memo1");
    Memo1_->setReadOnly(true);
    lrf->addWidget(Memo1_, 1);
    MemoProgress_ = new QProgressBar(this);
    MemoProgress_->setObjectName("MemoProgress");
    MemoProgress_->setRange(0, 100);
    lrf->addWidget(MemoProgress_);
    columns->addWidget(gbLrf, 1);

    // ---- right column: stretched CoG, then the search and fit groups
    auto* right = new QVBoxLayout;
    auto* gbStretch = new QGroupBox("Stretched Center of Gravity");
    gbStretch->setObjectName("gbStretch");
    auto* st = new QVBoxLayout(gbStretch);
    auto* fst = new QFormLayout;
    addEdit(fst, "Stretch in X:", "eStrechX", true);
    addEdit(fst, "Stretch in Y:", "eStrechY", true);
    st->addLayout(fst);
    st->addWidget(addCheck("Automatic strech evaluation", "cbAutomaticStrech"));
    lS_ = new QLabel(this);
    lS_->setObjectName("lS");
    st->addWidget(lS_);
    pbStrech_ = new QProgressBar(this);
    pbStrech_->setObjectName("pbStrech");
    pbStrech_->setRange(0, 100);
    st->addWidget(pbStrech_);
    right->addWidget(gbStretch);
    methodGroups_ = new QVBoxLayout;
    // The helper is a QObject child of this window and is deleted with it. It builds the two group
    // boxes, while their place in the column is decided here.
    mlLs_ = new TAlgMlLsGroups(s, bus, this);
    methodGroups_->addWidget(mlLs_->mlGroup());
    methodGroups_->addWidget(mlLs_->lsGroup());
    right->addLayout(methodGroups_);
    right->addStretch(1);
    columns->addLayout(right, 1);

    // operator[] of QMap inserts a null pointer for a name that was not registered. A misspelt key
    // therefore still compiles, but the connection is not made.
    connect(buttons_["sbGenResp"], &QPushButton::clicked, this, &TAlgForm::sbGenRespClick);
    connect(buttons_["bRespStop"], &QPushButton::clicked, this, &TAlgForm::bRespStopClick);
    connect(buttons_["sSaveResp"], &QPushButton::clicked, this, &TAlgForm::sSaveRespClick);
    connect(buttons_["bSaveRespArray"], &QPushButton::clicked, this, &TAlgForm::bSaveRespArrayClick);
    connect(buttons_["Button1"], &QPushButton::clicked, this, &TAlgForm::Button1Click);
    connect(buttons_["bShowResp"], &QPushButton::clicked, this, &TAlgForm::bShowRespClick);
    // There is nothing to stop yet. From here on generate and showProgress switch this button.
    buttons_["bRespStop"]->setEnabled(false);

    // clicked is not emitted by setChecked, so this handler needs no refreshing_ test when refresh
    // sets the box.
    connect(checks_["cbForce2Dresponse"], &QCheckBox::clicked, this, [this](bool on) {
        SetForce2D(state_, on);  // refused with Least Squares: refresh shows the box unchecked again
        refresh();
    });
    connect(checks_["cbForce1Dresponse"], &QCheckBox::clicked, this, [this](bool on) {
        SetForce1D(state_, on);
        refresh();
    });
    // toggled, unlike clicked, also answers to setChecked, so code in another window can discard
    // the LRF by unchecking this hidden box. Checking it does not make an LRF ready: the refresh
    // puts the box back to the value of LrfReady.
    connect(checks_["cbResponseReady"], &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        if (!on) InvalidateResponse(state_);
        refresh();
    });
    connect(checks_["cbAutomaticStrech"], &QCheckBox::clicked, this, [this](bool on) {
        state_.settings.alg.cbAutomaticStrech = on;
        refresh();
    });
    connect(&progressTimer_, &QTimer::timeout, this, &TAlgForm::showProgress);
    progressTimer_.setInterval(100);
    // The timer also runs inside the generation's own event processing.
    progressTimer_.start();

    resize(760, 560);
    refresh();
}

// Creates a numeric box, registers it under its name and wires it to commit. With a unit, the box
// and its unit label share one form row; without one, the box fills the row alone.
NumericEdit* TAlgForm::addEdit(QFormLayout* f, const QString& label, const QString& name, bool real,
                               const QString& unit) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    if (unit.isEmpty()) {
        f->addRow(label, e);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(e, 1);
        row->addWidget(new QLabel(unit));
        f->addRow(label, row);
    }
    connect(e, &NumericEdit::commitRequested, this, &TAlgForm::commit);
    // EditPending together with keyboard focus keeps refresh from overwriting half-typed text.
    // commit clears it again.
    connect(e, &NumericEdit::typingStarted, this, [this](NumericEdit*) {
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

QPushButton* TAlgForm::addButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

QCheckBox* TAlgForm::addCheck(const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    checks_.insert(name, c);
    return c;
}

// Takes over one box after editing. The four offset boxes are converted among themselves without
// touching the settings; the others go through CommitAlgField, whose returned text replaces the
// typed one. A message sends the focus back to the box, but the refresh and the notification still
// follow.
void TAlgForm::commit(NumericEdit* e) {
    if (refreshing_) return;
    // Cleared first, so that the refresh at the end may rewrite this box even while it still has
    // the focus.
    state_.flags.EditPending = false;
    const QString name = e->objectName();
    const std::string typed = e->text().toStdString();
    std::string message;
    std::optional<double> span;
    if (name == "eX" || name == "eY" || name == "eR" || name == "ePhi") {
        OffsetFields in;
        in.eX = edits_["eX"]->text().toStdString();
        in.eY = edits_["eY"]->text().toStdString();
        in.eR = edits_["eR"]->text().toStdString();
        in.ePhi = edits_["ePhi"]->text().toStdString();
        // The edited pair picks the conversion, and the flag tells which box of the pair was left.
        // Leaving eY calls CommitOffsetXY with true; leaving eR calls CommitOffsetRPhi with false.
        const OffsetFields o = (name == "eX" || name == "eY") ? CommitOffsetXY(in, name == "eY")
                                                              : CommitOffsetRPhi(in, name == "ePhi");
        // All four boxes are rewritten together. With the flag raised, a commit or typing signal
        // arriving in between is ignored instead of starting another conversion.
        refreshing_ = true;
        edits_["eX"]->setText(q(o.eX));
        edits_["eY"]->setText(q(o.eY));
        edits_["eR"]->setText(q(o.eR));
        edits_["ePhi"]->setText(q(o.ePhi));
        refreshing_ = false;
        message = o.message;
    } else {
        const CommitOutcome o = CommitAlgField(state_, name.toStdString(), typed);
        e->setText(q(o.text));
        message = o.message;
        // A new LRF span asks for a generation with it.
        if (o.changes.has(Change::Lrf)) span = o.value;
    }
    if (!message.empty()) {
        state_.host->message(message);
        e->setFocus();
    }
    // span is set only when a committed settings field reported Change::Lrf, so an offset edit
    // does not start a generation.
    if (span) generate(span);
    refresh();
    bus_.notify(Change::Settings);
}

// Runs the generation command with "Stop" enabled around it, without waiting for the next timer
// tick. An empty span comes from the "Generate LRF" button; a value in µm comes from a committed
// field. The final refresh brings the ready label and the dependent buttons up to date.
void TAlgForm::generate(std::optional<double> spanUm) {
    buttons_["bRespStop"]->setEnabled(true);
    runCommand(state_, [&] { GenerateLrfCommand(state_, 0, spanUm); });
    buttons_["bRespStop"]->setEnabled(false);
    refresh();
}

// Called by the timer and by refresh. followingGeneration_ remembers the last seen running state,
// so that the window is shown once at the start and hidden once at the end, and not on each tick
// in between.
void TAlgForm::showProgress() {
    // A generation started anywhere shows this window with its progress, and hides it again
    // afterwards if it was hidden.
    if (state_.lrf.GenerationRunning && !followingGeneration_) {
        // Must be set before show(), because show() leads through showEvent and refresh back into
        // this method, which would otherwise take the start branch a second time.
        followingGeneration_ = true;
        hiddenBeforeGeneration_ = !isVisible();
        if (hiddenBeforeGeneration_) show();
    } else if (!state_.lrf.GenerationRunning && followingGeneration_) {
        followingGeneration_ = false;
        if (hiddenBeforeGeneration_) hide();
    }
    // "Stop" works for a generation started in any window.
    buttons_["bRespStop"]->setEnabled(state_.lrf.GenerationRunning);
    MemoProgress_->setValue(state_.lrf.GenerationProgress);
    pbStrech_->setValue(state_.view.stretchProgressPercent);
    lS_->setText(q(state_.view.stretchCaption));
    QStringList memo;
    for (const auto& l : state_.lrf.Memo1) memo << q(l);
    // setPlainText resets the cursor and the scroll position. Replacing the text only when it
    // differs lets the user scroll and select although this runs ten times a second.
    if (Memo1_->toPlainText() != memo.join("\n")) Memo1_->setPlainText(memo.join("\n"));
}

void TAlgForm::sbGenRespClick() {
    generate(std::nullopt);
}

// Only files the request and returns. The button goes grey later, when showProgress finds that
// GenerationRunning has dropped.
void TAlgForm::bRespStopClick() {
    state_.lrf.GenerationStopRequested = true;
}

void TAlgForm::sSaveRespClick() {
    SaveLrf1D(state_);
}

void TAlgForm::bSaveRespArrayClick() {
    SaveLrf2D(state_);
}

void TAlgForm::Button1Click() {
    PlotLrf(state_);
}

// Hands over the raw texts of the four boxes, because the offsets have no copy in the settings.
// The refresh then brings the memo and the labels in line with the state.
void TAlgForm::bShowRespClick() {
    ShowLrfAtOffset(state_, edits_["eX"]->text().toStdString(), edits_["eY"]->text().toStdString(),
                    edits_["eR"]->text().toStdString(), edits_["ePhi"]->text().toStdString());
    refresh();
}

// Puts the expected hit value of each returned PMT on the detector view. Without a ready LRF or
// without a result it returns before touching detView, so no redraw is requested.
void TAlgForm::sbShowHideRespHitsDown() {
    if (!state_.flags.LrfReady) return;
    const auto hits = ExpectedHitsUsingLrf(state_);
    if (!hits) return;  // "Too short response file limits" was shown
    // The list is emptied first, otherwise each press would append another set of hits to the
    // previous one.
    state_.detView.lrfHits.clear();
    for (const ExpectedHit& h : *hits) state_.detView.lrfHits.push_back({h.pm, h.value});
    state_.detView.showLrfHits = true;
    bus_.notify(Change::DetectorView);
}

// Skips the redraw when the press had nothing to show. Only the visibility flag is dropped; the
// list stays until the next successful press.
void TAlgForm::sbShowHideRespHitsUp() {
    if (!state_.detView.showLrfHits) return;
    state_.detView.showLrfHits = false;
    bus_.notify(Change::DetectorView);
}

// Copies the state into the widgets. The flag stays raised for the pass because setChecked on
// cbResponseReady emits toggled, whose handler would otherwise invalidate the response and call
// refresh again.
void TAlgForm::refresh() {
    refreshing_ = true;
    const auto& alg = state_.settings.alg;
    const bool ready = state_.flags.LrfReady;
    auto setText = [this](const char* n, const std::string& t) {
        NumericEdit* e = edits_[n];
        // A box is left alone only if it has the focus and also holds uncommitted typing. Focus
        // alone does not protect it, so a corrected value appears at once.
        if (!(e->hasFocus() && state_.flags.EditPending)) e->setText(q(t));
    };
    setText("iAreaStep", std::to_string(alg.iAreaStep));
    setText("eMaxIndexLength", state_.view.lrfLengthText);
    setText("iStepForSave", std::to_string(alg.iStepForSave));
    setText("ePhiAngleSave", alg.ePhiAngleSave.text);
    setText("eStrechX", alg.eStrechX.text);
    setText("eStrechY", alg.eStrechY.text);
    // One setting feeds both boxes: true shows 2D checked and 1D unchecked, false the reverse.
    // They cannot both be checked after a refresh.
    checks_["cbForce2Dresponse"]->setChecked(alg.cbForce2Dresponse);
    checks_["cbForce1Dresponse"]->setChecked(!alg.cbForce2Dresponse);
    checks_["cbResponseReady"]->setChecked(ready);
    checks_["cbAutomaticStrech"]->setChecked(alg.cbAutomaticStrech);
    eRespMode_->setText(q(responseModeText(alg.cbForce2Dresponse, state_.settings.det.cbPMTshape)));
    lResponseReady_->setText(ready ? "LRF is READY" : "LRF is NOT ready");
    lS_->setText(q(state_.view.stretchCaption));
    lS_->setVisible(alg.cbAutomaticStrech);
    showProgress();
    if (mlLs_) mlLs_->refresh();
    // During a run the enabled states below stay as they are, so a refresh in the middle cannot
    // switch controls back on. "Stop" is not covered by this, as showProgress sets it on each
    // call.
    if (!state_.flags.RunInProgress) {
        checks_["cbForce1Dresponse"]->setEnabled(false);
        checks_["cbAutomaticStrech"]->setEnabled(AutomaticStretchEnabled(state_));
        for (const char* b : {"sSaveResp", "Button1"}) buttons_[b]->setEnabled(ready);
        // Narrows what the loop above has just set: plotting needs a plotter as well as a ready
        // LRF.
        buttons_["Button1"]->setEnabled(ready && state_.graph.plotter != nullptr);
        // Tests the mode held with the LRF, not the cbForce2Dresponse setting shown in the box.
        buttons_["bSaveRespArray"]->setEnabled(ready && state_.lrf.Mode2D);
        buttons_["bShowResp"]->setEnabled(ready);
        buttons_["sbShowHideRespHits"]->setEnabled(ready);
    }
    refreshing_ = false;
}

// The state may have changed while the window was hidden, so the widgets are filled again on each
// showing.
void TAlgForm::showEvent(QShowEvent* e) {
    SatelliteWindow::showEvent(e);
    refresh();
}

// ActivationChange arrives on gaining and on losing activation; the isActiveWindow test keeps only
// the first.
void TAlgForm::changeEvent(QEvent* e) {
    SatelliteWindow::changeEvent(e);
    // The ready box follows the flag whenever the window is activated.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
}

// Only the fields of the two method groups are validated here, not the boxes of the LRF panel. On
// an error the base handler is not reached and the ignored event keeps the window open.
void TAlgForm::closeEvent(QCloseEvent* e) {
    if (mlLs_ && !mlLs_->validateAll()) {
        e->ignore();
        return;
    }
    SatelliteWindow::closeEvent(e);
}

}  // namespace zarp
