/*
 * Lays out the optics window and passes each user action to the engine under the control's own
 * object name. The constructor registers the controls in maps keyed by that name and ends with
 * refresh(), which reads the state back through the same keys. A field commit, a box click or a
 * file load yields a CommitOutcome, and changed() reports its message, refreshes this window and
 * then notifies the bus. Display buttons draw into the shared graph, apart from the overlap test,
 * which fills a read-only field. While refreshing_ is set, field commits and box clicks are
 * ignored.
 */
#include "ui/twave_f.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/text_format.h"
#include "session/wave_fields.h"
#include "session/wavelength_commands.h"
#include "ui/widgets/qt_text.h"
#include "view/histogram_plot.h"

namespace zarp {

namespace {

QGroupBox* group(const QString& title, const QString& name) {
    auto* g = new QGroupBox(title);
    g->setObjectName(name);
    return g;
}

// The row joins its outer layout before it receives widgets, so addWidget() moves each one into
// the widget that owns that layout, even though the add helpers create it with the window as
// parent. Hiding the waveshifter group therefore hides its controls too.
QHBoxLayout* row(QVBoxLayout* v) {
    auto* h = new QHBoxLayout;
    v->addLayout(h);
    return h;
}

}  // namespace

TWaveF::TWaveF(RunState& s, WindowBus& bus, QWidget* parent)
    : SatelliteWindow(s, bus, "TWaveF", "Optics             All files should be 200nm-800nm step 5nm!",
                      parent) {
    auto* top = new QHBoxLayout(this);
    // The window keeps its two widths, narrow or with the waveshifter group, whatever its contents ask.
    top->setSizeConstraint(QLayout::SetNoConstraint);
    auto* left = new QVBoxLayout;
    top->addLayout(left);

    auto* spectrum = group("Emission spectrum", "gbSpectrum");
    auto* sv = new QVBoxLayout(spectrum);
    auto* sr = row(sv);
    addBox(sr, "CF4-5bar", "cbCF4at5bar");
    addBox(sr, "Custom spectrum", "cbUseCustomSpectrum");
    addButton(sr, "Load", "bLoadCustomSpectrum");
    addButton(sr, "Test", "bShowPhotons");
    left->addWidget(spectrum);

    auto* pm = group("PM quantum efficiency", "gbQE");
    auto* pv = new QVBoxLayout(pm);
    auto* pr = row(pv);
    addBox(pr, "S20", "cbS20");
    addBox(pr, "Bialkali", "cbBialkali");
    addBox(pr, "Custom file", "cbCustomComposite");
    addButton(pr, "Load", "bLoadCustomQE");
    auto* pw = row(pv);
    addBox(pw, "Borosilicate glass (BK7)", "cbBorosilicate");
    addBox(pw, "Fused silica", "cbFusedSilica");
    addButton(pw, "Show", "bShowQuantEff");
    left->addWidget(pm);

    auto* win = group("Output window", "gbWindow");
    auto* wv = new QVBoxLayout(win);
    auto* w1 = row(wv);
    addBox(w1, "Borosilicate glass (BK7)", "cbLoadWindBor");
    addBox(w1, "Fused silica", "cbLoadWindFus");
    auto* w2 = row(wv);
    w2->addWidget(new QLabel("Refractive index:"));
    addBox(w2, "Use fixed value of:", "cbFixedRefr");
    addEdit(w2, "eRefrIndex");
    addBox(w2, "Load n(lambda)", "cbLoadRefrIndex");
    addButton(w2, "Load", "bLoadRefrIndex");
    addButton(w2, "Show n(lambda)", "bShowCalcRefr");
    auto* w3 = row(wv);
    w3->addWidget(new QLabel("Transmission:"));
    addBox(w3, "Use fixed value of:", "cbFixedTransmission");
    addEdit(w3, "eFixedWTr");
    addBox(w3, "Load bulk absorption", "cbLoadCustomWTr")
        ->setToolTip("Internal exponential absorption coefficient (per mm, absolute value)");
    addButton(w3, "Load", "bLoadAbsorption");
    auto* w4 = row(wv);
    addButton(w4, "Show transmission for:", "bShowWinTransm");
    // The angle is not registered in any map: it is no engine setting, and displayClick() reads it
    // when a curve is drawn.
    iInAngle_ = new QSpinBox;
    iInAngle_->setObjectName("iInAngle");
    iInAngle_->setRange(0, 90);
    iInAngle_->setSingleStep(5);
    w4->addWidget(iInAngle_);
    w4->addWidget(new QLabel("deg"));
    left->addWidget(win);

    auto* grid = group("Drift grid", "gbGrid");
    auto* gv = new QVBoxLayout(grid);
    auto* g1 = row(gv);
    g1->addWidget(new QLabel("Transmission at normal incidence:"));
    addEdit(g1, "eGridNormTransm");
    auto* g2 = row(gv);
    addBox(g2, "Angle-independent transmission", "cbAngleIndependent");
    addBox(g2, "Assume round and equidistant wires", "cbRoundWires");
    addButton(g2, "Show transmission vs angle", "bShowGridTransm");
    left->addWidget(grid);

    auto* eff = row(left);
    eff->addWidget(new QLabel("Effective detection probability:"));
    addShown(eff, "eEffQE");

    gbWaveshifter_ = group("Waveshifters", "gbWaveshifter");
    auto* hv = new QVBoxLayout(gbWaveshifter_);
    addBox(row(hv), "Activate waveshifters", "cbUseWaveshifterWave");
    auto* h1 = row(hv);
    addBox(h1, "use p-Therphenyl", "cbTPH");
    addBox(h1, "use p-Quaterphenyl", "cbUsepQuarterphenyl");
    auto* h2 = row(hv);
    addButton(h2, "Load emission", "bLoadWSHemission");
    addShown(h2, "eCustomWSHemissionfile");
    addButton(h2, "Test photon generator", "bTestWSHemission");
    auto* h3 = row(hv);
    addBox(h3, "Load absorption probability", "cbLoadCE");
    addButton(h3, "Load", "bLoadConvEff");
    addShown(h3, "eWSHcustomConvEff");
    auto* h4 = row(hv);
    addBox(h4, "Load molar absorption coeff.", "cbLoadAbsData")
        ->setToolTip("Extinction [cm-1/M] vs wavelength  ");
    addButton(h4, "Load", "bLoadWSHabsCoeff");
    addShown(h4, "eWSHAbsCoeff");
    auto* h5 = new QGridLayout;
    hv->addLayout(h5);
    const std::pair<const char*, const char*> fields[] = {{"Molar concentration, mol/l:", "eWSHmolarConc"},
                                                          {"Molar mass, g/mol:", "eGMol"},
                                                          {"Effective thickness, um:", "eWSHeffThick"},
                                                          {"Fluorescence quantum yield:", "eFluorQY"}};
    int r = 0;
    // addEdit() cannot place a widget by row and column, so these fields repeat its steps,
    // including the entry in edits_ that refresh() and closeEvent() loop over. The row advances
    // once per field, so after four fields r is 4 and the areal density lands in row 4.
    for (const auto& [caption, name] : fields) {
        h5->addWidget(new QLabel(caption), r, 0);
        auto* e = new NumericEdit(name, true, this);
        edits_.insert(name, e);
        h5->addWidget(e, r++, 1);
        connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* x) { commitEdit(x); });
    }
    h5->addWidget(new QLabel("Areal density, ug/cm2:"), r, 0);
    auto* gcm = new QLineEdit(this);
    gcm->setObjectName("eGperCM2");
    gcm->setReadOnly(true);
    shown_.insert("eGperCM2", gcm);
    h5->addWidget(gcm, r, 1);
    auto* h6 = row(hv);
    addButton(h6, "Show conversion efficiency", "bShowConvEff");
    addButton(h6, "Cross-test: overlap", "btestOverlay");
    addShown(h6, "eORatio");
    hv->addStretch();
    top->addWidget(gbWaveshifter_);

    // These loops must follow all addButton() calls: operator[] on the map would insert a null
    // button for a name not yet registered. The lambdas copy only the pointer b, which stays valid
    // because it points to a string literal.
    for (const char* b : {"bShowPhotons", "bShowQuantEff", "bShowCalcRefr", "bShowWinTransm",
                          "bShowGridTransm", "bShowConvEff", "bTestWSHemission", "btestOverlay"})
        connect(buttons_[b], &QPushButton::clicked, this, [this, b] { displayClick(b); });
    for (const char* b : {"bLoadCustomSpectrum", "bLoadCustomQE", "bLoadRefrIndex", "bLoadAbsorption",
                          "bLoadWSHemission", "bLoadConvEff", "bLoadWSHabsCoeff"})
        connect(buttons_[b], &QPushButton::clicked, this, [this, b] { loadClick(b); });
    // Comes last because refresh() uses the waveshifter group and looks up fields by name, so all
    // of them must exist by now.
    refresh();
}

