#pragma once
// The detector view "LSform": a top view of the PM plane drawn to scale, with the mouse modes that
// place the source, edit PMs and measure.

#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "session/export_commands.h"
#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"
#include "view/detector_view_geometry.h"
#include "view/detector_view_tools.h"

namespace zarp {

class ModeButton;
class DetectorCanvas;

class TLSform : public SatelliteWindow {
    Q_OBJECT
public:
    TLSform(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    static constexpr int kStripWidth = 100;  // control strip on the left
    const QImage& picture() const { return picture_; }
    // Recomputes the generated array and the active PMs, then redraws every layer into the picture.
    // Suppressed while a parameter file is being read; the loader calls redrawForLoader.
    void redraw();
    void redrawForLoader();
    // A reconstructed event of a run, as it goes: an aqua 3 x 3 square painted into the picture.
    void markPoint(double x, double y);
    void refresh() override;
    // Notified of the changes that the picture draws; a request for the area-response panel switches
    // to that mode.
    Changes shows() const override { return Change::DetectorView; }
    // The mode may have been chosen elsewhere (the filters' "Define" buttons): the strip follows.
    void refreshFor(Changes) override {
        refresh();
        redraw();
    }
    void bringUp(WindowPanel panel) override;

    // The picture with the ruler and the measuring box drawn into it, as exported.
    QImage composedPicture() const;
    void chooseMode(ViewMode mode);
    void exportPlot();
    // "Save as": the view as on the screen (layers, colour bar, ruler, measuring box) as PNG, SVG or
    // PDF at the export size, or one of its map layers as a CSV table, into the file the save dialog
    // gives.
    bool savePicture(PictureFormat f);
    bool saveMapCsv(MapLayer layer);
    // The picture with its overlays, drawn by `p` at `scale` device pixels per picture pixel.
    void paintScreenPicture(QPainter& p, double scale) const;
    void showDistribution(bool alongX);

    // Mouse handling of the picture, in picture pixels (public for the canvas and for tests).
    void picturePressed(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m);
    void pictureMoved(QPoint p, Qt::MouseButtons b);
    void pictureReleased(QPoint p, Qt::MouseButton b);
    void pictureDoubleClicked(QPoint p);
    void pictureWheel(int notches, Qt::KeyboardModifiers m, Qt::MouseButtons b);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildStrip();
    void buildMenu();
    void buildCrlbMenu();
    void buildAreaPanel(QVBoxLayout* strip);  // list of area-response files, shown in that mode
    void settingsChanged();  // settings of other windows changed here (source, bounds, gains, Sim #)
    void applyZoomText();
    void applyBinsText();
    void commitField(NumericEdit* e);  // through the view's field table; shows the message
    void applyAngle(double a);
    ViewTransform transform() const;
    ViewPoint micronsAt(QPoint p) const;
    // A press or drag in the "Spatial filters" mode: the size or a node of the filter being defined.
    void filterPointer(ViewPoint at, bool press);

    QImage picture_;
    QWidget* strip_ = nullptr;
    DetectorCanvas* canvas_ = nullptr;
    NumericEdit* seMagni_ = nullptr;
    QSlider* tbMagni_ = nullptr;
    NumericEdit* iScreenBins_ = nullptr;
    QPushButton* bExport_ = nullptr;
    QPushButton* bSaveAs_ = nullptr;
    QCheckBox* cbJPG_ = nullptr;
    QCheckBox* cbBMP_ = nullptr;
    QCheckBox* cbLock_ = nullptr;
    QWidget* pSelectionBoxRotation_ = nullptr;
    NumericEdit* iAngle_ = nullptr;
    NumericEdit* iBins_ = nullptr;
    QMenu* pumPMTf_ = nullptr;
    QWidget* pAreaResponses_ = nullptr;
    QListWidget* lbPMTlist_ = nullptr;
    QPushButton* bMinMax_ = nullptr;
    QCheckBox* cbRotate_ = nullptr;
    QAction* showPmtNums_ = nullptr;
    QMap<ViewMode, ModeButton*> modeButtons_;
    QMap<ViewMode, QAction*> modeItems_;
    bool refreshing_ = false;

    // Drag state of the current mouse gesture.
    enum class Drag { None, Pan, RulerNew, RulerMove, BoxNew, BoxMove, BoxCorner, Area, Filter, Mask };
    Drag drag_ = Drag::None;
    QPoint dragLast_;
    ViewPoint dragStart_, dragFixed_;
    QSize lastSize_;
    ViewPoint menuPoint_;  // where the popup menu was opened, in micrometres
};

}  // namespace zarp
