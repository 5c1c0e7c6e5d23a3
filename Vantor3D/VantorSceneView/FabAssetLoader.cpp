#include "Vantor3D/VantorSceneView/FabAssetLoader.h"

#include "Platform/Scene/UsdzArchive.h"
#include "Vantor3D/VantorSceneView/VantorResources.h"

namespace vantor {

platform::NodePtr loadFabUSDZ(std::string_view name, const platform::ResourceBundle& bundle) {
    auto url = bundle.url(name, "usdz", "FabAssets");
    if (!url) url = bundle.url(name, "usdz");
    if (!url) return nullptr;
    const auto scene = platform::loadUsdzScene(*url);
    if (!scene) return nullptr;
    auto holder = platform::Node::make();
    // Copy the list first: moving a child out of the root changes the root's children.
    const std::vector<platform::NodePtr> top = scene->rootNode()->children();
    for (const platform::NodePtr& child : top) holder->addChild(child);
    return holder;
}

platform::NodePtr loadFabUSDZ(std::string_view name) {
    return loadFabUSDZ(name, vantorResources());
}

}  // namespace vantor
