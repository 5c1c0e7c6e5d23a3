#pragma once
// Turns a USDA layer into scene nodes. Every def prim becomes a node named after it with its
// transform (xformOpOrder of translate / rotateXYZ and friends / rotateX|Y|Z / scale / orient /
// transform ops); a Mesh prim also gets a triangle mesh (points, faceVertexCounts and indices,
// normals, primvars:st, primvars:displayColor, any interpolation) and the UsdPreviewSurface of the
// material it binds (material:binding). Material, Shader and NodeGraph prims make no nodes;
// class and over prims are not composed.

#include <memory>
#include <string_view>

#include "Platform/Scene/Scene.h"
#include "Platform/Scene/UsdaLayer.h"

namespace platform {

// The layer's top-level prims become the children of the scene's root node, in file order.
std::shared_ptr<Scene> makeScene(const UsdaLayer& layer);

// Nothing when the text is not a readable USDA layer.
std::shared_ptr<Scene> readUsdaScene(std::string_view text);

}  // namespace platform
