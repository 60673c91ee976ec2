/*
 * Builds the controls of the event map and ties them to the engine by name: a widget's object name
 * is also its key in edits_ or boxes_ and the name passed to the engine's functions. Clicks run a
 * command whose outcome goes through apply, and finished fields go through commit; both refresh
 * the group from the state and then notify the bus. Typing takes a shorter path that does not
 * refresh the group itself. The flag refreshing_ is up while code sets the widgets, so that their
 * signals do not come back as user actions.
 */
#include "ui/event_map_group.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "session/command_guard.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

namespace {

// The map boxes and the mode each shows.
struct MapBox {
    const char* name;
    const char* caption;
    int mode;
};
constexpr MapBox kMapBoxes[] = {
    {"cbPlotReconstruction", "Plot reconstructed positions", kMapPositions},
    {"cbPlotEnergy", "Plot Energy of events", kMapEnergy},
    {"cbPlotIterError", "Plot reuced Chi-square of events", kMapChiSquare},
    {"cbPlotPMTSumGis", "Plot sum signal of PMs of events", kMapSum},
};

// The fixed-scale rows: box, its two fields (integers for the counts).
struct ScaleRow {
    const char* box;
    const char* low;
    const char* high;
    bool real;
};
// The order must follow kMapBoxes: the constructor takes the scale row with the same index as the
// map box, so a row moved here would stand beside the wrong map.
constexpr ScaleRow kScaleRows[] = {
    {"cbFixDeScale", "eLowDe", "eHighDe", false},
    {"cbFixEnScale", "eLowEnergy", "eHighEnergy", true},
    {"cbFixErrScale", "eLowError", "eHighError", true},
    {"cbFixSumHitsScale", "eLowSumHits", "eHighSumHits", true},
};

}  // namespace

EventMapGroup::EventMapGroup(RunState& state, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbVisualization_ = new QGroupBox("Visualization ");
    gbVisualization_->setObjectName("gbVisualization");
    auto* l = new QVBoxLayout(gbVisualization_);

    auto* bins = new QHBoxLayout;
    bins->addWidget(new QLabel("Bin="));
    bins->addWidget(addEdit("seaBin", false));
    bins->addWidget(new QLabel("pixels on screen ="));
    eBinSize_ = new QLineEdit;
    eBinSize_->setObjectName("eBinSize");
    eBinSize_->setReadOnly(true);
    bins->addWidget(eBinSize_);
    bins->addWidget(new QLabel("um"));
    bins->addStretch();
    l->addLayout(bins);

    auto* stat = new QHBoxLayout;
    stat->addWidget(new QLabel("Only display bins with at least"));
    stat->addWidget(addEdit("iMinStatForDev", false));
    lMinStatUnit_ = new QLabel("event");
    lMinStatUnit_->setObjectName("lMinStatUnit");
    stat->addWidget(lMinStatUnit_);
    stat->addStretch();
    l->addLayout(stat);

    auto* grid = new QGridLayout;
    int row = 0;
    for (const MapBox& m : kMapBoxes) {
        QCheckBox* b = addBox(m.caption, m.name);
        const int mode = m.mode;
        connect(b, &QCheckBox::toggled, this, [this, mode](bool on) {
            // setChecked emits toggled as well as a click does; without this test every refresh
            // that changes a box would run the command again.
            if (refreshing_) return;
            MapCommandOutcome o;
            runCommand(state_, [&] { o = setEventMapMode(state_, mode, on); });
            // Runs whatever the command did. Its refresh sets the boxes from the state, so a click
            // that changed nothing there does not stay on screen.
            apply(o);
        });
        grid->addWidget(b, row, 0);
        // Pairs the map with its scale: "Plot Energy of events" is row 1 and gets cbFixEnScale
        // with eLowEnergy and eHighEnergy.
        const ScaleRow& s = kScaleRows[row];
        QCheckBox* fix = addBox("Fix scale: from", s.box);
        const QString box = s.box;
        connect(fix, &QCheckBox::toggled, this, [this, box](bool on) {
            if (refreshing_) return;
            MapCommandOutcome o;
            runCommand(state_, [&] { o = setEventMapChoice(state_, box.toStdString(), on); });
            apply(o);
        });
        grid->addWidget(fix, row, 1);
        grid->addWidget(addEdit(s.low, s.real), row, 2);
        grid->addWidget(new QLabel("to"), row, 3);
        grid->addWidget(addEdit(s.high, s.real), row, 4);
        ++row;
    }
    l->addLayout(grid);

    auto* suppress = new QHBoxLayout;
    for (const auto& [name, caption] :
         {std::pair{"cbSuppressBlue", "Suppress min"}, {"cbSuppressRed", "Suppress max"}}) {
        QCheckBox* b = addBox(caption, name);
        const QString n = name;
        connect(b, &QCheckBox::toggled, this, [this, n](bool on) {
            if (refreshing_) return;
            apply(setEventMapChoice(state_, n.toStdString(), on));
        });
        suppress->addWidget(b);
    }
    suppress->addStretch();
    l->addLayout(suppress);
    outer->addWidget(gbVisualization_);

    auto* gbOverall = new QGroupBox("Overal distribution:");
    gbOverall->setObjectName("gbOverallDistribution");
    auto* lo = new QHBoxLayout(gbOverall);
    bOveralEnergy_ = new QPushButton("Energy");
    bOveralEnergy_->setObjectName("bOveralEnergy");
    bOverallError_ = new QPushButton("Chi-square");
    bOverallError_->setObjectName("bOverallError");
    lo->addWidget(bOveralEnergy_);
    lo->addWidget(bOverallError_);
    lo->addStretch();
    for (auto [b, value] :
         {std::pair{bOveralEnergy_, OverallValue::Energy}, {bOverallError_, OverallValue::ChiSquare}})
        connect(b, &QPushButton::clicked, this, [this, value] {
            MapCommandOutcome o;
            runCommand(state_, [&] { o = ShowOverallDistribution(state_, value); });
            apply(o);
        });
    outer->addWidget(gbOverall);
    // Comes last because refresh uses the group box, the edits, the labels and both distribution
    // buttons without testing their pointers.
    refresh();
}

