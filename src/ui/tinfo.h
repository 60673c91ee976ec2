#pragma once
// "Sim": the small information window beside the graph window; it shows the footprint of the proton
// and triton tracks with their average lengths.

#include <QLabel>

#include "ui/satellite_window.h"

namespace zarp {

class TInfo : public SatelliteWindow {
    Q_OBJECT
public:
    TInfo(RunState& s, WindowBus& bus, QWidget* parent = nullptr);

    void refresh() override;
    Changes shows() const override { return Change::Capture; }

    QLabel* picture() const { return picture_; }
    QLabel* protonText() const { return proton_; }
    QLabel* tritonText() const { return triton_; }

private:
    QLabel* picture_ = nullptr;
    QLabel* proton_ = nullptr;
    QLabel* triton_ = nullptr;
};

}  // namespace zarp
