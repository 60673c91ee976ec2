/*
 * Builds the spatial, energy and chi-square filter controls and keeps them a plain view of
 * state_.settings.filters. Most clicks run a session command on the shared RunState and hand its
 * result to report, which shows the settings again, flashes what the command asks for and then
 * notifies the bus. A typed entry takes another path, through commit, which writes the returned
 * text back itself. Each widget's constructor creates its controls first and calls refresh last,
 * since refresh uses them without a null check.
 */
#include "ui/filter_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "session/filter_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// Keeps references only, so the state and the bus must outlive the widget. refresh is pure virtual
// at this point; the derived constructors call it once their controls exist.
FilterControlsBase::FilterControlsBase(RunState& s, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(s), bus_(bus) {}

// The name is the key in edits_ and in filterFieldText, and commit reads it back as the object
// name, so one spelling has to serve all three. The field starts as a child of this widget and
// moves into a group box when that box's layout takes it in.
NumericEdit* FilterControlsBase::addEdit(const QString& name, bool real) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    e->setText(q(filterFieldText(state_, name.toStdString())));
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* ed) { commit(ed); });
    return e;
}

// Connects nothing: the caller wires the click. A name used twice in one widget would leave only
// the later button reachable through button().
QPushButton* FilterControlsBase::addButton(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    return b;
}

void FilterControlsBase::commit(NumericEdit* e) {
    const CommitOutcome o = commitFilterField(state_, e->objectName().toStdString(), e->text().toStdString());
    // The text is put back here and not left to refresh, because refresh skips a field that still
    // has the focus, as one committed from the keyboard can have.
    e->setText(q(o.text));
    if (!o.message.empty()) state_.host->message(o.message);
    if (o.changes.any()) bus_.notify(o.changes);
}

// Showing the settings first matters because Qt has already toggled the clicked control: if the
// command left the setting as it was, refresh undoes the toggle. The bus is told last, when this
// widget already agrees with the settings, and a result without changes notifies nobody.
void FilterControlsBase::report(const FilterCommandResult& r) {
    refresh();
    // Both flags can be set in one result. In a widget that does not override flash these calls do
    // nothing.
    if (r.flashFirst) flash(true);
    if (r.flashSecond) flash(false);
    if (r.changes.any()) bus_.notify(r.changes);
}

// ---- "  Spatial filters  " ------------------------------------------------------------------------

SpatialFiltersTab::SpatialFiltersTab(RunState& s, WindowBus& bus, QWidget* parent)
    : FilterControlsBase(s, bus, parent) {
    setObjectName("tsSpatialFilters");
    auto* v = new QVBoxLayout(this);
    v->addWidget(buildFilter(true));
    v->addWidget(buildFilter(false));
    auto* files = new QHBoxLayout;
    QPushButton* save = addButton("Save filters", "bSaveFilters");
    QPushButton* load = addButton("Load filters", "bLoadFilters");
    files->addWidget(save);
    files->addWidget(load);
    files->addStretch(1);
    v->addLayout(files);
    v->addStretch(1);
    // Saving does not go through report, so nothing is shown again and nobody is notified; loading
    // does, because its result can carry changes.
    connect(save, &QPushButton::clicked, this, [this] { SaveFiltersClick(state_); });
    connect(load, &QPushButton::clicked, this, [this] { report(LoadFiltersClick(state_)); });
    // Both buildFilter calls must have run by now, as refresh reaches into the controls of both
    // filters.
    refresh();
}

