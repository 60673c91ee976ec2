/*
 * Turns the filter settings into tests for a processing pass, applies clicks and edits to those
 * settings, and writes and reads them as text. The control functions change FilterSettings in
 * place and mostly return a FilterOutcome, which tells the caller what else to do: reset the
 * processed data, flash a box or show a message. Prepared filters are copies, so they keep the old
 * values when the settings change later. Loading a file takes two steps: parseFiltersFile only
 * collects what the text says, and applyFiltersFile then sends shape and activation through the
 * same functions as the clicks.
 */
#include "expdata/filters.h"

#include <algorithm>
#include <vector>

#include "core/numeric.h"
#include "core/text_format.h"

namespace zarp {

namespace {

FilterOutcome flashOf(bool firstFilter) {
    FilterOutcome o;
    (firstFilter ? o.flashFirst : o.flashSecond) = true;
    return o;
}

// An active filter switched off by the program (a polygon that is no longer usable): the box clears,
// which resets the processed data as a click does, and flashes.
FilterOutcome deactivate(SpatialFilterSettings& s, bool firstFilter) {
    // Only the activation goes. The shape stays Polygon, so the user can complete the nodes and
    // switch the filter on again.
    s.Activate = false;
    FilterOutcome o = flashOf(firstFilter);
    o.resetProcessedData = true;
    return o;
}

// None gives false just as the ML modes do, so callers must rule it out before they take false to
// mean the second filter.
bool definesFirst(FilterDefine d) {
    return d == FilterDefine::CentreCoG || d == FilterDefine::PolygonCoG;
}

}  // namespace

PreparedSpatialFilter prepareSpatialFilter(const SpatialFilterSettings& f) {
    PreparedSpatialFilter p;
    p.active = f.Activate;
    p.shape = f.shape();
    p.size = f.Size.value;
    // The round test compares x * x + y * y with this square, which saves a root for each event: a
    // radius of 20000 gives 4e8.
    p.size2 = p.size * p.size;
    p.polygon = f.Nodes;
    for (int32_t i = 0; i < f.Nodes.Count; ++i) {
        const PolygonNode& n = f.Nodes.Nodes[static_cast<size_t>(i)];
        // The first node sets the extent, since starting from 0 would stretch it: nodes with Y
        // from 100 to 300 must give minY 100. Without nodes all three bounds stay 0, and the test
        // on Y then rejects every point.
        p.minY = i == 0 ? n.Y : std::min<double>(p.minY, n.Y);
        p.maxY = i == 0 ? n.Y : std::max<double>(p.maxY, n.Y);
        // No minX is needed: a point left of the polygon sends its ray through an even number of
        // edges, and PointInPolygon finds it outside.
        p.maxX = i == 0 ? n.X : std::max<double>(p.maxX, n.X);
    }
    return p;
}

EventFilters prepareEventFilters(const FilterSettings& f) {
    EventFilters e;
    e.first = prepareSpatialFilter(f.first);
    e.second = prepareSpatialFilter(f.second);
    e.energyOn = f.cbEnergyFilter;
    e.minEnergy = f.eMinEnergy.value;
    e.maxEnergy = f.emaxEnergy.value;
    e.chiSquareOn = f.cbActivateErrorFilter;
    e.minChiSquare = f.eMinErrorFilter.value;
    e.maxChiSquare = f.eMaxErrorFilter.value;
    return e;
}

bool PassesSpatialFilter(const SpatialFilterSettings& f, double x, double y) {
    // Returns before the settings and the whole node array are copied; the prepared filter would
    // give the same answer.
    if (!f.Activate) return true;
    return prepareSpatialFilter(f).passes(x, y);
}

// Fills just the fields that passesEnergy reads. Both limits belong to the window: with 0.8 to
// 1.2, an energy of 1.2 passes and 1.21 does not.
bool PassesEnergyFilter(const FilterSettings& f, double energy) {
    EventFilters e;
    e.energyOn = f.cbEnergyFilter;
    e.minEnergy = f.eMinEnergy.value;
    e.maxEnergy = f.emaxEnergy.value;
    return e.passesEnergy(energy);
}

bool PassesChiSquareFilter(const FilterSettings& f, double chi2) {
    EventFilters e;
    e.chiSquareOn = f.cbActivateErrorFilter;
    e.minChiSquare = f.eMinErrorFilter.value;
    e.maxChiSquare = f.eMaxErrorFilter.value;
    return e.passesChiSquare(chi2);
}

// The node edits ask this before they request a reset. Nodes of an inactive filter, or of one with
// another shape, are stored but take no part in the test.
bool polygonMatters(const SpatialFilterSettings& s) {
    return s.Activate && s.shape() == FilterShape::Polygon;
}

FilterOutcome chooseFilterShape(FilterSettings& f, bool firstFilter, FilterShape shape) {
    SpatialFilterSettings& s = f.filter(firstFilter);
    s.Round = shape == FilterShape::Round;
    s.Square = shape == FilterShape::Square;
    s.Polygon = shape == FilterShape::Polygon;
    FilterOutcome o;
    // An inactive filter accepts any shape, even a polygon with too few nodes; setFilterActive
    // checks the nodes when it is switched on.
    if (!s.Activate) return o;
    o.resetProcessedData = true;
    if (shape == FilterShape::Polygon && !s.Nodes.usable()) o |= deactivate(s, firstFilter);
    return o;
}

FilterOutcome setFilterShapeBox(FilterSettings& f, bool firstFilter, FilterShape box, bool on) {
    if (on) return chooseFilterShape(f, firstFilter, box);
    SpatialFilterSettings& s = f.filter(firstFilter);
    // shape() ranks the flags, so clearing a box matters only if it changes the shape in effect.
    // Clearing Round while Square is set changes nothing; clearing Square when it is the only one
    // leaves no shape, and an active filter then needs a reset.
    const FilterShape before = s.shape();
    if (box == FilterShape::Round) s.Round = false;
    if (box == FilterShape::Square) s.Square = false;
    if (box == FilterShape::Polygon) s.Polygon = false;
    FilterOutcome o;
    o.resetProcessedData = s.Activate && s.shape() != before;
    return o;
}

FilterOutcome setFilterActive(FilterSettings& f, bool firstFilter, bool on) {
    SpatialFilterSettings& s = f.filter(firstFilter);
    FilterOutcome o;
    o.resetProcessedData = true;
    if (on && s.shape() == FilterShape::Polygon && !s.Nodes.usable()) {
        o.message = kPolygonNotDefined;
        // A refused filter ends up off whatever it was before, and the outcome carries the reset
        // along with the message.
        s.Activate = false;
        return o;
    }
    s.Activate = on;
    return o;
}

FilterOutcome clearFilterPolygon(FilterSettings& f, bool firstFilter) {
    SpatialFilterSettings& s = f.filter(firstFilter);
    // The old nodes stay in the array, but the tests, the comparison and the file text read only
    // the first Count entries.
    s.Nodes.Count = 0;
    if (polygonMatters(s)) return deactivate(s, firstFilter);
    return {};
}

FilterOutcome defineFilter(FilterSettings& f, FilterDefine d) {
    f.defining = d;
    if (d == FilterDefine::None) return {};
    const bool firstFilter = definesFirst(d);
    const SpatialFilterSettings& s = f.filter(firstFilter);
    if (d == FilterDefine::PolygonCoG || d == FilterDefine::PolygonML)
        return chooseFilterShape(f, firstFilter, FilterShape::Polygon);
    // These modes edit a size, which a polygon does not use. A round or square choice stays as it
    // is.
    if (!s.Round && !s.Square) return chooseFilterShape(f, firstFilter, FilterShape::Round);
    return {};
}

FilterOutcome filterPointer(FilterSettings& f, double x, double y, bool press) {
    if (f.defining == FilterDefine::None) return {};
    const bool firstFilter = definesFirst(f.defining);
    SpatialFilterSettings& s = f.filter(firstFilter);
    FilterOutcome o;
    if (f.defining == FilterDefine::CentreCoG || f.defining == FilterDefine::CentreML) {
        // At (3000, 4000) a round filter gets 5000 and any other 3000.
        const double r = s.Round ? std::sqrt(x * x + y * y) : std::fabs(x);
        const int32_t top = firstFilter ? kMaxSizeCoG : kMaxSizeML;
        // Limited while still a double, because a far point could exceed int32_t and the cast
        // would then be undefined.
        const int32_t size = static_cast<int32_t>(std::min<double>(roundHalfEven(r), top));
        // A drag can give the same size many times, so only a difference counts. The text is
        // compared as well, since it is what the filters file keeps.
        if (size != s.Size.value || s.Size.text != std::to_string(size)) {
            s.Size = TextValue{std::to_string(size), static_cast<double>(size)};
            o.resetProcessedData = s.Activate;
        }
        return o;
    }
    // Without this a drag would leave a trail of nodes.
    if (!press) return o;
    if (s.Nodes.Count >= kMaxPolygonNodes) {
        o.message = kPolygonFull;
        return o;
    }
    PolygonNode& n = s.Nodes.Nodes[static_cast<size_t>(s.Nodes.Count++)];
    // Clamped to the range of int32_t before the cast, for the same reason as the size.
    n.X = static_cast<int32_t>(std::clamp(roundHalfEven(x), -2147483648.0, 2147483647.0));
    n.Y = static_cast<int32_t>(std::clamp(roundHalfEven(y), -2147483648.0, 2147483647.0));
    o.resetProcessedData = polygonMatters(s);
    return o;
}

FilterOutcome addFilterNode(FilterSettings& f, bool firstFilter) {
    SpatialFilterSettings& s = f.filter(firstFilter);
    FilterOutcome o;
    if (s.Nodes.Count >= kMaxPolygonNodes) {
        o.message = kPolygonFull;
        return o;
    }
    // The slot may still hold a node from before a "Clear", so the zeros are written out.
    s.Nodes.Nodes[static_cast<size_t>(s.Nodes.Count++)] = PolygonNode{};
    o.resetProcessedData = polygonMatters(s);
    return o;
}

FilterOutcome setEnergyFilter(FilterSettings& f, bool on) {
    f.cbEnergyFilter = on;
    FilterOutcome o;
    o.resetProcessedData = true;
    return o;
}

FilterOutcome copyEnergyScale(FilterSettings& f, const ExpDataSettings& exp) {
    f.eMinEnergy = exp.eLowEnergy;
    f.emaxEnergy = exp.eHighEnergy;
    FilterOutcome o;
    // The limits matter only while the window is on, so copying them into an inactive filter keeps
    // the processed data.
    o.resetProcessedData = f.cbEnergyFilter;
    return o;
}

FilterOutcome copyChiSquareScale(FilterSettings& f, const ExpDataSettings& exp) {
    f.eMinErrorFilter = exp.eLowError;
    f.eMaxErrorFilter = exp.eHighError;
    FilterOutcome o;
    o.resetProcessedData = f.cbActivateErrorFilter;
    return o;
}

// Sets the flags directly, so no reset, flash or message is reported from here.
void resetFiltersForExperimentalMode(FilterSettings& f) {
    f.first.Activate = false;
    f.second.Activate = false;
    f.cbEnergyFilter = false;
}

NodeCellOutcome commitNodeCell(FilterSettings& f, bool firstFilter, int row, int column,
                               std::string_view text, std::string_view entryText) {
    NodeCellOutcome r;
    std::optional<int32_t> v = parseInt(text);
    r.cellText = std::string(text);
    if (!v) {
        r.cellText = std::string(entryText);
        r.outcome.message = kPolygonCellError;
        // The restored text is parsed too, so node and cell agree again. If it is no integer
        // either, v stays empty and the node is left alone.
        v = parseInt(entryText);
    }
    // Reading the table back changes only the cell's node; the row after the last node is not read.
    SpatialFilterSettings& s = f.filter(firstFilter);
    // Row r holds node r - 1: with 4 nodes, rows 1 to 4 reach Nodes[0] to Nodes[3].
    if (v && row >= 1 && row <= s.Nodes.Count && (column == 1 || column == 2)) {
        PolygonNode& n = s.Nodes.Nodes[static_cast<size_t>(row - 1)];
        int32_t& c = column == 1 ? n.X : n.Y;
        if (c != *v) {
            c = *v;
            r.outcome.resetProcessedData = polygonMatters(s);
        }
    }
    return r;
}

// ---- the filters file ---------------------------------------------------------------------------

std::string filtersFileText(const FilterSettings& f) {
    // parseFiltersFile finds the items by position, so the number and order of these lines must
    // stay in step with it.
    std::string t;
    const auto line = [&t](const std::string& l) { t += l + "\r\n"; };
    for (int k = 0; k < 2; ++k) {
        const SpatialFilterSettings& s = f.filter(k == 0);
        if (k == 1) line("-----");
        line(k == 0 ? "First filter set:" : "Second filter set:");
        line(std::to_string(static_cast<int>(s.shape())));
        line("size:");
        // The text goes out even if it is no integer; applyFiltersFile works out the value on
        // loading.
        line(s.Size.text);
        line("Polygon points:");
        line(std::to_string(s.Nodes.Count));
        line("Polygon data:");
        for (int32_t i = 0; i < s.Nodes.Count; ++i) {
            const PolygonNode& n = s.Nodes.Nodes[static_cast<size_t>(i)];
            line(std::to_string(n.X) + " " + std::to_string(n.Y));
        }
        line(k == 0 ? "First filter active?" : "Second filter active?");
        line(s.Activate ? "yes" : "no");
    }
    return t;
}

namespace {

// The lines of a text file, with CR LF or LF ends.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    std::optional<std::string> next() {
        // A final line end adds no empty line: after "a\r\n" the position equals the size. Without
        // one, the position ends at size + 1, which this test also covers.
        if (pos_ >= text_.size()) return std::nullopt;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string l(text_.substr(pos_, end - pos_));
        if (!l.empty() && l.back() == '\r') l.pop_back();
        pos_ = end + 1;
        ++number_;
        return l;
    }
    int number() const { return number_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_ = 0;
};

// The two integers of a node line, separated by blanks or tabs.
std::optional<PolygonNode> parseNode(const std::string& l) {
    const size_t a = l.find_first_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    const size_t gap = l.find_first_of(" \t", a);
    if (gap == std::string::npos) return std::nullopt;
    const auto x = parseInt(std::string_view(l).substr(a, gap - a));
    // For "  100\t200" a is 2 and gap is 5, so parseInt gets "100" and then "\t200", leading tab
    // included.
    const auto y = parseInt(std::string_view(l).substr(gap));
    if (!x || !y) return std::nullopt;
    return PolygonNode{*x, *y};
}

}  // namespace

