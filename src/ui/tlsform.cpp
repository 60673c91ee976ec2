/*
 * Shows the detector view: a control strip at the left and a canvas that paints a stored picture
 * with overlays on top. The canvas passes mouse events to the window, which turns pixels into
 * micrometres and edits the run state according to the view mode and the drag in progress. After
 * an edit, refresh copies the state into the controls and redraw repaints the stored picture;
 * where only an overlay moved, a canvas update is enough. Changes of settings are announced on the
 * window bus. The widgets must be built before the first refresh, which writes to those of both
 * the strip and the menu.
 */
#include "ui/tlsform.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "optics/pm_response.h"
#include "session/area_scan_commands.h"
#include "session/array_settings.h"
#include "session/crlb_commands.h"
#include "session/detector_view_commands.h"
#include "session/detector_view_fields.h"
#include "session/event_map_commands.h"
#include "session/filter_commands.h"
#include "session/gain_estimation_commands.h"
#include "session/mask_fields.h"
#include "session/pm_response_commands.h"
#include "simulation/run_statistics.h"
#include "ui/detector_view/detector_painter.h"
#include "ui/detector_view/mode_button.h"
#include "ui/picture_file.h"
#include "view/detector_view_actions.h"
#include "view/detector_view_geometry.h"

namespace zarp {

// The picture area: shows the picture and the overlays and hands the mouse to the window.
class DetectorCanvas : public QWidget {
public:
    DetectorCanvas(TLSform* owner, const RunState& s) : QWidget(owner), owner_(owner), state_(s) {
        setObjectName("pbLS");
        // Without tracking Qt sends moves only while a button is held, and the readout in the
        // window caption would stand still under a free cursor.
        setMouseTracking(true);
        setToolTip("Right mouse button = menu!");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, owner_->picture());
        // The overlays are painted anew over the stored picture at each paint event, so a moved
        // ruler or box needs no new picture. The transform takes the size of the picture, as the
        // window's own transform does, which keeps both in the same coordinates.
        paintViewOverlays(
            p, state_, viewTransform(state_.detView, owner_->picture().width(), owner_->picture().height()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        owner_->picturePressed(e->position().toPoint(), e->button(), e->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        owner_->pictureMoved(e->position().toPoint(), e->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        owner_->pictureReleased(e->position().toPoint(), e->button());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) owner_->pictureDoubleClicked(e->position().toPoint());
    }
    void wheelEvent(QWheelEvent* e) override {
        // A usual wheel step is 120 units. The integer division drops finer steps and keeps no
        // remainder: 240 gives 2, -120 gives -1, and a touchpad delta of 60 gives 0 and is
        // ignored.
        const int notches = e->angleDelta().y() / 120;
        if (notches != 0) owner_->pictureWheel(notches, e->modifiers(), e->buttons());
        e->accept();
    }

private:
    // The owner is also the Qt parent, which deletes this canvas, so the plain pointer holds for
    // as long as the canvas lives.
    TLSform* owner_;
    const RunState& state_;
};

namespace {

// One row gives a mode both its strip button and its menu item: buildStrip and buildMenu walk the
// same table and file the widgets under the mode, by which refresh finds the one to check. A new
// mode therefore needs a row here, and a case in picturePressed if it reacts to a left press.
struct ModeInfo {
    ViewMode mode;
    const char* button;  // speed button name and caption
    const char* caption;
    const char* item;  // menu item name and caption
    const char* menuText;
    const char* hint;
};

// The modes whose data exist; the others join with the subsystems they edit.
const ModeInfo kModes[] = {
    {ViewMode::Navigation, "sbNavigation", "Nav", "mmNavigation", "Navigation",
     "Navigation mode. Click and drag to shift window; Mouse wheel for zoom (Shift or Alt disables events "
     "redraw); "
     "Double click on window to center this point; Double click this button - reset to detector center"},
    {ViewMode::PointSource, "sbPointSource", "Source", "mmPointSource", "Position point source",
     "Set position of the point source; This button double click - source to center "},
    {ViewMode::AreaBounds, "sbAreaBounds", "Area", "mmAreaBounds", "Mark area bounds",
     "Select boundaries for simulations in \"Area\" mode"},
    {ViewMode::Mask, "sbMask", "Mask", "mmMask", "Position / rotate / Resize mask",
     "Mask mode; Click inside mask and drag to move; Click and drag on corner to rotate; Mouse wheel to "
     "change scale; This button double click - change show mode (mask negative/off/original)"},
    {ViewMode::AreaResponses, "sbAreaResponses", "AreaR", "mmAreaResponses", "Load Area response",
     "Load area sensitivities of the PMTs"},
    {ViewMode::Gains, "sbGains", "Gains", "mmGains", "Change gain values",
     "Change PMT gains (or evaluated gains in experimental data mode)"},
    {ViewMode::EnableDisable, "sbEnableDisable", "On/Off", "mmEnableDisablePMTs", "Enable/Disable PMT",
     "Enable / disable PMTs"},
    {ViewMode::CentralPmts, "sbCentralPMTs", "Central", "mmCentralPMTs", "Mark \"central\" PMTs",
     "Define PMTs which have events close to their centers"},
    {ViewMode::Quartets, "sbQuartets", "4-PM", "mmQuartets", "Mark 4-pmt sets",
     "Define symmetric sets of 4 PMTs (PMT centers form a rhombus or square) , which have events close to "
     "the "
     "center of the set"},
    {ViewMode::SpatialFilter, "sbSpFilter", "Filter", "mmSpFilter", "Spatial filters", ""},
    {ViewMode::Ruler, "sbRuler", "Ruler", "mmRuler", "Ruler",
     "Ruler mode; Click and drag to measure; Click and drag on the ruler line to move it; This button double "
     "click - remove ruler"},
    {ViewMode::Densitometer, "sbDensitometer", "Box", "mmDensitometer", "Measuring box",
     "Densitometer; Click and drag to define rectangle; Click and drag on the rectangle to move it; Click "
     "and "
     "drag on any corner of the rectangle to rotate and resize; This button dubleclick: remove"},
};

}  // namespace

TLSform::TLSform(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TLSform", "LSform", parent), picture_(600, 500, QImage::Format_RGB32) {
    // The view stays open until the program ends: no close box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setMinimumSize(200, 150);
    picture_.fill(Qt::white);
    // The canvas, strip and menu come before the resize and the refresh: resizeEvent places the
    // first two, and refresh writes to the controls and menu items through their pointers.
    canvas_ = new DetectorCanvas(this, state_);
    buildStrip();
    buildMenu();
    // The strip's width is added so that the canvas gets 600 by 500, the size of the picture
    // already made; resizeEvent takes the same width off again.
    resize(600 + kStripWidth, 500);
    refresh();
    redraw();
}

void TLSform::buildStrip() {
    strip_ = new QWidget(this);
    strip_->setObjectName("pLeft");
    auto* v = new QVBoxLayout(strip_);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    int k = 0;
    for (const ModeInfo& m : kModes) {
        auto* b = new ModeButton(strip_);
        b->setObjectName(m.button);
        b->setText(m.caption);
        b->setToolTip(m.hint);
        b->setCheckable(true);
        // Which button is checked is decided by refresh, from the current mode. A click on the
        // checked button unchecks it for a moment, and the refresh inside chooseMode brings the
        // marks back in line with the mode.
        b->setAutoExclusive(false);
        b->setFixedSize(46, 22);
        const ViewMode mode = m.mode;
        connect(b, &QToolButton::clicked, this, [this, mode] { chooseMode(mode); });
        // Two columns, filled row by row: the fifth button has k = 4 and goes to row 2, column 0.
        grid->addWidget(b, k / 2, k % 2);
        modeButtons_[mode] = b;
        ++k;
    }
    connect(modeButtons_[ViewMode::Navigation], &ModeButton::doubleClicked, this, [this] {
        resetView(state_.detView);
        refresh();
        redraw();
    });
    connect(modeButtons_[ViewMode::Mask], &ModeButton::doubleClicked, this, [this] {
        // setMaskChoice returns what it changed, and that goes to the bus. Nothing is redrawn
        // here, so the new mask display depends on the bus notice.
        bus_.notify(
            setMaskChoice(state_, "cbMaskShowType", nextMaskShowType(state_.settings.mask.cbMaskShowType)));
    });
    connect(modeButtons_[ViewMode::PointSource], &ModeButton::doubleClicked, this, [this] {
        centrePointSource(state_);
        settingsChanged();
        redraw();
    });
    connect(modeButtons_[ViewMode::Ruler], &ModeButton::doubleClicked, this, [this] {
        // Only the flag is cleared; the end points stay in the state until a new ruler replaces
        // them. The ruler is an overlay, so updating the canvas is enough.
        state_.detView.ruler.shown = false;
        canvas_->update();
    });
    connect(modeButtons_[ViewMode::Densitometer], &ModeButton::doubleClicked, this, [this] {
        state_.detView.box.shown = false;
        canvas_->update();
    });
    v->addLayout(grid);

    v->addWidget(new QLabel("Zoom", strip_));
    seMagni_ = new NumericEdit("seMagni", false, strip_);
    seMagni_->setObjectName("seMagni");
    connect(seMagni_, &NumericEdit::commitRequested, this, [this] { applyZoomText(); });
    v->addWidget(seMagni_);
    tbMagni_ = new QSlider(Qt::Horizontal, strip_);
    tbMagni_->setObjectName("tbMagni");
    tbMagni_->setRange(1, kMagniTrackMax);
    connect(tbMagni_, &QSlider::valueChanged, this, [this](int z) {
        // refresh moves the slider to match the zoom, and that also emits valueChanged. Without
        // this test the slider position would be written back as a new zoom, and refresh would be
        // entered again from within itself.
        if (refreshing_) return;
        applyMagni(state_.detView, z);
        refresh();
        redraw();
    });
    v->addWidget(tbMagni_);

    auto* binsLabel = new QLabel("Bins:", strip_);
    v->addWidget(binsLabel);
    iScreenBins_ = new NumericEdit("iScreenBins", false, strip_);
    iScreenBins_->setObjectName("iScreenBins");
    iScreenBins_->setToolTip("Bins with number of events less than this value are not shown!");
    connect(iScreenBins_, &NumericEdit::commitRequested, this, [this] { applyBinsText(); });
    v->addWidget(iScreenBins_);

    bExport_ = new QPushButton("Export plot", strip_);
    bExport_->setObjectName("bOpenLSBMPExternEd");
    connect(bExport_, &QPushButton::clicked, this, [this] { exportPlot(); });
    v->addWidget(bExport_);
    auto* fmt = new QHBoxLayout;
    fmt->setSpacing(0);
    cbJPG_ = new QCheckBox(".jpg", strip_);
    cbJPG_->setStyleSheet("QCheckBox { spacing: 1px; }");
    cbJPG_->setObjectName("cbJPG");
    cbJPG_->setToolTip("Jpeg: Low quality but small size");
    cbBMP_ = new QCheckBox(".bmp", strip_);
    cbBMP_->setStyleSheet("QCheckBox { spacing: 1px; }");
    cbBMP_->setObjectName("cbBMP");
    cbBMP_->setToolTip("Bitmap file: Very good quality but huge size");
    // The two boxes exclude each other.
    connect(cbJPG_, &QCheckBox::clicked, this, [this](bool on) {
        // One flag stands behind both boxes, so unchecking .jpg turns .bmp on, and after a refresh
        // exactly one is checked. The clicked signal is not emitted by setChecked, which is why
        // these two handlers need no refreshing_ test.
        state_.detView.cbJPG = on;
        refresh();
    });
    connect(cbBMP_, &QCheckBox::clicked, this, [this](bool on) {
        state_.detView.cbJPG = !on;
        refresh();
    });
    fmt->addWidget(cbJPG_);
    fmt->addWidget(cbBMP_);
    v->addLayout(fmt);
    bSaveAs_ = new QPushButton("Save as", strip_);
    bSaveAs_->setObjectName("bSaveAs");
    bSaveAs_->setToolTip("Save the view as PNG, SVG or PDF, or its maps as CSV tables, where you choose");
    auto* saveMenu = new QMenu(bSaveAs_);
    saveMenu->setObjectName("pumSaveAs");
    auto saveItem = [&](const char* name, const char* caption, auto slot) {
        QAction* a = saveMenu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    saveItem("miSavePNG", "Save as PNG...", [this] { savePicture(PictureFormat::Png); });
    saveItem("miSaveSVG", "Save as SVG...", [this] { savePicture(PictureFormat::Svg); });
    saveItem("miSavePDF", "Save as PDF...", [this] { savePicture(PictureFormat::Pdf); });
    saveMenu->addSeparator();
    QAction* eventsCsv = saveItem("miSaveEventsCSV", "Save event map as CSV...",
                                  [this] { saveMapCsv(MapLayer::EventDensity); });
    QAction* areaCsv =
        saveItem("miSaveAreaCSV", "Save area maps as CSV...", [this] { saveMapCsv(MapLayer::AreaResponse); });
    saveMenu->addSeparator();
    saveItem("miExportSize", "Size and resolution...",
             [this] { askPictureExportSize(*state_.host, state_.detView.exports); });
    // Only the map layers with data can be saved.
    connect(saveMenu, &QMenu::aboutToShow, this, [this, eventsCsv, areaCsv] {
        // Asked at each opening, since the answer depends on the data present at that moment.
        // saveMapCsv tests the layer once more before it writes.
        const std::vector<MapLayer> layers = availableMapLayers(state_);
        auto has = [&](MapLayer l) { return std::find(layers.begin(), layers.end(), l) != layers.end(); };
        eventsCsv->setEnabled(has(MapLayer::EventDensity));
        areaCsv->setEnabled(has(MapLayer::AreaResponse));
    });
    bSaveAs_->setMenu(saveMenu);
    v->addWidget(bSaveAs_);
    cbLock_ = new QCheckBox("Lock mode", strip_);
    cbLock_->setObjectName("cbLock");
    connect(cbLock_, &QCheckBox::toggled, this, [this](bool on) {
        // Unlike clicked, toggled is also emitted when refresh calls setChecked, hence the test.
        if (!refreshing_) state_.detView.cbLock = on;
    });
    v->addWidget(cbLock_);

    pSelectionBoxRotation_ = new QWidget(strip_);
    pSelectionBoxRotation_->setObjectName("pSelectionBoxRotation");
    auto* pv = new QVBoxLayout(pSelectionBoxRotation_);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(1);
    auto* angleLabel = new QLabel("Selection box rotation:", pSelectionBoxRotation_);
    angleLabel->setWordWrap(true);
    // Keeps room for two lines of text, as the caption is expected to wrap in the narrow strip.
    angleLabel->setMinimumHeight(2 * angleLabel->fontMetrics().height());
    pv->addWidget(angleLabel);
    iAngle_ = new NumericEdit("iAngle", true, pSelectionBoxRotation_);
    iAngle_->setObjectName("iAngle");
    connect(iAngle_, &NumericEdit::commitRequested, this, [this] {
        // The box is drawn with this angle as an overlay, so the new value needs a canvas update
        // but no new picture.
        commitField(iAngle_);
        refresh();
        canvas_->update();
    });
    pv->addWidget(iAngle_);
    auto* turns = new QHBoxLayout;
    auto* cw = new QPushButton("cw", pSelectionBoxRotation_);
    cw->setObjectName("bCW");
    auto* ccw = new QPushButton("ccw", pSelectionBoxRotation_);
    ccw->setObjectName("bCCW");
    // Both buttons step from the current angle, +1 for cw and -1 for ccw, and pass through
    // applyAngle, which stores the number and its text together.
    connect(cw, &QPushButton::clicked, this, [this] { applyAngle(stepAngle(state_.detView.iAngle, 1)); });
    connect(ccw, &QPushButton::clicked, this, [this] { applyAngle(stepAngle(state_.detView.iAngle, -1)); });
    turns->addWidget(cw);
    turns->addWidget(ccw);
    pv->addLayout(turns);
    pv->addWidget(new QLabel("Bins:", pSelectionBoxRotation_));
    iBins_ = new NumericEdit("iBins", false, pSelectionBoxRotation_);
    iBins_->setObjectName("iBins");
    connect(iBins_, &NumericEdit::commitRequested, this, [this] {
        commitField(iBins_);
        refresh();
    });
    pv->addWidget(iBins_);
    v->addWidget(pSelectionBoxRotation_);
    buildAreaPanel(v);
    v->addStretch(1);
}

// Builds the panel that refresh shows only in the area response mode. The current row of its list
// is the file that a left click on a PMT assigns in picturePressed. Removing, placing and cleaning
// announce changed settings and redraw; adding a file ends with a refresh alone, which rebuilds
// the list if the files differ.
void TLSform::buildAreaPanel(QVBoxLayout* v) {
    pAreaResponses_ = new QWidget(strip_);
    pAreaResponses_->setObjectName("pAreaResponses");
    auto* pv = new QVBoxLayout(pAreaResponses_);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(1);
    auto button = [&](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, pAreaResponses_);
        b->setObjectName(name);
        pv->addWidget(b);
        return b;
    };
    QPushButton* add = button("Add PMT", "bAddPMT");
    bMinMax_ = button("Minimize", "bMinMax");
    lbPMTlist_ = new QListWidget(pAreaResponses_);
    lbPMTlist_->setObjectName("lbPMTlist");
    lbPMTlist_->setMinimumHeight(80);
    pv->addWidget(lbPMTlist_);
    cbRotate_ = new QCheckBox("Rotate PMTs", pAreaResponses_);
    cbRotate_->setObjectName("cbRotate");
    pv->addWidget(cbRotate_);
    QPushButton* position = button("Position PMTs", "bPosition");
    QPushButton* clean = button("Clean all", "bClean");
    connect(add, &QPushButton::clicked, this, [this] {
        AddAreaFileDialog(state_);
        refresh();
    });
    connect(bMinMax_, &QPushButton::clicked, this, [this] {
        // isVisible is also false while a parent is hidden, but a user can press this button only
        // with the panel on show, so here it tells the state of the list itself.
        const bool shown = !lbPMTlist_->isVisible();
        lbPMTlist_->setVisible(shown);
        bMinMax_->setText(shown ? "Minimize" : "Show");
    });
    // A double click on an entry removes it, and with it every assignment.
    connect(lbPMTlist_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The row is read before the refresh, because refresh may clear the list and delete the
        // item; the pointer must not be used after that.
        RemoveAreaListEntry(state_, lbPMTlist_->row(item));
        refresh();
        settingsChanged();
        redraw();
    });
    connect(cbRotate_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) state_.optics.RotateAreaFiles = on;
    });
    connect(position, &QPushButton::clicked, this, [this] {
        PlaceAreaFiles(state_);
        settingsChanged();
        redraw();
    });
    connect(clean, &QPushButton::clicked, this, [this] {
        CleanAreaAssignments(state_);
        settingsChanged();
        redraw();
    });
    v->addWidget(pAreaResponses_);
}