// The name is also the key given to opticsChoice() and setOpticsChoice(), so it has to match what
// the engine expects. The connection uses clicked, which setChecked() does not emit, so refresh()
// can set the boxes without triggering commands.
QCheckBox* TWaveF::addBox(QLayout* l, const QString& caption, const QString& name) {
    auto* b = new QCheckBox(caption, this);
    b->setObjectName(name);
    boxes_.insert(name, b);
    l->addWidget(b);
    connect(b, &QCheckBox::clicked, this, [this, name](bool on) { boxClicked(name, on); });
    return b;
}

NumericEdit* TWaveF::addEdit(QLayout* l, const QString& name) {
    auto* e = new NumericEdit(name, true, this);
    edits_.insert(name, e);
    l->addWidget(e);
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* x) { commitEdit(x); });
    return e;
}

// Read-only results and file names go into shown_ rather than edits_, so they are never committed
// and stay enabled during a run.
QLineEdit* TWaveF::addShown(QLayout* l, const QString& name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    shown_.insert(name, e);
    l->addWidget(e);
    return e;
}

QPushButton* TWaveF::addButton(QLayout* l, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.insert(name, b);
    l->addWidget(b);
    return b;
}

// The refresh runs even when nothing changed, because a control may still show what the user
// entered instead of the engine's state. Other windows are notified only if at least one change
// flag is set.
void TWaveF::changed(const CommitOutcome& o) {
    if (!o.message.empty()) state_.host->message(o.message);
    refresh();
    if (o.changes.any()) bus_.notify(o.changes);
}

