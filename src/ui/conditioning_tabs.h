#pragma once
// The signal conditioning on the experimental-data page: the tabs "   Cut-offs   " and "   Gains   "
// and the conversion group of "   Energy   ". Each is a widget of its own that the page places; they
// forward what is typed and clicked to the engine and show its outcome.
//
// The page calls refreshFor() with the changes it is told about (a PM moved to by the graph window's
// range command asks for its distribution), and flashGainWarning() on every change of its tab.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "core/changes.h"
#include "expdata/conditioning.h"
#include "session/run_state.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

class QBoxLayout;

namespace zarp {

// What the three widgets share: the fields and boxes of the conditioning, their commits and refresh.
class ConditioningWidget : public QWidget {
    Q_OBJECT
public:
    // The events of the loaded set's range (the page gives loadedSignalEvents); the commands that read
    // events are disabled without it.
    using EventSource = std::function<SignalEvents()>;

    ConditioningWidget(RunState& s, WindowBus& bus, QWidget* parent);

    // Shows the settings; enabled states follow them.
    virtual void refresh();
    // Settings and parameter files show the state again; the cut-offs tab also draws a due signal
    // distribution when the graph shows the distributions and more than one event is loaded.
    virtual void refreshFor(Changes c);
    void setEventSource(EventSource source);

    NumericEdit* edit(const QString& name) const { return edits_.value(name); }
    QCheckBox* box(const QString& name) const { return boxes_.value(name); }
    QPushButton* button(const QString& name) const { return buttons_.value(name); }

protected:
    NumericEdit* addEdit(QBoxLayout* l, const QString& name);
    QCheckBox* addBox(QBoxLayout* l, const QString& caption, const QString& name);
    QPushButton* addButton(QBoxLayout* l, const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    void choose(const QString& name, int value);
    void changed(Changes c);  // show again, tell the program
    virtual void refreshEnabled();
    bool hasEvents() const { return static_cast<bool>(events_); }
    SignalEvents events() const { return events_ ? events_() : SignalEvents{}; }

    RunState& state_;
    WindowBus& bus_;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> boxes_;
    QMap<QString, QPushButton*> buttons_;
    bool refreshing_ = false;

private:
    EventSource events_;
};

// "   Cut-offs   ": the individual PM cut-offs with the signal distribution of a PM, the window on the
// summed signal with its distribution, the rule for signals <= 0, and the cut-off file.
class CutOffsTab : public ConditioningWidget {
    Q_OBJECT
public:
    CutOffsTab(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    static QString caption() { return "   Cut-offs   "; }
    void refresh() override;
    // Also draws the distribution of a PM moved to (Change::SignalDistribution).
    void refreshFor(Changes c) override;
    QListWidget* lbZeroBehavior() const { return lbZeroBehavior_; }

    void bShowHitsStatClick();
    void bShowSumHitsDistrClick();
    void bSaveCutOffsClick();
    void bLoadCutOffsClick();

protected:
    void refreshEnabled() override;

private:
    QListWidget* lbZeroBehavior_ = nullptr;
};

// "   Gains   ": the estimated relative gains, their editor, display, files, copy and list.
class GainsTab : public ConditioningWidget {
    Q_OBJECT
public:
    GainsTab(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    static QString caption() { return "   Gains   "; }
    QLabel* lGainWarning() const { return lGainWarning_; }
    QGroupBox* setGainsGroup() const { return setGains_; }
    // The page changed its tab: the shown warning flashes red for 100 ms.
    void flashGainWarning();

    void bSaveGainsClick();
    void bLoadGainsClick();
    void bSetGainFactAsMCClick();
    void bOpenGainsClick();
    void bTypeGainsClick();

protected:
    void refreshEnabled() override;

private:
    QLabel* lGainWarning_ = nullptr;
    QGroupBox* setGains_ = nullptr;
};

// The conversion group of "   Energy   ": signals to photoelectrons with the scaler and its estimate.
class EnergyConversionGroup : public ConditioningWidget {
    Q_OBJECT
public:
    EnergyConversionGroup(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    static QString caption() { return "   Energy   "; }

    void bEstimateNormClick();

protected:
    void refreshEnabled() override;
};

}  // namespace zarp
