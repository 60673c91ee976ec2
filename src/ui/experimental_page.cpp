/*
 * Assembles the page for experimental data: an input tab built here, the tabs for the processing
 * steps, and a progress bar below them. The input controls are kept in maps by name, and that name
 * is what the engine's functions receive, so commit, choice and refresh need no code per control.
 * Load commands end in finish, which carries out the window and tab changes asked for and notifies
 * the bus. refreshFor picks what to redraw for a change, and refresh sets the page's own widgets
 * before those of the tabs. While refreshing_ is up, signals caused by code are ignored.
 */
#include "ui/experimental_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>

#include "session/command_guard.h"
#include "session/conditioning_commands.h"
#include "ui/adaptive_tab.h"
#include "ui/conditioning_tabs.h"
#include "ui/filter_controls.h"
#include "ui/lrf_tab.h"
#include "ui/process_tab.h"
#include "ui/single_event_page.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// Order matters: the input tab goes first so that it is the leftmost, and refresh comes last
// because it uses the tabs without testing their pointers.
ExperimentalPage::ExperimentalPage(RunState& state, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    setObjectName("pgExperimental");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    pcExpData_ = new QTabWidget(this);
    pcExpData_->setObjectName("pcExpData");
    pcExpData_->addTab(buildInputTab(), "   Input_data   ");
    addProcessingTabs();
    l->addWidget(pcExpData_);
    pbEvents_ = new QProgressBar(this);
    pbEvents_->setObjectName("pbEvents");
    pbEvents_->setRange(0, 100);
    l->addWidget(pbEvents_);
    // The counter follows a load's counting pass, which lets window events run every 1000 events; the
    // gauge follows every pass over the events (loads, conditioning, Process data), which do the same.
    auto* counter = new QTimer(this);
    // Reads the state ten times a second instead of waiting for a notification, which finish sends
    // only once the load has returned. It touches just the counter and the gauge, so it cannot
    // disturb a field being edited.
    connect(counter, &QTimer::timeout, this, [this] {
        const auto& v = state_.expView;
        eEventsLoaded_->setText(q(v.eEventsLoaded));
        eEventsLoaded_->setEnabled(v.eEventsLoadedCounting);
        eEventsLoaded_->setStyleSheet(v.eEventsLoadedCounting ? "background-color: silver;" : "");
        pbEvents_->setValue(v.eventsProgressPercent);
    });
    counter->start(100);
    refresh();
}

// Creates the processing tabs and adds them in the order they appear. Some need others to exist
// already: the energy groups share one tab widget, and the adaptive tab takes over the tab switch
// given to the process tab.
void ExperimentalPage::addProcessingTabs() {
    cutOffs_ = new CutOffsTab(state_, bus_);
    gains_ = new GainsTab(state_, bus_);
    // "   Energy   ": the conversion to photoelectrons above the energy filter.
    auto* energy = new QWidget;
    energy->setObjectName("tsEnergy");
    auto* el = new QVBoxLayout(energy);
    conversion_ = new EnergyConversionGroup(state_, bus_, energy);
    energyFilter_ = new EnergyFilterGroup(state_, bus_, energy);
    el->addWidget(conversion_);
    el->addWidget(energyFilter_);
    el->addStretch(1);
    spatial_ = new SpatialFiltersTab(state_, bus_);
    chiSquare_ = new ChiSquareFilterTab(state_, bus_);
    process_ = new ProcessTab(state_, bus_);
    // The run points at the tab to fix (no LRF: "    LRF    "; the energy filter: "   Energy   ").
    process_->selectTab = [this](const QString& caption) {
        // Compares the whole caption, padding spaces included; a caption that matches no tab
        // leaves the current one in front.
        for (int i = 0; i < pcExpData_->count(); ++i)
            if (pcExpData_->tabText(i) == caption) pcExpData_->setCurrentIndex(i);
    };

    // Every pass of the conditioning reads the loaded set.
    const ConditioningWidget::EventSource loaded = [this] { return loadedSignalEvents(state_); };
    for (ConditioningWidget* w : std::initializer_list<ConditioningWidget*>{cutOffs_, gains_, conversion_})
        w->setEventSource(loaded);

    addTab(cutOffs_, CutOffsTab::caption());
    addTab(gains_, GainsTab::caption());
    addTab(energy, EnergyConversionGroup::caption());
    addTab(spatial_, "  Spatial filters  ");
    addTab(chiSquare_, "   Chi-square filter   ");
    addTab(process_, "    Reconstruct events    ");
    lrf_ = new LrfTab(state_, bus_);
    addTab(lrf_, LrfTab::caption());
    adaptive_ = new AdaptiveTab(state_, bus_);
    // Has to come after process_->selectTab is assigned above, or the adaptive tab would receive
    // an empty function.
    adaptive_->selectTab = process_->selectTab;
    addTab(adaptive_, AdaptiveTab::caption());
    // No pointer to this page is kept, so refresh below does not reach it.
    addTab(new SingleEventPage(state_, bus_), SingleEventPage::caption());
    // The gain warning, while shown, catches the eye on every change of tab.
    connect(pcExpData_, &QTabWidget::currentChanged, this, [this] { gains_->flashGainWarning(); });
}