FiltersFile parseFiltersFile(std::string_view text) {
    FiltersFile file;
    LineReader in(text);
    auto first = in.next();
    // The only heading that is compared; later labels are read and passed over.
    if (!first || *first != "First filter set:") return file;
    file.formatOk = true;
    const auto endOfFile = [&file, &in] {
        // A failed read does not advance the line number, so the missing line is one further. A
        // bad number lies on the last line read.
        file.error = "Read beyond end of file (line " + std::to_string(in.number() + 1) + ")";
    };
    const auto badNumber = [&file, &in] {
        file.error = "Invalid numeric input (line " + std::to_string(in.number()) + ")";
    };
    for (int k = 0; k < 2; ++k) {
        FiltersFileFilter& f = file.filters[k];
        // The second filter's block begins after "-----" and its heading.
        if (k == 1)
            for (int skip = 0; skip < 2; ++skip)
                if (!in.next()) return endOfFile(), file;
        auto shape = in.next();
        if (!shape) return endOfFile(), file;
        f.shape = *shape;
        if (!in.next()) return endOfFile(), file;  // "size:"
        auto size = in.next();
        if (!size) return endOfFile(), file;
        f.size = *size;
        if (!in.next()) return endOfFile(), file;  // "Polygon points:"
        auto countLine = in.next();
        if (!countLine) return endOfFile(), file;
        const auto count = parseInt(*countLine);
        // Without a count the end of the node lines is unknown, so reading cannot go on.
        if (!count) return badNumber(), file;
        if (!in.next()) return endOfFile(), file;  // "Polygon data:"
        FilterPolygon p;
        for (int32_t i = 0; i < *count; ++i) {
            auto nodeLine = in.next();
            if (!nodeLine) return endOfFile(), file;
            const auto node = parseNode(*nodeLine);
            if (!node) return badNumber(), file;
            // A file may declare more nodes than a polygon holds: the first 50 are kept.
            if (p.Count < kMaxPolygonNodes) p.Nodes[static_cast<size_t>(p.Count++)] = *node;
        }
        // Stored only once every node line was read, so an error among them leaves the item empty
        // and the filter keeps its old nodes.
        f.polygon = p;
        if (!in.next()) return endOfFile(), file;  // "... filter active?"
        auto active = in.next();
        if (!active) return endOfFile(), file;
        f.active = *active == "yes";
    }
    return file;
}

