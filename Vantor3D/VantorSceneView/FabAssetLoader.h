#pragma once
// The garage's three detailed models come from USDZ files among the application's resources.

#include <string_view>

#include "Platform/Scene/Node.h"
#include "Platform/Scene/ResourceBundle.h"

namespace vantor {

// `name` without extension ("fab_vt_workbench"): looked up as name.usdz in the bundle's
// "FabAssets" folder, then at its root. The loaded scene's top-level nodes, in order and with their
// own transforms, under one new node. Missing or unreadable: nothing, and nothing is reported.
// Main thread.
platform::NodePtr loadFabUSDZ(std::string_view name, const platform::ResourceBundle& bundle);
platform::NodePtr loadFabUSDZ(std::string_view name);

}  // namespace vantor
