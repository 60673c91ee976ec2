/*
 * Draws a main curve and added series into a fixed-size image and lets the user measure, rescale,
 * zoom, clone and export the plot. The main window works on the shared graph state and registers
 * itself there as the plotter, while a clone holds its own copy of graph state, model and picture.
 * A change of axes alters the model first; RedrawGraph() then updates the axes, fills the fields
 * of auto-scaled axes, renders the image and has the canvas repainted. The flags writing_, typing_
 * and applying_ tell text set by code from text being typed and stop nested handling of a field.
 */
#include "ui/tgf.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "session/main_fields.h"
#include "ui/graph/graph_canvas.h"
#include "ui/graph/graph_renderer.h"
#include "ui/graph/note_panel.h"
#include "ui/picture_file.h"
#include "view/bmp_writer.h"
#include "view/graph_export.h"
#include "view/jpeg_writer.h"

namespace zarp {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The height that the axis panel adds to the window; ShowHideClick() switches between the two
// totals it is taken from.
constexpr int kPanelHeight = TGF::kHeightPanelShown - TGF::kHeightPanelHidden;  // 90

}  // namespace

TGF::TGF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TGF", "GF", parent),
      name_("GF"),
      picture_(kPictureWidth, kPictureHeight, QImage::Format_RGB32) {
    // RedrawGraph() writes into the axis fields and updates the canvas, so build() has to run
    // before it. The window is registered as plotter last, once it can be drawn on.
    build();
    RedrawGraph();
    state_.graph.plotter = this;
}

// The source window is handed on as the parent, and that is how bFixCloneClick() on a clone finds
// the main window again. The model and the picture are copied in the initialiser list because
// build() passes both to the canvas.
TGF::TGF(RunState& s, TGF& source, const QString& name)
    : SatelliteWindow(s, source.bus_, "TGF", name, &source),
      clone_(true),
      name_(name),
      cloneGraph_(source.graphState()),
      model_(source.model_),
      picture_(source.picture_.copy()) {
    setObjectName(name);
    // The copied state still holds the pointer to the shared plotter, which is not this clone.
    cloneGraph_.plotter = nullptr;
    build();
    // The texts are taken from the source's fields and not worked out from the model, so the clone
    // shows them exactly as they stand there, including an entry not yet committed.
    for (AxisField f : kAxisFields) writeEdit(f, source.axisEdit(f)->text());
    setLockBox(cbXlock_, !model_.x.autoScale);
    setLockBox(cbYlock_, !model_.y.autoScale);
    // A new window starts with its panel shown, so one toggle is enough to match a source whose
    // panel is hidden.
    if (!source.panelShown_) ShowHideClick();
    setAttribute(Qt::WA_DeleteOnClose);
    bFixClone_->hide();
    pNote_->show();
    pNote_->raise();
    repaintPicture();
}

TGF::~TGF() {
    // The pointer is cleared only if it still refers to this window, so another plotter registered
    // in the meantime stays in place.
    if (!clone_ && state_.graph.plotter == this) state_.graph.plotter = nullptr;
}

// Places everything by hand from top to bottom: menu bar, picture, hint line, axis panel. Each top
// edge is the sum of the heights above it, so a change of one height moves all that follows.
void TGF::build() {
    menuGF_ = new QMenuBar(this);
    menuGF_->setObjectName("menuGF");
    buildMenus();
    const int menuHeight = menuGF_->sizeHint().height();
    menuGF_->setGeometry(0, 0, kPictureWidth, menuHeight);

    // The canvas gets the image and the ruler once, here. Later changes to them reach the screen
    // by an update() of the canvas, with no further hand-over.
    canvas_ = new GraphCanvas(picture_, model_.ruler, this);
    canvas_->move(0, menuHeight);
    canvas_->onPress = [this](Qt::MouseButton b, QPoint p) { pictureMouseDown(b, p); };
    canvas_->onMove = [this](QPoint p) { pictureMouseMove(p); };
    canvas_->onRelease = [this](Qt::MouseButton b, QPoint p) { pictureMouseUp(b, p); };
    canvas_->onPopup = [this](QPoint g) { showPopup(g); };

    const int hintTop = menuHeight + kPictureHeight;
    // The hint takes what the menu bar and the picture leave of the hidden-panel height, but at
    // least 18 pixels: with 12 left over it still gets 18.
    const int hintHeight = std::max(18, kHeightPanelHidden - hintTop);
    hint_ = new QLabel("Hold left mouse button and drag to measure! ", this);
    hint_->setGeometry(8, hintTop, kPictureWidth - 16, hintHeight);

    buildPanel();
    Panel1_->setGeometry(0, hintTop + hintHeight, kPictureWidth, kPanelHeight);

    pNote_ = new NotePanel(this);
    pNote_->move(95, menuHeight + 20);
    pNote_->hide();
    // The caption is saved when a drag starts and put back when it ends, so a measurement shown in
    // the title survives moving the note.
    pNote_->onDragChanged = [this](bool dragging) {
        if (dragging) {
            savedCaption_ = windowTitle();
            setWindowTitle("Drag me or double-click to hide");
        } else {
            setWindowTitle(savedCaption_);
        }
    };

    setFixedSize(kPictureWidth, hintTop + hintHeight + kPanelHeight);
}

