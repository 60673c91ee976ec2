#pragma once
// The program: the run state, every window in its creation order, start-up and the exit paths.

#include <QObject>
#include <memory>
#include <string>

#include "core/run_state.h"
#include "ui/run_lock.h"
#include "ui/satellite_windows.h"
#include "ui/talg_form.h"
#include "ui/tcalc_form.h"
#include "ui/tdark_count_f.h"
#include "ui/telectronics_form.h"
#include "ui/tf1.h"
#include "ui/tgf.h"
#include "ui/tlsform.h"

namespace zarp {

class Program : public QObject {
    Q_OBJECT
public:
    // host: the program's QtHost, or a test host. programDir: the folder of the executable.
    Program(Host& host, const std::string& programDir);
    ~Program() override;

    // Shows the detector view, runs the start-up sequence, opens the main window on its detector
    // set-up page. Returns false when start-up had to stop.
    bool start();

    RunState& state() { return state_; }
    Tf1* mainWindow() const { return f1_; }
    TLSform* detectorView() const { return ls_; }
    TGF* graphWindow() const { return gf_; }
    QList<QWidget*> windows() const;
    // Set while the program leaves (quit requested by an exit path).
    bool quitting() const { return quitting_; }

private:
    void onRunBracket(bool running);
    void refreshAll();
    void quit();

    RunState state_;
    RunLock lock_;
    bool quitting_ = false;
    Tf1* f1_;
    TLOGform* log_;
    TLSform* ls_;
    TWaveF* wave_;
    TTableF* table_;
    TDriftForm* drift_;
    TDCform* dc_;
    TAlgForm* alg_;
    TTrackF* track_;
    TScatterF* scatter_;
    TGainsF* gains_;
    TNeutronMaskF* mask_;
    TDarkCountF* dark_;
    TInfo* info_;
    TCalcForm* calc_;
    TDetConfigF* detConfig_;
    TElectronicsForm* electronics_;
    TPMTform* pmt_;
    TGF* gf_;
};

}  // namespace zarp
