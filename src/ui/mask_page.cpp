/*
 * Starts and stops neutron generation, and bins, saves, logs or clears the resulting events, all
 * on the shared RunState. Widgets are stored in maps under their names; refresh() looks them up
 * there and fills them from the state, while commitEdit() carries typed values the other way.
 * generate() does not return until the run is over, so a timer and the redraw hook call refresh()
 * meanwhile to keep the counter and gauge moving. EditPending protects a field being typed in from
 * those refreshes.
 */
#include "ui/mask_page.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QTimer>

#include "session/command_guard.h"
#include "session/mask_fields.h"
#include "session/mask_run_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

MaskPage::MaskPage(RunState& state, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    setObjectName("maskPage");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* f = new QFormLayout;
    auto* registered = new QLineEdit(this);
    registered->setObjectName("eRegisteredEvents");
    registered->setReadOnly(true);
    // The key has to match the one refresh() uses: operator[] on a QMap gives a null pointer for
    // an unknown key, and refresh() would dereference it.
    shown_.insert("eRegisteredEvents", registered);
    f->addRow("Registered so far:", registered);
    auto* maskFile = new QLineEdit(this);
    maskFile->setObjectName("eMaskLoadedCopy");
    maskFile->setReadOnly(true);
    shown_.insert("eMaskLoadedCopy", maskFile);
    f->addRow("Mask:", maskFile);
    v->addLayout(f);

    auto* run = new QHBoxLayout;
    QPushButton* shoot = addButton(run, "GENERATE neutrons", "sbShoot");
    shoot->setToolTip("Use 'Display verbosity' to change the ammount of information displayed!");
    QPushButton* stop = addButton(run, "Stop", "sbStop");
    v->addLayout(run);
    pbMask_ = new QProgressBar(this);
    pbMask_->setObjectName("pbMask");
    pbMask_->setRange(0, 100);
    v->addWidget(pbMask_);

    auto* events = new QHBoxLayout;
    QPushButton* clear = addButton(events, "Clear events", "bClear");
    QPushButton* config = addButton(events, "Load / Configure neutron mask", "Button25");
    v->addLayout(events);

    auto* logger = new QCheckBox("Start/stop logger of PMT hits", this);
    logger->setObjectName("cbMaskPMThitsLogger");
    checks_.insert("cbMaskPMThitsLogger", logger);
    v->addWidget(logger);
    auto* energy = new QCheckBox("Include event energy (last column)", this);
    energy->setObjectName("cbIncludeEnergy");
    checks_.insert("cbIncludeEnergy", energy);
    v->addWidget(energy);
    auto* loggerName = new QLineEdit(this);
    loggerName->setObjectName("eMaskLoggerFileName");
    loggerName->setReadOnly(true);
    shown_.insert("eMaskLoggerFileName", loggerName);
    v->addWidget(loggerName);

    auto* bins = new QFormLayout;
    // Makes one bounds field. Its name is the map key, and refresh() passes that key to
    // maskFieldText to get the text, so it must be a name the mask fields know.
    auto addEdit = [&](const QString& caption, const QString& name, bool real) {
        auto* e = new NumericEdit(name, real, this);
        edits_.insert(name, e);
        bins->addRow(caption, e);
        connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* x) { commitEdit(x); });
        // Marks the typed text as not yet committed, so that a refresh during a run does not
        // overwrite it; commitEdit() clears the mark.
        connect(e, &NumericEdit::typingStarted, this, [this] {
            if (!refreshing_) state_.flags.EditPending = true;
        });
    };
    addEdit("Bin X from (µm):", "iAXfrom", false);
    addEdit("Bin X to (µm):", "iAXto", false);
    addEdit("Bin Y from (µm):", "iAYfrom", false);
    addEdit("Bin Y to (µm):", "iAYto", false);
    addEdit("Bin size (µm):", "eMaskBinSave", true);
    v->addLayout(bins);
    auto* saves = new QHBoxLayout;
    QPushButton* binSave = addButton(saves, "Bin and save", "bInterpolateSave");
    QPushButton* saveRec = addButton(saves, "Save reconstruction", "bSaveRecForMask");
    saveRec->setToolTip("Saves reconstruction data 1 line per event:  XR, YR, Energy");
    v->addLayout(saves);

    connect(shoot, &QPushButton::clicked, this, &MaskPage::generate);
    // Only raises a request flag; the handler itself ends nothing.
    connect(stop, &QPushButton::clicked, this, [this] { state_.flags.StopRequested = true; });
    connect(clear, &QPushButton::clicked, this, [this] {
        ClearMaskEvents(state_, hooks());
        bus_.notify(Change::DetectorView | Change::Settings);
    });
    connect(config, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TNeutronMaskF); });
    // clicked, unlike toggled, does not fire on setChecked, so refresh() can set these two boxes
    // without starting the logger or writing the setting.
    connect(logger, &QCheckBox::clicked, this, &MaskPage::toggleLogger);
    connect(energy, &QCheckBox::clicked, this, [this](bool on) { state_.settings.sim.cbIncludeEnergy = on; });
    connect(binSave, &QPushButton::clicked, this, [this] {
        runCommand(state_, [&] { BinAndSaveMaskEvents(state_); });
        refresh();
    });
    connect(saveRec, &QPushButton::clicked, this, [this] {
        runCommand(state_, [&] { SaveMaskReconstruction(state_); });
        refresh();
    });
}

