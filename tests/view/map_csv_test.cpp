// The map layers of the detector view as tables and their CSV files.

#include "session/export_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "session/run_state.h"
#include "simulation/run_statistics.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace zarp {
namespace {

// A four-PM set-up with a shifted, zoomed view. The host is declared before the run state because
// the state is constructed from it.
struct MapTables : ::testing::Test {
    TestHost host;
    RunState s{host};
    MapTables() {
        s.pm.Count = 4;
        s.detView.pictureWidth = 101;  // odd sizes: the centre pixel is W / 2 rounded down
        s.detView.pictureHeight = 61;
        // One pixel is 200 um, so the 4-pixel bins set below are 800 um wide.
        s.detView.seMagni = 25;  // 5 pixels per mm
        s.detView.panX = 7;
        s.detView.panY = -3;
        // Only whole bins count: 101 / 4 gives 25 columns and 61 / 4 gives 15 rows.
        s.detView.iScreenBins = 4;
    }
};

TEST_F(MapTables, EventBinsAreTheScreenBinsWithTheirCentresInMicrometres) {
    // Sizes the bins to the view, so it has to come before the events are counted.
    ensureScreenBins(s.ScreenBins, s.detView);
    const ScreenBinCounts& b = s.ScreenBins;
    ASSERT_EQ(b.nx, 25);
    ASSERT_EQ(b.ny, 15);
    // Events where the view puts them (the picture spans -11400..8600 um by -5400..6400 um): each is
    // counted in the bin whose centre is nearest, at most half a bin away.
    const std::vector<std::pair<double, double>> events = {{0, 0},        {0, 0},         {-9000, 4000},
                                                           {8000, -5000}, {-11000, 6000}, {500000, 0}};
    for (auto [x, y] : events) {
        // Each event goes into the records as well as the bins, because counted bins without
        // registered events do not make the layer available.
        s.events.records.emplace_back(1, x, y, 1.0, 0.0, 0.0);
        countInScreenBins(s.ScreenBins, s.detView, x, y);
    }
    const MapTable t = eventDensityTable(s);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"x (um)", "y (um)", "events"}));
    ASSERT_EQ(t.rows(), static_cast<size_t>(b.nx * b.ny));
    for (size_t r = 0; r < t.rows(); ++r) {
        // x runs fastest in the table, as in the counts: row 28 is bin (3, 1).
        const int bx = static_cast<int>(r) % b.nx, by = static_cast<int>(r) / b.nx;
        EXPECT_EQ(t.at(r, 2), b.counts[static_cast<size_t>(bx + by * b.nx)]);
    }
    // Stops before the last event, which lies outside the picture and has no bin to find.
    for (size_t k = 0; k + 1 < events.size(); ++k) {
        const auto [x, y] = events[k];
        size_t nearest = 0;
        double best = 1e300;
        for (size_t r = 0; r < t.rows(); ++r) {
            // The larger of the two axis distances, since bins are squares. For the event (-9000,
            // 4000) the nearest centre is (-8700, 3700), 300 um away and within the 400 um limit.
            const double d = std::max(std::abs(t.at(r, 0) - x), std::abs(t.at(r, 1) - y));
            if (d < best) best = d, nearest = r;
        }
        EXPECT_LE(best, b.bin / 2.0 * 200.0) << x << ", " << y;
        // The first two events share the point (0, 0), so their bin holds 2.
        EXPECT_EQ(t.at(nearest, 2), k < 2 ? 2 : 1) << x << ", " << y;
    }
    double total = 0;
    for (size_t r = 0; r < t.rows(); ++r) total += t.at(r, 2);
    EXPECT_EQ(total, 5) << "the event outside the picture is in no bin";
    // The first bin: pixels 0..3, centre pixel 1.5, the detector centre at pixel 50 + 7 = 57.
    EXPECT_DOUBLE_EQ(t.at(0, 0), (1.5 - 57) * 200.0);
    // Vertically the detector centre is at pixel 30 - 3 = 27, which puts the first bin centre at
    // -5100 um.
    EXPECT_DOUBLE_EQ(t.at(0, 1), (1.5 - 27) * 200.0);
}

