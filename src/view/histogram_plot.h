#pragma once
// Histograms of the generator and response tests handed to the graph window.

#include "core/rng.h"
#include "view/graph_state.h"

namespace zarp {

// Hands a histogram to the graph window and shows it. False where the program has no graph window.
bool PlotHistogram(GraphState& graph, const GeneratorHistogram& h);

}  // namespace zarp