// Fills the popup that a right click on the picture opens. The mode items call the same chooseMode
// as the strip buttons. The Cramer-Rao items are added last, to the same menu, so the menu must
// exist before buildCrlbMenu runs.
void TLSform::buildMenu() {
    pumPMTf_ = new QMenu(this);
    pumPMTf_->setObjectName("pumPMTf");
    for (const ModeInfo& m : kModes) {
        QAction* a = pumPMTf_->addAction(m.menuText);
        a->setObjectName(m.item);
        a->setCheckable(true);
        const ViewMode mode = m.mode;
        connect(a, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
        modeItems_[mode] = a;
    }
    pumPMTf_->addSeparator();
    QAction* x = pumPMTf_->addAction("    Show distribution in X");
    x->setObjectName("mmShowX");
    connect(x, &QAction::triggered, this, [this] { showDistribution(true); });
    QAction* y = pumPMTf_->addAction("    Show distribution in Y");
    y->setObjectName("mmShowY");
    connect(y, &QAction::triggered, this, [this] { showDistribution(false); });
    QAction* r = pumPMTf_->addAction("    Reset view");
    r->setObjectName("mmReset");
    connect(r, &QAction::triggered, this, [this] {
        resetView(state_.detView);
        refresh();
        redraw();
    });
    showPmtNums_ = pumPMTf_->addAction("Show PMT numbers");
    showPmtNums_->setObjectName("ShowPMTnums");
    showPmtNums_->setCheckable(true);
    // The argument is the check state after the click. triggered is not emitted by setChecked, so
    // the refresh that sets this mark does not come back here.
    connect(showPmtNums_, &QAction::triggered, this, [this](bool on) {
        state_.detView.showPmtNumbers = on;
        redraw();
    });
    buildCrlbMenu();
}

// The Cramer-Rao bound of the current LRFs: the map and its layers, the bound at the point the menu
// was opened on, the map file.
void TLSform::buildCrlbMenu() {
    pumPMTf_->addSeparator();
    QAction* make = pumPMTf_->addAction("CRLB map");
    make->setObjectName("mmCrlbMap");
    make->setToolTip("Cramer-Rao bound of the position for the current LRFs, over the PM array");
    connect(make, &QAction::triggered, this, [this] {
        // The picture is repainted only when the command reports success; otherwise the view stays
        // as it was.
        if (CrlbMapCommand(state_)) redraw();
    });
    // Makes a checkable item for one map layer. The click toggles the mark by itself, but the
    // marks are set again from the state at the next opening, so a layer picked twice is still
    // shown as checked.
    auto layerItem = [&](const char* name, const char* caption, CrlbLayer layer) {
        QAction* a = pumPMTf_->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, layer] {
            ShowCrlbLayer(state_, layer);
            redraw();
        });
        return a;
    };
    QAction* showX = layerItem("mmCrlbShowX", "    Show CRLB FWHM in X", CrlbLayer::SigmaX);
    QAction* showY = layerItem("mmCrlbShowY", "    Show CRLB FWHM in Y", CrlbLayer::SigmaY);
    QAction* hide = pumPMTf_->addAction("    Hide CRLB map");
    hide->setObjectName("mmCrlbHide");
    connect(hide, &QAction::triggered, this, [this] {
        ShowCrlbLayer(state_, CrlbLayer::None);
        redraw();
    });
    QAction* here = pumPMTf_->addAction("    CRLB at this point");
    here->setObjectName("mmCrlbAtPoint");
    // Uses the point stored by the right press, as the cursor has moved on to the menu by the time
    // the item is chosen.
    connect(here, &QAction::triggered, this,
            [this] { CrlbAtPointCommand(state_, menuPoint_.x, menuPoint_.y); });
    QAction* save = pumPMTf_->addAction("    Save CRLB map...");
    save->setObjectName("mmCrlbSave");
    connect(save, &QAction::triggered, this, [this] { SaveCrlbMapCommand(state_); });
    connect(pumPMTf_, &QMenu::aboutToShow, this, [this, showX, showY, hide, save] {
        // Without a map the two layer items, hiding and saving are greyed out. Computing the map
        // and the bound at one point stay enabled, as neither needs a map to be there first.
        const bool has = !state_.crlb.map.empty();
        for (QAction* a : {showX, showY, hide, save}) a->setEnabled(has);
        showX->setChecked(state_.crlb.shown == CrlbLayer::SigmaX);
        showY->setChecked(state_.crlb.shown == CrlbLayer::SigmaY);
    });
}

