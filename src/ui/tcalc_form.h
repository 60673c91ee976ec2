#pragma once
// "Photons per neutron": the light yield of an event.

#include "ui/satellite_window.h"

namespace zarp {

class TCalcForm : public SatelliteWindow {
    Q_OBJECT
public:
    explicit TCalcForm(RunState& s, QWidget* parent = nullptr);
};

}  // namespace zarp
