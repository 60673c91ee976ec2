#include "expdata/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace zarp {
namespace {

FilterPolygon polygonOf(std::initializer_list<PolygonNode> nodes) {
    FilterPolygon p;
    for (const PolygonNode& n : nodes) p.Nodes[static_cast<size_t>(p.Count++)] = n;
    return p;
}

SpatialFilterSettings filterOf(FilterShape shape, int32_t size, FilterPolygon nodes = {}) {
    SpatialFilterSettings f;
    f.Activate = true;
    f.Round = shape == FilterShape::Round;
    f.Square = shape == FilterShape::Square;
    f.Polygon = shape == FilterShape::Polygon;
    f.Size = TextValue{std::to_string(size), static_cast<double>(size)};
    f.Nodes = nodes;
    return f;
}

// Each shape against points inside, outside and on its border; the prepared filter of a pass and
// the test on the settings must agree.
TEST(SpatialFilter, ShapesInsideOutsideAndOnTheBorder) {
    const FilterPolygon square10 = polygonOf({{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}});
    const FilterPolygon square400 =
        polygonOf({{-200000, -200000}, {200000, -200000}, {200000, 200000}, {-200000, 200000}});
    struct Case {
        const char* what;
        SpatialFilterSettings f;
        double x, y;
        bool passes;
    };
    const Case cases[] = {
        {"round: on the circle", filterOf(FilterShape::Round, 20000), 20000, 0, false},
        {"round: just inside", filterOf(FilterShape::Round, 20000), 19999, 0, true},
        {"round: diagonal outside", filterOf(FilterShape::Round, 20000), 14143, 14143, false},
        {"round: diagonal inside", filterOf(FilterShape::Round, 20000), 14142, 14142, true},
        {"round: size 0 takes nothing", filterOf(FilterShape::Round, 0), 0, 0, false},
        {"square: corner belongs", filterOf(FilterShape::Square, 20000), 20000, -20000, true},
        {"square: half a micron out", filterOf(FilterShape::Square, 20000), 20000.5, 0, false},
        {"square: y out", filterOf(FilterShape::Square, 20000), 0, -20001, false},
        {"polygon: centre", filterOf(FilterShape::Polygon, 0, square10), 5000, 5000, true},
        {"polygon: right of it", filterOf(FilterShape::Polygon, 0, square10), 15000, 5000, false},
        {"polygon: lower edge is inside", filterOf(FilterShape::Polygon, 0, square10), 5000, 0, true},
        {"polygon: upper edge is outside", filterOf(FilterShape::Polygon, 0, square10), 5000, 10000, false},
        {"polygon: left edge is inside", filterOf(FilterShape::Polygon, 0, square10), 0, 5000, true},
        {"polygon: right edge is outside", filterOf(FilterShape::Polygon, 0, square10), 10000, 5000, false},
        // The event is rounded to whole micrometres, ties to even: 9999.5 -> 10000 (outside),
        // 9998.5 -> 9998 (inside), -0.5 -> 0 (on the left edge: inside).
        {"polygon: tie rounds to the even 10000", filterOf(FilterShape::Polygon, 0, square10), 9999.5, 5000,
         false},
        {"polygon: tie rounds to the even 9998", filterOf(FilterShape::Polygon, 0, square10), 9998.5, 5000,
         true},
        {"polygon: -0.5 rounds to 0", filterOf(FilterShape::Polygon, 0, square10), -0.5, 5000, true},
        {"polygon 400 mm: inside", filterOf(FilterShape::Polygon, 0, square400), 150000, 150000, true},
        {"polygon 400 mm: outside", filterOf(FilterShape::Polygon, 0, square400), 250000, 0, false},
        {"polygon: far beyond the nodes' range", filterOf(FilterShape::Polygon, 0, square400), -1e12, 0,
         false},
        {"polygon: no nodes", filterOf(FilterShape::Polygon, 0), 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassesSpatialFilter(c.f, c.x, c.y), c.passes) << c.what;
        EXPECT_EQ(prepareSpatialFilter(c.f).passes(c.x, c.y), c.passes) << c.what;
        SpatialFilterSettings off = c.f;
        off.Activate = false;
        EXPECT_TRUE(PassesSpatialFilter(off, c.x, c.y)) << c.what << " (filter off)";
    }
}

// A concave polygon (a "U" opening upwards, Y downwards on the screen makes no difference to the
// test): the notch is outside although it lies between inside parts on every side but one.
TEST(SpatialFilter, ConcavePolygon) {
    const FilterPolygon u = polygonOf({{0, 0},
                                       {30000, 0},
                                       {30000, 30000},
                                       {20000, 30000},
                                       {20000, 10000},
                                       {10000, 10000},
                                       {10000, 30000},
                                       {0, 30000}});
    struct Case {
        int32_t x, y;
        bool inside;
    } const cases[] = {
        {5000, 5000, true},     // base of the U
        {5000, 20000, true},    // left arm
        {25000, 20000, true},   // right arm
        {15000, 20000, false},  // the notch: a ray to +X crosses two edges
        {15000, 5000, true},    // below the notch
        {15000, 10000, false},  // the notch's bottom edge is an upper edge of the base: outside
        {10000, 20000, false},  // the notch's left wall is a right edge of the left arm: outside
        {20000, 20000, true},   // its right wall is a left edge of the right arm: inside
        {-1, 5000, false},     {35000, 20000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon(u.Count, u.Nodes.data(), c.x, c.y), c.inside) << c.x << ", " << c.y;
    // The node order (clockwise or not) does not matter to the even-odd rule.
    FilterPolygon reversed;
    for (int32_t i = u.Count - 1; i >= 0; --i)
        reversed.Nodes[static_cast<size_t>(reversed.Count++)] = u.Nodes[i];
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon(reversed.Count, reversed.Nodes.data(), c.x, c.y), c.inside)
            << c.x << ", " << c.y;
}

// The prepared polygon filter skips the edges of points beyond the polygon's extent: it must give
// the even-odd rule's answer everywhere, also on the extent's borders and on the nodes themselves.
TEST(SpatialFilter, PreparedPolygonEqualsTheEvenOddRule) {
    FilterPolygon star;
    for (int i = 0; i < kMaxPolygonNodes; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / kMaxPolygonNodes;
        const double r = i % 2 == 0 ? 200000.0 : 120000.0;
        star.Nodes[static_cast<size_t>(i)] = {static_cast<int32_t>(r * std::cos(a)),
                                              static_cast<int32_t>(r * std::sin(a))};
    }
    star.Count = kMaxPolygonNodes;
    const SpatialFilterSettings f = filterOf(FilterShape::Polygon, 0, star);
    const PreparedSpatialFilter p = prepareSpatialFilter(f);
    int inside = 0, checked = 0;
    const auto same = [&](int32_t x, int32_t y) {
        const bool rule = PointInPolygon(star.Count, star.Nodes.data(), x, y);
        EXPECT_EQ(p.passes(x, y), rule) << x << ", " << y;
        inside += rule ? 1 : 0;
        ++checked;
    };
    for (int32_t y = -210000; y <= 210000; y += 3001)
        for (int32_t x = -210000; x <= 210000; x += 2999) same(x, y);
    for (int i = 0; i < star.Count; ++i) {
        const PolygonNode& n = star.Nodes[static_cast<size_t>(i)];
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) same(n.X + dx, n.Y + dy);
    }
    EXPECT_GT(inside, checked / 4);  // the grid saw both sides
    EXPECT_LT(inside, checked);
}

