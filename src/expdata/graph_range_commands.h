#pragma once
// The graph window and the experimental-data page: the marker lines of the cut-offs and fixed scales,
// and the commands of the popup menus, by which the range between the two ruler markers becomes a PM
// cut-off, the summed-signal window, or a fixed scale.

#include <string>
#include <string_view>
#include <vector>
#include "core/changes.h"
#include "core/host.h"
#include "expdata/expdata_settings.h"
#include "geometry/pm_array.h"
#include "view/graph_model.h"

namespace zarp {

// Vertical marker lines the plot kind asks for, with their columns inside the plot.
std::vector<GraphMarkerLine> graphMarkerLines(const GraphModel& m, std::string_view kind, int cutOffPm,
                                              const ExpDataSettings& exp, const PmArray& pm);

enum class GraphRangeCommand {
    SetCutOff,        // "Set cut-off of this PMT"
    SetCutOffNextPm,  // "Set cut-off and change to the next PMT"
    SetSumCutOffs,    // "Set min and max cut-offs"
    SetSumScale,      // "Set sum signal scale limits"
    SetEnergyScale,   // "Set energy scale limits"
    SetErrorScale,    // "Set error scale limits"
};

struct GraphRangeOutcome {
    bool applied = false;  // settings written: the graph is redrawn
    // Settings of the experimental-data page; SignalDistribution when the next PM's (iPMTNum) is due.
    Changes changes;
};

// Needs a shown ruler (otherwise the command's message, nothing changes). Values are written as text
// with 6 significant digits and read back. cutOffPm: the PM whose distribution the plot shows.
GraphRangeOutcome runGraphRangeCommand(ExpDataSettings& exp, PmArray& pm, Host& host, GraphRangeCommand c,
                                       const GraphModel& m, int cutOffPm);

// The cut-off field of PM iPMTNum as the page shows it: blank while cut-offs are off, "disabled PMT"
// for a disabled PM, the cut-off otherwise.
std::string cutOffFieldText(const ExpDataSettings& exp, const PmArray& pm);

}  // namespace zarp
