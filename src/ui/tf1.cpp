/*
 * Builds the main window and keeps its controls in step with the shared run state. The controls
 * are registered by name in maps, and that name is also the key under which the session functions
 * store a value, give its text and decide whether it is enabled. An edit or choice goes from the
 * widget's signal through `commit` or `choiceChanged` to a session function, then out to the other
 * windows over the bus, and comes back through `refresh`, which rewrites the widgets from the
 * state. While `refresh` writes, `refreshing_` is set, so the handlers ignore the signals it
 * causes. The pages must be complete before the first `refresh`, because it uses widgets from all
 * of them.
 */
#include "ui/tf1.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QThread>
#include <functional>

#include "geometry/active_pms.h"
#include "geometry/gas_cell.h"
#include "geometry/pm_layout.h"
#include "optics/expected_photoelectrons.h"
#include "optics/pm_response.h"
#include "reconstruction/cog.h"
#include "reconstruction/lrf_generation.h"
#include "session/area_scan_commands.h"
#include "session/array_settings.h"
#include "session/command_guard.h"
#include "session/drift_fields.h"
#include "session/engine_inputs.h"
#include "session/lrf_commands.h"
#include "session/main_fields.h"
#include "session/parameter_session.h"
#include "session/pm_response_commands.h"
#include "session/pm_table_commands.h"
#include "session/repeated_events.h"
#include "session/result_files.h"
#include "session/run_feedback.h"
#include "session/session.h"
#include "session/simulation_commands.h"
#include "simulation/simulation_reports.h"
#include "ui/detector_schematic/detector_schematic.h"
#include "ui/lrf_tab.h"
#include "ui/widgets/qt_text.h"
#include "view/histogram_plot.h"

