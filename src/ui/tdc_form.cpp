/*
 * Lets the user choose how an area scan gets its distortion correction, from the neighboring grid
 * nodes or from additional steps around each node, and set the offset and event count of those
 * steps. Edits and list clicks go to the session rules, which return a text, a message and a set
 * of changes. The window shows the outcome and notifies the bus when something changed. The
 * refreshing_ flag keeps refresh() from being taken for a user's choice.
 */
#include "ui/tdc_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "session/area_scan_fields.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TDCform::TDCform(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TDCform", "Sptial distortion corrections", parent) {
    auto* v = new QVBoxLayout(this);
    // Builds one caption, integer edit and unit row. The name becomes the key by which
    // commitEdit() finds the rule. The connected lambda captures just this, because the local
    // layout pointer is gone by the time it runs.
    auto field = [&](const QString& caption, const QString& name, const QString& unit) {
        auto* h = new QHBoxLayout;
        auto* label = new QLabel(caption, this);
        label->setWordWrap(true);
        h->addWidget(label, 1);
        auto* e = new NumericEdit(name, false, this);
        e->setFixedWidth(90);
        h->addWidget(e);
        if (!unit.isEmpty()) h->addWidget(new QLabel(unit, this));
        v->addLayout(h);
        connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* ed) { commitEdit(ed); });
        return e;
    };
    auto* mode = new QLabel(
        "In Area simulations, use the neighboring grid nodes or do additional up/down/left/right steps at "
        "each node:",
        this);
    mode->setWordWrap(true);
    v->addWidget(mode);
    lbAreaDist_ = new QListWidget(this);
    lbAreaDist_->setObjectName("lbAreaDist");
    lbAreaDist_->addItems({"Use grid nodes", "Additional steps"});
    lbAreaDist_->setFixedHeight(44);
    v->addWidget(lbAreaDist_);
    seAreaCross_ = field("Offset for distortion correction calculation:", "seAreaCross", "µm");
    seCrossEvents_ = field("Number of events to simulate at each offset location:", "seCrossEvents", "");
    Button1_ = new QPushButton("Show definition", this);
    Button1_->setObjectName("Button1");
    v->addWidget(Button1_, 0, Qt::AlignLeft);
    Memo1_ = new QPlainTextEdit(this);
    Memo1_->setObjectName("Memo1");
    Memo1_->setReadOnly(true);
    v->addWidget(Memo1_, 1);

    // currentRowChanged also fires when refresh() sets the row from code, so the flag drops those
    // calls. Without it a refresh would commit the mode again and start another refresh.
    connect(lbAreaDist_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_) lbAreaDistClick(row);
    });
    connect(Button1_, &QPushButton::clicked, this, &TDCform::Button1Click);
    refresh();
    resize(520, 360);
}

bool TDCform::commitEdit(NumericEdit* e) {
    const CommitOutcome c =
        commitDistortionField(state_, e->objectName().toStdString(), e->text().toStdString());
    e->setText(q(c.text));
    if (!c.message.empty()) state_.host->message(c.message);
    if (c.changed) bus_.notify(c.changes);
    return c.message.empty();
}

void TDCform::lbAreaDistClick(int item) {
    const CommitOutcome c = chooseAreaDistMode(state_, item);
    if (!c.message.empty()) state_.host->message(c.message);
    // Reads the mode back from the state, so the list shows what was stored even if the choice was
    // refused.
    refresh();
    if (c.changed) bus_.notify(c.changes);
}

// Clearing first keeps repeated clicks from stacking copies of the definition. As an example of
// the line-end step, "abc\r\n" loses its last two characters and gains one, giving "abc\n", which
// shows as "abc" with an empty line under it.
void TDCform::Button1Click() {
    Memo1_->clear();
    for (const std::string& line : distortionDefinition()) {
        QString t = q(line);
        // A line of its own ending makes an empty line below it.
        if (t.endsWith("\r\n")) t.chop(2), t += '\n';
        Memo1_->appendPlainText(t);
    }
}

void TDCform::refresh() {
    refreshing_ = true;
    if (!seAreaCross_->hasFocus()) seAreaCross_->setText(q(distortionFieldText(state_, "seAreaCross")));
    if (!seCrossEvents_->hasFocus()) seCrossEvents_->setText(q(distortionFieldText(state_, "seCrossEvents")));
    // The rule for the chosen mode decides first. The run check further down can then just disable
    // the field, never enable it against that rule.
    seCrossEvents_->setEnabled(crossEventsEnabled(state_));
    lbAreaDist_->setCurrentRow(state_.settings.dc.lbAreaDist);
    const bool running = state_.flags.RunInProgress;
    lbAreaDist_->setEnabled(!running);
    seAreaCross_->setEnabled(!running);
    if (running) seCrossEvents_->setEnabled(false);
    refreshing_ = false;
}

void TDCform::bringUp(WindowPanel) {
    refresh();
    show();
    raise();
}

void TDCform::closeEvent(QCloseEvent* e) {
    // A field left with text that is no integer is put back first.
    commitEdit(seAreaCross_);
    // Unlike a field's own commit, the result is not used here: a rejected text gives its message
    // and the window closes all the same.
    commitEdit(seCrossEvents_);
    e->accept();
}

}  // namespace zarp
