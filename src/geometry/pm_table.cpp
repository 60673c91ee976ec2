/*
 * Edits the centre list of a PM array, tests the photocathodes for overlap and converts the list
 * to and from text. Reordering and removal copy the centres out with pmCentres, rearrange the copy
 * and write it back through setPmCentres, which also caps the count. Edits that change Count
 * finish by recounting DisabledCount, since it covers only PMs 1..Count. The overlap check leaves
 * the array as it was, and the text reader hands its centres back for the caller to store.
 */
#include "geometry/pm_table.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/text_format.h"

namespace zarp {

namespace {

void recountDisabled(PmArray& pm) {
    pm.DisabledCount = 0;
    for (int i = 1; i <= pm.Count; ++i)
        if (pm.Disabled[i]) ++pm.DisabledCount;
}

// Blank-separated words of a line.
std::vector<std::string_view> words(std::string_view line) {
    // The words are views into the caller's text, which must outlive them. Carriage return counts
    // as a blank, so the CR that lines() leaves at the end of a CR LF line disappears here.
    std::vector<std::string_view> w;
    const char* blanks = " \t\r\v\f";
    size_t at = line.find_first_not_of(blanks);
    while (at != std::string_view::npos) {
        const size_t end = line.find_first_of(blanks, at);
        w.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? end : line.find_first_not_of(blanks, end);
    }
    return w;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> l;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        l.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return l;
}

}  // namespace

std::vector<PmCentre> pmCentres(const PmArray& pm) {
    std::vector<PmCentre> c;
    for (int i = 1; i <= pm.Count; ++i) c.push_back({pm.X[i], pm.Y[i]});
    return c;
}

bool setPmCentres(PmArray& pm, const std::vector<PmCentre>& centres) {
    const int n = std::min(static_cast<int>(centres.size()), kMaxPms);
    bool changed = n != pm.Count;
    for (int i = 1; i <= n; ++i) {
        const PmCentre& c = centres[static_cast<size_t>(i - 1)];
        if (c.x != pm.X[i] || c.y != pm.Y[i]) changed = true;
        pm.X[i] = c.x;
        pm.Y[i] = c.y;
    }
    pm.Count = n;
    recountDisabled(pm);
    return changed;
}

PmTableEdit addPm(PmArray& pm) {
    if (pm.Count >= kMaxPms) return PmTableEdit::AtMaximum;
    const int n = ++pm.Count;
    pm.X[n] = pm.Y[n] = 0.0;
    // The slot may still hold the flags of a PM that was removed earlier.
    pm.Disabled[n] = false;
    pm.AreaFile[n] = -1;
    recountDisabled(pm);
    return PmTableEdit::Done;
}

PmTableEdit removePm(PmArray& pm, int row) {
    if (pm.Count <= kMinTablePms) return PmTableEdit::AtMinimum;
    if (row < 1 || row > pm.Count) return PmTableEdit::NoSelection;
    // Once the row is last, lowering Count drops it. For the last row movePm returns at once and
    // the lower Count alone does the work.
    movePm(pm, row, pm.Count);
    --pm.Count;
    recountDisabled(pm);
    return PmTableEdit::Done;
}

void movePm(PmArray& pm, int from, int to) {
    if (from < 1 || from > pm.Count || to < 1 || to > pm.Count || from == to) return;
    std::vector<PmCentre> c = pmCentres(pm);
    const PmCentre moved = c[static_cast<size_t>(from - 1)];
    c.erase(c.begin() + (from - 1));
    // After the erase, index to - 1 is the final place in both directions: moving 2 to 4 turns A B
    // C D E into A C D B E. Only X and Y travel; states, gains and area files stay with their PM
    // number.
    c.insert(c.begin() + (to - 1), moved);
    setPmCentres(pm, c);
}

void invertY(PmArray& pm) {
    for (int i = 1; i <= pm.Count; ++i) pm.Y[i] = -pm.Y[i];
}

void swapXY(PmArray& pm) {
    for (int i = 1; i <= pm.Count; ++i) std::swap(pm.X[i], pm.Y[i]);
}

std::optional<int32_t> parsePmCell(std::string_view text) {
    return parseInt(text);
}

std::string pmCellText(double microns) {
    return std::to_string(roundToInt(microns));
}

std::array<HexVertex, 6> hexagonVertices(double x, double y, int32_t size) {
    // Size 36000 gives r = 18000, d = 9000 and e = 15588. The corners are listed in order round
    // the outline, because the inside test takes neighbours in the array as edges.
    const double r = size / 2.0;
    const double d = roundHalfEven(size / 4.0);
    const double e = roundHalfEven(0.866 * size / 2.0);
    auto v = [](double vx, double vy) { return HexVertex{roundToInt(vx), roundToInt(vy)}; };
    return {v(x, y - r), v(x + e, y - d), v(x + e, y + d), v(x, y + r), v(x - e, y + d), v(x - e, y - d)};
}

bool insideHexagonOutline(const std::array<HexVertex, 6>& hex, HexVertex p) {
    bool inside = false;
    for (size_t i = 0, j = hex.size() - 1; i < hex.size(); j = i++) {
        const HexVertex a = hex[i], b = hex[j];
        // On the edge a-b: collinear and within its extent.
        const int64_t cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
            std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y))
            return false;
        // The ray from p towards +x crosses the edge: p.x < the edge's x at p.y, compared without a
        // division (the sign of b.y - a.y orients the inequality).
        if ((a.y > p.y) != (b.y > p.y)) {
            // A corner level with p counts as not above it, so a ray passing through a corner from
            // one edge to the next flips the result once, not twice.
            const int64_t lhs = (p.x - a.x) * (b.y - a.y);
            const int64_t rhs = (b.x - a.x) * (p.y - a.y);
            if (b.y > a.y ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside;
}

PmOverlaps checkOverlaps(const PmArray& pm, int shape, int32_t size) {
    PmOverlaps o;
    // Squared as a double: 50000 squared is 2.5e9, beyond int32_t.
    const double dd = static_cast<double>(size);
    std::vector<std::array<HexVertex, 6>> hex;
    if (shape == 2)
        for (int i = 1; i <= pm.Count; ++i) hex.push_back(hexagonVertices(pm.X[i], pm.Y[i], size));
    for (int i = 1; i <= pm.Count; ++i) {
        // Stops at the first hit, so the assignment below never overwrites a true flag. PM j gets
        // its own flag in its own turn.
        for (int j = 1; j <= pm.Count && !o.flag[i]; ++j) {
            if (j == i) continue;
            const double dx = pm.X[i] - pm.X[j], dy = pm.Y[i] - pm.Y[j];
            bool hit = false;
            switch (shape) {
                case 1:
                    hit = std::fabs(dx) < dd && std::fabs(dy) < dd;
                    break;
                case 2:
                    for (const HexVertex& v : hex[static_cast<size_t>(j - 1)])
                        hit = hit || insideHexagonOutline(hex[static_cast<size_t>(i - 1)], v);
                    break;
                default:
                    hit = dd * dd > dx * dx + dy * dy;
            }
            o.flag[i] = hit;
        }
        o.any = o.any || o.flag[i];
    }
    return o;
}

std::string pmPositionsText(const PmArray& pm) {
    std::string t;
    for (int i = 1; i <= pm.Count; ++i) t += formatSci23(pm.X[i]) + " " + formatSci23(pm.Y[i]) + "\r\n";
    return t;
}

PmPositionsRead parsePmPositions(std::string_view text, int maxCentres) {
    PmPositionsRead r;
    for (std::string_view line : lines(text)) {
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        ++r.lines;
        // After a bad line or a full list the loop runs on only to finish the line count; centres
        // read before stay in the result.
        if (!r.wellFormed || static_cast<int>(r.centres.size()) >= maxCentres) continue;
        const std::optional<double> x = w.size() >= 2 ? parseReal(w[0]) : std::nullopt;
        const std::optional<double> y = w.size() >= 2 ? parseReal(w[1]) : std::nullopt;
        // The negated comparisons also refuse NaN, which a plain "greater than" test would let
        // through.
        if (!x || !y || !(std::fabs(*x) <= kMaxPmCentre) || !(std::fabs(*y) <= kMaxPmCentre)) {
            r.wellFormed = false;
            continue;
        }
        r.centres.push_back({*x, *y});
    }
    return r;
}

}  // namespace zarp