namespace zarp {

namespace {

// Calls `action` on a double-click of the watched widget and swallows the click.
class DoubleClickFilter : public QObject {
public:
    // Qt's parent ownership deletes the filter together with `parent`, so whoever installs it need
    // not keep the pointer.
    DoubleClickFilter(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Only the second press arrives as a double-click event. The single press before it is an
        // ordinary event and still reaches the watched widget.
        if (e->type() == QEvent::MouseButtonDblClick) {
            action_();
            // Returning true ends the delivery here. With false the widget would also handle the
            // double-click itself.
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> action_;
};

}  // namespace

Tf1::Tf1(RunState& state, WindowBus& bus, QWidget* parent)
    : QMainWindow(parent), ProgramWindow(bus), state_(state) {
    setObjectName("Tf1");
    setWindowTitle("ZARP");
    // The menus come before the pages, which is possible because the actions only touch the pages
    // when they are triggered.
    buildMenus();

    pcMain_ = new QTabWidget(this);
    pcMain_->setObjectName("pcMain");
    pcMain_->addTab(buildDetectorPage(), "  Detector setup  ");
    pcMain_->addTab(buildSimulationPage(), "  Simulations  ");
    expPage_ = new ExperimentalPage(state_, bus_);
    auto* expScroll = new QScrollArea;
    // The tab holds the scroll area and not the page itself, so switching to this tab has to name
    // `expScroll`. `setCurrentWidget` would not find `expPage_` among the tabs.
    expScroll->setWidget(expPage_);
    expScroll->setWidgetResizable(true);
    expPage_->showPage = [this, expScroll] { pcMain_->setCurrentWidget(expScroll); };
    // "Use simulated" without a simulated LRF points at the "  Single point  " tab, where it is made.
    expPage_->lrfTab()->showSimulationLrf = [this] {
        // The numbers are tab positions and depend on the order of the `addTab` calls: outer 1 is
        // the simulations page, inner 0 the single-point page. Inserting a tab before either of
        // them means changing these indices and those in `pageShown`.
        pcMain_->setCurrentIndex(1);
        pcSimType_->setCurrentIndex(0);
    };
    pcMain_->addTab(expScroll, "  Experimental data  ");
    setCentralWidget(pcMain_);
    // The detector view numbers the PMs on the set-up page and draws the overlays of the run page shown.
    auto pageShown = [this] {
        // At most one of the four flags is true. With outer tab 1 and inner tab 0 only
        // `mainOnSingle` is set; with outer tab 1 and inner tab 2, the neutron mask, none is,
        // because the inner page counts only while the simulations page is in front.
        auto& v = state_.detView;
        v.mainOnDetSetup = pcMain_->currentIndex() == 0;
        v.mainOnSingle = pcMain_->currentIndex() == 1 && pcSimType_->currentIndex() == 0;
        v.mainOnArea = pcMain_->currentIndex() == 1 && pcSimType_->currentIndex() == 1;
        v.mainOnExpData = pcMain_->currentIndex() == 2;
        bus_.notify(Change::DetectorView);
    };
    // Connected after the tabs are added, since adding the first tab to an empty `QTabWidget`
    // already emits `currentChanged`. Both tab widgets need the connection because the flags
    // combine the two indices.
    connect(pcMain_, &QTabWidget::currentChanged, this, pageShown);
    connect(pcSimType_, &QTabWidget::currentChanged, this, pageShown);

    resize(531, 765);
    move(0, 0);
    // Gives the widgets their first values and enabled states. It has to come last: it
    // dereferences the experimental page, the schematic label, the progress bar and other widgets
    // made above.
    refresh();
}

// ---------------------------------------------------------------------------------------------------
// construction helpers

NumericEdit* Tf1::addEdit(QFormLayout* f, const QString& label, const QString& name, const QString& unit) {
    // `isRealField` looks up by name whether the editor takes a real number, so a new field has to
    // be known there under exactly the name passed here.
    auto* e = new NumericEdit(name, isRealField(name.toStdString()), this);
    if (unit.isEmpty()) {
        f->addRow(label, e);
    } else {
        auto* h = new QHBoxLayout;
        h->addWidget(e, 1);
        auto* u = new QLabel(unit);
        u->setMinimumWidth(32);  // fields line up whatever the unit
        h->addWidget(u);
        f->addRow(label, h);
    }
    // Being in `edits_` is what makes `refresh()` fill the field and set its enabled state. The
    // two signals below cover the other direction: the first keystroke invalidates results, the
    // commit stores the value.
    edits_.insert(name, e);
    connect(e, &NumericEdit::commitRequested, this, &Tf1::commit);
    connect(e, &NumericEdit::typingStarted, this, &Tf1::typingStarted);
    return e;
}

QCheckBox* Tf1::makeCheck(const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    checks_.insert(name, c);
    // `toggled` fires for `setChecked` from code as well as for a click. The calls that
    // `refresh()` causes therefore arrive here too, and `choiceChanged` drops them because
    // `refreshing_` is set.
    connect(c, &QCheckBox::toggled, this, [this, name](bool on) { choiceChanged(name, on ? 1 : 0); });
    return c;
}

QCheckBox* Tf1::addCheck(QBoxLayout* l, const QString& caption, const QString& name) {
    QCheckBox* c = makeCheck(caption, name);
    l->addWidget(c);
    return c;
}

QCheckBox* Tf1::addCheck(QFormLayout* f, const QString& caption, const QString& name) {
    QCheckBox* c = makeCheck(caption, name);
    f->addRow(c);
    return c;
}

QComboBox* Tf1::addCombo(QFormLayout* f, const QString& label, const QString& name,
                         const QStringList& items) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    // The position of an item is the value handed to the session, so the order of `items` is part
    // of the stored setting. Reordering or inserting entries would change the meaning of saved
    // choices.
    c->addItems(items);
    f->addRow(label, c);
    combos_.insert(name, c);
    // `activated` is emitted only when the user picks an item, not by `setCurrentIndex`, so
    // writing the index in `refresh()` does not come back as a choice.
    connect(c, &QComboBox::activated, this, [this, name](int i) { choiceChanged(name, i); });
    return c;
}

// With `built` false the name goes into `notBuilt_`, and `refresh()` disables the button for as
// long as the name stays there. Code that later gives such a button a function must also remove
// the name. The caller connects `clicked`; nothing is connected here.
QPushButton* Tf1::addButton(QBoxLayout* l, const QString& caption, const QString& name, bool built) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    l->addWidget(b);
    buttons_.insert(name, b);
    if (!built) notBuilt_.insert(name);
    return b;
}

// ---------------------------------------------------------------------------------------------------
// menus

void Tf1::buildMenus() {
    QMenu* exitMenu = menuBar()->addMenu("Exit");
    exitMenu->setObjectName("Exit1");
    QAction* noSave = exitMenu->addAction("No saves, just exit");
    noSave->setObjectName("Exitwithoutconfigsafe1");
    actions_.insert("Exitwithoutconfigsafe1", noSave);
    // Both exit entries hand over to the bus, which deals with the program's windows as a whole;
    // this window does not close itself here.
    connect(noSave, &QAction::triggered, this, [this] { bus_.exitWithoutSaving(); });
    QAction* saveExit = exitMenu->addAction("Safe parameters and exit");
    saveExit->setObjectName("Exitwithconfigsafe1");
    actions_.insert("Exitwithconfigsafe1", saveExit);
    connect(saveExit, &QAction::triggered, this, [this] { bus_.saveParametersAndExit(); });

    QMenu* parameters = menuBar()->addMenu("Parameter file");
    parameters->setObjectName("Parameterfile1");
    QAction* saveParams = parameters->addAction("Save parameters");
    saveParams->setObjectName("Saveparameters1");
    actions_.insert("Saveparameters1", saveParams);
    connect(saveParams, &QAction::triggered, this, [this] { saveParametersFromMenu(state_); });
    QAction* loadParams = parameters->addAction("Load parameters");
    loadParams->setObjectName("Loadparameters1");
    actions_.insert("Loadparameters1", loadParams);
    // A successful load is announced on the bus as a parameter-file change. When nothing was
    // loaded, a refresh of this window alone is enough to show the state as it stands.
    connect(loadParams, &QAction::triggered, this, [this] {
        if (loadParametersFromMenu(state_))
            bus_.notify(Change::ParameterFile);
        else
            refresh();
    });

    QMenu* settings = menuBar()->addMenu("Settings");
    settings->setObjectName("Settings1");
    // Makes a checkable entry bound directly to one bool of the settings. `value` points into
    // `state_`, so the state has to outlive the window. These switches bypass `choiceChanged`:
    // toggling one stores the bool and does not notify other windows or invalidate results.
    auto addSwitch = [&](const QString& name, const QString& caption, bool* value) {
        QAction* a = settings->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        // Set before the connection below, so building the menu does not write the setting. Later
        // writes from `refresh()` do pass through the lambda, but they store the value that was
        // just read.
        a->setChecked(*value);
        connect(a, &QAction::toggled, this, [value](bool on) { *value = on; });
        actions_.insert(name, a);
        return a;
    };
    addSwitch("Saveplacementonexit1", "   Always save placement of windows on exit",
              &state_.settings.menu.Saveplacementonexit1);
    addSwitch("Alwayssaveparametersonexit1", "   Always save parameters on exit",
              &state_.settings.menu.Alwayssaveparametersonexit1);
    addSwitch("Alwaysloadparametersonprogramstart1", "   Always load parameters on program start",
              &state_.settings.menu.Alwaysloadparametersonprogramstart1);
    addSwitch("Autosafe2", "   Autosave", &state_.settings.menu.Autosafe2);
    addSwitch("Resetrandomseedeverysimulation1", "   Reset random seed every simulation",
              &state_.settings.menu.Resetrandomseedeverysimulation1);
    settings->addSeparator();
    QAction* savePlace = settings->addAction("Save placement of windows now!");
    savePlace->setObjectName("Saveparameters2");
    actions_.insert("Saveparameters2", savePlace);
    connect(savePlace, &QAction::triggered, this, [this] { saveWindowPlacementNow(state_); });
    QAction* reset = settings->addAction("Reset positions of all windows ");
    reset->setObjectName("Loadparameters2");
    actions_.insert("Loadparameters2", reset);
    connect(reset, &QAction::triggered, this, [this] { resetWindowPositions(state_); });
    settings->addSeparator();
    // The caption names the orientation a click would switch to. It starts with horizontal because
    // both pages are built top to bottom.
    QAction* orient = settings->addAction("Change main form orientation to horizontal");
    orient->setObjectName("Mainformverticalorientation1");
    actions_.insert("Mainformverticalorientation1", orient);
    connect(orient, &QAction::triggered, this, [this] { setVerticalOrientation(!verticalOrientation()); });

    // The detector view has no close box, but it can be minimised or pushed off the screen: this brings
    // it back in front wherever it went.
    QMenu* windows = menuBar()->addMenu("Windows");
    windows->setObjectName("Windows1");
    QAction* view = windows->addAction("Show detector view");
    view->setObjectName("ShowDetectorView1");
    actions_.insert("ShowDetectorView1", view);
    connect(view, &QAction::triggered, this, [this] { bus_.showWindow(WindowKey::TLSform); });
}

// Switches both pages at once by turning the direction of the box layouts collected in `halves_`.
// Only layouts already in that list are turned, so a call before the pages are built would change
// the setting and caption but not the arrangement.
void Tf1::setVerticalOrientation(bool vertical) {
    state_.settings.menu.VerticalOrientation = vertical;
    for (QBoxLayout* l : halves_)
        l->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The key must match the one used in `buildMenus()`, since the action is looked up by it and
    // used without a check.
    actions_["Mainformverticalorientation1"]->setText(vertical ? "Change main form orientation to horizontal"
                                                               : "Change main form orientation to vertical");
    // The window takes a new size on each call, replacing one the user dragged: tall and narrow
    // for stacked halves, wide and low for halves side by side.
    if (vertical)
        resize(531, 767);
    else
        resize(1055, 450);
}

// ---------------------------------------------------------------------------------------------------
// pages

QWidget* Tf1::buildDetectorPage() {
    auto* page = new QWidget;
    page->setObjectName("pcDetector");
    auto* halves = new QBoxLayout(QBoxLayout::TopToBottom, page);
    // Registering the layout here lets `setVerticalOrientation` put the two halves side by side.
    // The widgets added to `halves` below are the units that move.
    halves_.append(halves);

    // upper half: the gas cell
    auto* gbConf = new QGroupBox("Detector configuration");
    gbConf->setObjectName("gbDetConfig");
    auto* fc = new QFormLayout(gbConf);
    addEdit(fc, "MSGC to PM:", "iPMTtoMS", "µm");
    addEdit(fc, "Window thickness:", "iWindowThickness", "µm");
    addEdit(fc, "MSGC to window:", "iMStoWind", "µm");
    // The check box and its "!" note share one row, so the row is built as a layout of its own and
    // added to the form as a whole.
    auto* gapRow = new QHBoxLayout;
    QCheckBox* gap = addCheck(gapRow, "Gas gap after the window ", "cbGap");
    gap->setToolTip(
        "Is there a gap between the output window and the PMT window or they are in optical contact?");
    auto* gapNote = new QLabel("!", this);
    gapNote->setObjectName("pGapNote");
    gapNote->setToolTip(
        "If gap is deactivated, the interface between the windows is ignored both in refraction and "
        "transmission calculations!");
    gapRow->addWidget(gapNote);
    gapRow->addStretch();
    fc->addRow(gapRow);
    addCheck(fc, "Drift grid defines the drift gap", "cbDriftGrid");
    addEdit(fc, "Source to grid:", "iMSGCtoGrid", "µm");
    addEdit(fc, "Drift field:", "eDriftField", "V/cm");
    addEdit(fc, "CF4 pressure:", "iCF4P", "bar");
    addEdit(fc, "Temperature:", "eGasTemperature", "°C");
    addEdit(fc, "He-3 pressure:", "eHe3pressure", "bar");
    addCheck(fc, "Activate MS anodes ", "cbAnodes");
    addCombo(fc, "Orientation:", "lbAnodesOrientation", {"Vertical", "Horizontal"});
    addEdit(fc, "Offset:", "iAnodeOffset", "µm");
    addEdit(fc, "MSGC pitch:", "iAnodePitch", "µm");
    addCheck(fc, "Show anodes", "cbShowAnodes");
    addCheck(fc, "Waveshifters in front of PMTs", "cbWaveshifterDetConf");
    // The schematic of the cell, redrawn with every refresh.
    imDet_ = new QLabel(this);
    imDet_->setObjectName("imDet");
    // The fixed size reserves the room of the drawing, so the form does not jump when the pixmap
    // is set for the first time or replaced.
    imDet_->setFixedSize(CellSchematic::kWidth, CellSchematic::kHeight);
    fc->addRow(imDet_);
    QPushButton* detBmpRefresh = new QPushButton("DetBMPRefresh", this);
    detBmpRefresh->setObjectName("DetBMPRefresh");
    // Hidden from the user, the button can only be fired from code, for instance by finding it by
    // name and calling `click()`. It repaints the schematic from the current settings without the
    // rest of `refresh()`.
    detBmpRefresh->hide();
    connect(detBmpRefresh, &QPushButton::clicked, this,
            [this] { imDet_->setPixmap(QPixmap::fromImage(paintDetectorSchematic(state_.settings.det))); });
    halves->addWidget(gbConf);

    // lower half: the PM array and the PMs
    auto* gbDetSetup = new QWidget;
    gbDetSetup->setObjectName("gbDetSetup");
    auto* lower = new QVBoxLayout(gbDetSetup);
    lower->setContentsMargins(0, 0, 0, 0);
    auto* gbArray = new QGroupBox("Photomultiplier array");
    gbArray->setObjectName("gbPMTarray");
    auto* fa = new QFormLayout(gbArray);
    addCombo(
        fa, "Array type:", "coPMTarrangement",
        {"N by M  PMTs", "4 PMTs", "7 PMTs", "9 PMTs", "19 PMTs", "37 PMTs", "64 PMTs", "From file/table"});
    addCombo(fa, "Packing:", "lbCellType", {"Square", "Hexagonal"});
    addEdit(fa, "Number of PMs along X:", "iNhor");
    addEdit(fa, "Y:", "iNvert");
    addEdit(fa, "Center to center:", "iOFFPMT", "µm");
    addCombo(fa, "Read-out pattern (active PMs):", "lbActiveMode", {"Active rings", "All PMs"});
    addEdit(fa, "Rings:", "iNumRings");
    addCheck(fa, "Use PM gains", "cbActivateGain");
    addCheck(fa, "Show gain factors", "cbShowModGains");
    addCheck(fa, "Apply area dependence of PM response", "cbAreaDepCopy");
    addCheck(fa, "Load / Show PM area sensitivities", "cbLoadArea");
    auto* arrButtons = new QHBoxLayout;
    QPushButton* showTable = addButton(arrButtons, "Adjust PM positions", "bShowPMTtable", true);
    connect(showTable, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TPMTform); });
    QPushButton* loadTable = addButton(arrButtons, "Load PM positions", "bLoadPMTpositions", true);
    connect(loadTable, &QPushButton::clicked, this, [this] {
        // The load reports through its outcome. A non-empty message is shown first, then the
        // windows concerned are told, and only if something changed. The refresh runs in either
        // case, so the controls show the state also after a load that changed nothing.
        const PmTableOutcome o = LoadPmPositionsDialog(state_);
        if (!o.message.empty()) state_.host->message(o.message);
        if (o.changes.any()) bus_.notify(o.changes);
        refresh();
    });
    fa->addRow(arrButtons);
    auto* gainButtons = new QHBoxLayout;
    QPushButton* unity = addButton(gainButtons, "All gains to 1", "bGainsUnity", true);
    connect(unity, &QPushButton::clicked, this, [this] {
        setAllGainsToUnity(state_);
        bus_.notify(Change::DetectorView);
        refresh();
    });
    QPushButton* compensate = addButton(gainButtons, "Compensate area response", "bEvaluateGains", true);
    connect(compensate, &QPushButton::clicked, this, [this] {
        // The gains take part in the PM response, so this goes through
        // `responseSettingsChanged()`, which also renews the expected photoelectrons while their
        // display is switched on.
        CompensateArea(state_);
        responseSettingsChanged();
    });
    QPushButton* loadGains = addButton(gainButtons, "Load gains", "bLoadSimGains", true);
    connect(loadGains, &QPushButton::clicked, this, [this] {
        LoadGainsDialog(state_);
        responseSettingsChanged();
    });
    fa->addRow(gainButtons);
    lower->addWidget(gbArray);

    auto* gbPm = new QGroupBox("Photomultiplier (PM) properties");
    gbPm->setObjectName("gbPMproperties");
    auto* fp = new QFormLayout(gbPm);
    // The order matters: `refresh()` shows the SiPM panel when the stored index is 1, the second
    // entry here.
    addCombo(fp, "PM type:", "cbxPMsi", {"PMT", "SiPM"});
    addEdit(fp, "Active diameter:", "iPMTd", "µm");
    // `addRow` creates the label itself and does not return it, so it is fetched back from the
    // last row. This must directly follow the `addEdit` for the diameter. `refresh()` finds the
    // label by the name "Label1" and changes its caption with the photocathode shape.
    if (auto* l = qobject_cast<QLabel*>(fp->itemAt(fp->rowCount() - 1, QFormLayout::LabelRole)->widget()))
        l->setObjectName("Label1");
    addCombo(fp, "Photocathode shape:", "cbPMTshape", {"Round", "Square", "Hexagonal"});
    addCheck(fp, "Single photoelectron PHS", "cbPHS");
    addCheck(fp, "Angular  response", "cpActAngRespCopy");
    // The SiPM panel: shown while the PM type is "SiPM".
    gbSiPM_ = new QGroupBox("SiPM");
    gbSiPM_->setObjectName("gbSiPM");
    auto* fsi = new QFormLayout(gbSiPM_);
    addEdit(fsi, "Pixels along one side:", "iPixelsSide");
    // Total and pixel size are results and not inputs. They are read-only, are not entered in
    // `edits_`, and `refresh()` writes them from the detector settings.
    ePixels_ = new QLineEdit(this);
    ePixels_->setObjectName("ePixels");
    ePixels_->setReadOnly(true);
    fsi->addRow("Total pixels:", ePixels_);
    ePixelSize_ = new QLineEdit(this);
    ePixelSize_->setObjectName("ePixelSize");
    ePixelSize_->setReadOnly(true);
    fsi->addRow("Pixel size:", ePixelSize_);
    addEdit(fsi, "Dark count probability:", "edarkCountProbability");
    auto* darkRow = new QHBoxLayout;
    QPushButton* darkCalc = addButton(darkRow, "Calculate", "bConfigDarkCounts", true);
    connect(darkCalc, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TDarkCountF); });
    darkRow->addStretch();
    fsi->addRow(darkRow);
    addCheck(fsi, "Show pixels borders  on graphical window", "cbShowPixelsOutline");
    fp->addRow(gbSiPM_);
    lower->addWidget(gbPm);
    halves->addWidget(gbDetSetup);

    // The scroll area is returned as the tab page, so the whole set-up stays reachable when the
    // window is lower than its content, as in the horizontal orientation.
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    return scroll;
}

