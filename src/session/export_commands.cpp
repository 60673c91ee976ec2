/*
 * Lets the windows export pictures and map tables with the RunState alone: each function picks the
 * needed parts out of the state and hands them to an overload of the same name that does the work.
 * The list of layers and the table of a layer both start from mapSourcesOf, so they see the same
 * inputs.
 */
#include "session/export_commands.h"

namespace zarp {

MapSources mapSourcesOf(const RunState& s) {
    // Only whether any event record exists is passed on here, not the records.
    return MapSources{s.ScreenBins, !s.events.records.empty(), s.detView, s.pm, s.settings.det.cbLoadArea};
}

std::vector<MapLayer> availableMapLayers(const RunState& s) {
    return availableMapLayers(mapSourcesOf(s));
}
MapTable eventDensityTable(const RunState& s) {
    return eventDensityTable(s.ScreenBins, s.detView);
}
MapTable areaResponseTable(const RunState& s) {
    return areaResponseTable(s.pm);
}
MapTable mapLayerTable(const RunState& s, MapLayer layer) {
    return mapLayerTable(mapSourcesOf(s), layer);
}

std::optional<std::string> choosePictureExportPath(RunState& s, PictureExportSettings& e,
                                                   const std::string& title, const std::string& filter,
                                                   const std::string& extension,
                                                   const std::string& baseName) {
    return choosePictureExportPath(*s.host, s.WorkDir, s.ProgramDir, e, title, filter, extension, baseName);
}

void logExportedFile(RunState& s, const std::string& what, const std::string& path) {
    logExportedFile(s.log, what, path);
}

}  // namespace zarp
