#pragma once
// The small schematic of the gas cell on the main window's detector set-up page (imDet): the MSGC,
// the drift grid, the output window and the PM plane along z, to scale.

#include <QImage>

#include "geometry/detector_settings.h"

namespace zarp {

// The button face the picture is filled with.
inline const QColor kSchematicFace(240, 240, 240);

// DetBMPRefresh: the 300 x 250 picture of the cell for the settings.
QImage paintDetectorSchematic(const DetectorSettings& d);

}  // namespace zarp
