#pragma once
// Nodes of the retained scene graph. A node has at most one parent and an ordered list of children;
// its transform (position, orientation, scale) is relative to its parent. Nodes are shared by
// reference; a parent owns its children, a child only points back.
//
// Main thread only. The renderer reads the graph between frames.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/SimdMath.h"
#include "Platform/Scene/Camera.h"
#include "Platform/Scene/Geometry.h"
#include "Platform/Scene/Light.h"
#include "Platform/Scene/Quaternion.h"

namespace platform {

class Node;
using NodePtr = std::shared_ptr<Node>;

class Node : public std::enable_shared_from_this<Node> {
  public:
    static NodePtr make(std::shared_ptr<Geometry> geometry = nullptr);

    Node() = default;
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;
    std::shared_ptr<Geometry> geometry;
    std::shared_ptr<Light> light;
    std::shared_ptr<Camera> camera;
    bool hidden = false;  // hides the node and its whole subtree
    bool castsShadow = true;

    // --- Hierarchy
    // Moves `child` under this node (at the end), taking it from its old parent. Adding a node to
    // itself or to one of its own descendants would make a cycle and is ignored.
    void addChild(const NodePtr& child);
    void insertChild(const NodePtr& child, std::size_t index);
    void removeFromParent();
    Node* parent() const { return parent_; }
    const std::vector<NodePtr>& children() const { return children_; }

    // First node with this name among the descendants (depth first, in child order), not this node.
    NodePtr childNode(std::string_view childName, bool recursively = true) const;
    // Visits this node and every descendant, parents before children, in child order. Returning
    // false from `visit` stops the walk. The tree must not be changed during the walk.
    void enumerateHierarchy(const std::function<bool(Node&)>& visit);
    // The node and all its descendants, in the same order.
    std::vector<NodePtr> hierarchy();

    // --- Transform
    Float3 position() const { return position_; }
    void setPosition(Float3 p) { position_ = p; }
    Float3 scale() const { return scale_; }
    void setScale(Float3 s) { scale_ = s; }
    // Radians, the rotation Rx * Ry * Rz. Setting them sets the orientation; reading them after
    // setting an orientation gives an equivalent triple.
    Float3 eulerAngles() const { return euler_; }
    void setEulerAngles(Float3 e);
    Quaternion orientation() const { return orientation_; }
    void setOrientation(Quaternion q);

    // Turns the node so its −z axis points at `target` (in the parent's space), keeping `up` (+y by
    // default) as near vertical as it can. A target at the node's own position changes nothing.
    void look(Float3 target, Float3 up = {0, 1, 0});

    // Translation × rotation × scale, relative to the parent.
    Float4x4 transform() const;
    // Relative to the root of the tree the node is in.
    Float4x4 worldTransform() const;
    Float3 worldPosition() const;
    // False when it or any ancestor is hidden.
    [[nodiscard]] bool isVisibleInTree() const;

  private:
    Node* parent_ = nullptr;
    std::vector<NodePtr> children_;
    Float3 position_{};
    Float3 scale_{1, 1, 1};
    Float3 euler_{};
    Quaternion orientation_{};
};

}  // namespace platform
