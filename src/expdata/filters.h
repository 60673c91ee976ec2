#pragma once
// The event filters of data processing: the spatial tests (round, square, polygon), the energy and
// chi-square windows, the handling of the filters' shape, activation and polygon controls, and the
// filters file.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "expdata/expdata_settings.h"
#include "expdata/filter_settings.h"

namespace zarp {

// ---- the tests ------------------------------------------------------------------------------------

// Even-odd rule with a ray towards +X; the edge from the last node to the first is taken first. An
// edge counts when y lies in the half-open span of its end points (so a lower edge belongs to the
// inside, an upper one does not). No nodes: false.
inline bool PointInPolygon(int32_t count, const PolygonNode* nodes, int32_t x, int32_t y) {
    bool inside = false;
    if (count <= 0) return false;
    const double px = x, py = y;
    int32_t prev = count - 1;
    for (int32_t j = 0; j < count; prev = j, ++j) {
        const double xa = nodes[prev].X, ya = nodes[prev].Y;
        const double xb = nodes[j].X, yb = nodes[j].Y;
        if ((yb <= py && py < ya) || (ya <= py && py < yb)) {
            const double xc = xb + (xa - xb) * (py - yb) / (ya - yb);
            if (px < xc) inside = !inside;
        }
    }
    return inside;
}

// One spatial filter made ready for a pass: its shape, size and polygon copied once, so the test of
// each event reads nothing else.
struct PreparedSpatialFilter {
    bool active = false;
    FilterShape shape = FilterShape::None;
    double size = 0.0;   // R, um
    double size2 = 0.0;  // R squared
    FilterPolygon polygon;
    // The polygon's extent: no edge spans a y outside [minY, maxY), and no crossing lies right of
    // maxX, so points there are outside without walking the edges (the rounding of a crossing stays
    // far below the margin of 1 um).
    double minY = 0.0, maxY = 0.0, maxX = 0.0;

    // True when the filter is off or (x, y) passes its shape. An active filter without a shape
    // restricts nothing.
    bool passes(double x, double y) const {
        if (!active) return true;
        switch (shape) {
            case FilterShape::Round:
                return x * x + y * y < size2;
            case FilterShape::Square:
                return std::fabs(x) <= size && std::fabs(y) <= size;
            case FilterShape::Polygon: {
                // The nodes are integers: the event is rounded to the micrometre (ties to even). A
                // point beyond the range of the nodes lies outside any polygon they make.
                const double rx = std::nearbyint(x), ry = std::nearbyint(y);
                if (!(std::fabs(rx) <= 2147483647.0 && std::fabs(ry) <= 2147483647.0)) return false;
                if (ry < minY || !(ry < maxY) || rx > maxX + 1.0) return false;
                return PointInPolygon(polygon.Count, polygon.Nodes.data(), static_cast<int32_t>(rx),
                                      static_cast<int32_t>(ry));
            }
            case FilterShape::None:
                break;
        }
        return true;
    }
};

PreparedSpatialFilter prepareSpatialFilter(const SpatialFilterSettings& f);

// All four filters of one pass (processing, iterations), prepared before its first event.
struct EventFilters {
    PreparedSpatialFilter first, second;
    bool energyOn = false;
    double minEnergy = 0.0, maxEnergy = 0.0;
    bool chiSquareOn = false;
    double minChiSquare = 0.0, maxChiSquare = 0.0;

    bool passesFirst(double x, double y) const { return first.passes(x, y); }
    bool passesSecond(double x, double y) const { return second.passes(x, y); }
    bool passesEnergy(double e) const { return !energyOn || (e >= minEnergy && !(e > maxEnergy)); }
    bool passesChiSquare(double chi2) const {
        return !chiSquareOn || (chi2 >= minChiSquare && !(chi2 > maxChiSquare));
    }
};

EventFilters prepareEventFilters(const FilterSettings& f);

// The tests on the settings themselves (single events; a pass prepares EventFilters instead).
bool PassesSpatialFilter(const SpatialFilterSettings& f, double x, double y);
bool PassesEnergyFilter(const FilterSettings& f, double energy);
bool PassesChiSquareFilter(const FilterSettings& f, double chi2);

// ---- the controls ---------------------------------------------------------------------------------

// What a control of the filters did beyond its own setting.
struct FilterOutcome {
    bool resetProcessedData = false;  // the processed events no longer match the filters
    bool flashFirst = false;          // the first filter's "Activate" box flashes red (100 ms)
    bool flashSecond = false;
    std::string message;  // modal message, empty for none