QWidget* Tf1::buildSimulationPage() {
    auto* page = new QWidget;
    page->setObjectName("pcSimulations");
    auto* halves = new QBoxLayout(QBoxLayout::TopToBottom, page);
    halves_.append(halves);

    auto* upper = new QWidget;
    auto* ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    auto* gbSim = new QGroupBox("Simulation parameters");
    gbSim->setObjectName("gbSimParameters");
    auto* fs = new QFormLayout(gbSim);
    addEdit(fs, "Photons per neutron (in 4Pi):", "iNE");
    addEdit(fs, "Photon detection probability:", "eEffDP");
    // Adds one switch with its "Configure" buttons to a form row. The buttons share a caption and
    // are told apart by name only. They start as not built; those given a window or a menu below
    // are taken out of `notBuilt_` again.
    auto row = [&](const QString& caption, const QString& name,
                   std::initializer_list<const char*> configure) {
        auto* h = new QHBoxLayout;
        addCheck(h, caption, name);
        for (const char* b : configure) addButton(h, "Configure", b, false);
        fs->addRow(h);
    };
    row("Apply smearing", "cbApplySmearingMain", {"bCalc"});
    row("Simulate neutron capture ", "cbDrift", {"bConfigureDrift"});
    row("Simulate proton and triton tracks", "cbProtTrit", {"bConfigureTracks"});
    row("Simulate transverse diffusion of electrons", "cbFsimEleDrift", {});
    row("Wavelength-resolved  photon tracking", "cbWaveRes", {"bConfigureColor"});
    row("Simulate refraction in the output window", "cbOutWin", {});
    row("Use PM gain factors", "cbuseGains", {"bConfigGains"});
    row("Use single photoelectron PHS", "cbUsePHS", {"Button16"});
    row("Apply area dependence of PM response", "cbApplyArea", {"Button18"});
    row("Angular-resolved PM response", "cbApplyAngular", {"bConfigureAngDep"});
    // Wavelength-resolved optics: the optics window configures it.
    notBuilt_.remove("bConfigureColor");
    connect(buttons_["bConfigureColor"], &QPushButton::clicked, this,
            [this] { bus_.showWindow(WindowKey::TWaveF); });
    // Capture and tracks: their windows configure them.
    notBuilt_.remove("bConfigureDrift");
    connect(buttons_["bConfigureDrift"], &QPushButton::clicked, this,
            [this] { bus_.showWindow(WindowKey::TDriftForm); });
    notBuilt_.remove("bConfigureTracks");
    connect(buttons_["bConfigureTracks"], &QPushButton::clicked, this,
            [this] { bus_.showWindow(WindowKey::TTrackF); });
    // Smearing: the light-yield window configures it; switching it on also opens that window.
    notBuilt_.remove("bCalc");
    connect(buttons_["bCalc"], &QPushButton::clicked, this,
            [this] { bus_.showWindow(WindowKey::TCalcForm); });
    // A second receiver of the same signal: `makeCheck` connected `choiceChanged` first, and Qt
    // calls receivers in the order of connection. The new value has therefore been handled before
    // the yield change is announced and the window opens.
    connect(checks_["cbApplySmearingMain"], &QCheckBox::toggled, this, [this](bool on) {
        // Without this test a refresh that sets the box, for example after parameters are loaded,
        // would open the light-yield window by itself.
        if (refreshing_) return;
        bus_.notify(Change::Yield);
        if (on) bus_.showWindow(WindowKey::TCalcForm);
    });
    // Must follow the `row` calls, because it looks up the "Configure" buttons they create and
    // attaches menus to them.
    buildResponseMenus();
    ul->addWidget(gbSim);

    auto* gbAlg = new QGroupBox("Reconstruction ALGORITHM");
    gbAlg->setObjectName("gbAlgorithm");
    auto* fr = new QFormLayout(gbAlg);
    QComboBox* method =
        addCombo(fr, "", "coAlgorithmSelector",
                 {"Center of Gravity", "Maximum Likelihood", "Stretched CoG", "Least Squares"});
    auto* configure = new QHBoxLayout;
    QPushButton* bConfigure = addButton(configure, "Configure", "bConfigureAlgorithms", true);
    connect(bConfigure, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TAlgForm); });
    // The LRF of the set-up, as "Generate LRF" of the algorithms window makes it (whose "Stop" stays
    // usable and whose gauge shows the progress).
    QPushButton* bGen = addButton(configure, "Generate LRF", "bGenResponse", true);
    connect(bGen, &QPushButton::clicked, this, [this] {
        // The command returns only when the generation has ended or was stopped. The notification
        // and the refresh then run whatever the result, so the windows also show an LRF that was
        // not completed as the state it left.
        runCommand(state_, [&] { GenerateLrfCommand(state_); });
        bus_.notify(Change::Lrf);
        refresh();
    });
    configure->addStretch();
    fr->addRow(configure);
    // A double-click selects the next method, from the last back to the first.
    method->installEventFilter(new DoubleClickFilter(method, [this] {
        choiceChanged("coAlgorithmSelector", NextMethod(state_.settings.sim.coAlgorithmSelector));
    }));
    addCheck(fr, "Reconstruct event energy", "cbReconstructEnenrgy");
    fr->addRow(new QLabel("Reconstruction takes into account:"));
    auto* knows = new QHBoxLayout;
    addCheck(knows, "PM gains", "cbKnowsGains");
    addCheck(knows, "PM area response", "cbKnowsArea");
    addCheck(knows, "PM angular response", "cbKnowsAngle");
    fr->addRow(knows);
    ul->addWidget(gbAlg);
    // The settings scroll on their own: the run controls and the log below stay in sight.
    auto* upperScroll = new QScrollArea;
    upperScroll->setObjectName("sbSimSettings");
    upperScroll->setWidget(upper);
    upperScroll->setWidgetResizable(true);
    upperScroll->setFrameShape(QFrame::NoFrame);
    upperScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    halves->addWidget(upperScroll, 1);

    // lower half: the kinds of run, the run controls and the log
    auto* lower = new QWidget;
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    // Assigned to a member because code outside this function uses it: the constructor reads its
    // index for the detector view flags and selects its first tab for "Use simulated".
    pcSimType_ = new QTabWidget;
    pcSimType_->setObjectName("pcSimType");

    auto* single = new QWidget;
    single->setObjectName("tsSinglePoint");
    auto* sl = new QVBoxLayout(single);
    auto* fsp = new QFormLayout;
    auto* iSH = addEdit(fsp, "Source position:  X:", "iSH", "µm");
    auto* iSV = addEdit(fsp, "Y:", "iSV", "µm");
    const QString hint =
        "0,0 - center;  X: horizontal, increases to the right,  Y: vertical, increases downwards";
    iSH->setToolTip(hint);
    iSV->setToolTip(hint);
    addEdit(fsp, "NEUTRONS to simulate:", "iNN");
    sl->addLayout(fsp);
    auto* shows = new QGridLayout;
    // `k` counts the boxes and gives their cell. The first six fill three rows of two: k = 0 goes
    // to row 0, column 0 and k = 5 to row 2, column 1. Then k = 6 and 7 take rows 3 and 4 across
    // both columns. Adding a short caption means moving the limit of 6 and the offset of 3.
    int k = 0;
    for (auto [cap, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Clear events before each run", "cbResetEvents"},
             {"Show expected photo-electrons", "cbCompareAnalytic"},
             {"Show simulated photo-electrons", "cbActualHits"},
             {"Show effective PMT hits", "cbShowPMThits"},
             {"Show photon origins", "cbShowOrigins"},
             {"Show SiPM pixels", "cbShowSiPMpixels"},
             {"Apply distortion correction to resolution data", "cbApplyDistortionCorrection"},
             {"Show displacement-corrected reconstr.", "cbShowCorrected"}}) {
        // The two long captions get a row each, so the page fits the window's width.
        if (k < 6)
            shows->addWidget(makeCheck(cap, name), k / 2, k % 2);
        else
            shows->addWidget(makeCheck(cap, name), k - 3, 0, 1, 2);
        ++k;
    }
    sl->addLayout(shows);
    auto* runButtons = new QHBoxLayout;
    QPushButton* simOne = addButton(runButtons, "SIMULATE one event", "bSimulateOneNeutron", true);
    QPushButton* simN = addButton(runButtons, "SIMULATE N events", "bSimNneutr", true);
    // Checkable so that the button stays pressed for as long as the run lasts. A click would leave
    // it checked, so the handler releases it after the run.
    simN->setCheckable(true);
    simN->setToolTip(
        "Set 'Display verbosity' to  Max in order to display all events on the graphical window (binned)");
    QPushButton* stopSingle = addButton(runButtons, "Stop", "bStopSingle", true);
    sl->addLayout(runButtons);
    auto* saveButtons = new QHBoxLayout;
    QPushButton* saveHits = addButton(saveButtons, "Save PMT hits", "bSAVEpmtHitsOne", true);
    saveHits->setToolTip("Save PMT hits in an ASCII file");
    QPushButton* saveRec = addButton(saveButtons, "Save reconstruction data", "bSaveNNdata", true);
    sl->addLayout(saveButtons);
    // What the single-point runs ask of the windows while they run.
    auto runHooks = [this] {
        // Built afresh for each run and handed to the simulation, which then needs no knowledge of
        // the windows. The lambdas hold `this` and look up the members when called, so it does not
        // matter that the verbosity slider is created further down in this function.
        SimulationHooks h;
        h.redraw = [this] { bus_.notify(Change::DetectorView); };
        h.markPoint = [this](double x, double y) { bus_.markDetectorPoint(x, y); };
        // Works on the state it is given and corrects `x` and `y` in place, which is why it
        // captures nothing.
        h.correct = [](RunState& s, double& x, double& y) { CorrectWithField(s, x, y); };
        h.showAlgorithmsWindow = [this] { bus_.showWindow(WindowKey::TAlgForm); };
        // The algorithms window's gauge follows it (the evaluation processes window events).
        h.stretchProgress = [this](int percent) { state_.view.stretchProgressPercent = percent; };
        // The verbosity track bar blinks twice so that the user sees where to set the display. The
        // blinks are timers that the run's own event processing fires: the run does not wait for them.
        h.flashVerbosity = [this] {
            tbDisplayVerbosity_->setVisible(false);
            // The slider is hidden at once, then shown at 100 ms (i = 1), hidden at 200 ms (i = 2)
            // and shown at 300 ms (i = 3). An odd last step is what leaves it visible. The slider
            // is the context of the timers, so they lapse if it is destroyed.
            for (int i = 1; i < 4; ++i)
                QTimer::singleShot(100 * i, tbDisplayVerbosity_,
                                   [bar = tbDisplayVerbosity_, i] { bar->setVisible(i % 2 == 1); });
        };
        return h;
    };
    // `runHooks` is captured by value because the local lambda is gone once this function returns,
    // long before the first click. The inner lambda may capture by reference, as it is used within
    // the handler.
    connect(simOne, &QPushButton::clicked, this, [this, simOne, runHooks] {
        runCommand(state_, [&] { SimulateOneEventCommand(state_, runHooks()); });
        simOne->clearFocus();
        refresh();
    });
    connect(simN, &QPushButton::clicked, this, [this, simN, runHooks] {
        runCommand(state_, [&] { SimulateNEventsCommand(state_, runHooks()); });
        simN->setChecked(false);
        simN->clearFocus();
        refresh();
    });
    // The main window is always at hand: its "Stop" also ends an LRF generation, wherever it was
    // started (the algorithms window with its own "Stop" may have been closed meanwhile).
    connect(stopSingle, &QPushButton::clicked, this, [this] {
        // Without a run there is nothing to stop, and leaving here keeps a stray click from
        // setting a request that the next run would find.
        if (!state_.flags.RunInProgress) return;
        // A generation has its own request flag, so the kind of run decides which one is set. Both
        // are only requests: the run has to notice them, and the click gets through because runs
        // process window events.
        if (state_.lrf.GenerationRunning)
            state_.lrf.GenerationStopRequested = true;
        else
            state_.flags.StopRequested = true;
    });
    connect(saveHits, &QPushButton::clicked, this, [this] {
        SavePmtHits(state_);
        refresh();
    });
    connect(saveRec, &QPushButton::clicked, this, [this] {
        SaveReconstructionData(state_);
        refresh();
    });
    pcSimType_->addTab(single, "  Single point  ");

    auto* area = new QWidget;
    area->setObjectName("tsArea");
    auto* fa = new QFormLayout(area);
    addEdit(fa, "X from:", "iXfrom", "µm");
    addEdit(fa, "X to:", "iXto", "µm");
    addEdit(fa, "Y from:", "iYfrom", "µm");
    addEdit(fa, "Y to:", "iYto", "µm");
    addEdit(fa, "Grid step:", "iAreaStep", "µm");
    auto* areaButtons = new QHBoxLayout;
    QPushButton* areaSim = addButton(areaButtons, "SIMULATE over area", "sbAreaSim", true);
    // How the distortion is measured: the spatial-distortion window.
    QPushButton* configureDist = addButton(areaButtons, "Configure", "bConfigureDist", true);
    connect(configureDist, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TDCform); });
    fa->addRow(areaButtons);
    areaControls_ = new AreaScanControls(state_, bus_, this);
    fa->addRow(areaControls_);
    // The controls object starts the scan and receives the same hooks as the single-point runs.
    // The refresh afterwards brings the save buttons and fields up to date.
    connect(areaSim, &QPushButton::clicked, this, [this, areaSim, runHooks] {
        areaControls_->simulate(runHooks());
        areaSim->clearFocus();
        refresh();
    });
    pcSimType_->addTab(area, "   Area  ");

    auto* mask = new QWidget;
    mask->setObjectName("tsMask");
    auto* fm = new QFormLayout(mask);
    addEdit(fm, "Number of events to generate:", "seNum");
    maskPage_ = new MaskPage(state_, bus_, this);
    // The page gets the function that makes the hooks, not a finished set, so it can make a new
    // set for each run.
    maskPage_->runHooks = runHooks;
    fm->addRow(maskPage_);
    pcSimType_->addTab(mask, "    Neutron mask   ");

    auto* misc = new QWidget;
    misc->setObjectName("tsMisc");
    auto* fmi = new QFormLayout(misc);
    auto* gbThreads = new QGroupBox("Multi-threading");
    auto* ft = new QFormLayout(gbThreads);
    addEdit(ft, "Threads:", "iNumThreads");
    addCheck(ft, "Reproducible parallel streams", "cbParallelStreams")
        ->setToolTip(
            "Every event draws from its own stream (Philox4x32-10) keyed by the seed, the run and the "
            "event: repeated runs use all threads and give the same result for any number of them");
    auto* cpu = new QHBoxLayout;
    QPushButton* b7 = addButton(cpu, "Check available CPU cores (including virtual)", "Button7", true);
    eCPUcores_ = new QLineEdit(this);
    eCPUcores_->setObjectName("eCPUcores");
    eCPUcores_->setReadOnly(true);
    cpu->addWidget(eCPUcores_);
    connect(b7, &QPushButton::clicked, this, [this] {
        showProcessorCount(state_);
        refresh();
    });
    addButton(cpu, "Num CPUs", "Button10", true);  // does nothing, as it always did
    ft->addRow(cpu);
    fmi->addRow(gbThreads);
    auto* gbAreaCog = new QGroupBox("PMT area response must be loaded!");
    gbAreaCog->setObjectName("gbAreaCoG");
    auto* fc = new QFormLayout(gbAreaCog);
    // The range is set before the connection below. Raising the minimum to 1 moves the box off its
    // initial 0, and that change must not be written into the state. `refresh()` later narrows the
    // upper limit to the PMs present.
    iPMTNcog_ = new QSpinBox(this);
    iPMTNcog_->setObjectName("iPMTNcog");
    iPMTNcog_->setRange(1, kMaxPms);
    fc->addRow("PM:", iPMTNcog_);
    // Stores the number directly, without `choiceChanged`, and also while `refresh()` is running.
    // That way a value clamped to a smaller array reaches the state.
    connect(iPMTNcog_, &QSpinBox::valueChanged, this, [this](int v) { state_.optics.iPMTNcog = v; });
    auto* cogButtons = new QHBoxLayout;
    QPushButton* b15 =
        addButton(cogButtons, "Calculate displacement of CoG of area response from 0,0", "Button15", true);
    fc->addRow(cogButtons);
    eAreaCoGx_ = new QLineEdit(this);
    eAreaCoGx_->setObjectName("eAreaCoGx");
    eAreaCoGx_->setReadOnly(true);
    eAreaCoGy_ = new QLineEdit(this);
    eAreaCoGy_->setObjectName("eAreaCoGy");
    eAreaCoGy_->setReadOnly(true);
    fc->addRow("X:", eAreaCoGx_);
    fc->addRow("Y:", eAreaCoGy_);
    connect(b15, &QPushButton::clicked, this, [this] {
        // Without a centroid the two fields keep the text they had. Otherwise both coordinates are
        // shown with one decimal.
        if (auto c = AreaCentroid(state_, state_.optics.iPMTNcog)) {
            eAreaCoGx_->setText(q(formatFixed(c->first, 1)));
            eAreaCoGy_->setText(q(formatFixed(c->second, 1)));
        }
    });
    fmi->addRow(gbAreaCog);
    buildRandomGenerators(fmi);
    pcSimType_->addTab(misc, " Misc");
    // The tabs are as tall as the page they show: the tallest page (" Misc") leaves no empty band
    // under the short ones, and the log below gets the room.
    auto fitShownPage = [this] {
        // The page stack takes the largest size hint of its pages but leaves out the height of
        // those whose vertical policy is Ignored. Setting it on the hidden pages lets the shown
        // one decide the height; the horizontal policy stays Preferred, so the width still suits
        // the widest page.
        for (int i = 0; i < pcSimType_->count(); ++i)
            pcSimType_->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == pcSimType_->currentIndex()
                                                                             ? QSizePolicy::Preferred
                                                                             : QSizePolicy::Ignored);
        // Tells the surrounding layout that the size hint has changed. Without it the old height
        // would stay until something else caused a new layout.
        pcSimType_->updateGeometry();
    };
    connect(pcSimType_, &QTabWidget::currentChanged, this, fitShownPage);
    // The tabs were added before the connection was made, so the first page needs this direct
    // call.
    fitShownPage();
    ll->addWidget(pcSimType_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Display verbosity:  Min"));
    tbDisplayVerbosity_ = new QSlider(Qt::Horizontal, this);
    tbDisplayVerbosity_->setObjectName("tbDisplayVerbosity");
    // Three positions, 0 to 2, matching the stored verbosity. `valueChanged` also fires when
    // `refresh()` moves the slider, and `choiceChanged` ignores it then.
    tbDisplayVerbosity_->setRange(0, 2);
    tbDisplayVerbosity_->setPageStep(1);
    connect(tbDisplayVerbosity_, &QSlider::valueChanged, this,
            [this](int v) { choiceChanged("tbDisplayVerbosity", v); });
    bottom->addWidget(tbDisplayVerbosity_);
    bottom->addWidget(new QLabel("Max"));
    // The run's progress, as the runs set it, and its counter; shown while they process window events.
    // They follow every run that holds the program, an LRF generation of another window too.
    ProgressBar_ = new QProgressBar(this);
    ProgressBar_->setObjectName("ProgressBar");
    ProgressBar_->setRange(0, 100);
    bottom->addWidget(ProgressBar_);
    lRunCounter_ = new QLabel(this);
    lRunCounter_->setObjectName("lRunCounter");
    // Room for a long counter text is kept from the start, so the bar and the field beside it do
    // not shift while the numbers grow.
    lRunCounter_->setMinimumWidth(lRunCounter_->fontMetrics().horizontalAdvance("10000 / 10000"));
    bottom->addWidget(lRunCounter_);
    // Progress is polled from the state ten times a second, so the runs need no link to these
    // widgets. The timer keeps going between runs, and during a run it fires only when the run
    // processes events.
    connect(&progressTimer_, &QTimer::timeout, this, &Tf1::showProgress);
    progressTimer_.setInterval(100);
    progressTimer_.start();
    auto* simPanel = new QFormLayout;
    addEdit(simPanel, "Sim #:", "SimNumber");
    bottom->addLayout(simPanel);
    ll->addLayout(bottom);

    re1_ = new RichLogView(state_.log, "re1", this);
    // A report of a run at least, whatever the settings above take.
    re1_->setMinimumHeight(10 * re1_->fontMetrics().lineSpacing() + 2 * re1_->frameWidth());
    ll->addWidget(re1_, 1);
    auto* logButtons = new QHBoxLayout;
    QPushButton* saveLog = addButton(logButtons, "Save log", "bSaveLog", true);
    connect(saveLog, &QPushButton::clicked, this, [this] { saveLogAs(state_); });
    QPushButton* legend = addButton(logButtons, "Legend", "bLegend", true);
    connect(legend, &QPushButton::clicked, this, [this] {
        // The caption is read from the check box, so the legend names the option just as the page
        // shows it.
        state_.host->message(logLegendText(checks_["cbShowCorrected"]->text().toStdString()));
    });
    logButtons->addStretch();
    ll->addLayout(logButtons);
    halves->addWidget(lower, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    return scroll;
}

// Adds the generator choice, the seed and the generator tests to the form of the " Misc" page.
void Tf1::buildRandomGenerators(QFormLayout* f) {
    auto* gbRandom = new QGroupBox("Random generator");
    gbRandom->setObjectName("gbRandomGenerator");
    auto* fr = new QFormLayout(gbRandom);
    addCheck(fr, "Use default generator", "cbRndDefault");
    addCheck(fr, "Use RAN2 generator", "cbUseRan2");
    auto* seedRow = new QHBoxLayout;
    auto* fs = new QFormLayout;
    addEdit(fs, "seed:", "seSeed");
    seedRow->addLayout(fs);
    QPushButton* bSetSeed = addButton(seedRow, "Reset to this seed", "bSetSeed", true);
    // The seed comes from the stored setting and not from the text field, so typed digits count
    // only after they have been committed.
    connect(bSetSeed, &QPushButton::clicked, this,
            [this] { state_.rng.ResetToSeed(state_.settings.sim.seSeed); });
    fr->addRow(seedRow);
    f->addRow(gbRandom);

    auto* gbTests = new QGroupBox("Random generator tests");
    gbTests->setObjectName("gbRandomTests");
    auto* ft = new QFormLayout(gbTests);
    addEdit(ft, "Number of events:", "seNRP");
    addEdit(ft, "Number of bins:", "seNumBins");
    auto* testRow = new QHBoxLayout;
    QPushButton* phi = addButton(testRow, "Show Phi", "bShowPhiRandom", true);
    QPushButton* theta = addButton(testRow, "ShowTheta", "bShowThetaRandom", true);
    theta->setToolTip("0 degrees at normal to MS");
    connect(phi, &QPushButton::clicked, this, [this] { runGeneratorTest(true); });
    connect(theta, &QPushButton::clicked, this, [this] { runGeneratorTest(false); });
    ft->addRow(testRow);
    f->addRow(gbTests);
}

void Tf1::runGeneratorTest(bool phi) {
    // The test has nowhere to draw without a plotter. `refresh()` disables the two buttons in that
    // case, and this covers a call that gets here all the same.
    if (!state_.graph.plotter) return;
    // The two settings light up while the generator runs, after a short pause that lets the window
    // show it.
    NumericEdit* fields[] = {edits_["seNRP"], edits_["seNumBins"]};
    QPalette before[2];
    for (int i = 0; i < 2; ++i) {
        // The palette is saved before it is changed, so that the end of the function can restore
        // exactly the look each field had.
        before[i] = fields[i]->palette();
        QPalette p = before[i];
        p.setColor(QPalette::Base, QColor(255, 255, 0));
        fields[i]->setPalette(p);
    }
    QElapsedTimer pause;
    pause.start();
    // The colour appears only when the paint events are handled, so the loop keeps processing
    // events for 100 ms and sleeps 5 ms in between to spare the processor. Other handlers can run
    // during this time.
    while (pause.elapsed() < 100) {
        state_.host->processEvents();
        QThread::msleep(5);
    }
    // Read after the pause, so a setting changed by an event handled during it still counts. The
    // samples come from `state_.rng`, the generator that "Reset to this seed" resets.
    const auto& sim = state_.settings.sim;
    PlotHistogram(state_.graph, phi ? PhiHistogram(state_.rng, sim.seNRP, sim.seNumBins)
                                    : ThetaHistogram(state_.rng, sim.seNRP, sim.seNumBins));
    for (int i = 0; i < 2; ++i) fields[i]->setPalette(before[i]);
}

// ---------------------------------------------------------------------------------------------------
// behaviour

void Tf1::commit(NumericEdit* e) {
    // A refresh may change the text or the focus of a field, and that must not store a value.
    if (refreshing_) return;
    const std::string name = e->objectName().toStdString();
    // The session function does the work by field name and returns the text to show, a message and
    // the set of changes. This method only passes these on to the field, the user and the other
    // windows.
    const CommitOutcome o = commitMainWindowField(state_, name, e->text().toStdString());
    if (!o.known) return;
    // The text is replaced in any case, so the field shows what the session returned and not what
    // was typed. The line has to come before the message, which would otherwise stand beside the
    // old text.
    e->setText(q(o.text));
    if (!o.message.empty()) {
        state_.host->message(o.message);
        // The focus goes back to the field the message is about, so the user can correct it at
        // once.
        e->setFocus();
    }
    // Only the kinds named from here on are sent to the other windows. A new kind of change
    // returned by the session function would need a line of its own here.
    if (o.changes.has(Change::Schematic)) bus_.notify(Change::Schematic);
    if (o.changes.has(Change::DetectorView)) bus_.notify(Change::DetectorView);
    if (o.changes.has(Change::Lrf)) bus_.notify(Change::Lrf);  // "LRF is READY" no more
    // A PM size that makes the table's PMs overlap opens the table.
    if (name == "iPMTd" && o.accepted && state_.pm.FromTable && currentOverlaps(state_).any)
        bus_.showWindow(WindowKey::TPMTform);
    // The capture and yield values the drift and light-yield windows show follow the cell.
    const Changes cell = commonChanges(o.changes, Change::Capture | Change::Yield);
    // `commonChanges` keeps only the kinds present in both sets. A commit that touches neither
    // capture nor yield gives an empty set, and no notification is sent.
    if (cell.any()) bus_.notify(cell);
    refresh();
}

// Common last step after a choice or a change of response data. The expected photoelectrons are
// handled before the detector view is notified, so its redraw comes after them, and the refresh
// follows at the end.
void Tf1::responseSettingsChanged() {
    if (state_.settings.sim.cbCompareAnalytic) showExpectedPhotoelectrons(state_, false);
    bus_.notify(Change::DetectorView);
    refresh();
}

void Tf1::buildResponseMenus() {
    // Registers each entry in `actions_` under its name, which is how `refreshResponseControls()`
    // reaches it later to set its text, check mark or enabled state.
    auto action = [this](QMenu* m, const QString& caption, const QString& name) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        actions_.insert(name, a);
        return a;
    };
    // Angular response and the Phi-Theta filter.
    auto* ang = new QMenu(this);
    ang->setObjectName("pmAngularResponse");
    QAction* loadAng = action(ang, "Load", "bLoadAngular");
    loadAng->setToolTip(
        "ASCII file, first column is the angle, starting from 0(normal) and ending with 90; second "
        "column is the coefficient, must be between 0 and 1");
    // Qt menus do not show the tool tips of their entries unless this is switched on.
    ang->setToolTipsVisible(true);
    connect(loadAng, &QAction::triggered, this, [this] {
        LoadAngularDialog(state_);
        responseSettingsChanged();
    });
    connect(action(ang, "Show", "bShowAngular"), &QAction::triggered, this, [this] { ShowAngular(state_); });
    // A disabled entry used as a line of text: `refreshResponseControls()` writes the name of the
    // loaded file into it. The spectrum menu below has one of the same kind.
    action(ang, "", "eLoadedAngularResponse")->setEnabled(false);
    ang->addSeparator();
    connect(action(ang, "Load Phi-Theta filter", "bLoadPhiThetaFilter"), &QAction::triggered, this, [this] {
        FileDialogRequest r;
        r.title = "Load Phi-Theta Filter (FromXY(deg, inc 5), InXY(deg inc 5), Value)";
        r.filter = "Data file|*.dat|All files|*.*";
        // Set before the dialog opens, so it also holds when the user cancels.
        state_.optics.LastDialogAngular = false;
        // Cancelling gives no path and nothing is loaded. The update below then runs on unchanged
        // settings.
        if (auto path = state_.host->openFileDialog(r)) LoadPhiThetaFilter(state_, *path);
        responseSettingsChanged();
    });
    QAction* activate = action(ang, "Activate Phi-Theta Filter", "cbActivatePhiTheta");
    activate->setCheckable(true);
    connect(activate, &QAction::toggled, this, [this](bool on) {
        // `refreshResponseControls()` sets the check mark from the state, which fires `toggled` as
        // well. Without this test each such update would invalidate the results.
        if (refreshing_) return;
        state_.optics.PhiThetaActive = on;
        // Results obtained with the other filter setting no longer match the state, so they are
        // dropped before the refresh, which then sets the save buttons accordingly.
        InvalidateResults(state_);
        refresh();
    });
    connect(action(ang, "Show filter vs Phi for", "bShowPhiThetaFilter"), &QAction::triggered, this, [this] {
        const auto typed = state_.host->inputNumber("Phi-Theta filter", "Theta, degrees", "0");
        // Cancelling the input ends the command quietly. After a valid entry an empty message
        // means there is nothing to report.
        if (!typed) return;
        const std::string message = ShowPhiThetaFilter(state_, *typed);
        if (!message.empty()) state_.host->message(message);
    });
    // A button with a menu opens it when pressed, so no `clicked` connection is needed. The same
    // goes for the spectrum and gains buttons.
    buttons_["bConfigureAngDep"]->setMenu(ang);
    notBuilt_.remove("bConfigureAngDep");

    // Single-photoelectron spectrum.
    auto* phs = new QMenu(this);
    phs->setObjectName("pmPhs");
    connect(action(phs, "Load", "bLoadPHS"), &QAction::triggered, this, [this] {
        LoadPhsDialog(state_);
        responseSettingsChanged();
    });
    connect(action(phs, "Test generator", "bTestGenerator"), &QAction::triggered, this,
            [this] { TestPhs(state_); });
    action(phs, "", "ePHSfilename")->setEnabled(false);
    buttons_["Button16"]->setMenu(phs);
    notBuilt_.remove("Button16");

    // Gains used in the simulation.
    auto* gains = new QMenu(this);
    gains->setObjectName("pmGains");
    connect(action(gains, "Load gains", "LoadGains1"), &QAction::triggered, this, [this] {
        LoadGainsDialog(state_);
        responseSettingsChanged();
    });
    connect(action(gains, "All gains to 1", "GainsToUnity1"), &QAction::triggered, this, [this] {
        GainsToUnity(state_);
        responseSettingsChanged();
    });
    buttons_["bConfigGains"]->setMenu(gains);
    notBuilt_.remove("bConfigGains");

    // Area response: the detector view's panel assigns the files.
    connect(buttons_["Button18"], &QPushButton::clicked, this, [this] {
        // The button itself stays enabled, so the condition is tested at the click: the panel
        // opens only when the "Load / Show PM area sensitivities" switch is available.
        if (controlEnabled(state_, "cbLoadArea")) showAreaResponses();
    });
    notBuilt_.remove("Button18");
}