void TGF::buildMenus() {
    auto add = [this](QMenu* m, const QString& name, const QString& caption, auto slot) {
        QAction* a = m->addAction(caption);
        // The object name is what action() searches for, so renaming one here breaks the lookup.
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuGF_->addMenu("File");
    add(file, "miExportJPG", "Export  image (.jpg)", [this] { exportImage(true); });
    add(file, "miExportBMP", "Export image (.bmp)", [this] { exportImage(false); });
    add(file, "miExportAscii", "Save data (4000 points max)", [this] { miExportAsciiClick(); });
    file->addSeparator();
    add(file, "miSavePNG", "Save as PNG...", [this] { savePicture(PictureFormat::Png); });
    add(file, "miSaveSVG", "Save as SVG...", [this] { savePicture(PictureFormat::Svg); });
    add(file, "miSavePDF", "Save as PDF...", [this] { savePicture(PictureFormat::Pdf); });
    add(file, "miExportSize", "Size and resolution...", [this] { miExportSizeClick(); });
    QMenu* xy = menuGF_->addMenu("XYpanel");
    ShowHide_ = add(xy, "ShowHide", "Hide X/Y scale panel", [this] { ShowHideClick(); });
    QMenu* marker = menuGF_->addMenu("Marker");
    add(marker, "miMeasureOFF", "Remove markers", [this] { miMeasureOFFClick(); });
    QAction* close = menuGF_->addAction("Close");
    close->setObjectName("mgClose");
    // The explicit this-> is needed because the local variable close, the menu action, hides the
    // method of the same name.
    connect(close, &QAction::triggered, this, [this] { this->close(); });

    auto popup = [this](const QString& name) {
        auto* m = new QMenu(this);
        m->setObjectName(name);
        return m;
    };
    // The helper add is captured by reference, which is fine only while buildMenus() runs. The
    // slot that outlives it captures just this and the command by value.
    auto range = [this, &add](QMenu* m, const QString& name, const QString& caption, GraphRangeCommand c) {
        add(m, name, caption, [this, c] { runRangeCommand(c); });
    };
    pumCutOff_ = popup("pumCutOff");
    range(pumCutOff_, "miSetCutOff", "Set cut-off of this PMT", GraphRangeCommand::SetCutOff);
    range(pumCutOff_, "miSetCutOffNext", "Set cut-off and change to the next PMT",
          GraphRangeCommand::SetCutOffNextPm);
    pumSumCutOff_ = popup("pumSumCutOff");
    range(pumSumCutOff_, "miSetSumCutOffs", "Set min and max cut-offs", GraphRangeCommand::SetSumCutOffs);
    range(pumSumCutOff_, "miSetSumScale", "Set sum signal scale limits", GraphRangeCommand::SetSumScale);
    pumEnergy_ = popup("pumEnergy");
    range(pumEnergy_, "miSetEnergyScale", "Set energy scale limits", GraphRangeCommand::SetEnergyScale);
    pumError_ = popup("pumError");
    range(pumError_, "miSetErrorScale", "Set error scale limits", GraphRangeCommand::SetErrorScale);
}

void TGF::buildPanel() {
    Panel1_ = new QWidget(this);
    Panel1_->setObjectName("Panel1");
    // The heading is one spaced-out line; its size is chosen to fit the window, and each field is
    // centred under its word.
    const QString heading =
        "    Locked?                Start                         Stop                        Step           "
        "      "
        "   First_tick     ";
    QFont small = font();
    // Tries 11 down to 7 pixels and stops at the first size whose heading fits the window. If none
    // fits, the font is left at 7.
    for (int size = 11; size >= 7; --size) {
        small.setPixelSize(size);
        if (QFontMetrics(small).horizontalAdvance(heading) <= kPictureWidth - 4) break;
    }
    heading_ = new QLabel(heading, Panel1_);
    heading_->setFont(small);
    heading_->setGeometry(2, 0, kPictureWidth - 2, 16);
    const QFontMetrics fm(small);
    // Gives the middle of a word in panel coordinates: the label's left edge at 2, the width of
    // the text before the word, and half the word. With 100 pixels before it and a word 40 wide,
    // that is 2 + 100 + 20 = 122. The word must be spelt as in the heading, or indexOf() finds
    // nothing.
    auto wordCentre = [&](const QString& word) {
        const int at = static_cast<int>(heading.indexOf(word));
        return 2 + fm.horizontalAdvance(heading.left(at)) + fm.horizontalAdvance(word) / 2;
    };
    const std::array<int, 4> centres = {wordCentre("Start"), wordCentre("Stop"), wordCentre("Step"),
                                        wordCentre("First_tick")};
    const int lockLeft = std::max(4, wordCentre("Locked?") - 20);

    constexpr int kEditWidth = 92, kRowHeight = 22;
    // Builds one line of the panel. The argument first is an offset into the list of eight fields,
    // 0 for X and 4 for Y, so first = 4 with i = 2 gives YStep.
    auto row = [&](int top, const QString& caption, const QString& lockName, int first) {
        auto* lock = new QCheckBox(caption, Panel1_);
        lock->setObjectName(lockName);
        lock->setGeometry(lockLeft, top, 50, kRowHeight);
        for (int i = 0; i < 4; ++i) {
            const AxisField f = std::array<AxisField, 8>{
                AxisField::XStart, AxisField::XStop, AxisField::XStep, AxisField::XTick,
                AxisField::YStart, AxisField::YStop, AxisField::YStep, AxisField::YTick}[first + i];
            auto* e = new NumericEdit(axisFieldName(f), true, Panel1_);
            // A field is centred under its heading word, so a centre at 200 gives 200 - 46 = 154.
            // The limits keep it from starting too close to the lock box or running past the right
            // edge.
            const int left = std::clamp(centres[static_cast<size_t>(i)] - kEditWidth / 2, lockLeft + 48,
                                        kPictureWidth - 2 - kEditWidth);
            e->setGeometry(left, top, kEditWidth, kRowHeight);
            // The filter sees a key before the field does, so the typing mark is already set when
            // the text changes.
            e->installEventFilter(this);
            edits_[static_cast<size_t>(f)] = e;
            connect(e, &NumericEdit::typingStarted, this, [this, f] { axisEditTyped(f); });
            connect(e, &QLineEdit::textChanged, this, [this, f] { axisEditChanged(f); });
            connect(e, &NumericEdit::commitRequested, this, [this, f] { axisEditCommit(f); });
        }
        return lock;
    };
    cbXlock_ = row(17, "X", "cbXlock", 0);
    cbYlock_ = row(17 + kRowHeight + 2, "Y", "cbYlock", 4);
    // Code changes these boxes through setLockBox(), which blocks their signals, so after the
    // set-up lockBoxToggled() answers to the user's clicks.
    connect(cbXlock_, &QCheckBox::toggled, this, [this](bool on) { lockBoxToggled(true, on); });
    connect(cbYlock_, &QCheckBox::toggled, this, [this](bool on) { lockBoxToggled(false, on); });

    auto button = [&](const QString& name, const QString& caption, int left, int width, auto slot) {
        auto* b = new QPushButton(caption, Panel1_);
        b->setObjectName(name);
        // The buttons form the third line of the panel: the top is 17 + 2 * 24 = 65, and with a
        // height of 22 they end at 87, inside the panel's 90 pixels.
        b->setGeometry(left, 17 + 2 * (kRowHeight + 2), width, kRowHeight);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    bZoom_ = button("bZoom", "Zoom", 14, 90, [this] { bZoomClick(); });
    bCopySettings_ = button("bCopySettings", "Copy settings", 112, 110, [this] { bCopySettingsClick(); });
    bPasteSettings_ = button("bPasteSettings", "Paste settings", 230, 110, [this] { bPasteSettingsClick(); });
    bFixClone_ = button("bFixClone", "Clone", 366, 90, [this] { bFixCloneClick(); });
}

QAction* TGF::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// ---- plotting ----------------------------------------------------------------------------------

void TGF::DrawArrays(std::span<const double> X, std::span<const double> Y, int N, double Xmin, double Xmax,
                     double Ymin, double Ymax, const std::string& XCaption, const std::string& YCaption) {
    GraphState& g = graphState();
    // Whether cloning is offered depends on the kind of graph. A clone hid its button when it was
    // made and must not get it back here.
    if (!clone_) bFixClone_->setVisible(graphCloneAllowed(g.GraphKind));
    graphSetMain(model_, *state_.host, X, Y, N, Xmin, Xmax, Ymin, Ymax, XCaption, YCaption, g.BarMode);
    RedrawGraph();
}

// Each added series brings a full redraw, axes included, instead of being painted over the
// existing picture.
void TGF::DrawArraysAdd(std::span<const double> X, std::span<const double> Y, int N, uint32_t Color,
                        uint8_t MarkerSize) {
    graphAddSeries(model_, X, Y, N, Color, MarkerSize);
    RedrawGraph();
}

void TGF::RedrawGraph() {
    // The axes are updated first because the field texts, the rendering and the published limits
    // below all read them from the model. Fields of a locked axis are not touched, so what the
    // user typed there stays.
    graphUpdateAxes(model_);
    if (model_.x.autoScale) {
        for (AxisField f : {AxisField::XStart, AxisField::XStop, AxisField::XStep, AxisField::XTick})
            writeEdit(f, qs(graphAxisText(axisFieldValue(model_, f))));
        setLockBox(cbXlock_, false);
    }
    if (model_.y.autoScale) {
        for (AxisField f : {AxisField::YStart, AxisField::YStop, AxisField::YStep, AxisField::YTick})
            writeEdit(f, qs(graphAxisText(axisFieldValue(model_, f))));
        setLockBox(cbYlock_, false);
    }
    const GraphState& g = graphState();
    // The marker lines are worked out from the current settings at each redraw, so a redraw after
    // a cut-off has changed is enough to move them.
    renderGraph(picture_, model_, g.GraphKind, g.ScatterImage,
                graphMarkerLines(model_, g.GraphKind, g.CutOffPm, state_.settings.exp, state_.pm));
    updatePopup();
    // Only the main window publishes its X limits; zooming in a clone must not alter the shared
    // ones.
    if (!clone_) {
        state_.graph.XStart = model_.x.start;
        state_.graph.XStop = model_.x.stop;
    }
    repaintPicture();
}

// Paints onto the stored image only; the canvas shows the result when it is next updated.
void TGF::DrawXAxis() {
    QPainter p(&picture_);
    drawGraphXAxis(p, model_);
}

void TGF::DrawYAxis() {
    QPainter p(&picture_);
    drawGraphYAxis(p, model_);
}

void TGF::showGraph() {
    show();
    raise();
    activateWindow();
}

void TGF::updatePopup() {
    // Starting from null leaves a clone, and a kind of graph without range commands, with no menu
    // to open. The range commands work on the shared settings, which a clone leaves alone.
    popup_ = nullptr;
    if (clone_) return;
    switch (graphPopupForKind(graphState().GraphKind)) {
        case GraphPopup::CutOff:
            popup_ = pumCutOff_;
            break;
        case GraphPopup::SumCutOff:
            popup_ = pumSumCutOff_;
            break;
        case GraphPopup::Energy:
            popup_ = pumEnergy_;
            break;
        case GraphPopup::Error:
            popup_ = pumError_;
            break;
        case GraphPopup::None:
            break;
    }
}

void TGF::showPopup(QPoint global) {
    if (popup_) popup_->popup(global);
}

void TGF::repaintPicture() {
    // The title is rewritten only while a finished measurement is shown; otherwise it keeps what
    // was last set.
    if (model_.ruler.shown) setWindowTitle(qs(graphShownCaption(name_.toStdString(), model_)));
    canvas_->update();
}

void TGF::axesChanged() {
    const std::string kind = graphState().GraphKind;
    RedrawGraph();
    // A scatter plot is made by a command of its own, which draws it again for the new axes.
    if (!clone_ && graphIsScatterKind(kind)) bus_.notify(Change::ScatterAxes);
}

// ---- ruler -------------------------------------------------------------------------------------

void TGF::pictureMouseDown(Qt::MouseButton b, QPoint p) {
    if (b == Qt::RightButton) return;
    if (!graphInPlotArea(p.x(), p.y())) return;
    GraphRuler& r = model_.ruler;
    // Both ends start at the pressed point, so a click without a move gives a ruler of zero
    // length. The ruler counts as shown only after the button is released.
    r.x1 = r.x2 = p.x();
    r.y1 = r.y2 = p.y();
    r.dragging = true;
    r.shown = false;
}

void TGF::pictureMouseMove(QPoint p) {
    GraphRuler& r = model_.ruler;
    const std::string name = name_.toStdString();
    // Outside the plot the title falls back to the finished measurement or the plain name, and a
    // ruler being dragged keeps its last end point inside.
    if (!graphInPlotArea(p.x(), p.y())) {
        setWindowTitle(r.shown ? qs(graphShownCaption(name, model_)) : name_);
        return;
    }
    std::string caption = graphCursorCaption(name, model_, p.x(), p.y());
    if (r.dragging) {
        r.x2 = p.x();
        r.y2 = p.y();
        caption += graphDragSuffix(model_);
        canvas_->update();
    }
    setWindowTitle(qs(caption));
}

void TGF::pictureMouseUp(Qt::MouseButton b, QPoint p) {
    GraphRuler& r = model_.ruler;
    // A release counts only if the press began a drag, so letting go after a press outside the
    // plot area changes nothing.
    if (b == Qt::RightButton || !r.dragging) return;
    // A release outside the allowed area keeps the end set by the last move: pressed at x = 100,
    // moved to 300 and released outside, the ruler runs from 100 to 300.
    if (graphInReleaseArea(p.x(), p.y())) {
        r.x2 = p.x();
        r.y2 = p.y();
    }
    r.dragging = false;
    r.shown = true;
    repaintPicture();
}

void TGF::miMeasureOFFClick() {
    model_.ruler.hide();
    repaintPicture();
}

// ---- axis fields -------------------------------------------------------------------------------

void TGF::writeEdit(AxisField f, const QString& text) {
    // setText() emits textChanged at once, and without this flag axisEditChanged() would apply the
    // text as if the user had entered it.
    writing_ = true;
    axisEdit(f)->setText(text);
    writing_ = false;
}

void TGF::writeAllEdits(bool shortest) {
    for (AxisField f : kAxisFields) {
        const double v = axisFieldValue(model_, f);
        writeEdit(f, qs(shortest ? graphShortestText(v) : graphAxisText(v)));
    }
}

// Without the block, unticking a box from RedrawGraph() would run lockBoxToggled(), which redraws
// again. The former block state is restored rather than simply cleared, in case a caller had
// already blocked the box.
void TGF::setLockBox(QCheckBox* box, bool checked) {
    const bool blocked = box->blockSignals(true);
    box->setChecked(checked);
    box->blockSignals(blocked);
}

// Keys that edit the text mark the field as being typed in before the text changes.
bool TGF::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        for (AxisField f : kAxisFields) {
            if (watched != axisEdit(f)) continue;
            auto* k = static_cast<QKeyEvent*>(e);
            // A key the field's filter drops changes nothing, so it neither types nor locks the axis.
            const QString t = k->text();
            // Only a single ASCII character without Ctrl or Alt can count as typing. A shortcut
            // such as Ctrl+V therefore sets no mark, and a text change it causes is applied at
            // once by axisEditChanged().
            const bool accepted = t.size() == 1 && t[0].unicode() < 128 &&
                                  !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                                  acceptsKey("eEffDP", static_cast<char>(t[0].unicode()));
            const bool edits = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete || accepted;
            if (edits) axisEditTyped(f);
        }
    }
    return SatelliteWindow::eventFilter(watched, e);
}

