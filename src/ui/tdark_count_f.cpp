/*
 * Turns a dark-count rate per PM and an integration time into the probability that a pixel has a
 * dark count, and hands that probability on when Copy is pressed. A field's raw text goes to
 * commitDarkCountField, the outcome's text replaces what was typed, and the probability is then
 * computed again from the shared run state. Since the calculation reads the state and not the
 * widgets, a commit has to come before any use of the result.
 */
#include "ui/tdark_count_f.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "core/text_format.h"
#include "optics/pm_response.h"
#include "session/dark_count_fields.h"
#include "session/pm_response_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TDarkCountF::TDarkCountF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TDarkCountF", "DarkCountF", parent) {
    auto* f = new QFormLayout(this);
    auto unitRow = [&](const QString& label, QWidget* w, const QString& unit) {
        auto* h = new QHBoxLayout;
        h->addWidget(w, 1);
        h->addWidget(new QLabel(unit));
        f->addRow(label, h);
    };
    eTotalRate_ = new NumericEdit("eTotalRate", true, this);
    unitRow("Dark count (per PM):", eTotalRate_, "per s");
    eTime_ = new NumericEdit("eTime", true, this);
    unitRow("Integration time:", eTime_, "s");
    eProb_ = new QLineEdit(this);
    eProb_->setObjectName("eProb");
    eProb_->setReadOnly(true);
    f->addRow("Probability a pixel has dark count:", eProb_);
    f->addRow(new QLabel("Pixel recover is not considered!"));
    bCopy_ = new QPushButton("Copy", this);
    bCopy_->setObjectName("bCopy");
    f->addRow(bCopy_);

    // The stored texts go in before the signals are connected. The two commits below then pass
    // them through the same rules as typed text, which also fills eProb for the first time.
    eTotalRate_->setText(q(state_.optics.eTotalRate));
    eTime_->setText(q(state_.optics.eTime));
    connect(eTotalRate_, &NumericEdit::commitRequested, this, [this] { commitRate(); });
    connect(eTime_, &NumericEdit::commitRequested, this, [this] { commitTime(); });
    connect(bCopy_, &QPushButton::clicked, this, &TDarkCountF::bCopyClick);
    commitRate();
    commitTime();
    resize(330, 170);
}

bool TDarkCountF::commitRate() {
    return commitEdit(eTotalRate_);
}

bool TDarkCountF::commitTime() {
    return commitEdit(eTime_);
}

bool TDarkCountF::commitEdit(NumericEdit* e) {
    // The object name selects the rule, so renaming a control here breaks its commit.
    const CommitOutcome c =
        commitDarkCountField(state_, e->objectName().toStdString(), e->text().toStdString());
    e->setText(q(c.text));
    if (!c.message.empty()) state_.host->message(c.message);
    showProbability();
    return c.message.empty();
}

void TDarkCountF::showProbability() {
    const double p = DarkCountProbability(state_);
    eProb_->setText(q(formatGeneral(p, 3)));
}

void TDarkCountF::refresh() {
    // The stored texts may have come from a parameter file.
    if (!eTotalRate_->hasFocus()) eTotalRate_->setText(q(state_.optics.eTotalRate));
    // A focused field keeps its half-typed text, while the probability below still follows the
    // stored values.
    if (!eTime_->hasFocus()) eTime_->setText(q(state_.optics.eTime));
    showProbability();
    bCopy_->setEnabled(!state_.flags.RunInProgress);
}

void TDarkCountF::bringUp(WindowPanel) {
    refresh();
    show();
    raise();
}

void TDarkCountF::bCopyClick() {
    // A rejected rate returns before the time is committed. Once both are accepted, what gets
    // copied is the text shown in eProb, already formatted, not the full double.
    if (!commitRate() || !commitTime()) return;
    const std::string message = CopyDarkCountProbability(state_, eProb_->text().toStdString());
    if (!message.empty()) state_.host->message(message);
    bus_.notify(Change::Settings);  // edarkCountProbability, shown by the main window
}

void TDarkCountF::closeEvent(QCloseEvent* e) {
    // A field that still holds a bad value is reset first, and the window stays open to show it.
    const bool rateOk = commitRate();
    // Runs even when the rate was rejected, so one attempt to close corrects both fields.
    const bool timeOk = commitTime();
    if (!rateOk || !timeOk) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace zarp
