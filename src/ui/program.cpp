#include "ui/program.h"

#include <QApplication>

#include "session/command_guard.h"
#include "session/parameter_session.h"
#include "session/session.h"
#include "ui/qt_host.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/zarp_application.h"

namespace zarp {

// What each window is, in its title bar; the object names keep the form names.
QString windowTitleOf(WindowKey key) {
    switch (key) {
        case WindowKey::Tf1:
            return "ZARP — Detector set-up and simulations";
        case WindowKey::TLOGform:
            return "ZARP — Experimental data log";
        case WindowKey::TLSform:
            return "ZARP — Detector view";
        case WindowKey::TWaveF:
            return "ZARP — Optics (all files: 200 nm to 800 nm in steps of 5 nm)";
        case WindowKey::TTableF:
            return "ZARP — Polygon filter nodes";
        case WindowKey::TDriftForm:
            return "ZARP — Neutron capture and electron drift";
        case WindowKey::TDCform:
            return "ZARP — Spatial distortion corrections";
        case WindowKey::TAlgForm:
            return "ZARP — Reconstruction algorithms and Light Response Function";
        case WindowKey::TTrackF:
            return "ZARP — Proton and triton energy deposition";
        case WindowKey::TScatterF:
            return "ZARP — Scatter plot";
        case WindowKey::TGainsF:
            return "ZARP — Estimate gains using flood field illumination data";
        case WindowKey::TNeutronMaskF:
            return "ZARP — Neutron mask";
        case WindowKey::TDarkCountF:
            return "ZARP — SiPM dark counts";
        case WindowKey::TInfo:
            return "ZARP — Information";
        case WindowKey::TCalcForm:
            return "ZARP — Photons per neutron";
        case WindowKey::TDetConfigF:
            return "ZARP — Detector configuration";
        case WindowKey::TElectronicsForm:
            return "ZARP — Read-out electronics";
        case WindowKey::TPMTform:
            return "ZARP — PM table";
        case WindowKey::TGF:
            return "ZARP — Graph";
    }
    return "ZARP";
}

template <class W>
W* Program::add(WindowKey key, std::optional<WindowId> placedAs) {
    auto* w = new W(state_, *this);
    w->setWindowTitle(windowTitleOf(key));
    windows_.push_back({key, w, w});
    if (placedAs) placements_.emplace_back(*placedAs, w);
    return w;
}

Program::Program(Host& host, const std::string& programDir) : state_(host) {
    // Main window first: its creation initialises the state the other windows read.
    f1_ = add<Tf1>(WindowKey::Tf1, WindowId::Tf1);
    initialiseMainWindowState(state_, programDir);
    add<TLOGform>(WindowKey::TLOGform, WindowId::TLOGform);
    ls_ = add<TLSform>(WindowKey::TLSform, WindowId::TLSform);
    add<TWaveF>(WindowKey::TWaveF, WindowId::TWaveF);
    add<TTableF>(WindowKey::TTableF, WindowId::TTableF);
    add<TDriftForm>(WindowKey::TDriftForm, WindowId::TDriftForm);
    add<TDCform>(WindowKey::TDCform, WindowId::TDCform);
    add<TAlgForm>(WindowKey::TAlgForm, WindowId::TAlgForm);
    add<TTrackF>(WindowKey::TTrackF, WindowId::TTrackF);
    add<TScatterF>(WindowKey::TScatterF, WindowId::TScatterF);
    add<TGainsF>(WindowKey::TGainsF, WindowId::TGainsF);
    add<TNeutronMaskF>(WindowKey::TNeutronMaskF, WindowId::TNeutronMaskF);
    add<TDarkCountF>(WindowKey::TDarkCountF, std::nullopt);
    add<TInfo>(WindowKey::TInfo, std::nullopt);
    add<TCalcForm>(WindowKey::TCalcForm, WindowId::TCalcForm);
    add<TDetConfigF>(WindowKey::TDetConfigF, WindowId::TDetConfigF);
    add<TElectronicsForm>(WindowKey::TElectronicsForm, WindowId::TElectronicsForm);
    add<TPMTform>(WindowKey::TPMTform, WindowId::TPMTform);
    gf_ = add<TGF>(WindowKey::TGF, WindowId::TGF);

    if (auto* qt = dynamic_cast<QtHost*>(&host)) {
        for (auto [id, w] : placements_) qt->registerWindow(id, w);
        qt->onRunBracket = [this](bool running) { onRunBracket(running); };
    }
    // A failure that escapes a window's handler ends that handler's command: the message, the run
    // bracket closed, every window showing the state as it is.
    if (auto* app = dynamic_cast<ZarpApplication*>(QCoreApplication::instance())) {
        app->onFailure = [this](std::exception_ptr e) {
            abandonCommand(state_, e);
            refreshAll();
        };
    }
    // The detector view starts to the right of the main window.
    ls_->move(f1_->frameGeometry().right() + 10, 0);

    // The LRF generation's "Stop" stays usable while the generation holds the program.
    lock_.keepEnabled << "bRespStop";
    // The single-point runs are stopped, and their display set, while they run.
    lock_.keepEnabled << "bStopSingle"
                      << "tbDisplayVerbosity";
    // Data processing looks at its "Stop" every 50 events.
    lock_.keepEnabled << "spStopProcess";
    // A mask run looks at its "Stop" every 50 neutrons.
    lock_.keepEnabled << "sbStop";
}

Program::~Program() {
    if (auto* app = dynamic_cast<ZarpApplication*>(QCoreApplication::instance())) app->onFailure = nullptr;
    // Out of the list first: a window that reports a change while it goes reaches no deleted one.
    const QList<QWidget*> all = windows();
    windows_.clear();
    for (QWidget* w : all) silenceNumericEdits(w);
    for (QWidget* w : all) delete w;
}

QList<QWidget*> Program::windows() const {
    QList<QWidget*> list;
    for (const Registered& r : windows_) list << r.widget;
    return list;
}

const Program::Registered* Program::find(WindowKey key) const {
    for (const Registered& r : windows_)
        if (r.key == key) return &r;
    return nullptr;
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

void Program::refresh(Changes changes) {
    for (const Registered& r : windows_) {
        const Changes shown = commonChanges(changes, r.window->shows());
        if (shown.any()) r.window->refreshFor(shown);
    }
    if (changes.has(Change::ParameterFile)) refreshAll();
}

void Program::refreshAll() {
    for (const Registered& r : windows_) r.window->refresh();
    refresh(Change::DetectorView);
}

void Program::bringUp(WindowKey window, WindowPanel panel) {
    const Registered* r = find(window);
    if (!r) return;
    // A minimised window comes back too: asked for, it is in front as it was.
    QWidget* w = r->widget;
    if (w->windowState() & Qt::WindowMinimized) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    r->window->bringUp(panel);
}

void Program::hideWindow(WindowKey window) {
    if (const Registered* r = find(window)) r->widget->hide();
}

void Program::markDetectorPoint(double x, double y) {
    ls_->markPoint(x, y);
}

bool Program::mainWindowCloses() {
    if (quitting_) return true;
    if (!closeMainWindow(state_)) return false;
    quit();
    return true;
}

void Program::exitWithoutSaving() {
    zarp::exitWithoutSaving(state_);
    quit();
}

void Program::saveParametersAndExit() {
    zarp::saveParametersAndExit(state_);
    quit();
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