bool TWaveF::commitEdit(NumericEdit* e) {
    if (refreshing_) return true;
    const CommitOutcome o = commitOpticsField(state_, e->objectName().toStdString(), e->text().toStdString());
    // The outcome's text is written here because refresh() skips a field that has the focus, as it
    // does after Enter. Doing it before changed() also means that a focus loss during the message
    // commits this text and not the typed one.
    e->setText(q(o.text));
    changed(o);
    // Any message counts as a refusal, and closeEvent() relies on this to keep the window open.
    return o.message.empty();
}

void TWaveF::boxClicked(const QString& name, bool checked) {
    if (refreshing_) return;
    changed(setOpticsChoice(state_, name.toStdString(), checked));
}

void TWaveF::loadClick(const QString& command) {
    changed(loadOpticsFile(state_, command.toStdString()));
}

void TWaveF::displayClick(const QString& name) {
    if (name == "btestOverlay") {
        shown_["eORatio"]->setText(q(formatFixed(ShifterOverlapRatio(state_), 3)));
        return;
    }
    // A new display button needs its name here as well as in the constructor's list, since value()
    // returns a default-constructed display for a missing key.
    static const QMap<QString, OpticsDisplay> kDisplays = {
        {"bShowPhotons", OpticsDisplay::Spectrum},
        {"bShowQuantEff", OpticsDisplay::QE},
        {"bShowCalcRefr", OpticsDisplay::Refraction},
        {"bShowWinTransm", OpticsDisplay::Transmission},
        {"bShowGridTransm", OpticsDisplay::Grid},
        {"bShowConvEff", OpticsDisplay::ConversionEfficiency},
        {"bTestWSHemission", OpticsDisplay::ShifterEmission},
    };
    // The curves need the library tables; the grid model does not.
    if (name != "bShowGridTransm") {
        // The tables are loaded first because the recomputation draws on them; it is skipped while
        // the earlier results are still marked ready.
        EnsureLibrarySpectra(state_);
        if (!state_.optics.wave.ready) RecomputeOptics(state_);
    }
    PlotHistogram(state_.graph, OpticsPlot(state_, kDisplays.value(name), iInAngle_->value()));
}

