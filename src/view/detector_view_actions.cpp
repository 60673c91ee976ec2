/*
 * Applies detector-view choices to the view state and detector settings, and formats gains.
 */
#include "view/detector_view_actions.h"

#include <cmath>

#include "core/text_format.h"

namespace zarp {

void chooseViewMode(DetectorViewState& v, DetectorSettings& det, ViewMode mode) {
    v.mode = mode;
    if (mode != ViewMode::AreaResponses) det.cbLoadArea = false;
}

std::string gainInputText(double gain) {
    const std::string sixDigits = formatGeneral(gain, 6);
    const auto rounded = parseReal(sixDigits);
    // Tests the rounded value: 999999.7 becomes 1000000 and keeps the general form, as does NaN
    // through the negated comparison.
    if (!rounded || !(std::fabs(*rounded) < 1e6)) return sixDigits;
    return formatFixed(*rounded, 4);
}

void setScreenBins(DetectorViewState& v, int bins) {
    v.iScreenBins = bins;
    v.screenBinsStale = true;
}

}  // namespace zarp