TEST(SpatialFilter, ActiveFilterWithoutShapeRestrictsNothing) {
    SpatialFilterSettings f = filterOf(FilterShape::None, 10);
    EXPECT_TRUE(PassesSpatialFilter(f, 1e9, -1e9));
}

TEST(EnergyAndChiSquareFilters, WindowsIncludeBothLimits) {
    FilterSettings f;
    f.cbEnergyFilter = true;
    f.cbActivateErrorFilter = true;
    const EventFilters e = prepareEventFilters(f);
    struct Case {
        double v;
        bool energy, chi2;
    } const cases[] = {
        {0.0, false, false},  // no LRF: energy 0 is refused by the energy window
        {0.1, false, true},       {0.8, true, true},   {1.0, true, true},    {1.2, true, true},
        {1.2000001, false, true}, {10.0, false, true}, {10.5, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassesEnergyFilter(f, c.v), c.energy) << c.v;
        EXPECT_EQ(e.passesEnergy(c.v), c.energy) << c.v;
        EXPECT_EQ(PassesChiSquareFilter(f, c.v), c.chi2) << c.v;
        EXPECT_EQ(e.passesChiSquare(c.v), c.chi2) << c.v;
    }
    f.cbEnergyFilter = f.cbActivateErrorFilter = false;
    EXPECT_TRUE(PassesEnergyFilter(f, -5));
    EXPECT_TRUE(PassesChiSquareFilter(f, 1e9));
}

// ---- the controls ---------------------------------------------------------------------------------

