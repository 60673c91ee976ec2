/*
 * Carries out the filter controls on the program state. A click changes the filter settings
 * through a rule function, and settle turns the outcome of that function into a message for the
 * user and a result naming the windows to refresh. The file commands end in the same place: a
 * loaded file is applied to the settings and settled like a click. Drawing goes the other way,
 * with filterLayers reading the settings and the view mode without changing them.
 */
#include "session/filter_commands.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "view/detector_view_actions.h"

namespace zarp {

namespace {

constexpr const char* kFiltersDialogFilter = "Data file|*.dat|All files|*.*";

// The message is shown before the result is returned, so callers need not handle it. ProcessedData
// comes on top of `shown` only when the outcome asks for a reset; `shown` itself names what is
// refreshed in every case.
FilterCommandResult settle(RunState& s, const FilterOutcome& o,
                           Changes shown = Change::Settings | Change::DetectorView) {
    if (!o.message.empty()) s.host->message(o.message);
    FilterCommandResult r;
    r.changes = shown;
    if (o.resetProcessedData) r.changes |= Change::ProcessedData;
    r.flashFirst = o.flashFirst;
    r.flashSecond = o.flashSecond;
    return r;
}

}  // namespace

FilterCommandResult FilterShapeClick(RunState& s, bool firstFilter, FilterShape shape, bool on) {
    return settle(s, setFilterShapeBox(s.settings.filters, firstFilter, shape, on));
}

FilterCommandResult FilterActivateClick(RunState& s, bool firstFilter, bool on) {
    return settle(s, setFilterActive(s.settings.filters, firstFilter, on));
}

FilterCommandResult FilterClearClick(RunState& s, bool firstFilter) {
    return settle(s, clearFilterPolygon(s.settings.filters, firstFilter));
}

FilterCommandResult FilterDoneClick(RunState& s, bool firstFilter) {
    return settle(s, filterDone(s.settings.filters, firstFilter));
}

FilterCommandResult FilterDefineClick(RunState& s, FilterDefine d) {
    const FilterOutcome o = defineFilter(s.settings.filters, d);
    if (d != FilterDefine::None) chooseViewMode(s.detView, s.settings.det, ViewMode::SpatialFilter);
    return settle(s, o);
}

FilterCommandResult FilterViewPointer(RunState& s, double x, double y, bool press) {
    // In other view modes the pointer leaves the polygons and centres alone, and the empty result
    // refreshes nothing.
    if (s.detView.mode != ViewMode::SpatialFilter) return {};
    return settle(s, filterPointer(s.settings.filters, x, y, press));
}

FilterCommandResult FilterAddNodeClick(RunState& s, bool firstFilter) {
    return settle(s, addFilterNode(s.settings.filters, firstFilter));
}

std::string FilterNodeCellCommit(RunState& s, bool firstFilter, int row, int column, std::string_view text,
                                 std::string_view entryText, FilterCommandResult& result) {
    NodeCellOutcome c = commitNodeCell(s.settings.filters, firstFilter, row, column, text, entryText);
    // The return value is taken by the cell text, so the refresh result goes out through the
    // parameter, replacing what the caller had in it.
    result = settle(s, c.outcome);
    return c.cellText;
}

FilterCommandResult EnergyFilterClick(RunState& s, bool on) {
    // Settings alone replaces the default pair, so this click does not ask for a redraw of the
    // detector view.
    return settle(s, setEnergyFilter(s.settings.filters, on), Change::Settings);
}

FilterCommandResult ChiSquareFilterClick(RunState& s, bool on) {
    s.settings.filters.cbActivateErrorFilter = on;
    // The empty outcome requests no reset, so events already processed stay as they are when this
    // box changes.
    return settle(s, {}, Change::Settings);
}

FilterCommandResult CopyEnergyScaleClick(RunState& s) {
    return settle(s, copyEnergyScale(s.settings.filters, s.settings.exp), Change::Settings);
}

FilterCommandResult CopyChiSquareScaleClick(RunState& s) {
    return settle(s, copyChiSquareScale(s.settings.filters, s.settings.exp), Change::Settings);
}

bool SaveFiltersFile(RunState& s, const std::string& path) {
    // An empty string from saveFile means success; any other text is the reason shown to the user.
    if (const std::string why = saveFile(path, filtersFileText(s.settings.filters)); !why.empty()) {
        s.host->message("I/O error: cannot write file " + path + ": " + why);
        return false;
    }
    return true;
}

bool SaveFiltersClick(RunState& s) {
    FileDialogRequest r;
    r.title = "Save spatial filters";
    r.filter = kFiltersDialogFilter;
    r.defaultExt = "dat";
    r.initialDir = s.ProgramDir;
    const auto path = s.host->saveFileDialog(r);
    // A cancelled dialog returns false just as a failed write does, but without a message.
    if (!path) return false;
    return SaveFiltersFile(s, *path);
}

FilterCommandResult LoadFiltersFile(RunState& s, const std::string& path) {
    // A filters file is a few hundred bytes.
    std::string why;
    const auto text = readRegularFile(path, kMiB, why);
    if (!text) {
        s.host->message("I/O error: cannot read file " + path + ": " + why);
        return {};
    }
    const FiltersFile file = parseFiltersFile(*text);
    FilterCommandResult r = settle(s, applyFiltersFile(s.settings.filters, file));
    // What was read before a broken line stays applied; the break itself is reported.
    if (file.formatOk && !file.error.empty()) s.host->message("I/O error: " + file.error + " in " + path);
    // With an unrecognised format no window is asked to refresh and the I/O message above is held
    // back. The flash flags in the result are left as settle set them.
    if (!file.formatOk) r.changes = {};
    return r;
}

FilterCommandResult LoadFiltersClick(RunState& s) {
    FileDialogRequest r;
    r.title = "Load filters";
    r.filter = kFiltersDialogFilter;
    r.defaultExt = "dat";
    r.initialDir = s.ProgramDir;
    const auto path = s.host->openFileDialog(r);
    if (!path) return {};
    return LoadFiltersFile(s, *path);
}

std::vector<FilterLayer> filterLayers(const RunState& s) {
    std::vector<FilterLayer> layers;
    const FilterSettings& f = s.settings.filters;
    const bool defining = s.detView.mode == ViewMode::SpatialFilter;
    for (int k = 0; k < 2; ++k) {
        const bool firstFilter = k == 0;
        const SpatialFilterSettings& sf = f.filter(firstFilter);
        // Each filter answers only to its own two define modes. With PolygonCoG being defined, the
        // first filter is drawn even if inactive, while the second still needs its Activate box or
        // the open filter tab.
        const bool beingDefined =
            defining &&
            (firstFilter ? f.defining == FilterDefine::CentreCoG || f.defining == FilterDefine::PolygonCoG
                         : f.defining == FilterDefine::CentreML || f.defining == FilterDefine::PolygonML);
        if (!sf.Activate && !s.detView.mainOnFilters && !beingDefined) continue;
        FilterLayer l;
        l.first = firstFilter;
        l.active = sf.Activate;
        l.size = sf.Size.value;
        switch (sf.shape()) {
            case FilterShape::Round:
                l.kind = FilterLayer::Kind::Circle;
                break;
            case FilterShape::Square:
                l.kind = FilterLayer::Kind::Square;
                break;
            case FilterShape::Polygon:
                l.kind = FilterLayer::Kind::Polygon;
                // Nodes.Count decides how many entries are in use, so a Count of 4 copies Nodes[0]
                // to Nodes[3] and a Count of 0 yields a polygon layer without points.
                for (int32_t i = 0; i < sf.Nodes.Count; ++i) {
                    const PolygonNode& n = sf.Nodes.Nodes[static_cast<size_t>(i)];
                    l.nodes.push_back(ViewPoint{static_cast<double>(n.X), static_cast<double>(n.Y)});
                }
                break;
            case FilterShape::None:
                // This continues the loop over the filters, not the switch: a filter without a
                // shape adds no layer, even when it is active.
                continue;
        }
        layers.push_back(std::move(l));
    }
    return layers;
}

}  // namespace zarp