void TGF::axisEditTyped(AxisField f) {
    typing_[static_cast<size_t>(f)] = true;
    // The axis is locked at the first key, because a redraw in the middle of typing would
    // otherwise overwrite the field with the automatic value.
    graphSetLocked(model_, axisFieldIsX(f), true);
    setLockBox(axisFieldIsX(f) ? cbXlock_ : cbYlock_, true);
}

void TGF::axisEditChanged(AxisField f) {
    // Text being typed waits for the commit, so an unfinished number such as "1e" is not applied.
    // A change with neither mark set is applied immediately.
    if (writing_ || typing_[static_cast<size_t>(f)]) return;
    applyAxisEdit(f);
}

void TGF::axisEditCommit(AxisField f) {
    NumericEdit* e = axisEdit(f);
    const bool byKey = e->hasFocus();  // Enter, cursor-up or cursor-down; otherwise focus loss
    bool accepted = true;
    // A commit without typing applies nothing and counts as accepted, so moving through the fields
    // with the keys leaves the axes as they are. The mark is cleared before applying, so a second
    // commit request does not repeat the work.
    if (typing_[static_cast<size_t>(f)]) {
        typing_[static_cast<size_t>(f)] = false;
        accepted = applyAxisEdit(f);
    }
    // The keys leave the field once its value is accepted; a refused value keeps the focus there.
    if (byKey && accepted && e->hasFocus()) focusNextChild();
}

