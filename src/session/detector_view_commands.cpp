/*
 * Applies mouse actions in the detector view to the program state. Source and area positions go
 * through the main window's field commits, so they obey the same rules as typed values, while
 * gains and PM flags are written directly into the PM table. A PM is found from the point by pmAt,
 * where 0 means none was hit. The returned flag tells the caller whether to redraw.
 */
#include "session/detector_view_commands.h"

#include <vector>

#include "core/text_format.h"
#include "session/experimental_commands.h"
#include "session/main_fields.h"
#include "view/detector_view_actions.h"
#include "view/detector_view_geometry.h"
#include "view/detector_view_tools.h"

namespace zarp {

namespace {
bool commitInt(RunState& s, const char* control, int32_t v) {
    const CommitOutcome o = commitField(s, control, std::to_string(v));
    // A click that lands on the value already stored reports false, as does a refused one.
    return o.accepted && o.changed;
}
}  // namespace

bool placePointSource(RunState& s, double x, double y) {
    // Both commits run before the results are combined; joined directly with ||, a changed X would
    // skip the Y commit.
    const bool a = commitInt(s, "iSH", roundTo100(x));
    const bool b = commitInt(s, "iSV", roundTo100(y));
    return a || b;
}

bool centrePointSource(RunState& s) {
    const bool a = commitInt(s, "iSH", 0);
    const bool b = commitInt(s, "iSV", 0);
    return a || b;
}

bool setAreaCorner(RunState& s, double x, double y, bool first) {
    const bool a = commitInt(s, first ? "iXfrom" : "iXto", roundTo100(x));
    const bool b = commitInt(s, first ? "iYfrom" : "iYto", roundTo100(y));
    // The release of the drag completes the area the scan runs over.
    if (!first) s.scan.areaSelected = true;
    return a || b;
}

bool editGainAt(RunState& s, double x, double y) {
    const int n = pmAt(s.pm, s.settings.det, x, y);
    if (n == 0) return false;
    s.settings.det.cbShowModGains = true;
    const bool estimated = !s.flags.SimulationMode;
    // A reference, so the assignment below reaches whichever gain table the mode selected.
    double& gain = estimated ? s.pm.EstimatedGain[n] : s.pm.Gain[n];
    const auto typed =
        s.host->inputNumber("Gain factor of this PMT", "Please enter the new value", gainInputText(gain));
    if (!typed) return true;  // the gain display was switched on
    const auto v = parseReal(*typed);
    // Written as !(v > 0) so that NaN is refused along with zero and negative numbers.
    if (!v || !(*v > 0.0) || !pmGainInRange(*v)) {
        s.host->message("Ivalid input in gain value!");
        return true;
    }
    if (*v != gain) {
        gain = *v;
        if (!estimated) InvalidateResults(s);
    }
    return true;
}

bool toggleDisabledAt(RunState& s, double x, double y) {
    const int n = pmAt(s.pm, s.settings.det, x, y);
    if (n == 0) return false;
    PmArray& pm = s.pm;
    // Loaded data: the click selects the PM for processing or takes it out.
    if (ExperimentalModeOn(s)) {
        // A disabled PM keeps its Active flag, yet the processed data are reset either way.
        if (!pm.Disabled[n]) pm.Active[n] = !pm.Active[n];
        ResetProcessedData(s);
        return true;
    }
    pm.Disabled[n] = !pm.Disabled[n];
    if (pm.Disabled[n]) pm.AreaFile[n] = -1;
    // Recounted from the flags over PMs 1 to Count rather than stepped: flags 0, 1, 1 give 2.
    pm.DisabledCount = 0;
    for (int i = 1; i <= pm.Count; ++i) pm.DisabledCount += pm.Disabled[i];
    InvalidateResults(s);
    return true;
}

bool showRegisteredDistribution(RunState& s, bool alongX) {
    const auto& records = s.events.records;
    std::vector<double> xs, ys;
    xs.reserve(records.size());
    ys.reserve(records.size());
    for (const TOneEvent& e : records) {
        xs.push_back(e.X);
        ys.push_back(e.Y);
    }
    // Refers to the storage of xs and ys, which must stay alive and unresized until the drawing
    // call returns.
    const ViewEvents events{xs.data(), ys.data(), static_cast<int>(records.size())};
    return showBoxDistribution(s.detView, events, s.graph, *s.host, alongX);
}

}  // namespace zarp
