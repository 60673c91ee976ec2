#pragma once
// The graph window "GF": the general XY plot of the program.

#include <QImage>
#include <QLabel>

#include "ui/satellite_window.h"

namespace zarp {

class TGF : public SatelliteWindow {
    Q_OBJECT
public:
    explicit TGF(RunState& s, QWidget* parent = nullptr);
    static constexpr int kPictureWidth = 470;
    static constexpr int kPictureHeight = 370;
    const QImage& picture() const { return picture_; }

private:
    QImage picture_;
    QLabel* view_;
};

}  // namespace zarp