// Copies the state into the controls. refreshing_ is true throughout, so that the handlers of
// valueChanged and toggled ignore the changes made here. It is a plain flag and not a counter: a
// nested refresh would clear it early, so handlers that can fire from here must test it before
// they call refresh.
void TLSform::refresh() {
    refreshing_ = true;
    const DetectorViewState& v = state_.detView;
    // A field that has the keyboard focus is left alone, as its half-typed text would otherwise be
    // replaced. The other text fields below follow the same rule.
    if (!seMagni_->hasFocus()) seMagni_->setText(QString::number(v.seMagni));
    tbMagni_->setValue(magniTrackPosition(v.seMagni));
    if (!iScreenBins_->hasFocus()) iScreenBins_->setText(QString::number(v.iScreenBins));
    cbJPG_->setChecked(v.cbJPG);
    cbBMP_->setChecked(!v.cbJPG);
    cbLock_->setChecked(v.cbLock);
    for (auto it = modeButtons_.begin(); it != modeButtons_.end(); ++it)
        it.value()->setChecked(it.key() == v.mode);
    for (auto it = modeItems_.begin(); it != modeItems_.end(); ++it)
        it.value()->setChecked(it.key() == v.mode);
    // During a run the button and the menu item for area bounds keep the enabled state they had.
    if (!state_.flags.RunInProgress) {
        // Area bounds belong to area scans.
        modeButtons_[ViewMode::AreaBounds]->setEnabled(v.mainOnArea);
        modeItems_[ViewMode::AreaBounds]->setEnabled(v.mainOnArea);
    }
    showPmtNums_->setChecked(v.showPmtNumbers);
    pSelectionBoxRotation_->setVisible(v.mode == ViewMode::Densitometer);
    pAreaResponses_->setVisible(v.mode == ViewMode::AreaResponses);
    cbRotate_->setChecked(state_.optics.RotateAreaFiles);
    const auto& files = state_.settings.optics.AreaFiles;
    // The list is rebuilt only when it differs from the stored paths, so an ordinary refresh keeps
    // the selected row. The loop stops at the first difference, and the index stays within files
    // because the counts were found equal first.
    bool same = lbPMTlist_->count() == static_cast<int>(files.size());
    for (int i = 0; same && i < lbPMTlist_->count(); ++i)
        same =
            lbPMTlist_->item(i)->data(Qt::UserRole).toString().toStdString() == files[static_cast<size_t>(i)];
    if (!same) {
        // lbPMTlist shows the names, the entries keep the full paths (lbPMTlist1).
        const int keep = lbPMTlist_->currentRow();
        lbPMTlist_->clear();
        for (const std::string& f : files) {
            auto* item = new QListWidgetItem(QString::fromStdString(AreaListName(f)), lbPMTlist_);
            item->setData(Qt::UserRole, QString::fromStdString(f));
        }
        // Keeps the selected row as far as it still exists: with row 4 selected and 3 entries
        // left, min(4, 2) gives row 2. No selection turns into row 0, and an empty list gives
        // min(0, -1) = -1, which selects nothing.
        lbPMTlist_->setCurrentRow(std::min(keep < 0 ? 0 : keep, lbPMTlist_->count() - 1));
    }
    if (!iAngle_->hasFocus()) iAngle_->setText(QString::fromStdString(v.iAngleText));
    if (!iBins_->hasFocus()) iBins_->setText(QString::number(v.iBins));
    refreshing_ = false;
}

