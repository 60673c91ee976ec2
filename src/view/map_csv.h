#pragma once
// The map layers of the detector view as tables: the binned density of the registered events and the
// area-response maps of the PMs, one row per bin with its position in detector micrometres, and the
// CSV file they are saved in.

#include <string>
#include <vector>

#include "geometry/detector_settings.h"
#include "geometry/pm_array.h"
#include "view/detector_view_state.h"
#include "view/screen_bins.h"

namespace zarp {

enum class MapLayer { EventDensity, AreaResponse };

struct MapTable {
    std::vector<std::string> columns;  // names with their units, the CSV header
    std::vector<double> values;        // row by row, columns.size() values per row
    size_t rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
    double at(size_t row, size_t column) const { return values[row * columns.size() + column]; }
};

// What the map layers are made of: the screen bins and whether events are registered, the view's
// zoom and pan, the PM table and whether area maps are switched on.
struct MapSources {
    const ScreenBinCounts& bins;
    bool eventsRegistered;
    const DetectorViewState& view;
    const PmArray& pm;
    bool areaMapsOn;  // cbLoadArea
};

// The layers that have data to save now: the event density once its screen bins exist and events
// are registered, the area maps while they are shown on at least one enabled PM.
std::vector<MapLayer> availableMapLayers(const MapSources& m);

// Every screen bin of the event density, row by row from the top-left of the picture: the centre of
// the bin in detector micrometres under the current zoom and pan, and its event count. Bins below
// the display threshold are included; the threshold only hides them on the screen.
MapTable eventDensityTable(const ScreenBinCounts& b, const DetectorViewState& v);

// Every 1 mm cell of the area maps shown (enabled PMs with an area file), PM by PM: the PM number,
// the cell centre in detector micrometres as the view draws it, and the relative sensitivity.
MapTable areaResponseTable(const PmArray& pm);

MapTable mapLayerTable(const MapSources& m, MapLayer layer);
// "events" / "area" for file names, and the words the menu and the log use.
const char* mapLayerFileStem(MapLayer layer);
const char* mapLayerTitle(MapLayer layer);

// A header line with the column names, then one line per row; numbers in their shortest form that
// reads back to the same double. CR LF line ends.
bool writeMapCsv(const std::string& path, const MapTable& table);

}  // namespace zarp
