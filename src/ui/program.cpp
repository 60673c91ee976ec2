#include "ui/program.h"

#include <QApplication>

#include "session/parameter_session.h"
#include "session/session.h"
#include "ui/qt_host.h"

namespace zarp {

Program::Program(Host& host, const std::string& programDir) : state_(host) {
    // Main window first: its creation initialises the state the other windows read.
    f1_ = new Tf1(state_);
    initialiseMainWindowState(state_, programDir);
    log_ = new TLOGform(state_);
    ls_ = new TLSform(state_);
    wave_ = new TWaveF(state_);
    table_ = new TTableF(state_);
    drift_ = new TDriftForm(state_);
    dc_ = new TDCform(state_);
    alg_ = new TAlgForm(state_);
    track_ = new TTrackF(state_);
    scatter_ = new TScatterF(state_);
    gains_ = new TGainsF(state_);
    mask_ = new TNeutronMaskF(state_);
    dark_ = new TDarkCountF(state_);
    info_ = new TInfo(state_);
    calc_ = new TCalcForm(state_);
    detConfig_ = new TDetConfigF(state_);
    electronics_ = new TElectronicsForm(state_);
    pmt_ = new TPMTform(state_);
    gf_ = new TGF(state_);

    if (auto* qt = dynamic_cast<QtHost*>(&host)) {
        const std::pair<WindowId, QWidget*> placed[] = {{WindowId::Tf1, f1_},
                                                        {WindowId::TPMTform, pmt_},
                                                        {WindowId::TLSform, ls_},
                                                        {WindowId::TCalcForm, calc_},
                                                        {WindowId::TDriftForm, drift_},
                                                        {WindowId::TGF, gf_},
                                                        {WindowId::TTableF, table_},
                                                        {WindowId::TLOGform, log_},
                                                        {WindowId::TElectronicsForm, electronics_},
                                                        {WindowId::TWaveF, wave_},
                                                        {WindowId::TDCform, dc_},
                                                        {WindowId::TAlgForm, alg_},
                                                        {WindowId::TDetConfigF, detConfig_},
                                                        {WindowId::TTrackF, track_},
                                                        {WindowId::TGainsF, gains_},
                                                        {WindowId::TNeutronMaskF, mask_},
                                                        {WindowId::TScatterF, scatter_}};
        for (auto [id, w] : placed) qt->registerWindow(id, w);
        qt->onRunBracket = [this](bool running) { onRunBracket(running); };
    }
    // The detector view starts to the right of the main window.
    ls_->move(f1_->frameGeometry().right() + 10, 0);

    f1_->onRedrawDetector = [this] { ls_->redraw(); };
    f1_->onMarkDetectorPoint = [this](double x, double y) { ls_->markPoint(x, y); };
    f1_->onShowAlgorithms = [this] {
        alg_->show();
        alg_->raise();
    };
    f1_->onGeometryChanged = [] {};
    // The light-yield window and the main window share the smearing switch and iNE.
    auto showCalc = [this] {
        calc_->show();
        calc_->raise();
        calc_->activateWindow();
    };
    f1_->onShowCalcForm = showCalc;
    f1_->onSmearingSwitched = [this, showCalc](bool on) {
        calc_->refresh();
        if (on) showCalc();
    };
    calc_->onSettingsChanged = [this] { f1_->refresh(); };
    alg_->onSettingsChanged = [this] { f1_->refresh(); };
    alg_->onRedrawDetector = [this] { ls_->redraw(); };
    // The LRF generation's "Stop" stays usable while the generation holds the program.
    lock_.keepEnabled << "bRespStop";
    // The single-point runs are stopped, and their display set, while they run.
    lock_.keepEnabled << "bStopSingle"
                      << "tbDisplayVerbosity";
    f1_->onShowDarkCount = [this] {
        dark_->refresh();
        dark_->show();
        dark_->raise();
    };
    dark_->onProbabilityCopied = [this] { f1_->refresh(); };
    f1_->onShowAreaResponses = [this] {
        ls_->chooseMode(ViewMode::AreaResponses);
        ls_->show();
        ls_->raise();
        f1_->refresh();
    };
    gf_->onSettingsWritten = [this] { f1_->refresh(); };
    gf_->onClosed = [this] { info_->hide(); };
    ls_->onSettingsChanged = [this] { f1_->refresh(); };
    f1_->onExitWithoutSaving = [this] {
        exitWithoutSaving(state_);
        quit();
    };
    f1_->onSaveParametersAndExit = [this] {
        saveParametersAndExit(state_);
        quit();
    };
    f1_->onParametersLoaded = [this] {
        gf_->hide();
        calc_->hide();
        wave_->hide();
        refreshAll();
    };
    f1_->onCloseQuery = [this] {
        if (quitting_) return true;
        if (!closeMainWindow(state_)) return false;
        quit();
        return true;
    };
}

Program::~Program() {
    for (QWidget* w : windows()) delete w;
}

QList<QWidget*> Program::windows() const {
    return {f1_,    log_,  ls_,   wave_, table_, drift_,     dc_,          alg_, track_, scatter_,
            gains_, mask_, dark_, info_, calc_,  detConfig_, electronics_, pmt_, gf_};
}

bool Program::start() {
    // Hints stay up for ten seconds.
    for (QWidget* w : windows()) {
        w->setToolTipDuration(10000);
        for (QWidget* c : w->findChildren<QWidget*>()) c->setToolTipDuration(10000);
    }
    ls_->show();
    bool ok = runStartupSequence(state_);
    f1_->pcMain()->setCurrentIndex(0);
    refreshAll();
    f1_->show();
    return ok;
}

void Program::refreshAll() {
    f1_->refresh();
    for (QWidget* w : windows())
        if (auto* s = qobject_cast<SatelliteWindow*>(w)) s->refresh();
    ls_->redraw();
}

void Program::onRunBracket(bool running) {
    if (running)
        lock_.lock(windows());
    else {
        lock_.unlock();
        refreshAll();
    }
}

void Program::quit() {
    quitting_ = true;
    for (QWidget* w : windows()) w->hide();
    QCoreApplication::quit();
}

}  // namespace zarp
