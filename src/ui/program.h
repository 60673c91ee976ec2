#pragma once
// The program: the run state, every window in its creation order, start-up and the exit paths. It is
// the windows' bus: a window reports what a command changed, and the program refreshes the windows
// that show it.

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/run_state.h"
#include "ui/run_lock.h"
#include "ui/satellite_windows.h"
#include "ui/talg_form.h"
#include "ui/tcalc_form.h"
#include "ui/tdark_count_f.h"
#include "ui/tdc_form.h"
#include "ui/tdrift_form.h"
#include "ui/telectronics_form.h"
#include "ui/tf1.h"
#include "ui/tgains_f.h"
#include "ui/tgf.h"
#include "ui/tinfo.h"
#include "ui/tlsform.h"
#include "ui/tneutron_mask_f.h"
#include "ui/tpmt_form.h"
#include "ui/ttable_f.h"
#include "ui/ttrack_f.h"
#include "ui/twave_f.h"
#include "ui/window_bus.h"

namespace zarp {

// The title bar of each window: the program's name and what the window is.
QString windowTitleOf(WindowKey key);

class Program : public QObject, public WindowBus {
    Q_OBJECT
public:
    // host: the program's QtHost, or a test host. programDir: the folder of the executable.
    Program(Host& host, const std::string& programDir);
    ~Program() override;

    // Shows the detector view, runs the start-up sequence, opens the main window on its detector
    // set-up page. Returns false when the dated data folder could not be created (said; the program
    // runs on without its automatic log).
    bool start();

    RunState& state() { return state_; }
    Tf1* mainWindow() const { return f1_; }
    TLSform* detectorView() const { return ls_; }
    TGF* graphWindow() const { return gf_; }
    QList<QWidget*> windows() const;
    // Set while the program leaves (quit requested by an exit path).
    bool quitting() const { return quitting_; }

    // The refresh routine: each window that shows one of `changes` shows the state again; a parameter
    // file read refreshes every window.
    void refresh(Changes changes);

    // WindowBus
    void notify(Changes changes) override { refresh(changes); }
    void hideWindow(WindowKey window) override;
    void markDetectorPoint(double x, double y) override;
    bool mainWindowCloses() override;
    void exitWithoutSaving() override;
    void saveParametersAndExit() override;

protected:
    void bringUp(WindowKey window, WindowPanel panel) override;

private:
    struct Registered {
        WindowKey key;
        QWidget* widget;
        ProgramWindow* window;
    };
    // Creates a window and puts it in the list; placedAs: its line in the placement file, if any.
    template <class W>
    W* add(WindowKey key, std::optional<WindowId> placedAs);
    const Registered* find(WindowKey key) const;
    void onRunBracket(bool running);
    void refreshAll();
    void quit();

    RunState state_;
    RunLock lock_;
    bool quitting_ = false;
    std::vector<Registered> windows_;                        // in creation order
    std::vector<std::pair<WindowId, QWidget*>> placements_;  // the windows whose placement is kept
    Tf1* f1_ = nullptr;
    TLSform* ls_ = nullptr;
    TGF* gf_ = nullptr;
};

}  // namespace zarp
