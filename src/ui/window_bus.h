#pragma once
// How a window reaches the rest of the program: it reports what a command changed, asks for another
// window, marks a run's events on the detector view and asks the exit paths. The program answers and
// refreshes the windows that show what changed; a window knows no other window.

#include "core/changes.h"

namespace zarp {

// The program's windows, as one window asks for another.
enum class WindowKey {
    Tf1,
    TLOGform,
    TLSform,
    TWaveF,
    TTableF,
    TDriftForm,
    TDCform,
    TAlgForm,
    TTrackF,
    TScatterF,
    TGainsF,
    TNeutronMaskF,
    TDarkCountF,
    TInfo,
    TCalcForm,
    TDetConfigF,
    TElectronicsForm,
    TPMTform,
    TGF,
};

// The part of a window that a request brings up; most windows have only the whole.
enum class WindowPanel {
    Whole,
    AreaResponses,  // the detector view's list of PM area-response files
    // The photons-per-neutron fields that give the primary electrons, or the photons per electron,
    // flashed to show where they are set.
    PrimaryElectronFields,
    PhotonsPerElectronFields,
    CutOffs,  // the main window's cut-off page, its cut-off group flashed
};

// The flags of `a` that are also in `b`.
constexpr Changes commonChanges(Changes a, Changes b) {
    return Changes(static_cast<Change>(a.bits() & b.bits()));
}

class WindowBus {
public:
    // A command changed `changes`: the windows that show any of them show the state again.
    virtual void notify(Changes changes) = 0;
    void showWindow(WindowKey window, WindowPanel panel = WindowPanel::Whole) { bringUp(window, panel); }
    virtual void hideWindow(WindowKey window) = 0;
    // One reconstructed event of a run, painted on the detector view as the run goes.
    virtual void markDetectorPoint(double x, double y) = 0;

    // The exit paths of the main window. mainWindowCloses: false when the main window stays open.
    virtual bool mainWindowCloses() = 0;
    virtual void exitWithoutSaving() = 0;
    virtual void saveParametersAndExit() = 0;

protected:
    ~WindowBus() = default;
    virtual void bringUp(WindowKey window, WindowPanel panel) = 0;
};

// The program's side of a window: which change flags it shows and how it shows them again.
class ProgramWindow {
public:
    explicit ProgramWindow(WindowBus& bus) : bus_(bus) {}
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // Shows the current state; called after commands and at the end of a run.
    virtual void refresh() {}
    // The flags after which this window shows the state again; none for a window that shows no state.
    virtual Changes shows() const { return {}; }
    // Called with the flags of a notification that this window shows; by default the whole window
    // shows the state again.
    virtual void refreshFor(Changes) { refresh(); }
    // Another window asked for this one.
    virtual void bringUp(WindowPanel panel) = 0;

protected:
    ~ProgramWindow() = default;
    WindowBus& bus_;
};

}  // namespace zarp