TEST(FilterControls, ShapesExcludeEachOtherAndResetOnlyAnActiveFilter) {
    FilterSettings f;
    EXPECT_EQ(f.first.shape(), FilterShape::Square);  // checked at start
    FilterOutcome o = chooseFilterShape(f, true, FilterShape::Round);
    EXPECT_TRUE(f.first.Round && !f.first.Square && !f.first.Polygon);
    EXPECT_FALSE(o.resetProcessedData);
    f.first.Activate = true;
    o = chooseFilterShape(f, true, FilterShape::Square);
    EXPECT_TRUE(!f.first.Round && f.first.Square);
    EXPECT_TRUE(o.resetProcessedData);
    EXPECT_EQ(f.second.shape(), FilterShape::Square);  // the other filter is left alone
    o = setFilterShapeBox(f, true, FilterShape::Square, false);
    EXPECT_EQ(f.first.shape(), FilterShape::None);
    EXPECT_TRUE(o.resetProcessedData);
}

TEST(FilterControls, PolygonOfTooFewNodesCannotAct) {
    FilterSettings f;
    f.first.Nodes = polygonOf({{0, 0}, {1000, 0}});
    // Choosing the polygon of an active filter switches it off with a red flash.
    f.first.Activate = true;
    FilterOutcome o = chooseFilterShape(f, true, FilterShape::Polygon);
    EXPECT_FALSE(f.first.Activate);
    EXPECT_TRUE(o.flashFirst);
    EXPECT_FALSE(o.flashSecond);
    EXPECT_TRUE(o.resetProcessedData);
    // Activating it is refused with the message; the box is cleared again.
    o = setFilterActive(f, true, true);
    EXPECT_EQ(o.message, "Polygon is not properly defined!");
    EXPECT_FALSE(f.first.Activate);
    // A third node makes it usable; "Done" activates.
    f.first.Nodes.Nodes[2] = {500, 800};
    f.first.Nodes.Count = 3;
    o = filterDone(f, true);
    EXPECT_TRUE(o.message.empty());
    EXPECT_TRUE(f.first.Activate);
    // "Clear" of an active polygon filter: no nodes and off, with the flash.
    o = clearFilterPolygon(f, true);
    EXPECT_EQ(f.first.Nodes.Count, 0);
    EXPECT_FALSE(f.first.Activate);
    EXPECT_TRUE(o.flashFirst);
    // "Clear" of a round filter keeps it on.
    f.second.Activate = true;
    f.second.Round = true, f.second.Square = false;
    f.second.Nodes = polygonOf({{1, 1}});
    o = clearFilterPolygon(f, false);
    EXPECT_TRUE(f.second.Activate);
    EXPECT_FALSE(o.flashSecond || o.resetProcessedData);
}

TEST(FilterControls, DefineAndPointerSetSizesAndNodes) {
    FilterSettings f;
    f.first.Square = false;  // neither round nor square: "Define" chooses round
    defineFilter(f, FilterDefine::CentreCoG);
    EXPECT_EQ(f.first.shape(), FilterShape::Round);
    filterPointer(f, 3000, -4000, true);
    EXPECT_EQ(f.first.Size.text, "5000");
    // The square takes |x|; a drag follows the pointer.
    chooseFilterShape(f, true, FilterShape::Square);
    defineFilter(f, FilterDefine::CentreCoG);
    EXPECT_EQ(f.first.shape(), FilterShape::Square);
    filterPointer(f, -7000.4, 99999, false);
    EXPECT_EQ(f.first.Size.text, "7000");
    EXPECT_EQ(f.first.Size.value, 7000);

    defineFilter(f, FilterDefine::PolygonML);
    EXPECT_EQ(f.second.shape(), FilterShape::Polygon);
    filterPointer(f, 100.5, -200.5, true);  // ties to even
    filterPointer(f, 999, 999, false);      // a drag adds nothing
    ASSERT_EQ(f.second.Nodes.Count, 1);
    EXPECT_EQ(f.second.Nodes.Nodes[0], (PolygonNode{100, -200}));
    for (int i = 1; i < kMaxPolygonNodes; ++i) EXPECT_TRUE(filterPointer(f, i, i, true).message.empty());
    EXPECT_EQ(f.second.Nodes.Count, 50);
    EXPECT_EQ(filterPointer(f, 1, 1, true).message, "Maximum number of points (50) is reached!");
    EXPECT_EQ(f.second.Nodes.Count, 50);
    EXPECT_EQ(addFilterNode(f, false).message, "Maximum number of points (50) is reached!");
}

