#pragma once
// Settings of the event filters of the experimental-data page: the two spatial filters (after CoG and
// after the ML/LS reconstruction) with their polygons, the energy window and the chi-square window.

#include <array>
#include <cstdint>

#include "core/text_value.h"

namespace zarp {

// At most this many nodes in a filter polygon.
inline constexpr int kMaxPolygonNodes = 50;

struct PolygonNode {
    int32_t X = 0, Y = 0;  // um
    friend bool operator==(const PolygonNode&, const PolygonNode&) = default;
};

// A closed polygon: the last node joins the first. Usable as a filter with 3 nodes or more.
struct FilterPolygon {
    int32_t Count = 0;
    std::array<PolygonNode, kMaxPolygonNodes> Nodes{};

    bool usable() const { return Count >= 3; }
    friend bool operator==(const FilterPolygon& a, const FilterPolygon& b) {
        if (a.Count != b.Count) return false;
        for (int32_t i = 0; i < a.Count; ++i)
            if (!(a.Nodes[static_cast<size_t>(i)] == b.Nodes[static_cast<size_t>(i)])) return false;
        return true;
    }
};

// Shape code of a spatial filter, as the filters file writes it.
enum class FilterShape : int { None = 0, Round = 1, Square = 2, Polygon = 3 };

// One spatial filter. The controls of the first filter end in "CoG", those of the second in "ML":
// cbAfterCoGfilter / cbAfterMLfilter, rbAfterCoGRound, cbAfterCoGSquare, cbAfterCoGPolygon,
// iSpFilterCoG ("Radius / Half-size", um), PolygonCoG / PolygonML.
struct SpatialFilterSettings {
    bool Activate = false;
    bool Round = false;  // a radio button: the other shapes clear it
    bool Square = true;  // checked at start
    bool Polygon = false;
    TextValue Size{"20000", 20000.0};  // the spin edit: its text is what the filters file keeps
    FilterPolygon Nodes;

    // Polygon before square before round, as the boxes are read.
    FilterShape shape() const {
        if (Polygon) return FilterShape::Polygon;
        if (Square) return FilterShape::Square;
        if (Round) return FilterShape::Round;
        return FilterShape::None;
    }
};

// Which "Define" speed button of the spatial-filter tab is down: what a click on the detector view in
// its "Spatial filters" mode edits.
enum class FilterDefine {
    None,
    CentreCoG,   // sbDefineCSforCoG: the size of the first filter
    CentreML,    // sbDefineCSforML
    PolygonCoG,  // sbDefinePolyForCoG: nodes of the first polygon
    PolygonML,   // sbDefinePolyForML
};

struct FilterSettings {
    SpatialFilterSettings first;   // "First filter (after CoG reconstruction)"
    SpatialFilterSettings second;  // "Second filter (after ML/LS reconstruction)"

    // tab "   Energy   ": "Allow energy from " eMinEnergy "to" emaxEnergy (relative energies)
    bool cbEnergyFilter = false;
    TextValue eMinEnergy{"0.8", 0.8};
    TextValue emaxEnergy{"1.2", 1.2};

    // tab "   Chi-square filter   ": "Filter events by reduced chi-square "
    bool cbActivateErrorFilter = false;
    TextValue eMinErrorFilter{"0.1", 0.1};
    TextValue eMaxErrorFilter{"10", 10.0};

    FilterDefine defining = FilterDefine::None;  // not saved

    SpatialFilterSettings& filter(bool firstFilter) { return firstFilter ? first : second; }
    const SpatialFilterSettings& filter(bool firstFilter) const { return firstFilter ? first : second; }
};

// The largest size each spin edit takes.
inline constexpr int32_t kMaxSizeCoG = 10000000;
inline constexpr int32_t kMaxSizeML = 1000000;

}  // namespace zarp