int ExperimentalPage::addTab(QWidget* tab, const QString& caption) {
    return pcExpData_->addTab(tab, caption);
}

// Makes a field and enters it in edits_, from where refresh fills and enables it. The name must be
// one the engine knows, because it is the key for reading the text.
NumericEdit* ExperimentalPage::makeEdit(const QString& name, bool real) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    connect(e, &NumericEdit::commitRequested, this, &ExperimentalPage::commit);
    connect(e, &NumericEdit::typingStarted, this, [this] {
        // Marks the field as being edited, so that refresh leaves its text alone until commit
        // lowers the flag.
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

// Makes a check box whose toggles go to choice as 1 or 0. toggled also fires for setChecked, which
// is why choice tests refreshing_.
QCheckBox* ExperimentalPage::makeCheck(const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    checks_.insert(name, c);
    connect(c, &QCheckBox::toggled, this, [this, name](bool on) { choice(name, on ? 1 : 0); });
    return c;
}

// Only creates and registers the button; its action is connected by the caller.
QPushButton* ExperimentalPage::makeButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

// Builds the three groups of the tab and then connects the buttons. The controls are created with
// the page as parent and move to their group when its layout takes them in.
QWidget* ExperimentalPage::buildInputTab() {
    auto* tab = new QWidget;
    tab->setObjectName("tsInputData");
    auto* l = new QVBoxLayout(tab);

    // The two sources of a data set.
    auto* gbSource = new QGroupBox("Data source");
    gbSource->setObjectName("gbDataSource");
    auto* fs = new QVBoxLayout(gbSource);
    auto* exp = new QHBoxLayout;
    exp->addWidget(makeCheck("Experimental", "cbLoadExperimental"));
    exp->addWidget(makeButton("Load PM positions", "bloadPMTplacement"));
    exp->addWidget(makeButton("Load events", "bLoadExpData"));
    exp->addStretch();
    fs->addLayout(exp);
    auto* sim = new QHBoxLayout;
    sim->addWidget(makeCheck("Simulated", "cbLoadSimulated"));
    sim->addWidget(makeButton("Load events", "bLoadFromMaskSim"));
    auto* autoConfig = new QLabel("(Config loads automatically)");
    autoConfig->setObjectName("lConfigLoads");
    sim->addWidget(autoConfig);
    sim->addStretch();
    fs->addLayout(sim);
    fs->addWidget(makeCheck("Input data contain event energy information", "cbExpDataHaveEnergy"));
    QPushButton* spectrum = makeButton("Show loaded energy spectrum", "bShowLoadedEnSpectrum");
    spectrum->setEnabled(false);  // the energy comparison draws it
    fs->addWidget(spectrum);
    eLoadedExpData_ = new QLineEdit(this);
    eLoadedExpData_->setObjectName("eLoadedExpData");
    eLoadedExpData_->setReadOnly(true);
    fs->addWidget(eLoadedExpData_);
    auto* fl = new QFormLayout;
    eEventsLoaded_ = new QLineEdit(this);
    eEventsLoaded_->setObjectName("eEventsLoaded");
    eEventsLoaded_->setReadOnly(true);
    fl->addRow("Events loaded:", eEventsLoaded_);
    fs->addLayout(fl);
    l->addWidget(gbSource);

    // The event range.
    auto* gbRange = new QGroupBox("Number of events to process");
    gbRange->setObjectName("gbEventRange");
    // Kept so that refresh can enable or disable the range as a whole, on top of the state of each
    // control inside it.
    gbEventRange_ = gbRange;
    auto* fr = new QHBoxLayout(gbRange);
    fr->addWidget(makeCheck("Use events from:", "cbuseFirstEvents"));
    fr->addWidget(makeEdit("eUseEventsFrom", true));
    fr->addWidget(new QLabel("to"));
    fr->addWidget(makeEdit("euseEventsTo", true));
    l->addWidget(gbRange);

    // The array geometry of the loaded centres.
    auto* gbArray = new QGroupBox("PM array properties");
    gbArray->setObjectName("gbArrayProperties");
    auto* fa = new QFormLayout(gbArray);
    fa->addRow(makeCheck("Automatic evaluation", "cbAutomaticArrayData"));
    auto* tol = new QHBoxLayout;
    tol->addWidget(makeEdit("eTolerance", true));
    tol->addWidget(new QLabel("% of d"));
    fa->addRow("Positioning  tolerance:", tol);
    fa->addRow("Center to center distance (d):", makeEdit("eStep", true));
    cbLoadedArraySymmetry_ = new QComboBox(this);
    cbLoadedArraySymmetry_->setObjectName("cbLoadedArraySymmetry");
    // The position in this list is the value stored in the settings, and refresh uses that value
    // as the index again: 1 is Square, 2 is Hexagonal. Reordering the items would change the
    // meaning of stored settings.
    cbLoadedArraySymmetry_->addItems({"Unknown", "Square", "Hexagonal"});
    // activated fires only when the user picks an item, not for the setCurrentIndex in refresh.
    connect(cbLoadedArraySymmetry_, &QComboBox::activated, this,
            [this](int i) { choice("cbLoadedArraySymmetry", i); });
    fa->addRow("Packing:", cbLoadedArraySymmetry_);
    lAEresult_ = new QLabel(this);
    lAEresult_->setObjectName("lAEresult");
    QPushButton* evaluate = makeButton("Evaluate", "bEvaluateGeometry");
    evaluate->setVisible(false);  // run by every load
    auto* res = new QHBoxLayout;
    res->addWidget(lAEresult_);
    res->addWidget(evaluate);
    res->addStretch();
    fa->addRow(res);
    l->addWidget(gbArray);

    QPushButton* exit = makeButton("Reset or exit exp_data processing", "bExitExpMode");
    l->addWidget(exit);
    l->addStretch();

    // QMap's operator[] adds a null entry for a missing key, so the names used here must be
    // exactly those given to makeButton above.
    connect(buttons_["bloadPMTplacement"], &QPushButton::clicked, this,
            [this] { finish(LoadPmPositions(state_)); });
    connect(buttons_["bLoadExpData"], &QPushButton::clicked, this, [this] {
        ExpCommandOutcome o;
        runCommand(state_, [&] { o = LoadExperimentalEvents(state_); });
        // Called after runCommand has returned, so windows and tabs change once the load is over.
        finish(o);
    });
    connect(buttons_["bLoadFromMaskSim"], &QPushButton::clicked, this, [this] {
        ExpCommandOutcome o;
        runCommand(state_, [&] { o = LoadSimulatedEvents(state_); });
        finish(o);
    });
    connect(evaluate, &QPushButton::clicked, this, [this] {
        EvaluateArrayGeometryCommand(state_);
        bus_.notify(Change::Settings);
    });
    connect(exit, &QPushButton::clicked, this, [this] {
        const Changes c = ExitExpMode(state_);
        // Settings is added whatever the command reports, because refreshFor answers it with a
        // full refresh of the page.
        bus_.notify(c | Change::Settings);
    });
    return tab;
}

// Carries out what a load asks of the windows. The page and tab are brought forward before the bus
// is notified, so listeners react with the final view in place.
void ExperimentalPage::finish(const ExpCommandOutcome& o) {
    if (o.hideResponseWindows) {
        bus_.hideWindow(WindowKey::TElectronicsForm);
        bus_.hideWindow(WindowKey::TCalcForm);
    }
    if (o.hideAlgorithmsWindow) bus_.hideWindow(WindowKey::TAlgForm);
    // showPage is an optional callback, hence the test for an empty one.
    if (o.showExpPage && showPage) showPage();
    if (o.showReconstructTab) selectTab("    Reconstruct events    ");
    if (o.showLogWindow) bus_.showWindow(WindowKey::TLOGform);
    bus_.notify(o.changes | Change::Settings);
    // The path shows its end, where the file name is.
    eLoadedExpData_->setCursorPosition(eLoadedExpData_->text().size());
}

// Brings the cut-offs tab forward and flashes it white for 200 ms to draw the eye.
void ExperimentalPage::showCutOffs() {
    if (showPage) showPage();
    selectTab(CutOffsTab::caption());
    cutOffs_->setAutoFillBackground(true);
    cutOffs_->setStyleSheet("background-color: white;");
    // cutOffs_ is also the timer's context object: if the tab is destroyed within the 200 ms, the
    // call is dropped. The empty style sheet removes the white again.
    QTimer::singleShot(200, cutOffs_, [t = cutOffs_] { t->setStyleSheet(QString()); });
}

void ExperimentalPage::selectTab(const QString& caption) {
    for (int i = 0; i < pcExpData_->count(); ++i)
        if (pcExpData_->tabText(i) == caption) pcExpData_->setCurrentIndex(i);
}

// Takes a finished field to the engine and shows the text it returns, which may differ from what
// was typed.
void ExperimentalPage::commit(NumericEdit* e) {
    if (refreshing_) return;
    // Lowered first: while it is up, refresh would keep the old text in a field that still has the
    // focus.
    state_.flags.EditPending = false;
    const CommitOutcome o =
        commitInputDataField(state_, e->objectName().toStdString(), e->text().toStdString());
    if (!o.known) return;
    e->setText(q(o.text));
    if (!o.message.empty()) {
        state_.host->message(o.message);
        // After the message the focus returns to the field so the entry can be corrected at once.
        e->setFocus();
    }
    bus_.notify(o.changes | Change::Settings);
}

// Shared by the check boxes, which pass 0 or 1, and the packing list, which passes its index.
void ExperimentalPage::choice(const QString& name, int value) {
    if (refreshing_) return;
    const Changes c = setInputDataChoice(state_, name.toStdString(), value);
    bus_.notify(c | Change::Settings);
}

// Shows the state in the page's own widgets with the flag up, then refreshes the tabs. Texts and
// ticks are updated at any time, but during a run most enabled states are left as they were.
void ExperimentalPage::refresh() {
    refreshing_ = true;
    const bool running = state_.flags.RunInProgress;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) {
        const std::string name = it.key().toStdString();
        // Both conditions are needed: a field with the focus but nothing typed is still updated,
        // and so is one that has lost the focus while the flag is up.
        if (!(it.value()->hasFocus() && state_.flags.EditPending))
            it.value()->setText(q(inputDataFieldText(state_, name)));
        if (!running) it.value()->setEnabled(inputDataControlEnabled(state_, name));
    }
    // The step is read-only on grey while it is evaluated automatically.
    NumericEdit* step = edits_["eStep"];
    step->setReadOnly(state_.settings.exp.cbAutomaticArrayData);
    // Overrides what the loop above decided for this field, during a run too. Input is held off by
    // read-only instead, so the evaluated value can still be selected and copied.
    step->setEnabled(true);
    step->setStyleSheet(state_.settings.exp.cbAutomaticArrayData ? "background-color: #c0c0c0;" : "");
    for (auto it = checks_.begin(); it != checks_.end(); ++it) {
        const std::string name = it.key().toStdString();
        // The engine returns a number for every choice; anything but 0 counts as ticked.
        it.value()->setChecked(inputDataChoice(state_, name) != 0);
        if (!running) it.value()->setEnabled(inputDataControlEnabled(state_, name));
    }
    cbLoadedArraySymmetry_->setCurrentIndex(state_.settings.exp.cbLoadedArraySymmetry);
    if (!running) {
        cbLoadedArraySymmetry_->setEnabled(inputDataControlEnabled(state_, "cbLoadedArraySymmetry"));
        for (const char* b : {"bloadPMTplacement", "bLoadExpData", "bLoadFromMaskSim"})
            buttons_[b]->setEnabled(inputDataControlEnabled(state_, b));
        gbEventRange_->setEnabled(state_.expView.eventRangeEnabled);
    }
    // Only the visibility follows the state; the button stays disabled as it was built.
    buttons_["bShowLoadedEnSpectrum"]->setVisible(state_.expView.bShowLoadedEnSpectrumVisible);
    lAEresult_->setText(q(state_.settings.exp.lAEresult));
    // An exact comparison, so the red depends on the engine writing precisely this text.
    lAEresult_->setStyleSheet(state_.settings.exp.lAEresult == "Fail!" ? "color: red;" : "");
    eLoadedExpData_->setText(q(state_.settings.exp.eLoadedExpData));
    eEventsLoaded_->setText(q(state_.expView.eEventsLoaded));
    // The same rule as in the timer's handler. If the two differed, the timer would undo this one
    // within 100 ms.
    eEventsLoaded_->setEnabled(state_.expView.eEventsLoadedCounting);
    // The flag covers only this page's own controls, so it goes down before the tabs refresh
    // theirs.
    refreshing_ = false;
    for (ConditioningWidget* w : std::initializer_list<ConditioningWidget*>{cutOffs_, gains_, conversion_})
        w->refresh();
    for (FilterControlsBase* w :
         std::initializer_list<FilterControlsBase*>{spatial_, energyFilter_, chiSquare_})
        w->refresh();
    process_->refresh();
    lrf_->refresh();
    adaptive_->refresh();
}

// Settings or a new parameter file redraw everything, while a new signal distribution concerns the
// cut-offs tab alone. One call can carry both; the distribution then comes after the full refresh.
// Other changes are ignored here.
void ExperimentalPage::refreshFor(Changes c) {
    if (c.has(Change::Settings) || c.has(Change::ParameterFile)) refresh();
    if (c.has(Change::SignalDistribution)) cutOffs_->refreshFor(Change::SignalDistribution);
}

}  // namespace zarp
