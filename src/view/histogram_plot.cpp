/*
 * Hands a finished histogram to the graph window, setting the plot kind before the draw and
 * showing the window last.
 */
#include "view/histogram_plot.h"

namespace zarp {

bool PlotHistogram(GraphState& graph, const GeneratorHistogram& h) {
    if (!graph.plotter) return false;
    graph.GraphKind = h.kind;
    graph.plotter->DrawArrays(h.x, h.y, static_cast<int>(h.x.size()), h.xmin, h.xmax, h.ymin, h.ymax,
                              h.xCaption, h.yCaption);
    graph.plotter->showGraph();
    return true;
}

}  // namespace zarp
