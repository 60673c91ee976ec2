/*
 * Builds a panel of area-scan buttons, display checkboxes and read-only result fields over the
 * shared RunState. Except for STOP, which only leaves a request flag, user actions change the
 * state or run a session command and then end in done(), which notifies the detector view and
 * calls refresh(). refresh() copies the state back into the widgets and works out which of them
 * are enabled. While it does so, refreshing_ is true, so that the checkbox signals it causes are
 * not taken for user input. Commands that run a scan or a reconstruction go through runCommand()
 * with callbacks assembled by hooks().
 */
#include "ui/area_scan_controls.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>

#include "reconstruction/cog.h"
#include "session/command_guard.h"

namespace zarp {

// The closing refresh() looks widgets up by name in buttons_ and checks_ and dereferences what it
// finds, so each name it uses must be registered here first. A misspelt key would make QMap insert
// and return a null pointer.
AreaScanControls::AreaScanControls(RunState& s, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(s), bus_(bus) {
    setObjectName("AreaScanControls");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);

    auto* run = new QHBoxLayout;
    QPushButton* stop = addButton(run, "STOP", "sbStopArea");
    QPushButton* evaluate = addButton(run, "Evaluate reconstruction", "SpeedButton1");
    v->addLayout(run);

    // A reference into the settings, not a copy: addCheck() keeps the addresses of these members
    // in its handlers, so the settings object must stay in place for as long as the panel lives.
    auto& dc = state_.settings.dc;
    auto* shows = new QHBoxLayout;
    QCheckBox* res = addCheck(shows, "Show resolution", "cbShowRes", &dc.cbShowRes);
    QCheckBox* dist = addCheck(shows, "Show reconstruction", "cbShowDist", &dc.cbShowDist);
    v->addLayout(shows);
    // "Show displacement-corrected reconstr." is the single-point page's box: one setting for both.
    auto* shows2 = new QHBoxLayout;
    addCheck(shows2, "Show vectors", "cbShowVectors", &dc.cbShowVectors);
    ListBox3_ = new QComboBox(this);
    ListBox3_->setObjectName("ListBox3");
    ListBox3_->addItems({"   in X", "   in Y"});
    ListBox3_->setToolTip("For Save or Show, select either X or Y resolution data.");
    shows2->addWidget(ListBox3_);
    v->addLayout(shows2);
    // "Show resolution" and "Show reconstruction" exclude each other.
    connect(res, &QCheckBox::toggled, this, [this](bool on) {
        // addCheck() connected its handler earlier, and Qt runs slots in connection order. With
        // "Show reconstruction" on, ticking "Show resolution" first stores cbShowRes = true and
        // refreshes with both set; then this handler clears cbShowDist, and the second done()
        // unticks the other box.
        if (refreshing_) return;
        if (on) state_.settings.dc.cbShowDist = false;
        done();
    });
    connect(dist, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        if (on) state_.settings.dc.cbShowRes = false;
        done();
    });
    // activated is emitted for a user's choice only, not for setCurrentIndex() in refresh(), so
    // this handler needs no refreshing_ test.
    connect(ListBox3_, &QComboBox::activated, this, [this](int i) {
        state_.settings.dc.ListBox3 = i;
        done();
    });

    auto* saves = new QHBoxLayout;
    QPushButton* saveRes = addButton(saves, "Save resolution", "Save_Resolution_Map");
    QPushButton* saveRec = addButton(saves, "Save reconstruction", "Save_Distortion_Map");
    v->addLayout(saves);
    saves = new QHBoxLayout;
    QPushButton* saveCoef = addButton(saves, "Save dist coefficients", "bSaveDistCoeff");
    QPushButton* saveField = addButton(saves, "Save correction field", "bSaveVectors");
    v->addLayout(saves);
    auto* loads = new QHBoxLayout;
    QPushButton* loadField = addButton(loads, "Load correction field", "bLoadCorr");
    addCheck(loads, "Also load the parameter file", "cbLoadConfigToo", &dc.cbLoadConfigToo);
    v->addLayout(loads);
    loads = new QHBoxLayout;
    QPushButton* loadRes = addButton(loads, "Load resolution data", "bLoadRes");
    v->addLayout(loads);
    auto* apply = new QFormLayout;
    eCorrFileName_ = new QLineEdit(this);
    eCorrFileName_->setObjectName("eCorrFileName");
    eCorrFileName_->setReadOnly(true);
    apply->addRow("Correction field:", eCorrFileName_);
    auto* applyRow = new QHBoxLayout;
    QPushButton* applyCorr = addButton(applyRow, "Apply correction field", "bApplyCorr");
    Edit21_ = new QLineEdit(this);
    Edit21_->setObjectName("Edit21");
    Edit21_->setReadOnly(true);
    applyRow->addWidget(new QLabel("Failed:", this));
    applyRow->addWidget(Edit21_);
    apply->addRow(applyRow);
    v->addLayout(apply);

