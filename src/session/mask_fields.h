#pragma once
// The fields and boxes of the "Neutron Mask" window: one table of rules over the program state; a
// changed value places the mask again.

#include <string>
#include <string_view>

#include "core/field_rules.h"
#include "session/run_state.h"
#include "session/simulation_commands.h"

namespace zarp {

// iMicronsPerPix (1..40000), eMaskAngle (whole turns taken off, 4 significant digits), iMaskX and
// iMaskY (-1000000..1000000 um). A changed value makes the results stale and places the mask again.
// The page's binning fields too: iAXfrom, iAYfrom, iAXto, iAYto (um) and eMaskBinSave (um, >= 0).
CommitOutcome commitMaskField(RunState& s, std::string_view control, std::string_view typed,
                              const SimulationHooks& hooks = {});
std::string maskFieldText(const RunState& s, std::string_view control);

// cbOutsideTransp (places the mask again), cbMaskShowType (0..3), cbShowContour.
Changes setMaskChoice(RunState& s, std::string_view control, int value, const SimulationHooks& hooks = {});
int maskChoice(const RunState& s, std::string_view control);
// The next display type of a double click on the selector.
int nextMaskShowType(int type);

// Whether a control of the window can be used now: the centre and the scale once a mask is loaded.
bool maskControlEnabled(const RunState& s, std::string_view control);

// The detector view's mask mode. A press inside the mask starts moving it, a press within `reach` um
// of a corner of its box starts rotating it about its centre; false when the press meets neither.
bool MaskPointerPress(RunState& s, double x, double y, double reach);
// The drag goes on to (x, y): the centre follows the pointer, or the angle turns with it. Returns
// what changed (nothing without a drag).
Changes MaskPointerMove(RunState& s, double x, double y, const SimulationHooks& hooks = {});
void MaskPointerRelease(RunState& s);
// The wheel: the scale by one micrometre per pixel a notch (two with Control), with Shift the angle
// by one degree (two with Control).
Changes MaskWheel(RunState& s, int notches, bool control, bool shift, const SimulationHooks& hooks = {});

}  // namespace zarp