// Creates a field and registers it under its name, which refresh later uses to ask the engine for
// the text. The field reports twice: on each keystroke through textEdited and on completion
// through commitRequested.
NumericEdit* EventMapGroup::addEdit(const QString& name, bool real) {
    auto* e = new NumericEdit(name, real);
    e->setObjectName(name);
    e->setMaximumWidth(90);
    edits_[name] = e;
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* ed) { commit(ed); });
    // Typing into a scale fixes the scale and applies what reads as a number at once.
    connect(e, &QLineEdit::textEdited, this, [this, name](const QString& text) {
        if (refreshing_) return;
        const Changes c = typeEventMapField(state_, name.toStdString(), text.toStdString());
        // Text that changes nothing in the state neither ticks the box nor notifies anyone.
        if (!c.any()) return;
        // The state already holds the new scale, so the box is ticked with the flag up to keep its
        // handler from sending a second command. Typing in eHighDe ticks cbFixDeScale; seaBin and
        // iMinStatForDev match no row and tick nothing.
        refreshing_ = true;
        for (const ScaleRow& s : kScaleRows)
            if (name == s.low || name == s.high) boxes_[s.box]->setChecked(true);
        refreshing_ = false;
        // Sent after the flag is down again. A refresh that follows from it skips the field with
        // the focus, so the half-typed text stays.
        bus_.notify(c);
    });
    return e;
}

QCheckBox* EventMapGroup::addBox(const QString& caption, const QString& name) {
    auto* b = new QCheckBox(caption);
    b->setObjectName(name);
    boxes_[name] = b;
    return b;
}

// Hands the finished text to the engine and shows what it made of it. A name the engine does not
// know leaves everything untouched.
void EventMapGroup::commit(NumericEdit* e) {
    if (refreshing_) return;
    const CommitOutcome o =
        commitEventMapField(state_, e->objectName().toStdString(), e->text().toStdString());
    if (!o.known) return;
    if (!o.message.empty()) state_.host->message(o.message);
    // Set here explicitly because refresh passes over a field that still has the focus.
    e->setText(q(o.text));
    refresh();
    bus_.notify(o.changes);
}

// The common end of the map commands: bring the LRF tab forward if asked, show the state, then
// tell the other listeners, and those only if something changed. The caption must match the tab's
// text including its spaces.
void EventMapGroup::apply(const MapCommandOutcome& o) {
    if (o.showLrfTab && selectTab) selectTab("    LRF    ");
    refresh();
    if (o.changes.any()) bus_.notify(o.changes);
}

// Copies the state into the widgets. The flag is a plain bool that goes down at the end, so
// calling this from another guarded stretch would end that guard early, and an early return added
// here would leave the group deaf to clicks.
void EventMapGroup::refresh() {
    refreshing_ = true;
    const ProcessState& p = state_.process;
    const auto& e = state_.settings.exp;
    // The map controls need both permission from the state and no run in progress; the
    // distribution buttons depend on the run alone.
    gbVisualization_->setEnabled(p.visualizationEnabled && !state_.flags.RunInProgress);
    bOveralEnergy_->setEnabled(!state_.flags.RunInProgress);
    bOverallError_->setEnabled(!state_.flags.RunInProgress);
    // The field with the focus keeps its text, since the user may be typing in it.
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        if (!it.value()->hasFocus())
            it.value()->setText(q(eventMapFieldText(state_, it.key().toStdString())));
    eBinSize_->setText(QString::number(eventMapBinSize(state_)));
    lMinStatUnit_->setText(minCountUnit(p.iMinStatForDev));
    boxes_["cbPlotReconstruction"]->setChecked(p.cbPlotReconstruction);
    boxes_["cbPlotEnergy"]->setChecked(p.cbPlotEnergy);
    boxes_["cbPlotIterError"]->setChecked(p.cbPlotIterError);
    boxes_["cbPlotPMTSumGis"]->setChecked(p.cbPlotPMTSumGis);
    boxes_["cbFixDeScale"]->setChecked(p.cbFixDeScale);
    // The energy, chi-square and sum scales are kept in the experiment settings, whereas the
    // density scale and the map boxes are in the process state.
    boxes_["cbFixEnScale"]->setChecked(e.cbFixEnScale);
    boxes_["cbFixErrScale"]->setChecked(e.cbFixErrScale);
    boxes_["cbFixSumHitsScale"]->setChecked(e.cbFixSumHitsScale);
    boxes_["cbSuppressBlue"]->setChecked(p.cbSuppressBlue);
    boxes_["cbSuppressRed"]->setChecked(p.cbSuppressRed);
    refreshing_ = false;
}

}  // namespace zarp