TEST(FilterControls, NodeCellsTakeIntegersOnly) {
    FilterSettings f;
    f.first.Nodes = polygonOf({{0, 0}, {10, 0}, {10, 10}});
    f.first.Activate = true;
    chooseFilterShape(f, true, FilterShape::Polygon);
    NodeCellOutcome c = commitNodeCell(f, true, 2, 1, "-250", "10");
    EXPECT_EQ(c.cellText, "-250");
    EXPECT_EQ(f.first.Nodes.Nodes[1].X, -250);
    EXPECT_TRUE(c.outcome.resetProcessedData);
    c = commitNodeCell(f, true, 3, 2, "1.5", "10");
    EXPECT_EQ(c.cellText, "10");
    EXPECT_EQ(c.outcome.message, "Error in polygon input! Resetting value");
    EXPECT_EQ(f.first.Nodes.Nodes[2].Y, 10);
    // The row after the last node is not a node.
    c = commitNodeCell(f, true, 4, 1, "77", "");
    EXPECT_EQ(f.first.Nodes.Count, 3);
    EXPECT_FALSE(c.outcome.resetProcessedData);
}

TEST(FilterControls, CopiesOfTheFixedScalesAndTheExperimentalReset) {
    FilterSettings f;
    ExpDataSettings exp;
    exp.eLowEnergy = {"0.9", 0.9};
    exp.eHighEnergy = {"1.1", 1.1};
    exp.eLowError = {"0.5", 0.5};
    exp.eHighError = {"3", 3};
    EXPECT_FALSE(copyEnergyScale(f, exp).resetProcessedData);
    EXPECT_EQ(f.eMinEnergy.text, "0.9");
    EXPECT_EQ(f.emaxEnergy.value, 1.1);
    f.cbActivateErrorFilter = true;
    EXPECT_TRUE(copyChiSquareScale(f, exp).resetProcessedData);
    EXPECT_EQ(f.eMaxErrorFilter.text, "3");

    f.first.Activate = f.second.Activate = f.cbEnergyFilter = true;
    f.first.Nodes = polygonOf({{1, 2}});
    resetFiltersForExperimentalMode(f);
    EXPECT_FALSE(f.first.Activate || f.second.Activate || f.cbEnergyFilter);
    EXPECT_TRUE(f.cbActivateErrorFilter);
    EXPECT_EQ(f.first.Nodes.Count, 1);
}

// ---- the filters file -----------------------------------------------------------------------------

TEST(FiltersFile, TextOfBothFilters) {
    FilterSettings f;
    f.first.Nodes = polygonOf({{-5, 7}, {100, 0}, {0, 100}});
    chooseFilterShape(f, true, FilterShape::Polygon);
    f.first.Activate = true;
    f.second.Size = {"1500", 1500};
    chooseFilterShape(f, false, FilterShape::Round);
    EXPECT_EQ(filtersFileText(f),
              "First filter set:\r\n3\r\nsize:\r\n20000\r\nPolygon points:\r\n3\r\nPolygon data:\r\n"
              "-5 7\r\n100 0\r\n0 100\r\nFirst filter active?\r\nyes\r\n-----\r\n"
              "Second filter set:\r\n1\r\nsize:\r\n1500\r\nPolygon points:\r\n0\r\nPolygon data:\r\n"
              "Second filter active?\r\nno\r\n");
}

TEST(FiltersFile, RoundTripRestoresShapesSizesNodesAndActivation) {
    FilterSettings saved;
    saved.first.Nodes = polygonOf({{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}});
    chooseFilterShape(saved, true, FilterShape::Polygon);
    saved.first.Activate = true;
    saved.first.Size = {"12000", 12000};
    chooseFilterShape(saved, false, FilterShape::Round);
    saved.second.Size = {"30000", 30000};
    saved.second.Activate = true;
    saved.second.Nodes = polygonOf({{5, 6}});

    FilterSettings loaded;  // square, inactive, no nodes
    const FilterOutcome o = applyFiltersFile(loaded, parseFiltersFile(filtersFileText(saved)));
    EXPECT_TRUE(o.message.empty());
    for (bool first : {true, false}) {
        const SpatialFilterSettings &a = saved.filter(first), &b = loaded.filter(first);
        EXPECT_EQ(a.shape(), b.shape());
        EXPECT_EQ(a.Round, b.Round);
        EXPECT_EQ(a.Square, b.Square);
        EXPECT_EQ(a.Size.text, b.Size.text);
        EXPECT_EQ(a.Size.value, b.Size.value);
        EXPECT_EQ(a.Nodes, b.Nodes);
        EXPECT_EQ(a.Activate, b.Activate);
    }
    EXPECT_EQ(filtersFileText(loaded), filtersFileText(saved));
    // LF line ends read the same.
    std::string lf = filtersFileText(saved);
    for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
    FilterSettings fromLf;
    applyFiltersFile(fromLf, parseFiltersFile(lf));
    EXPECT_EQ(filtersFileText(fromLf), filtersFileText(saved));
}

