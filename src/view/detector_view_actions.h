#pragma once
// What a choice in the detector view writes into its own state: the mouse mode and the screen-bin
// threshold, and the text the gain input box offers.

#include <string>

#include "geometry/detector_settings.h"
#include "view/detector_view_state.h"

namespace zarp {

// Choosing a mode: only its menu item checked, PM area maps no longer shown unless the mode assigns
// them; the rotation panel is shown by the window for the measuring box only.
void chooseViewMode(DetectorViewState& v, DetectorSettings& det, ViewMode mode);

// The current gain as the input box offers it: rounded to 6 significant digits, then shown with 4
// decimals ("123.4570" for 123.456789); a gain too large for 6 digits before the point in the
// general form.
std::string gainInputText(double gain);

// The detector view's "Show PMT numbers" and the screen-bin threshold (kept equal to the data page's
// map bin).
void setScreenBins(DetectorViewState& v, int bins);

}  // namespace zarp