bool TGF::applyAxisEdit(AxisField f) {
    // Moving the focus or writing fields below can lead back here; the nested call then returns
    // true without doing anything.
    if (applying_) return true;
    applying_ = true;
    NumericEdit* e = axisEdit(f);
    const AxisEditOutcome out = graphApplyAxisEdit(model_, f, e->text().toStdString());
    setLockBox(axisFieldIsX(f) ? cbXlock_ : cbYlock_, true);
    if (out.kind == AxisEditOutcome::Invalid) {
        writeEdit(f, qs(out.restoreText));
        state_.host->message(out.message);
        e->setFocus();
    } else if (out.kind == AxisEditOutcome::Applied) {
        // A new start value is also shown as the first tick: entering 2.5 in Start puts 2.5 in
        // First_tick. It has to be written here because a redraw fills in only the fields of
        // auto-scaled axes.
        if (f == AxisField::XStart) writeEdit(AxisField::XTick, e->text());
        if (f == AxisField::YStart) writeEdit(AxisField::YTick, e->text());
        axesChanged();
    }
    applying_ = false;
    // An outcome that is neither Invalid nor Applied also counts as accepted, but brings no
    // redraw.
    return out.kind != AxisEditOutcome::Invalid;
}

void TGF::lockBoxToggled(bool xAxis, bool checked) {
    graphSetLocked(model_, xAxis, checked);
    // Ticking the box just holds the present limits, so nothing needs drawing. Unticking returns
    // the axis to automatic scaling, which can change the picture at once.
    if (!checked) axesChanged();
}