SimulationHooks MaskPage::hooks() {
    // The owner's hooks win when runHooks is set; otherwise a redraw updates this page and the
    // detector view.
    if (runHooks) return runHooks();
    SimulationHooks h;
    h.redraw = [this] {
        // The run processes window events at its checks: the counter and gauge follow it.
        refresh();
        bus_.notify(Change::DetectorView);
    };
    return h;
}

QPushButton* MaskPage::addButton(QBoxLayout* l, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    l->addWidget(b);
    return b;
}

// Hands the typed text to the engine and shows the text it returns in its place. A non-empty
// message goes to the host and makes the result false.
bool MaskPage::commitEdit(NumericEdit* e) {
    const CommitOutcome o = commitMaskField(state_, e->objectName().toStdString(), e->text().toStdString());
    // Cleared whatever the outcome; otherwise refresh() would go on skipping this field for as
    // long as it has the focus.
    state_.flags.EditPending = false;
    // Should setText raise typingStarted, the handler sees refreshing_ and does not mark the edit
    // as pending again.
    refreshing_ = true;
    e->setText(q(o.text));
    refreshing_ = false;
    if (!o.message.empty()) state_.host->message(o.message);
    bus_.notify(o.changes | Change::Settings);
    return o.message.empty();
}

void MaskPage::generate() {
    // The counter and the gauge follow the run: the run processes window events at its checks.
    QTimer ticker;
    // The timer is local, so the ticks end when this function returns. They arrive only while the
    // run lets window events through, at most about ten a second.
    ticker.setInterval(100);
    connect(&ticker, &QTimer::timeout, this, &MaskPage::refresh);
    ticker.start();
    runCommand(state_, [&] {
        SimulationHooks h = hooks();
        auto redraw = h.redraw;
        // The earlier hook is captured by value because h.redraw is being replaced: calling
        // h.redraw from inside would call this lambda again without end.
        h.redraw = [this, redraw] {
            refresh();
            if (redraw) redraw();
        };
        GenerateNeutronsCommand(state_, h);
    });
    // A focused button is pressed by the space bar, which would start another run.
    buttons_["sbShoot"]->clearFocus();
    bus_.notify(Change::DetectorView | Change::Settings);
    // The last tick may have come before the run's final figures, so the page is drawn once more.
    refresh();
}

void MaskPage::toggleLogger(bool on) {
    if (on)
        runCommand(state_, [&] { StartMaskLogger(state_); });
    else
        StopMaskLogger(state_);
    // The box is set again from loggerOn(), so it goes back to unchecked if the logger did not
    // start.
    refresh();
}

void MaskPage::refresh() {
    refreshing_ = true;
    const MaskRunState& mr = state_.maskRun;
    const bool running = state_.flags.RunInProgress;
    // Stop is enabled only for a run in mode 5; other runs disable the rest of the run-dependent
    // buttons but leave Stop off.
    const bool maskRun = running && state_.RunMode == 5;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) {
        NumericEdit* e = it.value();
        // EditPending is one flag for all fields, so the focus tells which field it concerns. Only
        // a field with both is left alone; the others follow the state.
        if (!(e->hasFocus() && state_.flags.EditPending))
            e->setText(q(maskFieldText(state_, it.key().toStdString())));
    }
    shown_["eRegisteredEvents"]->setText(q(mr.registeredText));
    shown_["eMaskLoadedCopy"]->setText(q(state_.settings.mask.MaskFile));
    // Puts the cursor at the end, so a path too long for the field shows its file name rather than
    // its first folders.
    shown_["eMaskLoadedCopy"]->setCursorPosition(shown_["eMaskLoadedCopy"]->text().size());
    shown_["eMaskLoggerFileName"]->setText(q(mr.loggerOn() ? mr.loggerFile : std::string()));
    checks_["cbMaskPMThitsLogger"]->setChecked(mr.loggerOn());
    checks_["cbIncludeEnergy"]->setChecked(state_.settings.sim.cbIncludeEnergy);
    buttons_["sbShoot"]->setEnabled(generateNeutronsEnabled(state_));
    buttons_["sbStop"]->setEnabled(maskRun);
    // Clearing needs an idle program and at least one recorded event.
    buttons_["bClear"]->setEnabled(!running && !state_.events.records.empty());
    buttons_["bInterpolateSave"]->setEnabled(!running && binAndSaveEnabled(state_));
    buttons_["bSaveRecForMask"]->setEnabled(!running);
    pbMask_->setValue(mr.progress);
    refreshing_ = false;
}

}  // namespace zarp