void TWaveF::refresh() {
    // Disabling or hiding a focused field takes its focus away, and NumericEdit answers a focus
    // loss with a commit request. The flag makes commitEdit() ignore such requests until the
    // window is fully updated.
    refreshing_ = true;
    const auto& o = state_.settings.optics;
    const auto& w = state_.optics.wave;
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        it.value()->setChecked(opticsChoice(state_, it.key().toStdString()));
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        if (!it.value()->hasFocus()) it.value()->setText(q(opticsFieldText(state_, it.key().toStdString())));
    // A curve in force shows its average in place of the fixed number.
    edits_["eRefrIndex"]->setEnabled(RefractionFixed(o));
    edits_["eFixedWTr"]->setEnabled(TransmissionFixed(o));
    // Computed results stay blank until the optics are ready, so no outdated number is shown.
    shown_["eEffQE"]->setText(w.ready ? q(formatFixed(w.ShownEffQE, 4)) : QString());
    shown_["eGperCM2"]->setText(w.ready ? q(formatGeneral(w.GperCM2, 4)) : QString());
    shown_["eCustomWSHemissionfile"]->setText(q(o.eCustomWSHemissionfile));
    shown_["eWSHcustomConvEff"]->setText(q(o.eWSHcustomConvEff));
    shown_["eWSHAbsCoeff"]->setText(q(o.eWSHAbsCoeff));
    const bool wide = state_.settings.det.cbWaveshifterDetConf;
    gbWaveshifter_->setVisible(wide);
    // Only the width follows the detector configuration, 652 with the waveshifter group and 422
    // without; the height the user chose is kept.
    resize(wide ? kWideWidth : kNarrowWidth, height());
    const bool running = state_.flags.RunInProgress;
    // A run locks the boxes, buttons and numeric fields, whatever was enabled above. The angle
    // spin box is none of these types and stays usable.
    for (QWidget* c : findChildren<QWidget*>())
        if (qobject_cast<QCheckBox*>(c) || qobject_cast<QPushButton*>(c) || qobject_cast<NumericEdit*>(c))
            if (running) c->setEnabled(false);
    if (!running) {
        for (auto* b : boxes_) b->setEnabled(true);
        for (auto* b : buttons_) b->setEnabled(true);
        for (auto it = edits_.begin(); it != edits_.end(); ++it)
            if (it.key() != "eRefrIndex" && it.key() != "eFixedWTr") it.value()->setEnabled(true);
    }
    refreshing_ = false;
}

// A parameter file hides the window even if other flags come with it. No refresh is needed then,
// because bringUp() does one before showing the window again.
void TWaveF::refreshFor(Changes c) {
    if (c.has(Change::ParameterFile)) {
        hide();
        return;
    }
    refresh();
}

void TWaveF::bringUp(WindowPanel) {
    // The curves the window shows come from the library tables.
    EnsureLibrarySpectra(state_);
    // Must precede refresh(), which would otherwise leave the computed results blank.
    if (!state_.optics.wave.ready) RecomputeOptics(state_);
    refresh();
    show();
    raise();
}

void TWaveF::closeEvent(QCloseEvent* e) {
    // A field that still holds a refused value is reset first, and the window stays open to show it.
    bool ok = true;
    // The loop does not stop at the first refusal, so every field is committed and each refused
    // one is reset and reported in the same attempt to close.
    for (auto* f : edits_)
        if (!commitEdit(f)) ok = false;
    if (!ok) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace zarp
