#pragma once
// The PMs marked for the gain estimation from flood data: central PMs and their neighbours as filled
// discs, the sets of four PMs as silver outlines, the set being marked in red; and the events the
// last estimation used, as small dots.

#include <QColor>
#include <QPainter>

#include "geometry/pm_array.h"
#include "view/detector_view_geometry.h"
#include "view/gain_marks.h"

namespace zarp {

// Colour of a central-PM mark by its stage (no colour for an unmarked PM).
QColor centralMarkColour(CentralMark m);
QColor gainDotColour(GainDotColour c);

// `radius`: of the discs, um.
void paintGainMarks(QPainter& p, const ViewTransform& t, const PmArray& pm, const GainMarks& marks,
                    double radius);
void paintGainDots(QPainter& p, const ViewTransform& t, const GainMarks& marks);

}  // namespace zarp