void TLSform::redraw() {
    // While parameters are being loaded nothing is painted, since the state may be half filled.
    // redrawForLoader does the same work without this test.
    if (state_.flags.LoadingParameters) return;
    redrawForLoader();
}

// Brings the derived data in the state up to date and then paints from them. The array, the screen
// bins and the event map must come before paintDetectorView, or the picture would show counts that
// belong to the previous view.
void TLSform::redrawForLoader() {
    updateArrayForRedraw(state_);
    if (state_.detView.screenBinsStale) rebuildScreenBins(state_.ScreenBins, state_.detView, state_.events);
    // The event map is made for the view as it stands, not while the view is dragged about; making it
    // may write the scale it found into the fields of the main window.
    const bool mapFields = drag_ != Drag::Pan && eventMapDue(state_) && refreshEventMap(state_, transform());
    paintDetectorView(picture_, state_);
    canvas_->update();
    // The notice is put off until control is back in the event loop, so that its receivers do not
    // run, and perhaps redraw, in the middle of this call. With the window as context the timer is
    // dropped if the window is destroyed first.
    if (mapFields) QTimer::singleShot(0, this, [this] { settingsChanged(); });
}

// Paints a 3 by 3 pixel mark centred on the point, straight into the stored picture: pixel (100,
// 50) covers 99 to 101 and 49 to 51. The mark is not recorded in the state, so a repaint from the
// state does not bring it back. Only the touched square of the canvas is updated.
void TLSform::markPoint(double x, double y) {
    const PixelPoint p = transform().toPicture(x, y);
    QPainter painter(&picture_);
    painter.fillRect(p.x - 1, p.y - 1, 3, 3, QColor(0, 255, 255));
    canvas_->update(QRect(p.x - 1, p.y - 1, 3, 3));
}