TEST_F(MapTables, AreaCellsOfTheShownMapsOnly) {
    s.settings.det.cbLoadArea = true;
    s.pm.X[2] = -19500;
    s.pm.Y[2] = 4000;
    for (int i : {1, 2}) {
        s.pm.AreaFile[i] = 1;
        // Every cell gets its own value, so a swap of column and row or of two PMs would show:
        // cell (40, 5) of PM 2 holds 2.4005.
        for (int row = 0; row < kAreaMapSide; ++row)
            for (int col = 0; col < kAreaMapSide; ++col)
                s.pm.AreaMaps[i].at(col, row) = i + col * 0.01 + row * 1e-4;
    }
    s.pm.Disabled[1] = true;  // not drawn, not saved
    s.pm.AreaFile[3] = -1;
    s.pm.AreaMaps[3].at(0, 0) = 7;  // a map without its file: neither
    const MapTable t = areaResponseTable(s);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"pm", "x (um)", "y (um)", "relative sensitivity"}));
    // Exactly one map's worth of rows: PM 2 is the only PM that is enabled and has its file.
    ASSERT_EQ(t.rows(), static_cast<size_t>(kAreaMapSide * kAreaMapSide));
    // Row by row from the top-left cell; cell (30, 30) is the PM centre.
    const size_t r = static_cast<size_t>(5 * kAreaMapSide + 40);
    EXPECT_EQ(t.at(r, 0), 2);
    // Cells are 1000 um apart. Column 40 is 10 cells right of the centre column 30, and row 5 is
    // 25 cells above the centre row.
    EXPECT_EQ(t.at(r, 1), -19500 + 10000);
    EXPECT_EQ(t.at(r, 2), 4000 - 25000);
    EXPECT_EQ(t.at(r, 3), s.pm.AreaMaps[2].at(40, 5));
    EXPECT_EQ(t.at(0, 1), -19500 - 30000);
}

TEST_F(MapTables, LayersWithDataAreAvailable) {
    using L = std::vector<MapLayer>;
    // The layer list starts empty; the steps below change one condition at a time, so each
    // expectation shows what that condition does.
    EXPECT_EQ(availableMapLayers(s), L{});
    s.settings.det.cbLoadArea = true;
    s.pm.AreaFile[4] = 1;
    EXPECT_EQ(availableMapLayers(s), L{MapLayer::AreaResponse});
    s.pm.Disabled[4] = true;
    EXPECT_EQ(availableMapLayers(s), L{});
    s.pm.Disabled[4] = false;
    ensureScreenBins(s.ScreenBins, s.detView);
    EXPECT_EQ(availableMapLayers(s), L{MapLayer::AreaResponse}) << "bins without registered events";
    s.events.records.emplace_back(1, 0.0, 0.0, 1.0, 0.0, 0.0);
    // Event density is listed before area response, and the comparison depends on that order.
    EXPECT_EQ(availableMapLayers(s), (L{MapLayer::EventDensity, MapLayer::AreaResponse}));
    s.settings.det.cbLoadArea = false;  // the maps are not shown
    EXPECT_EQ(availableMapLayers(s), L{MapLayer::EventDensity});
}

TEST(MapCsv, HeaderThenRowsThatReadBackToTheSameValues) {
    TempDir dir;
    MapTable t;
    t.columns = {"x (um)", "y (um)", "value"};
    // Two rows of three values, picked to be hard to print: 0.1 + 0.2 needs 17 significant digits
    // to read back exactly, and 1e-300 needs an exponent.
    t.values = {-19500, 0.1 + 0.2, 1e-300, 2.5e7, -0.0, 123456789.125};
    const std::string path = (dir.path() / "map.csv").string();
    ASSERT_TRUE(writeMapCsv(path, t));
    std::istringstream in(dir.read("map.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // Lines end in CR LF; getline removes only the LF, so the CR is still there to check.
    EXPECT_EQ(line, "x (um),y (um),value\r");
    std::vector<double> back;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        std::istringstream cells(line);
        std::string cell;
        int n = 0;
        while (std::getline(cells, cell, ',')) {
            double v = 0;
            // from_chars ignores the locale, so a decimal comma in the file could not pass as a
            // decimal point.
            ASSERT_EQ(std::from_chars(cell.data(), cell.data() + cell.size(), v).ec, std::errc()) << cell;
            back.push_back(v);
            ++n;
        }
        EXPECT_EQ(n, 3);
    }
    ASSERT_EQ(back.size(), t.values.size());
    // Compared without a tolerance: the text has to carry every double in full.
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], t.values[i]) << i;
    // The folder "no" does not exist, and the writer has to report failure, not create it.
    EXPECT_FALSE(writeMapCsv((dir.path() / "no" / "map.csv").string(), t));
}

}  // namespace
}  // namespace zarp
