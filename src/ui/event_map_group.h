#pragma once
// The "Visualization " group of the "    Reconstruct events    " tab: the map of the processed events
// on the detector view (bins, minimum count, the four map boxes, the fixed scales, suppression) and the
// group "Overal distribution:" with the energy and chi-square distributions. The rules are the
// engine's; the group forwards the clicks and the typed text and shows the state.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "session/event_map_commands.h"
#include "session/run_state.h"
#include "ui/widgets/numeric_edit.h"
#include "ui/window_bus.h"

namespace zarp {

class EventMapGroup : public QWidget {
    Q_OBJECT
public:
    EventMapGroup(RunState& state, WindowBus& bus, QWidget* parent = nullptr);

    void refresh();
    // Brings a tab of the page to the front by its caption.
    std::function<void(const QString&)> selectTab;

private:
    NumericEdit* addEdit(const QString& name, bool real);
    QCheckBox* addBox(const QString& caption, const QString& name);
    void commit(NumericEdit* e);
    void apply(const MapCommandOutcome& o);

    RunState& state_;
    WindowBus& bus_;
    QGroupBox* gbVisualization_ = nullptr;
    QMap<QString, NumericEdit*> edits_;
    QMap<QString, QCheckBox*> boxes_;
    QLineEdit* eBinSize_ = nullptr;
    QLabel* lMinStatUnit_ = nullptr;
    QPushButton* bOveralEnergy_ = nullptr;
    QPushButton* bOverallError_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace zarp
