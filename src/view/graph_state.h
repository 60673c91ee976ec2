#pragma once
// What the graph window keeps that the engine reads or writes: the kind of the plot the callers set
// before drawing, the shared scatter picture, the copied axis settings, and the plotting interface
// through which engine commands hand their arrays to the graph window.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/picture_export_settings.h"

namespace zarp {

// The graph window as the engine sees it (the program's main graph window implements it).
// Arrays are copied; N larger than an array is cut to the array's size. Colours are 0xRRGGBB.
class GraphPlotter {
public:
    virtual ~GraphPlotter() = default;
    // Sets the main series (at most 4000 points) and the data limits used by the auto axes, removes
    // the overlays and redraws.
    virtual void DrawArrays(std::span<const double> X, std::span<const double> Y, int N, double Xmin,
                            double Xmax, double Ymin, double Ymax, const std::string& XCaption,
                            const std::string& YCaption) = 0;
    // Adds an overlay of squares (MarkerSize pixels): the first call after DrawArrays fills slot 1,
    // every further call slot 2.
    virtual void DrawArraysAdd(std::span<const double> X, std::span<const double> Y, int N, uint32_t Color,
                               uint8_t MarkerSize) = 0;
    // Redraws from the stored state, e.g. after a cut-off or scale limit changed.
    virtual void RedrawGraph() = 0;
    virtual bool graphVisible() const = 0;
    virtual void showGraph() = 0;
};

// The density picture of the scatter plots, in plot-area pixels: column 0 = X start, row 0 = Y stop.
struct ScatterPicture {
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 300;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0xFFFFFF);  // 0xRRGGBB
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
};

// Axis settings copied in one graph window and pasted into another.
struct GraphSettingsStore {
    double XStart = 0.0, YStart = 0.0, XStop = 1.0, YStop = 1.0;
    double XStep = 1.0, YStep = 1.0, XFirstTick = 0.0, YFirstTick = 0.0;
    bool filled = false;
};

// Kinds of plot with a behaviour of their own; every other value is a plain label.
namespace graph_kind {
inline constexpr const char* kCutOff = "Cut-off";
inline constexpr const char* kSumCutOff = "SumCutOff";
inline constexpr const char* kEnergyTotal = "EnergyTotal";
inline constexpr const char* kErrorTotal = "ErrorTotal";
inline constexpr const char* kScatterSpread = "Scatter Spread";
inline constexpr const char* kScatterSpreadIndividual = "Scatter Spread Individual";
inline constexpr const char* kScatterEnergies = "Scatter energies";
}  // namespace graph_kind

struct GraphState {
    // Set by the caller just before DrawArrays; cleared when the graph window closes.
    std::string GraphKind;
    bool BarMode = false;  // draw the next main series as bars (callers reset it after the call)
    int CutOffPm = 1;      // 1-based PM whose signal distribution is shown (kind "Cut-off")

    // The main graph window's current X scale, mirrored at each redraw.
    double XStart = 0.0;
    double XStop = 1.0;

    ScatterPicture ScatterImage;
    GraphSettingsStore SettingsStore;
    // PNG, SVG and PDF exports of every graph window (the main one and its clones).
    PictureExportSettings exports;

    // The program's main graph window; null where there is none (engine tests).
    GraphPlotter* plotter = nullptr;
};

}  // namespace zarp