TEST(FiltersFile, BadFiles) {
    const std::string good =
        "First filter set:\r\n1\r\nsize:\r\n5000\r\nPolygon points:\r\n2\r\nPolygon data:\r\n1 2\r\n3 4\r\n"
        "First filter active?\r\nyes\r\n-----\r\nSecond filter set:\r\n3\r\nsize:\r\n7000\r\n"
        "Polygon points:\r\n1\r\nPolygon data:\r\n9 9\r\nSecond filter active?\r\nyes\r\n";
    // Not a filters file: nothing changes.
    {
        FilterSettings f;
        f.first.Size = {"123", 123};
        const FilterOutcome o = applyFiltersFile(f, parseFiltersFile("first filter set:\r\n1\r\n"));
        EXPECT_EQ(o.message, "Wrong file format!");
        EXPECT_EQ(f.first.Size.text, "123");
        EXPECT_EQ(f.first.shape(), FilterShape::Square);
        EXPECT_EQ(applyFiltersFile(f, parseFiltersFile("")).message, "Wrong file format!");
    }
    // The whole file: the second filter asks for a polygon of one node and refuses to act.
    {
        FilterSettings f;
        const FiltersFile file = parseFiltersFile(good);
        EXPECT_TRUE(file.error.empty());
        const FilterOutcome o = applyFiltersFile(f, file);
        EXPECT_TRUE(f.first.Activate && f.first.Round);
        EXPECT_EQ(f.first.Size.value, 5000);
        EXPECT_EQ(f.second.shape(), FilterShape::Polygon);
        EXPECT_FALSE(f.second.Activate);
        EXPECT_EQ(o.message, "Polygon is not properly defined!");
    }
    // Cut after the first filter's nodes: what was read stays applied, the error names the line.
    {
        const std::string cut = good.substr(0, good.find("First filter active?"));
        FilterSettings f;
        const FiltersFile file = parseFiltersFile(cut);
        EXPECT_NE(file.error.find("Read beyond end of file"), std::string::npos) << file.error;
        applyFiltersFile(f, file);
        EXPECT_TRUE(f.first.Round);
        EXPECT_EQ(f.first.Size.text, "5000");
        EXPECT_EQ(f.first.Nodes.Count, 2);
        EXPECT_FALSE(f.first.Activate);
        EXPECT_EQ(f.second.shape(), FilterShape::Square);
    }
    // A node that is no pair of integers.
    {
        std::string bad = good;
        bad.replace(bad.find("3 4"), 3, "3 x");
        const FiltersFile file = parseFiltersFile(bad);
        EXPECT_EQ(file.error, "Invalid numeric input (line 9)");
        EXPECT_FALSE(file.filters[0].polygon.has_value());
        EXPECT_EQ(*file.filters[0].size, "5000");
    }
    // A size text that is no integer goes into the spin edit as it is, which reads its lower end.
    {
        std::string odd = good;
        odd.replace(odd.find("5000"), 4, "5e3");
        FilterSettings f;
        applyFiltersFile(f, parseFiltersFile(odd));
        EXPECT_EQ(f.first.Size.text, "5e3");
        EXPECT_EQ(f.first.Size.value, 0);
    }
    // More nodes than a polygon holds: the first 50 are kept and the rest of the file still reads.
    {
        std::string many =
            "First filter set:\r\n3\r\nsize:\r\n1\r\nPolygon points:\r\n60\r\nPolygon data:\r\n";
        for (int i = 0; i < 60; ++i) many += std::to_string(i) + " " + std::to_string(-i) + "\r\n";
        many += good.substr(good.find("First filter active?"));
        FilterSettings f;
        const FiltersFile file = parseFiltersFile(many);
        EXPECT_TRUE(file.error.empty()) << file.error;
        applyFiltersFile(f, file);
        EXPECT_EQ(f.first.Nodes.Count, 50);
        EXPECT_EQ(f.first.Nodes.Nodes[49], (PolygonNode{49, -49}));
        EXPECT_TRUE(f.first.Activate);
        EXPECT_EQ(f.second.Size.text, "7000");
    }
}

}  // namespace
}  // namespace zarp
