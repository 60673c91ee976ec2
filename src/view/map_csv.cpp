/*
 * Builds tables from the detector view's map layers and writes them as CSV. availableMapLayers
 * tells which layers have data, mapLayerTable picks the builder for one of them, and writeMapCsv
 * saves the result. Both builders append values row by row in the order of their column names, and
 * the writer relies on that to place its line ends.
 */
#include "view/map_csv.h"

#include <charconv>
#include <cstdio>

#include "core/file_io.h"

namespace zarp {

namespace {

// Shared by the layer list and the table builder, so the area layer is offered exactly when its
// table would get rows from some PM.
bool areaMapShown(const PmArray& pm, int i) {
    return pm.AreaFile[i] == 1 && !pm.Disabled[i];
}

}  // namespace

std::vector<MapLayer> availableMapLayers(const MapSources& m) {
    std::vector<MapLayer> layers;
    if (m.bins.created && m.eventsRegistered) layers.push_back(MapLayer::EventDensity);
    if (m.areaMapsOn) {
        for (int i = 1; i <= m.pm.Count; ++i)
            if (areaMapShown(m.pm, i)) {
                layers.push_back(MapLayer::AreaResponse);
                break;
            }
    }
    return layers;
}

MapTable eventDensityTable(const ScreenBinCounts& b, const DetectorViewState& v) {
    MapTable t;
    t.columns = {"x (um)", "y (um)", "events"};
    if (!b.created) return t;
    // Picture pixel p shows the detector point (p - centre) / scale; a bin covers pixels
    // k * bin .. k * bin + bin - 1, so its centre lies half a bin less half a pixel past its first.
    const double umPerPixel = 1000.0 / (0.2 * v.seMagni);
    const double cx = v.pictureWidth / 2 + v.panX, cy = v.pictureHeight / 2 + v.panY;
    // For a bin of 4 pixels this is 1.5, the middle of pixels 0 to 3; for a bin of 1 it is 0.
    const double half = (b.bin - 1) / 2.0;
    t.values.reserve(static_cast<size_t>(b.nx) * b.ny * 3);
    for (int by = 0; by < b.ny; ++by)
        for (int bx = 0; bx < b.nx; ++bx) {
            t.values.push_back((bx * b.bin + half - cx) * umPerPixel);
            t.values.push_back((by * b.bin + half - cy) * umPerPixel);
            t.values.push_back(b.counts[static_cast<size_t>(bx + by * b.nx)]);
        }
    return t;
}

MapTable areaResponseTable(const PmArray& pm) {
    MapTable t;
    t.columns = {"pm", "x (um)", "y (um)", "relative sensitivity"};
    // The cell with this column and row lies on the PM's centre; the others are offset from it in
    // steps of 1000 um.
    constexpr int kCentre = kAreaMapSide / 2;
    for (int i = 1; i <= pm.Count; ++i) {
        if (!areaMapShown(pm, i)) continue;
        for (int row = 0; row < kAreaMapSide; ++row)
            for (int col = 0; col < kAreaMapSide; ++col) {
                t.values.push_back(i);
                t.values.push_back(pm.X[i] + (col - kCentre) * 1000.0);
                t.values.push_back(pm.Y[i] + (row - kCentre) * 1000.0);
                t.values.push_back(pm.AreaMaps[i].at(col, row));
            }
    }
    return t;
}

MapTable mapLayerTable(const MapSources& m, MapLayer layer) {
    return layer == MapLayer::EventDensity ? eventDensityTable(m.bins, m.view) : areaResponseTable(m.pm);
}

const char* mapLayerFileStem(MapLayer layer) {
    return layer == MapLayer::EventDensity ? "events" : "area";
}

const char* mapLayerTitle(MapLayer layer) {
    return layer == MapLayer::EventDensity ? "Event density map" : "Area response maps";
}

bool writeMapCsv(const std::string& path, const MapTable& table) {
    std::string text;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        if (c > 0) text += ',';
        text += table.columns[c];
    }
    text += "\r\n";
    char buf[32];
    const size_t n = table.columns.size();
    for (size_t i = 0; i < table.values.size(); ++i) {
        // 32 bytes hold any double in shortest form, which takes at most 24 characters, so the
        // result's error code needs no check.
        const auto r = std::to_chars(buf, buf + sizeof buf, table.values[i]);
        text.append(buf, r.ptr);
        // With 3 columns, values 0 and 1 are followed by a comma and value 2 by a line end. An
        // empty table skips the loop and leaves just the header.
        text += (i + 1) % n == 0 ? "\r\n" : ",";
    }
    // saveFile answers with a text, and an empty one counts as success.
    return saveFile(path, text).empty();
}

}  // namespace zarp