QImage TLSform::composedPicture() const {
    // The overlays go into a copy; drawn into picture_ itself they would stay behind there when
    // the ruler or box moves.
    QImage img = picture_.copy();
    QPainter p(&img);
    paintViewOverlays(p, state_, transform());
    return img;
}

// The common way into a mode, used by the strip, the menu and bringUp. The state is changed first,
// then the controls are refreshed, the change is announced, and the picture is drawn last, so that
// it shows the final settings.
void TLSform::chooseMode(ViewMode mode) {
    chooseViewMode(state_.detView, state_.settings.det, mode);
    clearGainMarking(state_);
    // Assigning area files shows the maps (not for SiPMs, which have none).
    if (mode == ViewMode::AreaResponses && state_.settings.det.cbxPMsi != 1)
        state_.settings.det.cbLoadArea = true;
    // pictureMoved goes by drag_ and not by the mode, so a drag begun in the old mode would
    // otherwise carry on in the new one.
    drag_ = Drag::None;
    refresh();
    settingsChanged();  // "Load / Show PM area sensitivities" may have been unchecked
    redraw();
}

void TLSform::exportPlot() {
    // The conversion guarantees 32-bit pixels, so a scan line can be read as QRgb below. The top
    // byte of each is masked off and the rows are packed without gaps: 0xFF336699 becomes
    // 0x336699, and in a picture 600 wide, pixel (5, 2) lands at index 1205.
    const QImage img = composedPicture().convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> rgb(static_cast<size_t>(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            rgb[static_cast<size_t>(y) * img.width() + x] = line[x] & 0xFFFFFFu;
    }
    exportPicture(state_.detView, state_.ProgramDir, state_.settings.sim.SimNumber, *state_.host, img.width(),
                  img.height(), rgb.data());
    settingsChanged();  // the simulation number moved on
    redraw();
}

// Draws the view from the state instead of enlarging the stored picture, so that larger bitmaps
// and vector files gain real detail.
void TLSform::paintScreenPicture(QPainter& p, double scale) const {
    paintDetectorView(p, picture_.width(), picture_.height(), scale, state_);
    p.save();
    // paintDetectorView is given the scale as an argument, while the overlays are laid out in
    // picture pixels and need the painter scaled: at scale 2 a ruler end at (100, 50) lands on
    // (200, 100). Save and restore keep this scaling from the caller.
    p.scale(scale, scale);
    paintViewOverlays(p, state_, transform());
    p.restore();
}

bool TLSform::savePicture(PictureFormat f) {
    PictureExportSettings& e = state_.detView.exports;
    const PictureFormatInfo info = pictureFormatInfo(f);
    const auto path =
        choosePictureExportPath(state_, e, std::string("Save the detector view as ") + info.name, info.filter,
                                info.extension, "detector");
    // Having no path ends quietly, while a failed write shows a message. Both return false, so a
    // caller cannot tell them apart, and the export is logged only after a successful write.
    if (!path) return false;
    const bool ok = writePictureFile(*path, f, picture_.width(), picture_.height(), e, "LSform",
                                     [this](QPainter& p, double scale) { paintScreenPicture(p, scale); });
    if (!ok) {
        state_.host->message("Cannot write the picture file " + *path);
        return false;
    }
    logExportedFile(state_, std::string("Detector view (") + info.name + ")", *path);
    return true;
}

bool TLSform::saveMapCsv(MapLayer layer) {
    // The event counts follow the view: bring them to the current zoom and pan first, as a redraw does.
    if (layer == MapLayer::EventDensity && state_.detView.screenBinsStale)
        rebuildScreenBins(state_.ScreenBins, state_.detView, state_.events);
    // The menu greys out layers without data only as of its opening, so the layer is tested here
    // as well. This comes after the rebuild, so that the answer rests on the current counts.
    const std::vector<MapLayer> layers = availableMapLayers(state_);
    if (std::find(layers.begin(), layers.end(), layer) == layers.end()) {
        state_.host->message("There are no data to show!");
        return false;
    }
    PictureExportSettings& e = state_.detView.exports;
    const auto path =
        choosePictureExportPath(state_, e, std::string("Save ") + mapLayerTitle(layer) + " as CSV",
                                "CSV table|*.csv|All files|*.*", "csv", mapLayerFileStem(layer));
    if (!path) return false;
    if (!writeMapCsv(*path, mapLayerTable(state_, layer))) {
        state_.host->message("Cannot write the file " + *path);
        return false;
    }
    logExportedFile(state_, std::string(mapLayerTitle(layer)) + " (CSV)", *path);
    return true;
}

void TLSform::showDistribution(bool alongX) {
    showRegisteredDistribution(state_, alongX);
}

void TLSform::settingsChanged() {
    bus_.notify(Change::Settings);
}

void TLSform::bringUp(WindowPanel panel) {
    // The mode is chosen before the window is shown, so it comes up with the right panel. With
    // another panel value the window is only shown and raised, and the mode stays.
    if (panel == WindowPanel::AreaResponses) chooseMode(ViewMode::AreaResponses);
    show();
    raise();
}

// The object name is the key by which the value is stored, so renaming a field in buildStrip
// breaks its commit. The resulting text is written back here because refresh skips a field that
// still has the focus.
void TLSform::commitField(NumericEdit* e) {
    const CommitOutcome o =
        commitDetectorViewField(state_, e->objectName().toStdString(), e->text().toStdString());
    if (!o.message.empty()) state_.host->message(o.message);
    e->setText(QString::fromStdString(o.text));
}

void TLSform::applyZoomText() {
    commitField(seMagni_);
    // Moves the slider to the zoom just typed.
    refresh();
    redraw();
}

// No refresh is needed: commitField has already put the resulting text into the field, and no
// other control shows this value.
void TLSform::applyBinsText() {
    commitField(iScreenBins_);
    redraw();
}

void TLSform::applyAngle(double a) {
    // The number and its text must change together: the box is drawn from the number, while
    // refresh shows the text.
    state_.detView.iAngle = a;
    state_.detView.iAngleText = angleText(a);
    refresh();
    canvas_->update();
}

// Worked out anew at each call, so it follows the current pan, zoom and picture size, and there is
// no stored copy to keep up to date.
ViewTransform TLSform::transform() const {
    return viewTransform(state_.detView, picture_.width(), picture_.height());
}

ViewPoint TLSform::micronsAt(QPoint p) const {
    return transform().fromPicture(p.x(), p.y());
}

// Starts what the current mode does with a left press: either an edit done at once, or a drag that
// pictureMoved carries on and pictureReleased ends. Edits that report no change cause neither a
// notice nor a redraw. dragLast_ holds picture pixels, for panning; dragStart_ holds micrometres,
// for moving the ruler and the box.
void TLSform::picturePressed(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers) {
    if (b == Qt::RightButton) {
        menuPoint_ = micronsAt(p);
        pumPMTf_->popup(canvas_->mapToGlobal(p));
        return;
    }
    if (b != Qt::LeftButton) return;
    DetectorViewState& v = state_.detView;
    const ViewPoint at = micronsAt(p);
    // Catch distances are set in pixels and converted, so that they look the same on screen at
    // different zooms. At a scale of 2 one pixel is 500 micrometres, and the 5-pixel reach of a
    // box corner is 2500.
    const double pixel = 1000.0 / transform().scale();  // one picture pixel in micrometres
    dragLast_ = p;
    dragStart_ = at;
    drag_ = Drag::None;
    switch (v.mode) {
        case ViewMode::Navigation:
            drag_ = Drag::Pan;
            break;
        case ViewMode::PointSource:
            placePointSource(state_, at.x, at.y);
            settingsChanged();
            redraw();
            break;
        case ViewMode::AreaBounds:
            // The press sets the first corner and the release sets the other, with false as the
            // last argument. Moves in between do not touch the bounds.
            setAreaCorner(state_, at.x, at.y, true);
            drag_ = Drag::Area;
            settingsChanged();
            redraw();
            break;
        case ViewMode::Gains:
            if (editGainAt(state_, at.x, at.y)) {
                settingsChanged();
                redraw();
            }
            break;
        case ViewMode::AreaResponses:
            if (AssignAreaFileAt(state_, pmAt(state_.pm, state_.settings.det, at.x, at.y),
                                 lbPMTlist_->currentRow())) {
                settingsChanged();
                redraw();
            }
            break;
        case ViewMode::EnableDisable:
            if (toggleDisabledAt(state_, at.x, at.y)) {
                settingsChanged();
                redraw();
            }
            break;
        case ViewMode::CentralPmts:
        case ViewMode::Quartets:
            // A result of 0 means that there is no PMT at this point; pictureMoved relies on the
            // same convention.
            if (const int pm = pmAt(state_.pm, state_.settings.det, at.x, at.y); pm > 0) {
                bus_.notify(v.mode == ViewMode::CentralPmts ? MarkCentralPm(state_, pm)
                                                            : MarkSetPm(state_, pm));
                redraw();
            }
            break;
        case ViewMode::Mask:
            // The drag begins only if the press took hold of the mask; otherwise drag_ stays None
            // and moves leave the mask alone.
            if (MaskPointerPress(state_, at.x, at.y, 5 * pixel)) drag_ = Drag::Mask;
            break;
        case ViewMode::SpatialFilter:
            drag_ = Drag::Filter;
            filterPointer(at, true);
            break;
        case ViewMode::Ruler:
            if (nearRuler(v.ruler, at.x, at.y, 3 * pixel)) {
                drag_ = Drag::RulerMove;
            } else {
                // A press away from the ruler replaces it with a new one of zero length, whose end
                // b then follows the cursor.
                v.ruler = {true, at, at};
                drag_ = Drag::RulerNew;
            }
            canvas_->update();
            break;
        case ViewMode::Densitometer: {
            // Corners are tested before the inside of the box, because a point just inside a
            // corner satisfies both, and moving would otherwise win over resizing.
            const int corner = boxCornerAt(v.box, v.iAngle, at.x, at.y, 5 * pixel);
            if (corner >= 0) {
                // The opposite corner stays fixed during the drag: it is two places on, modulo 4,
                // so corner 3 is held against corner 1.
                dragFixed_ = boxCorners(v.box, v.iAngle)[static_cast<size_t>((corner + 2) % 4)];
                drag_ = Drag::BoxCorner;
            } else if (insideBox(v.box, v.iAngle, at.x, at.y)) {
                drag_ = Drag::BoxMove;
            } else {
                // A press outside the box drops the old one and starts a new box of zero size at
                // this point, with the current rotation.
                v.box = boxFromDiagonal(at, at, v.iAngle);
                v.box.shown = false;  // shown once it has a size
                dragFixed_ = at;
                drag_ = Drag::BoxNew;
            }
            break;
        }
        default:
            break;
    }
}

// Carries on the drag and updates the caption. With mouse tracking it also runs when no button is
// held; drag_ is then None, and only the caption and dragLast_ change.
void TLSform::pictureMoved(QPoint p, Qt::MouseButtons) {
    DetectorViewState& v = state_.detView;
    const ViewPoint at = micronsAt(p);
    switch (drag_) {
        case Drag::Pan:
            // Panning adds the pixel step since the last move. The screen bins follow the view and
            // are marked stale, so the redraw below counts them again.
            v.panX += p.x() - dragLast_.x();
            v.panY += p.y() - dragLast_.y();
            v.screenBinsStale = true;
            redraw();
            break;
        case Drag::RulerNew:
            v.ruler.b = at;
            break;
        case Drag::RulerMove: {
            const double dx = at.x - dragStart_.x, dy = at.y - dragStart_.y;
            v.ruler.a.x += dx, v.ruler.a.y += dy, v.ruler.b.x += dx, v.ruler.b.y += dy;
            // The start point moves along, so each event adds only its own step: a cursor going
            // from 0 to 100 and then to 130 shifts the ruler by 100 and by 30.
            dragStart_ = at;
            break;
        }
        case Drag::BoxNew:
        case Drag::BoxCorner:
            // The box is computed afresh from the fixed corner and the cursor, so rounding does
            // not build up over a long drag. While either side is zero it stays hidden.
            v.box = boxFromDiagonal(dragFixed_, at, v.iAngle);
            v.box.shown = v.box.sizeX > 0 && v.box.sizeY > 0;
            break;
        case Drag::Filter:
            filterPointer(at, false);
            break;
        case Drag::Mask:
            bus_.notify(MaskPointerMove(state_, at.x, at.y));
            break;
        case Drag::BoxMove:
            v.box.centre.x += at.x - dragStart_.x;
            v.box.centre.y += at.y - dragStart_.y;
            dragStart_ = at;
            break;
        default:
            break;
    }
    // The ruler, box and mask drags need the overlays repainted. Panning has already redrawn,
    // filterPointer redraws for itself when something changed, and an area drag shows nothing new
    // before the release.
    if (drag_ != Drag::None && drag_ != Drag::Pan && drag_ != Drag::Area && drag_ != Drag::Filter)
        canvas_->update();
    dragLast_ = p;
    std::string caption = readoutCaption(state_.pm, state_.settings.det, v, at.x, at.y);
    // The lookup takes the cursor relative to the PMT centre: a cursor at x = 5000 over a PMT
    // centred at 3000 asks for 2000. If there is no value, the caption stays without this part.
    if (const int n = pmAt(state_.pm, state_.settings.det, at.x, at.y)) {
        // The relative sensitivity of the 1 mm cell under the cursor.
        if (auto dp = AreaValueAt(state_, n, at.x - state_.pm.X[n], at.y - state_.pm.Y[n]))
            caption += " Average pixel DP: " + formatGeneral(*dp, 4);
    }
    caption += scanMapReadout(state_, at.x, at.y);
    setWindowTitle(QString::fromStdString(caption));
}

void TLSform::filterPointer(ViewPoint at, bool press) {
    const FilterCommandResult r = FilterViewPointer(state_, at.x, at.y, press);
    // Pointer moves that change nothing end here, which spares a redraw and a bus notice for every
    // mouse event.
    if (!r.changes.any()) return;
    redraw();
    bus_.notify(r.changes);  // the filter tab and the node tables follow
}

void TLSform::pictureReleased(QPoint p, Qt::MouseButton b) {
    // Releasing another button leaves a left-button drag running.
    if (b != Qt::LeftButton) return;
    if (drag_ == Drag::Mask) MaskPointerRelease(state_);
    if (drag_ == Drag::Area) {
        const ViewPoint at = micronsAt(p);
        setAreaCorner(state_, at.x, at.y, false);
        settingsChanged();
        redraw();
    }
    drag_ = Drag::None;
}

void TLSform::pictureDoubleClicked(QPoint p) {
    if (state_.detView.mode != ViewMode::Navigation) return;
    // Qt sends a double click in place of the second press, so no new pan starts with it. Clearing
    // drag_ keeps a small movement before the release from shifting the view just centred.
    drag_ = Drag::None;
    centreOn(state_.detView, picture_.width(), picture_.height(), p.x() + kStripWidth, p.y());
    redraw();
}

// In mask mode the notches go to the mask together with the Ctrl and Shift states, and the result
// is announced on the bus. In navigation mode they zoom, and refresh brings the zoom field and
// slider along. In other modes the wheel does nothing.
void TLSform::pictureWheel(int notches, Qt::KeyboardModifiers keys, Qt::MouseButtons) {
    if (state_.detView.mode == ViewMode::Mask) {
        bus_.notify(MaskWheel(state_, notches, keys & Qt::ControlModifier, keys & Qt::ShiftModifier));
        return;
    }
    // Without drawn events the redraw with and without them is the same.
    if (state_.detView.mode != ViewMode::Navigation) return;
    wheelZoom(state_.detView, notches);
    refresh();
    redraw();
}

void TLSform::resizeEvent(QResizeEvent* e) {
    // lastSize_ is invalid until the first resize event has been handled, so that first one is
    // laid out even during a run.
    if (state_.flags.RunInProgress && lastSize_.isValid()) {
        // The picture belongs to the run: the window keeps its size.
        const QSize keep = lastSize_;
        // The size is put back after this event is done, not from inside its handler. That resize
        // brings another event here, and the comparison ends the chain once the window has the
        // kept size.
        QTimer::singleShot(0, this, [this, keep] {
            if (size() != keep) resize(keep);
        });
        return;
    }
    lastSize_ = e->size();
    // At least one pixel each way, as a QImage with a zero side is null and cannot be painted on.
    const int w = std::max(1, e->size().width() - kStripWidth), h = std::max(1, e->size().height());
    strip_->setGeometry(0, 0, kStripWidth, e->size().height());
    canvas_->setGeometry(kStripWidth, 0, w, h);
    if (w != picture_.width() || h != picture_.height()) {
        picture_ = QImage(w, h, QImage::Format_RGB32);
        // The state gets the new size before the redraw, so that code working from the state
        // agrees with the picture being painted.
        state_.detView.pictureWidth = w;
        state_.detView.pictureHeight = h;
        // A new QImage holds undefined pixels, and redraw returns at once while parameters are
        // loading; without the fill the canvas could then show garbage.
        picture_.fill(Qt::white);
        redraw();
    }
}

}  // namespace zarp
