#pragma once
// Outlines of the tree's shapes as clockwise polygons in window coordinates (y down).
// Rounded rectangles use continuous corners: each corner is a superellipse arc that starts
// further along the edge than a circular arc would (about 1.53 times the radius), so the
// curvature grows smoothly instead of jumping where the edge meets the arc.

#include <vector>

#include "Platform/UI/View.h"

namespace platform::ui {

std::vector<Point> shapeOutline(ShapeKind kind, Rect rect, float cornerRadius);

}  // namespace platform::ui