// Called once per filter; the two boxes differ in captions, object names and the firstFilter flag
// that the handlers capture. The locals activate, round, square and polygon hide the accessors of
// the same names inside this method.
QWidget* SpatialFiltersTab::buildFilter(bool firstFilter) {
    // Completes the object names: with "ML" the size field becomes iSpFilterML, the key that
    // refresh looks up, and the activate box cbAfterMLfilter.
    const QString tail = firstFilter ? "CoG" : "ML";
    auto* box = new QGroupBox(firstFilter ? "First filter (after CoG reconstruction)"
                                          : "Second filter (after ML/LS reconstruction)",
                              this);
    box->setObjectName(firstFilter ? "gbFirstFilter" : "gbSecondFilter");
    auto* g = new QGridLayout(box);

    auto* activate = new QCheckBox("Activate", box);
    activate->setObjectName("cbAfter" + tail + "filter");
    g->addWidget(activate, 0, 0);

    auto* cs = new QGroupBox("Center-symmetric", box);
    cs->setToolTip(
        "Allows events within that radius/half-size radius/distance(XY) around the detector center (0,0)");
    auto* cg = new QGridLayout(cs);
    auto* round = new QRadioButton("Round", cs);
    round->setObjectName("rbAfter" + tail + "Round");
    // The other shapes clear it; it is not exclusive with anything the user sees as a group.
    round->setAutoExclusive(false);
    auto* square = new QCheckBox("Square", cs);
    square->setObjectName("cbAfter" + tail + "Square");
    cg->addWidget(round, 0, 0);
    cg->addWidget(square, 0, 1);
    cg->addWidget(new QLabel("Radius / Half-size", cs), 1, 0);
    NumericEdit* size = addEdit("iSpFilter" + tail, false);
    cg->addWidget(size, 1, 1);
    cg->addWidget(new QLabel("um", cs), 1, 2);
    const FilterDefine csDefine = firstFilter ? FilterDefine::CentreCoG : FilterDefine::CentreML;
    auto* csButton = new QToolButton(cs);
    csButton->setObjectName("sbDefineCSfor" + tail);
    csButton->setText("Define");
    // Checkable, so clicked delivers the new state and a second click on the same button reads as
    // a release.
    csButton->setCheckable(true);
    cg->addWidget(csButton, 1, 3);
    g->addWidget(cs, 1, 0, 1, 3);

    auto* pg = new QHBoxLayout;
    auto* polygon = new QCheckBox("Polygon", box);
    polygon->setObjectName("cbAfter" + tail + "Polygon");
    pg->addWidget(polygon);
    const FilterDefine polyDefine = firstFilter ? FilterDefine::PolygonCoG : FilterDefine::PolygonML;
    auto* polyButton = new QToolButton(box);
    polyButton->setObjectName("sbDefinePolyFor" + tail);
    polyButton->setText("Define");
    polyButton->setCheckable(true);
    pg->addWidget(polyButton);
    // Both filters fill the same buttons_ map, so the names must differ between them as well as
    // within one box.
    QPushButton* show = addButton("Show nodes", firstFilter ? "bShowTableCoG" : "Button21");
    QPushButton* clear = addButton("Clear", firstFilter ? "bClearCoG" : "bClearML");
    pg->addWidget(show);
    pg->addWidget(clear);
    pg->addStretch(1);
    g->addLayout(pg, 2, 0, 1, 3);
    QPushButton* done = addButton("Done", firstFilter ? "Button22" : "Button23");
    g->addWidget(done, 3, 0);

    (firstFilter ? cbAfterCoGfilter_ : cbAfterMLfilter_) = activate;
    (firstFilter ? rbAfterCoGRound_ : rbAfterMLRound_) = round;
    (firstFilter ? cbAfterCoGSquare_ : cbAfterMLSquare_) = square;
    (firstFilter ? cbAfterCoGPolygon_ : cbAfterMLPolygon_) = polygon;
    // The key is the FilterDefine value as an int, which lets refresh compare it directly with the
    // setting.
    defines_.insert(static_cast<int>(csDefine), csButton);
    defines_.insert(static_cast<int>(polyDefine), polyButton);

    // These handlers use clicked, not toggled: setChecked emits toggled but not clicked, so
    // refresh can set the boxes without starting the commands again.
    connect(activate, &QCheckBox::clicked, this,
            [this, firstFilter](bool on) { report(FilterActivateClick(state_, firstFilter, on)); });
    // The round button cannot be cleared by a click: only the other shapes clear it.
    connect(round, &QRadioButton::clicked, this,
            [this, firstFilter] { report(FilterShapeClick(state_, firstFilter, FilterShape::Round, true)); });
    connect(square, &QCheckBox::clicked, this, [this, firstFilter](bool on) {
        report(FilterShapeClick(state_, firstFilter, FilterShape::Square, on));
    });
    connect(polygon, &QCheckBox::clicked, this, [this, firstFilter](bool on) {
        report(FilterShapeClick(state_, firstFilter, FilterShape::Polygon, on));
    });
    connect(csButton, &QToolButton::clicked, this,
            [this, csDefine](bool down) { defineClicked(csDefine, down); });
    connect(polyButton, &QToolButton::clicked, this,
            [this, polyDefine](bool down) { defineClicked(polyDefine, down); });
    connect(show, &QPushButton::clicked, this, [this] { bus_.showWindow(WindowKey::TTableF); });
    connect(clear, &QPushButton::clicked, this,
            [this, firstFilter] { report(FilterClearClick(state_, firstFilter)); });
    connect(done, &QPushButton::clicked, this,
            [this, firstFilter] { report(FilterDoneClick(state_, firstFilter)); });
    return box;
}

// A release asks for None whichever button it came from. For example, pressing the ML centre
// button while the CoG polygon button is down asks for CentreML; once the settings hold that
// value, the refresh in report lifts the polygon button.
void SpatialFiltersTab::defineClicked(FilterDefine d, bool down) {
    report(FilterDefineClick(state_, down ? d : FilterDefine::None));
}

void SpatialFiltersTab::refresh() {
    const FilterSettings& f = state_.settings.filters;
    for (bool first : {true, false}) {
        const SpatialFilterSettings& s = f.filter(first);
        activate(first)->setChecked(s.Activate);
        round(first)->setChecked(s.Round);
        square(first)->setChecked(s.Square);
        polygon(first)->setChecked(s.Polygon);
        NumericEdit* e = edit(first ? "iSpFilterCoG" : "iSpFilterML");
        // A focused field keeps its text, so a refresh caused elsewhere does not wipe out a
        // half-typed entry.
        if (!e->hasFocus()) e->setText(q(s.Size.text));
    }
    // The setting holds a single value, so at most one of the four buttons stays down, and none of
    // them while it is None, which has no entry in the map.
    for (auto it = defines_.begin(); it != defines_.end(); ++it)
        it.value()->setChecked(static_cast<int>(f.defining) == it.key());
}

void SpatialFiltersTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Set before the notification, so that a listener redrawing the detector view during the call
    // already reads the new value.
    state_.detView.mainOnFilters = true;
    bus_.notify(Change::DetectorView);
}

// Mirrors showEvent. Qt also hides a page when another tab comes to the front, so the flag follows
// what is visible and not whether the tab exists.
void SpatialFiltersTab::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    state_.detView.mainOnFilters = false;
    bus_.notify(Change::DetectorView);
}

void SpatialFiltersTab::flash(bool firstFilter) {
    // The "Activate" box turns red for 100 ms: the filter was switched off for the user.
    QCheckBox* b = activate(firstFilter);
    // Resetting to an empty string later drops the whole style sheet, so the box cannot carry one
    // of its own.
    b->setStyleSheet("background-color: rgb(255, 0, 0);");
    // The box is the timer's context object: if it is destroyed within the 100 ms, the callback is
    // dropped and never touches a dead pointer.
    QTimer::singleShot(100, b, [b] { b->setStyleSheet(QString()); });
}

// ---- the energy filter ----------------------------------------------------------------------------

EnergyFilterGroup::EnergyFilterGroup(RunState& s, WindowBus& bus, QWidget* parent)
    : FilterControlsBase(s, bus, parent) {
    setObjectName("gbEnergyFilter");
    auto* h = new QHBoxLayout(this);
    cbEnergyFilter_ = new QCheckBox("Allow energy from ", this);
    cbEnergyFilter_->setObjectName("cbEnergyFilter");
    h->addWidget(cbEnergyFilter_);
    // Map keys are case-sensitive: the lower-case m of emaxEnergy has to match here, in refresh
    // and in the session's field lookup.
    h->addWidget(addEdit("eMinEnergy", true));
    h->addWidget(new QLabel("to", this));
    h->addWidget(addEdit("emaxEnergy", true));
    QPushButton* copy = addButton("Copy \"fixed scale\" range", "bSetAsFixed");
    h->addWidget(copy);
    h->addStretch(1);
    connect(cbEnergyFilter_, &QCheckBox::clicked, this,
            [this](bool on) { report(EnergyFilterClick(state_, on)); });
    connect(copy, &QPushButton::clicked, this, [this] { report(CopyEnergyScaleClick(state_)); });
    refresh();
}

// Each limit has its own focus guard, so typing in the minimum does not hold back a new maximum.
// The check box needs none, as it has no half-made entry to lose.
void EnergyFilterGroup::refresh() {
    const FilterSettings& f = state_.settings.filters;
    cbEnergyFilter_->setChecked(f.cbEnergyFilter);
    if (!edit("eMinEnergy")->hasFocus()) edit("eMinEnergy")->setText(q(f.eMinEnergy.text));
    if (!edit("emaxEnergy")->hasFocus()) edit("emaxEnergy")->setText(q(f.emaxEnergy.text));
}

// ---- "   Chi-square filter   " --------------------------------------------------------------------

ChiSquareFilterTab::ChiSquareFilterTab(RunState& s, WindowBus& bus, QWidget* parent)
    : FilterControlsBase(s, bus, parent) {
    setObjectName("tsChiSquareFilter");
    auto* v = new QVBoxLayout(this);
    cbActivateErrorFilter_ = new QCheckBox("Filter events by reduced chi-square ", this);
    cbActivateErrorFilter_->setObjectName("cbActivateErrorFilter");
    v->addWidget(cbActivateErrorFilter_);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel("Minimum:", this));
    h->addWidget(addEdit("eMinErrorFilter", true));
    h->addWidget(new QLabel("maximum:", this));
    h->addWidget(addEdit("eMaxErrorFilter", true));
    h->addStretch(1);
    v->addLayout(h);
    // The object name, not the caption, is what button() finds this by.
    QPushButton* copy = addButton("Copy \"Fixed scale\" range", "Button20");
    v->addWidget(copy);
    v->addStretch(1);
    connect(cbActivateErrorFilter_, &QCheckBox::clicked, this,
            [this](bool on) { report(ChiSquareFilterClick(state_, on)); });
    connect(copy, &QPushButton::clicked, this, [this] { report(CopyChiSquareScaleClick(state_)); });
    refresh();
}

// Also runs after the range copy, through report, which is how copied limits reach the two fields;
// a field that has the focus still keeps its own text.
void ChiSquareFilterTab::refresh() {
    const FilterSettings& f = state_.settings.filters;
    cbActivateErrorFilter_->setChecked(f.cbActivateErrorFilter);
    if (!edit("eMinErrorFilter")->hasFocus()) edit("eMinErrorFilter")->setText(q(f.eMinErrorFilter.text));
    if (!edit("eMaxErrorFilter")->hasFocus()) edit("eMaxErrorFilter")->setText(q(f.eMaxErrorFilter.text));
}

}  // namespace zarp
