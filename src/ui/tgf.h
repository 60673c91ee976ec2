#pragma once
// The graph window "GF": the general XY plot of the program, with its ruler, zoom, locked axes, two
// overlays, the scatter density picture, popup range commands, clones and exports.
//
// Plotting from other code (the main instance; also through RunState::graph.plotter):
//   state.graph.GraphKind = "Cut-off";   // and BarMode, CutOffPm where needed
//   gf->DrawArrays(X, Y, N, Xmin, Xmax, Ymin, Ymax, "PMT hits", "ln(Counts)");
//   gf->DrawArraysAdd(X2, Y2, N2, 0xFF0000 /* 0xRRGGBB */, 5 /* marker size, px */);
//   gf->RedrawGraph();                   // after a cut-off or scale limit changed
// X and Y are any contiguous double arrays (std::vector, std::array, C arrays); they are copied.

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <array>

#include "expdata/graph_range_commands.h"
#include "session/export_commands.h"
#include "ui/satellite_window.h"
#include "ui/widgets/numeric_edit.h"
#include "view/graph_model.h"
#include "view/graph_state.h"

namespace zarp {

class GraphCanvas;
class NotePanel;

class TGF : public SatelliteWindow, public GraphPlotter {
    Q_OBJECT
public:
    // The program's main graph window; registers itself as the run state's plotter.
    TGF(RunState& s, WindowBus& bus, QWidget* parent = nullptr);
    ~TGF() override;

    static constexpr int kPictureWidth = graph_geom::kPictureWidth;
    static constexpr int kPictureHeight = graph_geom::kPictureHeight;
    static constexpr int kHeightPanelShown = 511;
    static constexpr int kHeightPanelHidden = 421;

    // GraphPlotter
    void DrawArrays(std::span<const double> X, std::span<const double> Y, int N, double Xmin, double Xmax,
                    double Ymin, double Ymax, const std::string& XCaption,
                    const std::string& YCaption) override;
    void DrawArraysAdd(std::span<const double> X, std::span<const double> Y, int N, uint32_t Color,
                       uint8_t MarkerSize) override;
    void RedrawGraph() override;
    bool graphVisible() const override { return isVisible(); }
    void showGraph() override;

    // A parameter file read closes the window.
    Changes shows() const override { return Change::ParameterFile; }
    void refreshFor(Changes) override { hide(); }

    // Steps of RedrawGraph: ticks, labels and caption of one axis into the picture.
    void DrawXAxis();
    void DrawYAxis();

    // GraphKind, BarMode, CutOffPm: the run state's for the main window, a copy of its own in a clone.
    GraphState& graphState() { return clone_ ? cloneGraph_ : state_.graph; }
    const GraphModel& model() const { return model_; }
    const QImage& picture() const { return picture_; }
    bool isClone() const { return clone_; }
    QString name() const { return name_; }

    // "Clone": a copy of the whole drawing state in a window of its own (child of this one).
    TGF* bFixCloneClick();
    void bZoomClick();
    void bCopySettingsClick();
    void bPasteSettingsClick();
    void ShowHideClick();
    void miMeasureOFFClick();
    void exportImage(bool jpeg);  // "Export  image (.jpg)" / "Export image (.bmp)"
    void miExportAsciiClick();
    // "Save as PNG / SVG / PDF...": the picture as on the screen (with the ruler), at the export size,
    // into the file the save dialog gives.
    bool savePicture(PictureFormat f);
    void miExportSizeClick();  // "Size and resolution..."
    // The picture as the window shows it, drawn by `p` at `scale` device pixels per picture pixel.
    void paintScreenPicture(QPainter& p, double scale) const;
    void runRangeCommand(GraphRangeCommand c);
    bool scalePanelShown() const { return panelShown_; }

    // The popup of the current plot kind (null: none).
    QMenu* currentPopup() const { return popup_; }
    QAction* action(const QString& objectName) const;

    // Mouse on the picture, in picture pixels (the canvas forwards here; tests call them directly).
    void pictureMouseDown(Qt::MouseButton b, QPoint p);
    void pictureMouseMove(QPoint p);
    void pictureMouseUp(Qt::MouseButton b, QPoint p);

protected:
    void closeEvent(QCloseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TGF(RunState& s, TGF& source, const QString& name);  // a clone
    void build();
    void buildMenus();
    void buildPanel();
    NumericEdit* axisEdit(AxisField f) const { return edits_[static_cast<size_t>(f)]; }
    void writeEdit(AxisField f, const QString& text);
    void writeAllEdits(bool shortest);
    void setLockBox(QCheckBox* box, bool checked);
    void axisEditTyped(AxisField f);
    void axisEditChanged(AxisField f);
    void axisEditCommit(AxisField f);
    bool applyAxisEdit(AxisField f);  // false: refused, the field was reset
    void lockBoxToggled(bool xAxis, bool checked);
    void axesChanged();  // redraw, or re-run the scatter command that made the plot
    void updatePopup();
    void repaintPicture();
    void showPopup(QPoint global);

    bool clone_ = false;
    QString name_;
    GraphState cloneGraph_;
    GraphModel model_;
    QImage picture_;
    int cloneCount_ = 0;

    QMenuBar* menuGF_ = nullptr;
    GraphCanvas* canvas_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* Panel1_ = nullptr;
    QLabel* heading_ = nullptr;
    QCheckBox* cbXlock_ = nullptr;
    QCheckBox* cbYlock_ = nullptr;
    std::array<NumericEdit*, 8> edits_{};
    std::array<bool, 8> typing_{};
    QPushButton* bZoom_ = nullptr;
    QPushButton* bCopySettings_ = nullptr;
    QPushButton* bPasteSettings_ = nullptr;
    QPushButton* bFixClone_ = nullptr;
    NotePanel* pNote_ = nullptr;
    QAction* ShowHide_ = nullptr;
    QMenu* pumCutOff_ = nullptr;
    QMenu* pumSumCutOff_ = nullptr;
    QMenu* pumEnergy_ = nullptr;
    QMenu* pumError_ = nullptr;
    QMenu* popup_ = nullptr;
    bool panelShown_ = true;
    bool writing_ = false;   // the window writes its own fields: no apply
    bool applying_ = false;  // an apply is running: re-entrant applies are ignored
    QString savedCaption_;
};

}  // namespace zarp