// ---- buttons -----------------------------------------------------------------------------------

void TGF::bZoomClick() {
    if (!graphZoom(model_, *state_.host)) return;
    // The fields are filled here because both axes are shown as locked afterwards, and
    // RedrawGraph() leaves the fields of locked axes alone.
    writeAllEdits(false);
    setLockBox(cbXlock_, true);
    setLockBox(cbYlock_, true);
    axesChanged();
}

void TGF::bCopySettingsClick() {
    std::array<std::string, 8> texts;
    // The texts are copied in the order of kAxisFields, which must not hold more than the eight
    // entries of the array.
    for (size_t i = 0; i < kAxisFields.size(); ++i) texts[i] = axisEdit(kAxisFields[i])->text().toStdString();
    graphCopySettings(model_, texts, state_.graph.SettingsStore);
}

void TGF::bPasteSettingsClick() {
    // The store belongs to the shared state, so settings copied in the main window can be pasted
    // into a clone and the other way round. If the paste is refused, nothing is touched.
    if (!graphPasteSettings(model_, state_.graph.SettingsStore)) return;
    writeAllEdits(true);
    setLockBox(cbXlock_, true);
    setLockBox(cbYlock_, true);
    axesChanged();
}

TGF* TGF::bFixCloneClick() {
    // Clones are always made of the main window.
    if (clone_) {
        if (auto* main = qobject_cast<TGF*>(parentWidget())) return main->bFixCloneClick();
        return nullptr;
    }
    // The counter is only raised here, so a closed clone's number is not given out again: after
    // GF_1 comes GF_2, even if GF_1 is gone.
    ++cloneCount_;
    auto* c = new TGF(state_, *this, name_ + "_" + QString::number(cloneCount_));
    c->move(pos() + QPoint(10, 10));
    c->show();
    return c;
}