void Tf1::refreshResponseControls() {
    const auto& o = state_.optics;
    // Drawing the curve takes two things, a loaded response and a plotter to draw into. The
    // generator test and the filter plot below follow the same rule with their own data.
    actions_["bShowAngular"]->setEnabled(state_.flags.AngularLoaded && state_.graph.plotter != nullptr);
    // File names are long: the menus show their ends.
    auto tail = [](const std::string& path) {
        const QString p = q(path);
        // The limit counts the dots: a path of 61 characters becomes "..." plus its last 57, which
        // is 60 again, while one of exactly 60 stays whole.
        return p.size() > 60 ? "..." + p.right(57) : p;
    };
    actions_["eLoadedAngularResponse"]->setText(tail(state_.settings.optics.AngularFile));
    actions_["ePHSfilename"]->setText(tail(state_.settings.optics.ePHSfilename));
    actions_["bTestGenerator"]->setEnabled(state_.flags.PhsLoaded && state_.graph.plotter != nullptr);
    // The filter can be switched only once it has been loaded, but the check mark on the next line
    // follows the active flag on its own.
    actions_["cbActivatePhiTheta"]->setEnabled(o.PhiThetaLoaded);
    actions_["cbActivatePhiTheta"]->setChecked(o.PhiThetaActive);
    actions_["bShowPhiThetaFilter"]->setEnabled(o.PhiThetaLoaded && state_.graph.plotter != nullptr);
    // The limit follows the array, but stays at 1 or more so that the range is valid with no PMs.
    // If the box stands at 19 and the array shrinks to 7, the box clamps to 7, its signal stores
    // 7, and the next line reads that 7 back, since `o` is a reference.
    iPMTNcog_->setRange(1, std::max(1, state_.pm.Count));
    iPMTNcog_->setValue(o.iPMTNcog);
}

