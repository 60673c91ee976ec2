#pragma once
// The "  Experimental data  " page of the main window: its tab control, with the input tab that loads
// PM positions and events (experimental, or the log of a mask simulation), the event range and the
// array properties. The tabs of the later steps of data processing are added to the same control.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>

#include "core/changes.h"
#include "session/experimental_commands.h"
#include "session/run_state.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

namespace zarp {

class CutOffsTab;
class GainsTab;
class EnergyConversionGroup;
class SpatialFiltersTab;
class EnergyFilterGroup;
class ChiSquareFilterTab;
class ProcessTab;
class LrfTab;
class AdaptiveTab;

class ExperimentalPage : public QWidget {
    Q_OBJECT
public:
    ExperimentalPage(RunState& state, WindowBus& bus, QWidget* parent = nullptr);

    // Another tab of the page's tab control (the conditioning, filter and processing tabs).
    int addTab(QWidget* tab, const QString& caption);
    QTabWidget* tabs() const { return pcExpData_; }

    // Shows the settings and the enabled states of the state, on every tab.
    void refresh();
    // The changes the page is told about: settings show again; the PM of the cut-off work moved on
    // (Change::SignalDistribution) draws its distribution.
    void refreshFor(Changes c);

    CutOffsTab* cutOffsTab() const { return cutOffs_; }
    GainsTab* gainsTab() const { return gains_; }
    EnergyConversionGroup* conversionGroup() const { return conversion_; }
    SpatialFiltersTab* spatialFiltersTab() const { return spatial_; }
    EnergyFilterGroup* energyFilterGroup() const { return energyFilter_; }
    ChiSquareFilterTab* chiSquareFilterTab() const { return chiSquare_; }
    ProcessTab* processTab() const { return process_; }
    LrfTab* lrfTab() const { return lrf_; }
    AdaptiveTab* adaptiveTab() const { return adaptive_; }

    // The cut-off tab in front, its cut-offs flashed white for 200 ms.
    void showCutOffs();
    // Called when a load wants the page in front of the main window.
    std::function<void()> showPage;

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* check(const QString& name) const { return checks_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }

private:
    QWidget* buildInputTab();
    // The conditioning and filter tabs after the input tab, reading the loaded events.
    void addProcessingTabs();
    NumericEdit* makeEdit(const QString& name, bool real);
    QCheckBox* makeCheck(const QString& caption, const QString& name);
    QPushButton* makeButton(const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    void choice(const QString& name, int value);
    // What a command asks of the windows, then the refresh of what it changed.
    void finish(const ExpCommandOutcome& o);
    void selectTab(const QString& caption);

    RunState& state_;
    WindowBus& bus_;
    QTabWidget* pcExpData_ = nullptr;
    QProgressBar* pbEvents_ = nullptr;  // the gauge of loads, conditioning passes and Process data
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> checks_;
    QMap<QString, QPushButton*> buttons_;
    QComboBox* cbLoadedArraySymmetry_ = nullptr;
    QLineEdit* eLoadedExpData_ = nullptr;
    QLineEdit* eEventsLoaded_ = nullptr;
    QLabel* lAEresult_ = nullptr;
    QWidget* gbEventRange_ = nullptr;
    CutOffsTab* cutOffs_ = nullptr;
    GainsTab* gains_ = nullptr;
    EnergyConversionGroup* conversion_ = nullptr;
    SpatialFiltersTab* spatial_ = nullptr;
    EnergyFilterGroup* energyFilter_ = nullptr;
    ChiSquareFilterTab* chiSquare_ = nullptr;
    ProcessTab* process_ = nullptr;
    LrfTab* lrf_ = nullptr;
    AdaptiveTab* adaptive_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
