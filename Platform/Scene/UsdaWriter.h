#pragma once
// Writes node trees as a USDA layer that UsdScene reads back: one prim per node (Mesh for nodes
// with geometry, Xform otherwise) with translate / rotateXYZ / scale ops, meshes as triangles with
// vertex normals, texture coordinates and colours, and each distinct material once, as a
// UsdPreviewSurface inside the first top-level prim. Only colour and number contents are written.

#include <string>
#include <vector>

#include "Platform/Scene/Node.h"

namespace platform {

// The first node is the layer's default prim.
std::string writeUsda(const std::vector<NodePtr>& topLevel);

}  // namespace platform