void Tf1::typingStarted(NumericEdit*) {
    if (refreshing_) return;
    // With this flag set and the focus in the field, `refresh()` leaves the text alone, so a
    // refresh during typing does not wipe out a half-entered number.
    state_.flags.EditPending = true;
    // Results are dropped at the first keystroke and not only at the commit, so old results cannot
    // be saved beside a changed input. During start-up they are left as they are.
    if (!state_.flags.StartingUp) InvalidateResults(state_);
    // Only the result commands follow; the field being typed in keeps its text.
    buttons_["bSAVEpmtHitsOne"]->setEnabled(false);
    buttons_["bSaveNNdata"]->setEnabled(false);
}

void Tf1::choiceChanged(const QString& name, int value) {
    // Setting a box or the slider in `refresh()` emits the same signal as the user does. Without
    // this test the refresh would store values, notify windows and start another refresh from
    // within itself.
    if (refreshing_) return;
    // `value` is 0 or 1 for a check box, the item index for a combo box and the position for the
    // verbosity slider. The session function stores it and reports what else it changed.
    const CommitOutcome o = setMainWindowChoice(state_, name.toStdString(), value);
    if (!o.message.empty()) state_.host->message(o.message);
    // The method switched the LRF to 1D: the algorithms window shows it.
    if (name == "coAlgorithmSelector" && o.changes.has(Change::Lrf)) bus_.showWindow(WindowKey::TAlgForm);
    // The algorithms window shows the LRF state and what the method enables there.
    const Changes other =
        commonChanges(o.changes, Change::Lrf | Change::Algorithms | Change::Capture | Change::Yield);
    if (other.any()) bus_.notify(other);
    // Switching the anode strips shows them on the detector view.
    if (name == "cbAnodes") bus_.showWindow(WindowKey::TLSform);
    // A generated array has no table to edit.
    if (name == "coPMTarrangement" && value == kArrangementNbyM) bus_.hideWindow(WindowKey::TPMTform);
    // Checking "Load / Show PM area sensitivities" opens the area-response panel of the detector view.
    if (name == "cbLoadArea" && value) showAreaResponses();
    // The optics window shows the wavelength and waveshifter switches.
    if (name == "cbWaveRes" || name == "cbWaveshifterDetConf") bus_.notify(Change::Settings);
    // The capture and track windows show the capture, track and diffusion switches.
    if (name == "cbDrift" || name == "cbProtTrit" || name == "cbFsimEleDrift") bus_.notify(Change::Capture);
    // Reached for each choice, whichever of the special cases above applied. The refresh in it
    // rewrites the control from the state, so one whose choice was not taken goes back to the
    // stored value.
    responseSettingsChanged();
}