void TGF::ShowHideClick() {
    panelShown_ = !panelShown_;
    Panel1_->setVisible(panelShown_);
    ShowHide_->setText(panelShown_ ? "Hide X/Y scale panel" : "Show X/Y scale panel");
    setFixedSize(kPictureWidth, panelShown_ ? kHeightPanelShown : kHeightPanelHidden);
}

void TGF::runRangeCommand(GraphRangeCommand c) {
    const GraphRangeOutcome out =
        runGraphRangeCommand(state_.settings.exp, state_.pm, *state_.host, c, model_, graphState().CutOffPm);
    if (!out.applied) return;
    // The redraw comes before the notice, so this window already shows the new marker lines when
    // other windows react.
    RedrawGraph();
    bus_.notify(out.changes);
}

// ---- exports -----------------------------------------------------------------------------------

void TGF::exportImage(bool jpeg) {
    auto path = reserveGraphImagePath(state_.ProgramDir, state_.settings.sim.SimNumber, *state_.host,
                                      jpeg ? ".jpg" : ".bmp");
    bus_.notify(Change::Settings);  // the simulation number moved on
    if (!path) return;
    // The measurement note is drawn onto a copy, so it appears in the exported file and not in the
    // window's own picture.
    QImage copy = picture_.copy();
    if (model_.ruler.shown) {
        QPainter p(&copy);
        drawGraphExportNote(p, model_);
    }
    const std::vector<uint32_t> px = graphPixels(copy);
    const bool ok = jpeg ? writeJpeg(*path, copy.width(), copy.height(), px.data())
                         : writeBmp(*path, copy.width(), copy.height(), px.data());
    if (!ok) {
        state_.host->message(cannotCreateFileMessage(*path));
        return;
    }
    state_.host->openInViewer(*path);
}