    FilterOutcome& operator|=(const FilterOutcome& o) {
        resetProcessedData |= o.resetProcessedData;
        flashFirst |= o.flashFirst;
        flashSecond |= o.flashSecond;
        if (message.empty()) message = o.message;
        return *this;
    }
};

inline constexpr const char* kPolygonNotDefined = "Polygon is not properly defined!";
inline constexpr const char* kPolygonFull = "Maximum number of points (50) is reached!";
inline constexpr const char* kPolygonCellError = "Error in polygon input! Resetting value";

// Checking one shape clears the other two (None clears all three). With the filter active the
// processed data are reset; choosing a polygon of fewer than 3 nodes then switches the filter off.
FilterOutcome chooseFilterShape(FilterSettings& f, bool firstFilter, FilterShape shape);
// A shape box clicked: checked as chooseFilterShape; unchecked leaves the filter without that shape.
FilterOutcome setFilterShapeBox(FilterSettings& f, bool firstFilter, FilterShape box, bool on);
// "Activate" either way resets the processed data; a polygon filter of fewer than 3 nodes refuses to
// switch on with its message.
FilterOutcome setFilterActive(FilterSettings& f, bool firstFilter, bool on);
// "Clear": no nodes; an active polygon filter is switched off.
FilterOutcome clearFilterPolygon(FilterSettings& f, bool firstFilter);
// "Done": switches the filter on (with the checks of "Activate").
inline FilterOutcome filterDone(FilterSettings& f, bool firstFilter) {
    return setFilterActive(f, firstFilter, true);
}
// A "Define" button: the centre-symmetric ones choose round when neither round nor square is
// chosen, the polygon ones choose the polygon.
FilterOutcome defineFilter(FilterSettings& f, FilterDefine d);
// A click or drag on the detector view in its "Spatial filters" mode at (x, y) um: the size of the
// filter being defined (distance from the centre for round, |x| otherwise) or, on a press, a new node
// of the polygon being defined. `press`: the button went down (a drag only sets sizes).
FilterOutcome filterPointer(FilterSettings& f, double x, double y, bool press);
// "Add node": a node (0, 0) at the end of the polygon.
FilterOutcome addFilterNode(FilterSettings& f, bool firstFilter);
// The toggle of the energy filter: always resets the processed data.
FilterOutcome setEnergyFilter(FilterSettings& f, bool on);
// "Copy \"fixed scale\" range" of either window: the texts of the map's fixed energy (or chi-square)
// scale become the filter's limits.
FilterOutcome copyEnergyScale(FilterSettings& f, const ExpDataSettings& exp);
FilterOutcome copyChiSquareScale(FilterSettings& f, const ExpDataSettings& exp);
// What leaving experimental-data mode does to the filters: both spatial filters and the energy
// filter off; shapes, sizes, nodes and the chi-square filter stay.
void resetFiltersForExperimentalMode(FilterSettings& f);

// Does a change of the polygon of this filter change which events pass?
bool polygonMatters(const SpatialFilterSettings& s);

// A cell of a node table left after editing. row 1.. is node row (row 0 the header), column 1 X and 2
// Y (column 0 the node number). Text that is not an integer gives the cell back `entryText` with
// kPolygonCellError; the nodes are then read back from the table.
struct NodeCellOutcome {
    std::string cellText;  // what the cell shows
    FilterOutcome outcome;
};
NodeCellOutcome commitNodeCell(FilterSettings& f, bool firstFilter, int row, int column,
                               std::string_view text, std::string_view entryText);

// ---- the filters file ---------------------------------------------------------------------------

// The lines of the file, CR LF after each.
std::string filtersFileText(const FilterSettings& f);

// What a filters file says, in file order. A read error leaves the later items empty (`error` says
// what it met); what was read before it is applied.
struct FiltersFileFilter {
    std::optional<std::string> shape;  // the shape code line as text
    std::optional<std::string> size;
    std::optional<FilterPolygon> polygon;  // at most 50 nodes kept; all declared node lines read
    std::optional<bool> active;
};
struct FiltersFile {
    bool formatOk = false;  // the first line is "First filter set:"
    FiltersFileFilter filters[2];
    std::string error;  // empty: the whole file was read
};

inline constexpr const char* kFiltersWrongFormat = "Wrong file format!";

FiltersFile parseFiltersFile(std::string_view text);
// Shape, size, nodes and activation of each filter in turn, through the handling of the clicks.
FilterOutcome applyFiltersFile(FilterSettings& f, const FiltersFile& file);

}  // namespace zarp
