/*
 * Keeps the tree links and the local transform of scene nodes. Children are held by shared pointer
 * while parent_ is a raw back pointer, so adding, removing and destroying must keep both sides in
 * step. World values are not cached: they are worked out by walking up parent_ on each call.
 */
#include "Platform/Scene/Node.h"

#include <algorithm>
#include <cmath>

namespace platform {

NodePtr Node::make(std::shared_ptr<Geometry> geometry) {
    auto n = std::make_shared<Node>();
    n->geometry = std::move(geometry);
    return n;
}

Node::~Node() {
    // Children that outlive this node (held elsewhere) become roots.
    for (const NodePtr& c : children_) c->parent_ = nullptr;
}

void Node::addChild(const NodePtr& child) {
    insertChild(child, children_.size());
}

void Node::insertChild(const NodePtr& child, std::size_t index) {
    if (!child) return;
    // Walking up from this node finds the child if it is this node or an ancestor; linking it then
    // would close a loop that these upward walks never leave.
    for (const Node* p = this; p; p = p->parent_)
        if (p == child.get()) return;
    const NodePtr keep = child;  // removeFromParent may drop the last other reference
    keep->removeFromParent();
    // The index counts positions after the removal, which may have shortened this same list.
    // Moving a to 3 in [a, b, c] is capped to 2 and gives [b, c, a].
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->parent_ = this;
}

void Node::removeFromParent() {
    Node* p = parent_;
    if (!p) return;
    // Cleared before the erase, because the parent's pointer may be the last one and erasing it
    // then destroys this node. No member may be touched after that.
    parent_ = nullptr;
    auto& siblings = p->children_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [this](const NodePtr& n) { return n.get() == this; });
    if (it != siblings.end()) siblings.erase(it);
}

// A match deep under an earlier child wins over a direct child that comes later.
NodePtr Node::childNode(std::string_view childName, bool recursively) const {
    for (const NodePtr& c : children_) {
        if (c->name == childName) return c;
        if (recursively)
            if (NodePtr found = c->childNode(childName, true)) return found;
    }
    return nullptr;
}

void Node::enumerateHierarchy(const std::function<bool(Node&)>& visit) {
    // An explicit stack keeps deep trees (from files) from exhausting the call stack.
    std::vector<Node*> stack{this};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!visit(*n)) return;
        // Pushed in reverse so that the first child is popped, and visited, first.
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
    }
}

std::vector<NodePtr> Node::hierarchy() {
    std::vector<NodePtr> all;
    enumerateHierarchy([&all](Node& n) {
        // Needs nodes owned by a shared_ptr; shared_from_this throws for one that is not.
        all.push_back(n.shared_from_this());
        return true;
    });
    return all;
}

void Node::setEulerAngles(Float3 e) {
    euler_ = e;
    orientation_ = Quaternion::fromEuler(e);
}

// Unlike setEulerAngles, which keeps the given angles as they are, this derives them from the
// normalised rotation.
void Node::setOrientation(Quaternion q) {
    orientation_ = q.normalized();
    euler_ = orientation_.eulerAngles();
}

void Node::look(Float3 target, Float3 up) {
    const Float3 forward = target - position_;
    if (dot(forward, forward) <= 0) return;
    const Float3 z = normalize(-forward);
    Float3 x = normalize(cross(up, z));
    // When up is parallel to the view direction, the cross product vanishes and another axis must
    // stand in. Looking straight down gives z = (0, 1, 0), so +x is used and x becomes (0, 0, 1).
    if (x == Float3{}) x = normalize(cross(std::fabs(z.y) < 0.9f ? Float3{0, 1, 0} : Float3{1, 0, 0}, z));
    const Float3 y = cross(z, x);
    setOrientation(Quaternion::fromBasis(x, y, z));
}

Float4x4 Node::transform() const {
    Float4x4 m = orientation_.matrix();
    // Scaling the columns applies the scale before the rotation, along the node's own axes.
    m.columns[0].x *= scale_.x;
    m.columns[0].y *= scale_.x;
    m.columns[0].z *= scale_.x;
    m.columns[1].x *= scale_.y;
    m.columns[1].y *= scale_.y;
    m.columns[1].z *= scale_.y;
    m.columns[2].x *= scale_.z;
    m.columns[2].y *= scale_.z;
    m.columns[2].z *= scale_.z;
    m.columns[3] = {position_.x, position_.y, position_.z, 1};
    return m;
}

Float4x4 Node::worldTransform() const {
    Float4x4 m = transform();
    for (const Node* p = parent_; p; p = p->parent_) m = p->transform() * m;
    return m;
}

Float3 Node::worldPosition() const {
    return transformPoint(worldTransform(), {});
}

bool Node::isVisibleInTree() const {
    for (const Node* p = this; p; p = p->parent_)
        if (p->hidden) return false;
    return true;
}

}  // namespace platform
