/*
 * Builds the mask controls and keeps them in step with the shared RunState. User input goes one
 * way: the widget's object name and its text or index are handed to commitMaskField() or
 * setMaskChoice(), and the changes they return are sent out on the bus. refresh() goes the other
 * way and writes the state back into the widgets. Fields and check boxes sit in maps keyed by the
 * same names the session functions take, so a name changed in one place has to change in the
 * other. Loading and removing a mask run through runCommand() instead and announce fixed changes.
 */
#include "ui/tneutron_mask_f.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>

#include "session/command_guard.h"
#include "session/mask_fields.h"
#include "session/mask_run_commands.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

TNeutronMaskF::TNeutronMaskF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TNeutronMaskF", "Neutron Mask", parent) {
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QPushButton* load = addButton(top, "LOAD mask file", "sbLoadBMP");
    QPushButton* remove = addButton(top, "Delete mask", "bRemoveMask");
    v->addLayout(top);
    eMaskFile_ = new QLineEdit(this);
    eMaskFile_->setObjectName("eMaskFile");
    eMaskFile_->setReadOnly(true);
    v->addWidget(eMaskFile_);
    auto* f = new QFormLayout;
    addEdit(f, "Micrometres per mask pixel:", "iMicronsPerPix", false, "µm");
    addEdit(f, "Rotation angle:", "eMaskAngle", true, "degrees");
    addEdit(f, "Mask centre X:", "iMaskX", false, "µm");
    addEdit(f, "Mask centre Y:", "iMaskY", false, "µm");
    v->addLayout(f);
    auto addCheck = [&](const QString& caption, const QString& name) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(name);
        checks_.insert(name, b);
        v->addWidget(b);
        // The inner lambda copies name because it outlives the constructor. clicked comes from the
        // user only, so the setChecked() calls in refresh() do not end up here.
        connect(b, &QCheckBox::clicked, this, [this, name](bool on) {
            bus_.notify(setMaskChoice(state_, name.toStdString(), on ? 1 : 0, hooks()));
        });
    };
    addCheck("After rotation area outside mask borders is transparent", "cbOutsideTransp");
    cbMaskShowType_ = new QComboBox(this);
    cbMaskShowType_->setObjectName("cbMaskShowType");
    cbMaskShowType_->addItems(
        {"Do not show mask", "Show mask", "Show mask as negative", "Show only transitions"});
    // The double click is delivered to the combo box and not to the window, so eventFilter() sees
    // it only through this installation.
    cbMaskShowType_->installEventFilter(this);
    v->addWidget(cbMaskShowType_);
    // activated is sent for a choice by the user, not for setCurrentIndex(), so refresh() needs no
    // guard against this handler.
    connect(cbMaskShowType_, &QComboBox::activated, this,
            [this](int i) { bus_.notify(setMaskChoice(state_, "cbMaskShowType", i)); });
    addCheck("Show mask border", "cbShowContour");
    auto* bottom = new QHBoxLayout;
    QPushButton* toGraph =
        addButton(bottom, "Focus graphical window and switch to mask mode", "bSwitchToGraph");
    v->addLayout(bottom);

    connect(load, &QPushButton::clicked, this, &TNeutronMaskF::loadClick);
    connect(remove, &QPushButton::clicked, this, &TNeutronMaskF::removeClick);
    connect(toGraph, &QPushButton::clicked, this, [this] {
        // The mode is set before the notification and before the window is shown, so both find the
        // view already in mask mode.
        state_.detView.mode = ViewMode::Mask;
        bus_.notify(Change::DetectorView | Change::Settings);
        bus_.showWindow(WindowKey::TLSform);
    });
    resize(420, 330);
    // Comes last because refresh() uses the combo box, the file name field and both named buttons,
    // which must exist by then.
    refresh();
}

SimulationHooks TNeutronMaskF::hooks() {
    SimulationHooks h;
    // The hook captures this, so it must not be called after the window is gone.
    h.redraw = [this] { bus_.notify(Change::DetectorView); };
    return h;
}

