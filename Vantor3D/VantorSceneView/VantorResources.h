#pragma once
// Vantor 3D's read-only resources. Their root is the first that exists of: a "Resources" folder
// beside the executable, the installed "../share/vantor3d/Resources" from it, and the source tree's
// "Resources" folder (so programs run from the build tree find them).

#include "Platform/Scene/ResourceBundle.h"

namespace vantor {

// Located on first use and kept for the process's lifetime. Any thread.
const platform::ResourceBundle& vantorResources();

}  // namespace vantor
