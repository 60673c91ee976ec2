#pragma once
// The PM table as an explicit list of centres: the edits of the table editor (add, remove, reorder,
// mirror), the overlap check over every photocathode shape, and the PM positions file (one line per
// PM, X then Y in micrometres).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/pm_array.h"

namespace zarp {

inline constexpr int kMinTablePms = 2;

struct PmCentre {
    double x = 0.0, y = 0.0;
    friend bool operator==(const PmCentre&, const PmCentre&) = default;
};

// The centres of PMs 1..Count in order.
std::vector<PmCentre> pmCentres(const PmArray& pm);
// Writes the centres as PMs 1..n (n = centres.size(), at most 140) and sets Count; true when any
// centre or the count differs from before.
bool setPmCentres(PmArray& pm, const std::vector<PmCentre>& centres);

enum class PmTableEdit { Done, AtMaximum, AtMinimum, NoSelection };

// "Add one PMT": one more PM at (0, 0), enabled, without an area response.
PmTableEdit addPm(PmArray& pm);
// "Remove selected PMT" (row 1..Count, 0 for none): the row goes to the end and the table is one
// shorter; the PMs after it move up one number.
PmTableEdit removePm(PmArray& pm, int row);
// A row dragged from `from` to `to` (1..Count): the rows between move by one, all are renumbered.
void movePm(PmArray& pm, int from, int to);
// "Invert Y scale" and "Swap X and Y axis": each is its own inverse.
void invertY(PmArray& pm);
void swapXY(PmArray& pm);

// A grid cell holds a whole number of micrometres; anything else is refused.
std::optional<int32_t> parsePmCell(std::string_view text);
// What a cell shows for a centre coordinate: the value rounded to whole micrometres.
std::string pmCellText(double microns);

// The hexagon of a PM of corner-to-corner size `size` centred at (x, y): corners at (x, y -+ R) and
// the flat sides at x -+ e, e = round(0.866 size / 2), the side corners at y -+ round(size / 4); all
// in whole micrometres.
struct HexVertex {
    int64_t x = 0, y = 0;
};
std::array<HexVertex, 6> hexagonVertices(double x, double y, int32_t size);
// Even-odd crossing test: the point lies inside the hexagon. A point on the outline is outside: PMs
// that only touch do not overlap, as for the other shapes.
bool insideHexagonOutline(const std::array<HexVertex, 6>& hex, HexVertex p);

// Per PM, whether it intersects at least one other PM of the shape (cbPMTshape: 0 round, 1 square,
// 2 hexagonal) and size D (iPMTd): round when the centres are closer than D, square when both
// distances are below D, hexagonal when a corner of the other lies inside its hexagon.
struct PmOverlaps {
    std::array<bool, kMaxPms + 1> flag{};
    bool any = false;
};
PmOverlaps checkOverlaps(const PmArray& pm, int shape, int32_t size);
// The label of the table window: "OVERLAP!" or "no overlap".
inline const char* overlapCaption(const PmOverlaps& o) {
    return o.any ? "OVERLAP!" : "no overlap";
}

// The PM positions file: one line per PM, X and Y in the 23-character scientific form with one
// blank between them, CR LF line ends.
std::string pmPositionsText(const PmArray& pm);
// Reads centres line by line (blank lines are skipped, a line needs two numbers first and may carry
// more) until the end, the first line that is not two numbers within kMaxPmCentre (`wellFormed`
// false), or `maxCentres` centres. `lines` counts the non-blank lines of the whole text.
// The farthest a PM centre may lie from the array's centre, um (10 m, the reach of the cell's planes).
inline constexpr double kMaxPmCentre = 10000000.0;
struct PmPositionsRead {
    std::vector<PmCentre> centres;
    bool wellFormed = true;
    int lines = 0;
};
PmPositionsRead parsePmPositions(std::string_view text, int maxCentres);

}  // namespace zarp
