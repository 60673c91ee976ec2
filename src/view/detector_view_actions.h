#pragma once
// What a click in the detector view writes into the shared state, per mode. The window turns the
// mouse position into micrometres and calls these; it redraws when they return true.

#include <string>

#include "view/detector_view_state.h"

namespace zarp {

class RunState;

// Choosing a mode: only its menu item checked, PM area maps no longer shown unless the mode assigns
// them; the rotation panel is shown by the window for the measuring box only.
void chooseViewMode(RunState& s, ViewMode mode);

// Point source: iSH, iSV become the clicked point on the 100 um grid. A double click on the mode's
// button puts the source at the centre.
bool placePointSource(RunState& s, double x, double y);
bool centrePointSource(RunState& s);

// Area bounds: the press sets (iXfrom, iYfrom), the release (iXto, iYto), both on the 100 um grid.
bool setAreaCorner(RunState& s, double x, double y, bool first);

// Gains: asks for the new gain factor of the PM under the point (its estimated gain outside simulation
// mode). The gain display is switched on first. Returns true when something changed.
bool editGainAt(RunState& s, double x, double y);
// The current gain as the input box offers it: rounded to 6 significant digits, then shown with 4
// decimals ("123.4570" for 123.456789); a gain too large for 6 digits before the point in the
// general form.
std::string gainInputText(double gain);

// Enable/Disable: toggles the disabled flag of the PM under the point; a disabled PM loses its area
// response file.
bool toggleDisabledAt(RunState& s, double x, double y);

// The detector view's "Show PMT numbers" and the screen-bin threshold (kept equal to the data page's
// map bin).
void setScreenBins(RunState& s, int bins);

}  // namespace zarp