FilterOutcome applyFiltersFile(FilterSettings& f, const FiltersFile& file) {
    FilterOutcome o;
    if (!file.formatOk) {
        o.message = kFiltersWrongFormat;
        return o;
    }
    for (int k = 0; k < 2; ++k) {
        const bool firstFilter = k == 0;
        const FiltersFileFilter& in = file.filters[k];
        SpatialFilterSettings& s = f.filter(firstFilter);
        if (in.shape) {
            const std::string& c = *in.shape;
            const FilterShape shape = c == "1"   ? FilterShape::Round
                                      : c == "2" ? FilterShape::Square
                                      : c == "3" ? FilterShape::Polygon
                                                 : FilterShape::None;
            // The old nodes are still in place here, so an active filter may be switched off
            // because of them. The activation item, applied last, settles the state.
            o |= chooseFilterShape(f, firstFilter, shape);
        }
        if (in.size) {
            // The spin edit takes the text as it is; its value is the integer it reads, kept in the
            // edit's range, or the lower end for text that is no integer.
            const int32_t top = firstFilter ? kMaxSizeCoG : kMaxSizeML;
            // "abc" gives 0, and "2000000" gives 1000000 for the second filter.
            const int32_t v = std::clamp<int32_t>(parseInt(*in.size).value_or(0), 0, top);
            if (s.Size.text != *in.size || s.Size.value != v) o.resetProcessedData |= s.Activate;
            s.Size = TextValue{*in.size, static_cast<double>(v)};
        }
        if (in.polygon) {
            // Compared before the nodes are overwritten, with the file's shape already set.
            if (!(s.Nodes == *in.polygon)) o.resetProcessedData |= polygonMatters(s);
            s.Nodes = *in.polygon;
        }
        // Must come last, because the check looks at the shape and nodes just stored. If both
        // filters are refused, the |= keeps the first message.
        if (in.active) o |= setFilterActive(f, firstFilter, *in.active);
    }
    return o;
}

}  // namespace zarp