void Tf1::showAreaResponses() {
    // Names the panel as well as the window, so the detector view opens with the area responses in
    // front.
    bus_.showWindow(WindowKey::TLSform, WindowPanel::AreaResponses);
    refresh();
}

void Tf1::showCutOffs() {
    expPage_->showCutOffs();
}

void Tf1::refresh() {
    // A plain flag and not a counter: a `refresh()` nested inside this one would clear it before
    // the outer one has finished. Handlers that can be set off from here must therefore return
    // early and not refresh.
    refreshing_ = true;
    if (areaControls_) areaControls_->refresh();
    if (maskPage_) maskPage_->refresh();
    // During a run only values and texts are updated. The enabled states are left as they are, so
    // a refresh in mid-run cannot release controls that are locked for its duration.
    const bool running = state_.flags.RunInProgress;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) {
        NumericEdit* e = it.value();
        // Both conditions are needed to keep the text: a pending edit elsewhere does not protect
        // this field, and neither does the focus alone when nothing has been typed.
        if (!(e->hasFocus() && state_.flags.EditPending))
            e->setText(q(fieldText(state_, it.key().toStdString())));
        // Three tests must all pass: the control has a function, the general settings allow it,
        // and the array settings allow it. The check boxes and combo boxes below use the same
        // three.
        if (!running)
            e->setEnabled(!notBuilt_.contains(it.key()) && controlEnabled(state_, it.key().toStdString()) &&
                          arrayControlEnabled(state_, it.key().toStdString()));
    }
    for (auto it = checks_.begin(); it != checks_.end(); ++it) {
        // Boxes take the shown value, while the combo boxes below take the plain one; the two come
        // from different session functions.
        it.value()->setChecked(shownChoiceValue(state_, it.key().toStdString()) != 0);
        if (!running)
            it.value()->setEnabled(!notBuilt_.contains(it.key()) &&
                                   controlEnabled(state_, it.key().toStdString()) &&
                                   arrayControlEnabled(state_, it.key().toStdString()));
    }
    for (auto it = combos_.begin(); it != combos_.end(); ++it) {
        it.value()->setCurrentIndex(choiceValue(state_, it.key().toStdString()));
        if (!running)
            it.value()->setEnabled(!notBuilt_.contains(it.key()) &&
                                   controlEnabled(state_, it.key().toStdString()) &&
                                   arrayControlEnabled(state_, it.key().toStdString()));
    }
    tbDisplayVerbosity_->setValue(state_.settings.sim.tbDisplayVerbosity);
    showProgress();
    // The caption depends on the photocathode shape, since the same number describes a different
    // dimension for another shape.
    if (auto* l = findChild<QLabel*>("Label1")) l->setText(pmSizeCaption(state_.settings.det.cbPMTshape));
    ePixels_->setText(q(state_.settings.det.ePixels));
    ePixelSize_->setText(q(state_.settings.det.ePixelSize));
    eCPUcores_->setText(q(state_.settings.sim.eCPUcores));
    gbSiPM_->setVisible(state_.settings.det.cbxPMsi == 1);
    imDet_->setPixmap(QPixmap::fromImage(paintDetectorSchematic(state_.settings.det)));
    // The single detection probability is offered only while wavelength-resolved tracking shows as
    // off.
    edits_["eEffDP"]->setVisible(shownChoiceValue(state_, "cbWaveRes") == 0);
    if (!running) {
        // Only disables, never enables. Most buttons are always usable, and those that depend on
        // the state are set one by one below.
        for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
            if (notBuilt_.contains(it.key())) it.value()->setEnabled(false);
        // These two depend on the results at hand. `typingStarted` greys them at once, and here
        // they come back as soon as the state has something to save.
        buttons_["bSAVEpmtHitsOne"]->setEnabled(state_.saveHitsEnabled() &&
                                                !notBuilt_.contains("bSAVEpmtHitsOne"));
        buttons_["bSaveNNdata"]->setEnabled(state_.saveReconstructionEnabled() &&
                                            !notBuilt_.contains("bSaveNNdata"));
        // Repeated runs and area scans cannot use the neutron event file; loaded data are not
        // simulated over.
        for (const char* b : {"bSimNneutr", "sbAreaSim"})
            if (!notBuilt_.contains(b))
                buttons_[b]->setEnabled(driftControlEnabled(state_, b) && state_.flags.SimulationMode);
        // The generator tests draw into the graph window.
        buttons_["bShowPhiRandom"]->setEnabled(state_.graph.plotter != nullptr);
        buttons_["bShowThetaRandom"]->setEnabled(state_.graph.plotter != nullptr);
        refreshResponseControls();
    }
    // Brings the switches of the settings menu in line with the state, which matters after a
    // parameter file has been loaded. The Phi-Theta entry is checkable too but matches none of
    // these names; `refreshResponseControls()` sets it.
    for (auto it = actions_.begin(); it != actions_.end(); ++it)
        if (it.value()->isCheckable()) {
            const auto& m = state_.settings.menu;
            if (it.key() == "Saveplacementonexit1") it.value()->setChecked(m.Saveplacementonexit1);
            if (it.key() == "Alwayssaveparametersonexit1")
                it.value()->setChecked(m.Alwayssaveparametersonexit1);
            if (it.key() == "Alwaysloadparametersonprogramstart1")
                it.value()->setChecked(m.Alwaysloadparametersonprogramstart1);
            if (it.key() == "Autosafe2") it.value()->setChecked(m.Autosafe2);
            if (it.key() == "Resetrandomseedeverysimulation1")
                it.value()->setChecked(m.Resetrandomseedeverysimulation1);
        }
    // Done before the flag is cleared, so signals from that page that lead back to this window's
    // handlers are still ignored.
    expPage_->refresh();
    refreshing_ = false;
}

// Answers notifications from the bus and picks out what concerns this window. A settings or
// schematic change refreshes everything, a signal distribution only the experimental page. Other
// kinds have no effect here, which is why handlers that send, say, only `DetectorView` call
// `refresh()` themselves.
void Tf1::refreshFor(Changes c) {
    if (c.has(Change::Settings) || c.has(Change::Schematic)) refresh();
    if (c.has(Change::SignalDistribution)) expPage_->refreshFor(Change::SignalDistribution);
}

// Called by the timer and by `refresh()`. It only reads the state, so it can run at any moment of
// a run.
void Tf1::showProgress() {
    const RunProgress p = runProgressOf(state_);
    ProgressBar_->setValue(p.percent);
    lRunCounter_->setText(q(p.counter));
}

void Tf1::closeEvent(QCloseEvent* e) {
    // The bus decides whether the program may end. On a refusal the event has to be ignored
    // explicitly, or the window would close although the program goes on.
    if (!bus_.mainWindowCloses()) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace zarp