    connect(stop, &QPushButton::clicked, this, [this] {
        // Without a run no flag may be raised, as it would be left over for a later one. During
        // LRF generation the request goes to the generation's own flag, otherwise to the general
        // one; never to both.
        if (!state_.flags.RunInProgress) return;
        if (state_.lrf.GenerationRunning)
            state_.lrf.GenerationStopRequested = true;
        else
            state_.flags.StopRequested = true;
    });
    connect(evaluate, &QPushButton::clicked, this, [this] {
        // The empty hooks get a default redraw in hooks(). done() comes after the command so that
        // the buttons are set from the state it leaves.
        runCommand(state_, [&] { EvaluateReconstructionCommand(state_, hooks({})); });
        done();
    });
    // Each connection holds its own copy of the command, so nothing refers to this local helper
    // once the constructor has returned. The parameter is auto because each lambda passed below
    // has its own type.
    auto save = [this](QPushButton* b, auto command) {
        connect(b, &QPushButton::clicked, this, [this, command] {
            command(state_);
            done();
        });
    };
    save(saveRes, [](RunState& st) { SaveResolutionMap(st); });
    save(saveRec, [](RunState& st) { SaveReconstructionMap(st); });
    save(saveCoef, [](RunState& st) { SaveDistortionCoefficients(st); });
    save(saveField, [](RunState& st) { SaveCorrectionField(st); });
    connect(loadField, &QPushButton::clicked, this, [this] {
        // Other windows hear of new settings only when the load reports success, but done() runs
        // either way, so the panel also shows the state after a failed or abandoned load.
        if (LoadCorrectionField(state_)) bus_.notify(Change::Settings);
        done();
    });
    connect(loadRes, &QPushButton::clicked, this, [this] {
        // A successful load is announced as a parameter file change here, not as a settings change
        // like the correction field above.
        if (LoadResolutionData(state_)) bus_.notify(Change::ParameterFile);
        done();
    });
    connect(applyCorr, &QPushButton::clicked, this, [this] {
        runCommand(state_, [&] { ApplyCorrectionFieldCommand(state_, hooks({})); });
        done();
    });
    refresh();
}

// The name serves both as object name and as key in buttons_, which refresh() and button() use.
// The click is left for the caller to connect.
QPushButton* AreaScanControls::addButton(QBoxLayout* l, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    l->addWidget(b);
    buttons_.insert(name, b);
    return b;
}

// The setting pointer is kept in the handler and must outlive the checkbox. A caller that adds a
// second toggled handler can rely on the setting being stored before its own code runs.
QCheckBox* AreaScanControls::addCheck(QBoxLayout* l, const QString& caption, const QString& name,
                                      bool* setting) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    l->addWidget(c);
    checks_.insert(name, c);
    connect(c, &QCheckBox::toggled, this, [this, setting](bool on) {
        // setChecked() in refresh() also emits toggled. Without this test the handler would call
        // done() and so refresh() again from inside refresh(), and the inner call would drop the
        // guard too early.
        if (refreshing_) return;
        *setting = on;
        done();
    });
    return c;
}

AreaScanHooks AreaScanControls::hooks(const SimulationHooks& sim) {
    AreaScanHooks h;
    h.sim = sim;
    // A redraw given by the caller is kept; only an empty one is replaced by a notification to the
    // detector view.
    if (!h.sim.redraw) h.sim.redraw = [this] { bus_.notify(Change::DetectorView); };
    // The node in hand shows on the detector view.
    h.markNode = [this](double, double) { bus_.notify(Change::DetectorView); };
    return h;
}

void AreaScanControls::simulate(const SimulationHooks& sim) {
    runCommand(state_, [&] { SimulateAreaCommand(state_, hooks(sim)); });
    done();
}

// Announces the detector view only. Handlers that change more than that, such as the loads, send
// their own notification before calling this.
void AreaScanControls::done() {
    bus_.notify(Change::DetectorView);
    refresh();
}

void AreaScanControls::refresh() {
    refreshing_ = true;
    const ViewState& v = state_.view;
    const AreaScanState& sc = state_.scan;
    const auto& dc = state_.settings.dc;
    const bool running = state_.flags.RunInProgress;
    const int method = state_.settings.sim.coAlgorithmSelector;
    buttons_["sbStopArea"]->setEnabled(running);
    // Evaluation is offered for the two centre-of-gravity methods only; with another algorithm
    // selected the button stays grey even when nothing runs.
    buttons_["SpeedButton1"]->setEnabled(!running && (method == kCenterOfGravity || method == kStretchedCoG));
    buttons_["Save_Resolution_Map"]->setEnabled(!running && v.saveResolutionMapEnabled);
    buttons_["Save_Distortion_Map"]->setEnabled(!running && v.saveDistortionMapEnabled);
    buttons_["bSaveDistCoeff"]->setEnabled(!running && v.bSaveDistCoeffEnabled);
    buttons_["bSaveVectors"]->setEnabled(!running && v.bSaveVectorsEnabled);
    buttons_["bLoadCorr"]->setEnabled(!running);
    buttons_["bLoadRes"]->setEnabled(!running);
    buttons_["bApplyCorr"]->setEnabled(!running && sc.applyCorrectionEnabled);
    // The display boxes do not depend on running, so the maps can be switched during a run.
    checks_["cbShowRes"]->setEnabled(v.cbShowResEnabled);
    checks_["cbShowDist"]->setEnabled(v.cbShowDistEnabled);
    // Vectors need the reconstruction map to be both available and shown. Otherwise the box is
    // greyed but keeps its tick, because the setting itself is not cleared.
    checks_["cbShowVectors"]->setEnabled(v.cbShowDistEnabled && dc.cbShowDist);
    checks_["cbShowRes"]->setChecked(dc.cbShowRes);
    checks_["cbShowDist"]->setChecked(dc.cbShowDist);
    checks_["cbShowVectors"]->setChecked(dc.cbShowVectors);
    checks_["cbLoadConfigToo"]->setChecked(dc.cbLoadConfigToo);
    ListBox3_->setCurrentIndex(dc.ListBox3);
    Edit21_->setText(QString::fromStdString(sc.Edit21));
    eCorrFileName_->setText(QString::fromStdString(sc.eCorrFileName));
    refreshing_ = false;
}

}  // namespace zarp
