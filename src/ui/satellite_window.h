#pragma once
// Base of the program's windows other than the main window: created once at start-up, then only
// hidden and shown.

#include <QWidget>

#include "session/run_state.h"
#include "ui/window_bus.h"

namespace zarp {

class SatelliteWindow : public QWidget, public ProgramWindow {
    Q_OBJECT
public:
    SatelliteWindow(RunState& state, WindowBus& bus, const QString& className, const QString& caption,
                    QWidget* parent = nullptr)
        : QWidget(parent, Qt::Window), ProgramWindow(bus), state_(state) {
        setObjectName(className);
        setWindowTitle(caption);
    }
    void bringUp(WindowPanel) override {
        show();
        raise();
    }

protected:
    RunState& state_;
};

}  // namespace zarp
