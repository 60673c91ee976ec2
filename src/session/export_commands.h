#pragma once
// The picture and map exports of the windows on the whole program state: the save dialog in the
// program's folders, the log line, the map layers of the state's own screen bins and PM table.

#include <optional>
#include <string>

#include "session/run_state.h"
#include "view/map_csv.h"
#include "view/picture_export.h"

namespace zarp {

MapSources mapSourcesOf(const RunState& s);
std::vector<MapLayer> availableMapLayers(const RunState& s);
MapTable eventDensityTable(const RunState& s);
MapTable areaResponseTable(const RunState& s);
MapTable mapLayerTable(const RunState& s, MapLayer layer);

std::optional<std::string> choosePictureExportPath(RunState& s, PictureExportSettings& e,
                                                   const std::string& title, const std::string& filter,
                                                   const std::string& extension, const std::string& baseName);
void logExportedFile(RunState& s, const std::string& what, const std::string& path);

}  // namespace zarp
