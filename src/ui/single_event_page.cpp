/*
 * Builds the page for a single event and links its widgets to the engine's commands. An edit, a
 * click or the opening of the page runs a command on the shared RunState; refresh() then copies
 * the state back into the widgets, and the bus tells the other windows what changed. Two flags
 * keep this loop stable: refreshing_ mutes the signals that refresh() itself causes, and
 * EditPending protects text still being typed.
 */
#include "ui/single_event_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "session/command_guard.h"
#include "session/single_event_fields.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/rich_log_view.h"

namespace zarp {

namespace {

// Captions of the labels of "Status of filters", in the order of SingleEventLabel.
const char* const kLabelCaptions[kSingleEventLabels] = {"Individual cut-offs:",
                                                        "Sum cut-off:",
                                                        "Spatial after CoG:",
                                                        "Spatial after ML:",
                                                        "Spatial after LS(ml):",
                                                        "Spatial after LS(fit):",
                                                        "Energy ML:",
                                                        "Energy LS(ml):",
                                                        "Energy LS(fit):",
                                                        "Chi2 ML:",
                                                        "Chi2 LS(ml):",
                                                        "Chi2 LS(fit):"};

}  // namespace

SingleEventPage::SingleEventPage(RunState& state, WindowBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    setObjectName("tsSingleEvent");
    auto* l = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    l->addLayout(left);

    auto makeBox = [&](const QString& caption, const QString& name) {
        auto* c = new QCheckBox(caption);
        c->setObjectName(name);
        // The object name is also the key under which refresh() and clickBox() ask the engine for
        // this box's value, so the two must stay the same.
        boxes_.insert(name, c);
        // toggled is also emitted when code calls setChecked(), which is why clickBox() checks
        // refreshing_.
        connect(c, &QCheckBox::toggled, this, [this, name](bool on) { clickBox(name, on); });
        return c;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Events number:"));
    seEventNumber_ = new NumericEdit("seEventNumber", false);
    seEventNumber_->setMaximumWidth(80);
    top->addWidget(seEventNumber_);
    bRefresh_ = new QPushButton("Refresh");
    bRefresh_->setObjectName("bRefresh");
    top->addWidget(bRefresh_);
    top->addStretch();
    left->addLayout(top);
    left->addWidget(makeBox("Apply signal/photoelectron scaling ", "cbApplyScaler"));
    left->addWidget(makeBox("Show PM signals on the graphical window", "cbShowPMTsignals"));
    auto* scale = new QHBoxLayout;
    scale->addWidget(makeBox("Scale loaded energy by:", "cbScaleEnergy"));
    eEnScaleFactor_ = new NumericEdit("eEnScaleFactor", true);
    eEnScaleFactor_->setMaximumWidth(60);
    scale->addWidget(eEnScaleFactor_);
    scale->addStretch();
    left->addLayout(scale);

    auto* status = new QGroupBox("Status of filters");
    status->setObjectName("gbFilterStatus");
    auto* sg = new QGridLayout(status);
    // The index i ties together the caption, the object name and the view that singleEventLabels()
    // returns, so all three must keep the same order.
    for (int i = 0; i < kSingleEventLabels; ++i) {
        sg->addWidget(new QLabel(kLabelCaptions[i]), i, 0);
        auto* v = new QLabel("--");
        v->setObjectName(kSingleEventLabelNames[i]);
        labels_[static_cast<size_t>(i)] = v;
        sg->addWidget(v, i, 1);
    }
    left->addWidget(status);

    auto group = [&](const QString& caption, const QString& name, std::initializer_list<const char*> names) {
        auto* g = new QGroupBox(caption);
        g->setObjectName(name);
        auto* gl = new QHBoxLayout(g);
        const char* captions[] = {"ML", "LS(ml)", "LS(fit)"};
        int k = 0;
        // captions has three entries, so a group can take at most three names, given in the order
        // ML, LS(ml), LS(fit).
        for (const char* n : names) gl->addWidget(makeBox(captions[k++], n));
        left->addWidget(g);
    };
    group("Energy", "gbEnergyPlot", {"cbEnML", "cbEnLSN", "cbEnLST"});
    group("Probability", "gbProbability", {"cbProbML", "cbProbLSN", "cbProbLST"});
    group("Chi-square", "gbChiSquare", {"cbChiML", "cbChiLSN", "cbChiLST"});
    left->addStretch();

    reSingleEvent_ = new RichLogView(state_.singleEvent.log, "reSingleEvent", this);
    l->addWidget(reSingleEvent_, 1);

    for (NumericEdit* e : {seEventNumber_, eEnScaleFactor_}) {
        connect(e, &NumericEdit::commitRequested, this, &SingleEventPage::commit);
        connect(e, &NumericEdit::typingStarted, this, [this] {
            // Marks the text as unfinished so that a refresh from elsewhere does not overwrite it;
            // commit() clears the mark.
            if (!refreshing_) state_.flags.EditPending = true;
        });
    }
    connect(bRefresh_, &QPushButton::clicked, this, [this] { analyse(); });
    refresh();
}

// A spontaneous show event comes from the window system, for example when a minimised window is
// restored. It is passed to the base class but does not read the event again.
void SingleEventPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Opening the page reads the event (in experimental-data mode).
    if (!e->spontaneous()) readAndRefresh();
}

void SingleEventPage::readAndRefresh() {
    if (!state_.canStartRun()) return;
    runCommand(state_, [&] {
        // The reconstruction runs only when the read succeeds.
        if (ReadSingleEvent(state_))
            RefreshSingleEvent(state_, state_.detView.pictureWidth, state_.detView.pictureHeight);
    });
    refresh();
    bus_.notify(Change::DetectorView | Change::Settings);
}

// Works on the event already held in the state: unlike readAndRefresh() it does not call
// ReadSingleEvent, and it reports no change of settings.
void SingleEventPage::analyse() {
    if (!state_.canStartRun()) return;
    runCommand(state_, [&] {
        RefreshSingleEvent(state_, state_.detView.pictureWidth, state_.detView.pictureHeight);
    });
    refresh();
    bus_.notify(Change::DetectorView);
}

void SingleEventPage::commit(NumericEdit* e) {
    if (refreshing_) return;
    // Cleared before refresh() runs; otherwise the field, if it still has the focus, would be
    // skipped and keep the typed text.
    state_.flags.EditPending = false;
    const std::string text = e->text().toStdString();
    // The event number goes through runCommand and changes the detector view, so the page and the
    // other windows are refreshed. The scale factor below is only committed and its text put back
    // in the field.
    if (e == seEventNumber_) {
        SingleEventCommit c;
        runCommand(state_, [&] {
            c = commitSingleEventNumber(state_, text, state_.detView.pictureWidth,
                                        state_.detView.pictureHeight);
        });
        e->setText(q(c.text));
        if (!c.message.empty()) state_.host->message(c.message);
        refresh();
        bus_.notify(Change::DetectorView | Change::Settings);
        return;
    }
    const CommitOutcome o = commitSingleEventField(state_, e->objectName().toStdString(), text);
    // The engine does not know a field of this name, so its text is left as typed.
    if (!o.known) return;
    e->setText(q(o.text));
    if (!o.message.empty()) state_.host->message(o.message);
}

void SingleEventPage::clickBox(const QString& name, bool on) {
    if (refreshing_) return;
    // The engine stores the new value and answers how much must be redone: the whole event, only
    // its indication, or nothing.
    const SingleEventRedo redo = setSingleEventBox(state_, name.toStdString(), on);
    const int w = state_.detView.pictureWidth, h = state_.detView.pictureHeight;
    if (redo == SingleEventRedo::Refresh)
        runCommand(state_, [&] { RefreshSingleEvent(state_, w, h); });
    else if (redo == SingleEventRedo::Indication)
        runCommand(state_, [&] { RefreshSingleIndication(state_, w, h); });
    // The page is refreshed even when nothing was redone, but the bus is notified only after a
    // redo.
    refresh();
    if (redo != SingleEventRedo::Nothing) bus_.notify(Change::DetectorView);
}

void SingleEventPage::refresh() {
    // setChecked() below emits toggled for each box whose value differs. Without this flag
    // clickBox() would take that for a click, run a command and enter refresh() again.
    refreshing_ = true;
    const SingleEventState& se = state_.singleEvent;
    // The field is left alone only if it has the focus and holds unfinished typing; focus alone
    // does not stop the state's value from being shown.
    if (!(seEventNumber_->hasFocus() && state_.flags.EditPending))
        seEventNumber_->setText(QString::number(se.seEventNumber));
    if (!(eEnScaleFactor_->hasFocus() && state_.flags.EditPending))
        eEnScaleFactor_->setText(q(se.eEnScaleFactor.text));
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        it.value()->setChecked(singleEventBox(state_, it.key().toStdString()));
    const auto views = singleEventLabels(state_);
    for (int i = 0; i < kSingleEventLabels; ++i) {
        QLabel* lab = labels_[static_cast<size_t>(i)];
        const FilterLabelView& v = views[static_cast<size_t>(i)];
        lab->setText(q(v.text));
        // The colour is written as six hexadecimal digits padded with zeros: 255 becomes "0000ff".
        // Without the padding, small values would not give a valid six-digit colour.
        lab->setStyleSheet(QString("color: #%1;").arg(v.color, 6, 16, QChar('0')));
        lab->setToolTip(q(v.hint));
    }
    bRefresh_->setEnabled(!state_.flags.RunInProgress);
    reSingleEvent_->refresh();
    // Must be reached on every path through refresh(): if the flag stayed set, commit() and
    // clickBox() would ignore the user from then on.
    refreshing_ = false;
}

}  // namespace zarp