void TGF::miExportAsciiClick() {
    // Only the main curve is handed over; series added by DrawArraysAdd() are not part of this
    // export.
    exportGraphAscii(*state_.host, graphState().GraphKind, model_.main);
}

// Draws the plot afresh from the model instead of enlarging the stored image, so an export can
// have a finer resolution than the screen.
void TGF::paintScreenPicture(QPainter& p, double scale) const {
    const GraphState& g = clone_ ? cloneGraph_ : state_.graph;
    renderGraph(p, scale, model_, g.GraphKind, g.ScatterImage,
                graphMarkerLines(model_, g.GraphKind, g.CutOffPm, state_.settings.exp, state_.pm));
    if (model_.ruler.dragging || model_.ruler.shown) {
        // The ruler is kept in screen pixels, so the painter is scaled for it: at scale 2 a point
        // at x = 100 lands at 200. Saving and restoring keeps that scale from affecting later
        // drawing.
        p.save();
        p.scale(scale, scale);
        drawGraphRuler(p, model_.ruler);
        p.restore();
    }
}

bool TGF::savePicture(PictureFormat f) {
    PictureExportSettings& e = state_.graph.exports;
    const PictureFormatInfo info = pictureFormatInfo(f);
    const auto path = choosePictureExportPath(state_, e, std::string("Save graph as ") + info.name,
                                              info.filter, info.extension, "graph");
    // Without a path nothing is written and false is returned without a message. The log entry
    // further down is made only once the file has been written.
    if (!path) return false;
    const bool ok = writePictureFile(*path, f, kPictureWidth, kPictureHeight, e, name_,
                                     [this](QPainter& p, double scale) { paintScreenPicture(p, scale); });
    if (!ok) {
        state_.host->message(cannotCreateFileMessage(*path));
        return false;
    }
    logExportedFile(state_, std::string("Graph picture (") + info.name + ")", *path);
    return true;
}

void TGF::miExportSizeClick() {
    askPictureExportSize(*state_.host, state_.graph.exports);
}

// ---- window ------------------------------------------------------------------------------------

void TGF::closeEvent(QCloseEvent* e) {
    // For a clone this clears its own copy, so closing one leaves the main window's graph kind as
    // it is.
    graphState().GraphKind.clear();
    bus_.hideWindow(WindowKey::TInfo);
    e->accept();  // the main window is hidden; a clone deletes itself
}

void TGF::mouseDoubleClickEvent(QMouseEvent*) {
    ShowHideClick();
}

void TGF::changeEvent(QEvent* e) {
    // When the window becomes active, the canvas is updated and the caption of a finished
    // measurement is put back in the title.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) repaintPicture();
    SatelliteWindow::changeEvent(e);
}

}  // namespace zarp
