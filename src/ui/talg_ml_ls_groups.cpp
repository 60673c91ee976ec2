/*
 * Builds the two group boxes with the search and fit settings and moves values between them and
 * the shared settings. The owning window places the boxes in its layout, calls refresh when the
 * state changes and calls validateAll before it closes. Numeric boxes are committed one at a time
 * through commit, both on leaving a field and on closing; check boxes and the energy list write
 * their setting directly. Signals caused by refresh itself are filtered out by refreshing_, which
 * therefore has to be raised around each programmatic change.
 */
#include "ui/talg_ml_ls_groups.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "reconstruction/least_squares.h"
#include "reconstruction/ml_search.h"
#include "session/alg_fields.h"
#include "session/reconstruction_runs.h"
#include "ui/widgets/qt_text.h"

namespace zarp {

// The group boxes are created as children of the window and this object is its QObject child, so
// Qt deletes them with the window and no destructor is needed.
TAlgMlLsGroups::TAlgMlLsGroups(RunState& s, WindowBus& bus, QWidget* window)
    : QObject(window), s_(s), bus_(bus), window_(window) {
    // ---- Maximum Likelihood
    gbML_ = new QGroupBox("Maximum Likelihood", window);
    gbML_->setObjectName("gbML");
    auto* ml = new QVBoxLayout(gbML_);
    auto* fml = new QFormLayout;
    NumericEdit* zone = addEdit(gbML_, fml, "Search zone:", "seSearchZone", "µm");
    zone->setToolTip(
        "Half-size (in micrometers) of the search zone for the probability maximization (center - CG "
        "method).");
    ml->addLayout(fml);
    auto* mark = new QLabel("!", gbML_);
    mark->setObjectName("lSearchZoneHint");
    mark->setToolTip(
        "Ideally (to avoid local minima), the search zone should be equal to the maximum expected deviation "
        "(X and Y projections) of CoG reconstruction from the actual position");
    fml->addRow(mark);
    cbStartFromCoG_ = new QCheckBox("Start search from the position given by CoG method", gbML_);
    cbStartFromCoG_->setObjectName("cbStartFromCoG");
    ml->addWidget(cbStartFromCoG_);
    connect(cbStartFromCoG_, &QCheckBox::clicked, this, [this](bool on) {
        if (refreshing_) return;
        SetStartFromCoG(s_, on);
        bus_.notify(Change::Settings);
    });
    cbContractingGrid_ = new QCheckBox("Contracting grid (4 x 4, shrinking to below 50 µm)", gbML_);
    cbContractingGrid_->setObjectName("cbContractingGrid");
    cbContractingGrid_->setToolTip(
        "Instead of the full 1000 µm and 50 µm grids, a 4 x 4 grid over the search zone re-centred on its "
        "best node and shrunk 2.2 times per step (Hesterman et al., IEEE TNS 57 (2010) 1077): about ten "
        "times fewer likelihood evaluations");
    ml->addWidget(cbContractingGrid_);
    connect(cbContractingGrid_, &QCheckBox::clicked, this, [this](bool on) {
        if (refreshing_) return;
        SetContractingGrid(s_, on);
        bus_.notify(Change::Settings);
    });

    // ---- Least Squares
    gbLS_ = new QGroupBox("Least Squares", window);
    gbLS_->setObjectName("gbLS");
    auto* ls = new QVBoxLayout(gbLS_);
    auto* fls = new QFormLayout;
    addEdit(gbLS_, fls, "Maximum number of iterations:", "iMaxNumberIterationsMLS");
    addEdit(gbLS_, fls,
            "Exit iterations when MS value \ndoes not reduce for # iterations:", "iMLSexitCriterium");
    addEdit(gbLS_, fls, "Averaging range for derivative: +-", "iDerAvRange", "µm");
    addEdit(gbLS_, fls, "Partial step max:", "iPartialStepCap", "µm");
    cbxEnergyLS_ = new QComboBox(gbLS_);
    cbxEnergyLS_->setObjectName("cbxEnergyLS");
    cbxEnergyLS_->addItems({"Use ML analytic formula", "Total least squares"});
    fls->addRow("Energy reconstruction:", cbxEnergyLS_);
    lSigmaBackground_ = new QLabel("Sigma background", gbLS_);
    lSigmaBackground_->setObjectName("lSigmaBackground");
    // The null form makes addEdit create and register the box without placing it. The row is put
    // together below, because it also holds the hint mark and a label that refresh must be able to
    // grey out.
    auto* bg = addEdit(gbLS_, nullptr, {}, "iSigmaBackground");
    auto* bgRow = new QHBoxLayout;
    bgRow->addWidget(bg, 1);
    auto* bgHint = new QLabel("!", gbLS_);
    bgHint->setObjectName("lSigmaBackgroundHint");
    bgHint->setToolTip(
        "In exp_data mode, if PMT_signal-to-photo_electrons convertion is activated, it also has to be taken "
        "into account while calculating the background uncertainty");
    bgRow->addWidget(bgHint);
    fls->addRow(lSigmaBackground_, bgRow);
    ls->addLayout(fls);
    // Connected after addItems, since filling an empty combo box moves its index from -1 to 0 and
    // would already write the setting. currentIndexChanged also fires on setCurrentIndex, hence
    // the test for refreshing_.
    connect(cbxEnergyLS_, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (refreshing_) return;
        SetEnergyLs(s_, item);
        // Checks again whether the sigma background field applies, as refresh sets its enabled
        // state.
        refresh();
        bus_.notify(Change::Settings);
    });
    refresh();
}