NumericEdit* TNeutronMaskF::addEdit(QFormLayout* f, const QString& caption, const QString& name, bool real,
                                    const QString& unit) {
    auto* e = new NumericEdit(name, real, this);
    edits_.insert(name, e);
    auto* h = new QHBoxLayout;
    h->addWidget(e, 1);
    h->addWidget(new QLabel(unit, this));
    f->addRow(caption, h);
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* x) { commitEdit(x); });
    connect(e, &NumericEdit::typingStarted, this, [this] {
        // Texts written while refreshing_ is set do not count as typing. A set EditPending makes
        // refresh() leave the focused field alone.
        if (!refreshing_) state_.flags.EditPending = true;
    });
    return e;
}

QPushButton* TNeutronMaskF::addButton(QBoxLayout* l, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    l->addWidget(b);
    return b;
}

// The field is rewritten with the text the commit returns, whether or not it was accepted.
// EditPending is cleared before the notification, so a refresh that follows may write to this
// field again.
bool TNeutronMaskF::commitEdit(NumericEdit* e) {
    const CommitOutcome o =
        commitMaskField(state_, e->objectName().toStdString(), e->text().toStdString(), hooks());
    state_.flags.EditPending = false;
    refreshing_ = true;
    e->setText(q(o.text));
    refreshing_ = false;
    // Assigned, not accumulated: a later commit that goes through clears the mark, and the window
    // can then close at the first request.
    pendingReset_ = o.reset || !o.message.empty();
    if (!o.message.empty()) state_.host->message(o.message);
    bus_.notify(o.changes | Change::Settings);
    return o.message.empty();
}

void TNeutronMaskF::loadClick() {
    runCommand(state_, [&] { LoadMaskCommand(state_, hooks()); });
    bus_.notify(Change::Settings | Change::DetectorView);
}

void TNeutronMaskF::loadFrom(const QString& path) {
    runCommand(state_, [&] { LoadMaskFrom(state_, path.toStdString(), hooks()); });
    bus_.notify(Change::Settings | Change::DetectorView);
}

void TNeutronMaskF::removeClick() {
    runCommand(state_, [&] { RemoveMaskCommand(state_, hooks()); });
    bus_.notify(Change::Settings | Change::DetectorView);
}

void TNeutronMaskF::refresh() {
    refreshing_ = true;
    const MaskSettings& m = state_.settings.mask;
    for (auto it = edits_.begin(); it != edits_.end(); ++it) {
        NumericEdit* e = it.value();
        // Both conditions are needed: a focused field with nothing typed is still updated, and so
        // is a field that has lost the focus.
        if (!(e->hasFocus() && state_.flags.EditPending))
            e->setText(q(maskFieldText(state_, it.key().toStdString())));
        e->setEnabled(maskControlEnabled(state_, it.key().toStdString()) && !state_.flags.RunInProgress);
    }
    for (auto it = checks_.begin(); it != checks_.end(); ++it)
        it.value()->setChecked(maskChoice(state_, it.key().toStdString()) != 0);
    cbMaskShowType_->setCurrentIndex(m.cbMaskShowType);
    eMaskFile_->setText(q(m.MaskFile));
    // With the cursor at the end, a text longer than the field shows its last part.
    eMaskFile_->setCursorPosition(eMaskFile_->text().size());
    buttons_["bRemoveMask"]->setEnabled(m.MaskLoaded && !state_.flags.RunInProgress);
    buttons_["sbLoadBMP"]->setEnabled(!state_.flags.RunInProgress);
    refreshing_ = false;
}

bool TNeutronMaskF::eventFilter(QObject* o, QEvent* e) {
    // A double click on the selector steps to the next display type.
    if (o == cbMaskShowType_ && e->type() == QEvent::MouseButtonDblClick) {
        // The selector's own index is not touched here; refresh() sets it from the settings.
        // Returning true keeps the combo box from handling the double click as well.
        bus_.notify(
            setMaskChoice(state_, "cbMaskShowType", nextMaskShowType(state_.settings.mask.cbMaskShowType)));
        return true;
    }
    return SatelliteWindow::eventFilter(o, e);
}

void TNeutronMaskF::closeEvent(QCloseEvent* e) {
    // The mark works once: the first close request after a reset is ignored, and the next one goes
    // through unless another reset came between.
    if (pendingReset_) {
        pendingReset_ = false;
        e->ignore();
        return;
    }
    SatelliteWindow::closeEvent(e);
}

}  // namespace zarp
