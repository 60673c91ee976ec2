#pragma once
// Satellite windows that show only their caption so far; each moves into a file of its own when its
// contents are built.

#include "ui/satellite_window.h"

namespace zarp {

#define ZARP_SIMPLE_WINDOW(Name, Caption)                            \
    class Name : public SatelliteWindow {                            \
    public:                                                          \
        Name(RunState& s, WindowBus& bus, QWidget* parent = nullptr) \
            : SatelliteWindow(s, bus, #Name, Caption, parent) {      \
            resize(400, 300);                                        \
        }                                                            \
    };

ZARP_SIMPLE_WINDOW(TLOGform, "Exp_data log")
ZARP_SIMPLE_WINDOW(TScatterF, "ScatterPlot")
ZARP_SIMPLE_WINDOW(TDetConfigF, "Detector configuration")

#undef ZARP_SIMPLE_WINDOW

}  // namespace zarp