// The boxes made here are created with false as the second argument, where the main window's
// helper passes its real flag. f may be null, in which case the caller lays out the returned box.
NumericEdit* TAlgMlLsGroups::addEdit(QWidget* group, QFormLayout* f, const QString& label,
                                     const QString& name, const QString& unit) {
    auto* e = new NumericEdit(name, false, group);
    edits_.insert(name, e);
    if (f) {
        if (unit.isEmpty()) {
            f->addRow(label, e);
        } else {
            auto* row = new QHBoxLayout;
            row->addWidget(e, 1);
            row->addWidget(new QLabel(unit, group));
            f->addRow(label, row);
        }
    }
    connect(e, &NumericEdit::commitRequested, this, [this](NumericEdit* ed) {
        if (refreshing_) return;
        const std::string message = commit(ed);
        // The notification below is sent with or without a message, as commit has replaced the
        // text in either case.
        if (!message.empty()) {
            s_.host->message(message);
            ed->setFocus();
        }
        bus_.notify(Change::Settings);
    });
    connect(e, &NumericEdit::typingStarted, this, [this](NumericEdit*) {
        if (!refreshing_) s_.flags.EditPending = true;
    });
    return e;
}

// Shared by the leave-field handler and validateAll. It returns the message instead of showing it,
// because the two callers treat the focus differently.
std::string TAlgMlLsGroups::commit(NumericEdit* e) {
    s_.flags.EditPending = false;
    const std::string name = e->objectName().toStdString();
    const std::string typed = e->text().toStdString();
    const CommitOutcome c = CommitAlgField(s_, name, typed);
    // The returned text may differ from the typed one. The flag keeps signals raised by setText
    // from being taken as a new edit.
    refreshing_ = true;
    e->setText(q(c.text));
    refreshing_ = false;
    return c.message;
}

void TAlgMlLsGroups::refresh() {
    refreshing_ = true;
    const AlgSettings& a = s_.settings.alg;
    auto setText = [this](const char* n, int32_t v) {
        NumericEdit* e = edits_[n];
        // Uncommitted typing in the focused box survives a refresh. As commit clears EditPending,
        // the box follows the settings again afterwards.
        if (!(e->hasFocus() && s_.flags.EditPending)) e->setText(QString::number(v));
    };
    setText("seSearchZone", a.seSearchZone);
    setText("iMaxNumberIterationsMLS", a.iMaxNumberIterationsMLS);
    setText("iMLSexitCriterium", a.iMLSexitCriterium);
    setText("iDerAvRange", a.iDerAvRange);
    setText("iPartialStepCap", a.iPartialStepCap);
    setText("iSigmaBackground", a.iSigmaBackground);
    NumericEdit* zone = edits_["seSearchZone"];
    QPalette p = zone->palette();
    // The colour is set in both cases, so a zone once shown in red goes back to the default text
    // colour when the flag is cleared.
    p.setColor(QPalette::Text, a.seSearchZoneRed ? QColor(Qt::red) : QPalette().color(QPalette::Text));
    zone->setPalette(p);
    cbStartFromCoG_->setChecked(a.cbStartFromCoG);
    cbContractingGrid_->setChecked(a.cbContractingGrid);
    // Only 1 selects the second entry; a value such as 0 or 7 shows the first, so the list cannot
    // end up without a selection.
    cbxEnergyLS_->setCurrentIndex(a.cbxEnergyLS == 1 ? 1 : 0);
    // The enabled states are left alone during a run. The label follows its box so that both grey
    // out together.
    if (!s_.flags.RunInProgress) {
        const bool bg = SigmaBackgroundEnabled(s_);
        edits_["iSigmaBackground"]->setEnabled(bg);
        lSigmaBackground_->setEnabled(bg);
    }
    refreshing_ = false;
}

// Goes on after an error, so each faulty field reports its own message, while the focus goes to
// the first one. With errors in iDerAvRange and iPartialStepCap, two messages appear and
// iDerAvRange gets the focus.
bool TAlgMlLsGroups::validateAll() {
    bool ok = true;
    for (const char* n : {"seSearchZone", "iMaxNumberIterationsMLS", "iMLSexitCriterium", "iDerAvRange",
                          "iPartialStepCap", "iSigmaBackground"}) {
        NumericEdit* e = edits_[n];
        const std::string message = commit(e);
        if (!message.empty()) {
            s_.host->message(message);
            if (ok) e->setFocus();
            ok = false;
        }
    }
    // Sent even after an error, because other fields of the loop may have been committed by then.
    bus_.notify(Change::Settings);
    return ok;
}

}  // namespace zarp
