#pragma once
// Rectangle relations the layout tests check, with a hundredth of a point for rounding.

#include "Platform/UI/View.h"

namespace platform::ui::testing {

inline bool containsRect(const Rect& outer, const Rect& inner) {
    constexpr float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.maxX() <= outer.maxX() + e &&
           inner.maxY() <= outer.maxY() + e;
}

inline bool intersects(const Rect& a, const Rect& b) {
    return b.x < a.maxX() && a.x < b.maxX() && b.y < a.maxY() && a.y < b.maxY();
}

}  // namespace platform::ui::testing
