/*
 * Turns the range selected with the graph's ruler into settings: the cut-off of one PM, the two
 * sum cut-offs, or a fixed scale for sum, energy or error. runGraphRangeCommand needs a shown
 * ruler, converts its two pixel ends to data values and lets the command pick the target fields.
 * Values pass through writeField, so the number in force matches the text in the field. The
 * cut-off path goes on from the field to the PM table. The outcome carries change flags, and a
 * return before the end leaves it without any set here.
 */
#include "view/graph_range_commands.h"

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
    // With 6 significant digits 1234.5678 is shown as 1234.57, and 1234.57 is also the value kept;
    // the unrounded number stays only if the text can't be read back.
    field.text = formatGeneral(v, 6);
    auto back = parseReal(field.text);
    field.value = back ? *back : v;
}

// The enabling switch is set together with both limits, so a selected range takes effect at once.
// The caller passes lo and hi already in order.
void writeRange(bool& enable, TextValue& low, TextValue& high, double lo, double hi) {
    enable = true;
    writeField(low, lo);
    writeField(high, hi);
}

// The cut-off of the current PM from the field: a negative value is refused as typed input would be.
void applyCutOffField(RunState& s) {
    ExpDataSettings& exp = s.settings.exp;
    // p indexes the PM table unchecked here; the caller has already limited it to 1..min(Count,
    // kMaxPms).
    const int p = exp.iPMTNum;
    if (exp.eCutOff.value < 0.0) {
        // The field goes back to the cut-off still stored for this PM, so it doesn't keep showing
        // the refused number. A range from -3 to 1 has the mean -1 and ends here.
        writeField(exp.eCutOff, s.pm.CutOff[p]);
        s.host->message("Ivalid input in cut-off value!");
        return;
    }
    s.pm.CutOff[p] = exp.eCutOff.value;
}

}  // namespace

std::string cutOffFieldText(const RunState& s) {
    const ExpDataSettings& exp = s.settings.exp;
    if (!exp.cbEnableCutOffs) return "";
    const int p = exp.iPMTNum;
    if (p < 1 || p > kMaxPms) return "";
    if (s.pm.Disabled[p]) return "disabled PMT";
    return formatGeneral(s.pm.CutOff[p], 6);
}

GraphRangeOutcome runGraphRangeCommand(RunState& s, GraphRangeCommand c, const GraphModel& m, int cutOffPm) {
    GraphRangeOutcome out;
    if (!m.ruler.shown) {
        s.host->message(missingRangeMessage(c));
        return out;
    }
    const double x1 = pixelToDataX(m.ruler.x1, m.x);
    const double x2 = pixelToDataX(m.ruler.x2, m.x);
    // The ruler's ends may come in either order: ends at 5 and 2 give lo = 2 and hi = 5. The mean
    // used for a cut-off doesn't depend on the order.
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    ExpDataSettings& exp = s.settings.exp;
    switch (c) {
        case GraphRangeCommand::SetCutOff:
        case GraphRangeCommand::SetCutOffNextPm: {
            // The plot names the PM; a number outside the table cannot take a cut-off.
            if (cutOffPm < 1 || cutOffPm > std::min(s.pm.Count, kMaxPms)) return out;
            exp.cbEnableCutOffs = true;
            // The PM number must be set before applyCutOffField, which takes its table index from
            // it.
            exp.iPMTNum = cutOffPm;
            writeField(exp.eCutOff, (x1 + x2) / 2);
            applyCutOffField(s);
            // The text is rebuilt from the table, so a disabled PM shows its notice here while the
            // numeric value stays in the field.
            exp.eCutOff.text = cutOffFieldText(s);
            if (c == GraphRangeCommand::SetCutOffNextPm) {
                // After the last PM the selection wraps to 1: with Count = 19, PM 19 is followed
                // by PM 1. Text and value are then reloaded for the new PM.
                exp.iPMTNum = exp.iPMTNum + 1 > s.pm.Count ? 1 : exp.iPMTNum + 1;
                exp.eCutOff.text = cutOffFieldText(s);
                exp.eCutOff.value = s.pm.CutOff[exp.iPMTNum];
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
