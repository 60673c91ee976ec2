#pragma once
// The detector view "LSform": a top view of the PM plane.

#include <QImage>

#include "ui/satellite_window.h"

namespace zarp {

class TLSform : public SatelliteWindow {
    Q_OBJECT
public:
    explicit TLSform(RunState& s, QWidget* parent = nullptr);
    static constexpr int kStripWidth = 100;  // control strip on the left
    const QImage& picture() const { return picture_; }
    // Redraws every layer into the picture.
    void redraw();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QImage picture_;
};

}  // namespace zarp
