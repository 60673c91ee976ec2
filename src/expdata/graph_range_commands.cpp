/*
 * Links the graphs with the cut-offs and fixed scales in both directions. graphMarkerLines turns
 * the settings into marker lines for a plot, and runGraphRangeCommand writes the range selected
 * with the ruler back into the settings. The ruler is kept in pixels, so its ends are converted to
 * data values first. A command without a shown range, or a cut-off command for a PM outside the
 * table, returns with applied unset and the settings untouched; otherwise the change flags tell
 * the caller what was affected.
 */
#include "expdata/graph_range_commands.h"

#include <algorithm>

#include "core/text_format.h"

namespace zarp {

namespace {

const char* missingRangeMessage(GraphRangeCommand c) {
    switch (c) {
        case GraphRangeCommand::SetCutOff:
        case GraphRangeCommand::SetCutOffNextPm:
            return "Select a range first: the cut off will be set as the mean of this range";
        case GraphRangeCommand::SetSumCutOffs:
            return "Select a range first: min and max cut-of will be set according to the selected range";
        case GraphRangeCommand::SetSumScale:
            return "Select a range first: min and max sum signal will be set according to the selected range";
        case GraphRangeCommand::SetEnergyScale:
            return "Select a range first: min and max energy will be set according to the selected range";
        case GraphRangeCommand::SetErrorScale:
            return "Select a range first: min and max error will be set according to the selected range";
    }
    return "";
}

// The setting as its field shows it: 6 significant digits, value read back from the text.
void writeField(TextValue& field, double v) {
    // The value follows the rounded text, so 1234.5678 is stored as 1234.57, just as the field
    // shows it. If the text cannot be read back, v itself is kept.
    field.text = formatGeneral(v, 6);
    auto back = parseReal(field.text);
    field.value = back ? *back : v;
}

// Switches the setting on together with its limits, so a selected range takes effect without a
// further click.
void writeRange(bool& enable, TextValue& low, TextValue& high, double lo, double hi) {
    enable = true;
    writeField(low, lo);
    writeField(high, hi);
}

// The cut-off of the current PM from the field: a negative value is refused as typed input would be.
void applyCutOffField(ExpDataSettings& exp, PmArray& pm, Host& host) {
    const int p = exp.iPMTNum;
    if (exp.eCutOff.value < 0.0) {
        // The table still holds the old cut-off, so the field is filled from it and the two agree
        // again.
        writeField(exp.eCutOff, pm.CutOff[p]);
        host.message("Ivalid input in cut-off value!");
        return;
    }
    pm.CutOff[p] = exp.eCutOff.value;
}

}  // namespace

std::vector<GraphMarkerLine> graphMarkerLines(const GraphModel& m, std::string_view kind, int cutOffPm,
                                              const ExpDataSettings& exp, const PmArray& pm) {
    std::vector<GraphMarkerLine> lines;
    auto add = [&](double v, uint32_t color) {
        // A value for which markerColumn gives no column gets no line.
        if (auto c = markerColumn(v, m.x)) lines.push_back({*c, color});
    };
    if (kind == graph_kind::kCutOff) {
        // A PM number outside the table has no cut-off to show.
        if (exp.cbEnableCutOffs && cutOffPm >= 1 && cutOffPm <= kMaxPms && pm.CutOff[cutOffPm] != kNoCutOff)
            add(pm.CutOff[cutOffPm], graph_color::kGreen);
    } else if (kind == graph_kind::kSumCutOff) {
        // While the upper limit is still kNoCutOff, neither line is drawn.
        if (exp.cbSumCutOffs && exp.eMaxSum.value != kNoCutOff) {
            add(exp.eMinSum.value, graph_color::kGreen);
            add(exp.eMaxSum.value, graph_color::kGreen);
        }
        if (exp.cbFixSumHitsScale && exp.eHighSumHits.value != kNoCutOff) {
            // A second colour, because both pairs can appear in the same plot.
            add(exp.eLowSumHits.value, graph_color::kLime);
            add(exp.eHighSumHits.value, graph_color::kLime);
        }
    } else if (kind == graph_kind::kEnergyTotal) {
        if (exp.cbFixEnScale) {
            add(exp.eLowEnergy.value, graph_color::kGreen);
            add(exp.eHighEnergy.value, graph_color::kGreen);
        }
    } else if (kind == graph_kind::kErrorTotal) {
        if (exp.cbFixErrScale) {
            add(exp.eLowError.value, graph_color::kGreen);
            add(exp.eHighError.value, graph_color::kGreen);
        }
    }
    return lines;
}

// The result may be empty or words instead of a number, so the field's value has to be set
// separately from its text.
std::string cutOffFieldText(const ExpDataSettings& exp, const PmArray& pm) {
    if (!exp.cbEnableCutOffs) return "";
    const int p = exp.iPMTNum;
    if (p < 1 || p > kMaxPms) return "";
    if (pm.Disabled[p]) return "disabled PMT";
    return formatGeneral(pm.CutOff[p], 6);
}

GraphRangeOutcome runGraphRangeCommand(ExpDataSettings& exp, PmArray& pm, Host& host, GraphRangeCommand c,
                                       const GraphModel& m, int cutOffPm) {
    GraphRangeOutcome out;
    if (!m.ruler.shown) {
        host.message(missingRangeMessage(c));
        return out;
    }
    const double x1 = pixelToDataX(m.ruler.x1, m.x);
    const double x2 = pixelToDataX(m.ruler.x2, m.x);
    // The ruler's ends may come in either order; sorting them keeps the low limit below the high
    // one.
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    switch (c) {
        case GraphRangeCommand::SetCutOff:
        case GraphRangeCommand::SetCutOffNextPm: {
            // The plot names the PM; a number outside the table cannot take a cut-off.
            if (cutOffPm < 1 || cutOffPm > std::min(pm.Count, kMaxPms)) return out;
            exp.cbEnableCutOffs = true;
            // Must be set before applyCutOffField, which stores the cut-off for the current PM.
            exp.iPMTNum = cutOffPm;
            // The middle of the range: ends at 10 and 30 give 20. A negative mean is refused in
            // the next step.
            writeField(exp.eCutOff, (x1 + x2) / 2);
            applyCutOffField(exp, pm, host);
            // Replaces the number from writeField, since a disabled PM shows words in this field.
            exp.eCutOff.text = cutOffFieldText(exp, pm);
            if (c == GraphRangeCommand::SetCutOffNextPm) {
                // Wraps round at the end: with 64 PMs, 64 is followed by 1.
                exp.iPMTNum = exp.iPMTNum + 1 > pm.Count ? 1 : exp.iPMTNum + 1;
                exp.eCutOff.text = cutOffFieldText(exp, pm);
                // Taken from the table, because the text just set may not be a number.
                exp.eCutOff.value = pm.CutOff[exp.iPMTNum];
                out.changes |= Change::SignalDistribution;
            }
            break;
        }
        case GraphRangeCommand::SetSumCutOffs:
            writeRange(exp.cbSumCutOffs, exp.eMinSum, exp.eMaxSum, lo, hi);
            break;
        case GraphRangeCommand::SetSumScale:
            writeRange(exp.cbFixSumHitsScale, exp.eLowSumHits, exp.eHighSumHits, lo, hi);
            break;
        case GraphRangeCommand::SetEnergyScale:
            writeRange(exp.cbFixEnScale, exp.eLowEnergy, exp.eHighEnergy, lo, hi);
            break;
        case GraphRangeCommand::SetErrorScale:
            writeRange(exp.cbFixErrScale, exp.eLowError, exp.eHighError, lo, hi);
            break;
    }
    out.applied = true;
    out.changes |= Change::Settings;
    return out;
}

}  // namespace zarp
