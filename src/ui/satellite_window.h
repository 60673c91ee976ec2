#pragma once
// Base of the program's windows other than the main window: created once at start-up, then only
// hidden and shown.

#include <QWidget>

#include "core/run_state.h"

namespace zarp {

class SatelliteWindow : public QWidget {
    Q_OBJECT
public:
    SatelliteWindow(RunState& state, const QString& className, const QString& caption,
                    QWidget* parent = nullptr)
        : QWidget(parent, Qt::Window), state_(state) {
        setObjectName(className);
        setWindowTitle(caption);
    }
    // Shows the current state; called after commands and at the end of a run.
    virtual void refresh() {}

protected:
    RunState& state_;
};

}  // namespace zarp
