#pragma once
// The application entry: one window whose content is the root screen over the 3D scene, with a
// minimum content size of 960 × 680 points. Main thread only.

namespace vantor {

// Opens the window and runs until it closes. Without a display, prints one line saying so and
// returns non-zero.
int runVantorApp();

}  // namespace vantor
