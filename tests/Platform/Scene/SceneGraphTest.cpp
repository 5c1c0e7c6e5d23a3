/*
 * Builds small node trees and shapes in memory and checks them without drawing anything. The
 * rotation tests compare Euler angles, quaternions and matrices with one another. The tree tests
 * follow transforms, ownership and lookup from parent to child, and the geometry tests check the
 * triangles, version numbers and index rules of meshes. Each test builds its own objects, so none
 * depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Platform/Scene/Geometry.h"
#include "Platform/Scene/Node.h"
#include "Platform/Scene/Quaternion.h"
#include "Platform/Scene/Scene.h"

using namespace platform;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

void expectNear(Float3 a, Float3 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void expectNear(const Float4x4& a, const Float4x4& b, float eps = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.at(r, c), b.at(r, c), eps) << "row " << r << " col " << c;
}

NodePtr named(const char* name) {
    auto n = Node::make();
    n->name = name;
    return n;
}

}  // namespace

TEST(SceneGraphTest, EulerAnglesRotateAboutZThenYThenX) {
    const struct {
        const char* name;
        Float3 euler;
    } cases[] = {
        {"x only", {pi / 4, 0, 0}},
        {"y only", {0, -0.19f, 0}},
        {"all three", {0.3f, -1.1f, 2.0f}},
        {"near gimbal lock", {0.4f, pi / 2 - 1e-3f, -0.7f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto n = Node::make();
        n->setEulerAngles(c.euler);
        // The rightmost factor acts on a point first, hence z, then y, then x.
        const Float4x4 expected =
            Float4x4::rotationX(c.euler.x) * Float4x4::rotationY(c.euler.y) * Float4x4::rotationZ(c.euler.z);
        expectNear(n->transform(), expected);
        // Setting the same rotation as a quaternion reads back as equivalent angles.
        auto m = Node::make();
        m->setOrientation(Quaternion::fromEuler(c.euler));
        // Different angle triples can describe one rotation, above all near gimbal lock, so the
        // matrices are compared and not the angles.
        expectNear(Quaternion::fromEuler(m->eulerAngles()).matrix(), expected, 1e-4f);
    }
}

TEST(SceneGraphTest, ShortestArcTurnsYOntoDirection) {
    // For opposite directions the cross product is zero and gives no axis, and close to that it is
    // tiny. These last two cases check that the result still turns y onto the target and has unit
    // length.
    const struct {
        const char* name;
        Float3 to;
    } cases[] = {
        {"same", {0, 1, 0}},
        {"sideways", {1, 0, 0}},
        {"slanted", normalize(Float3{0.3f, -0.8f, 0.52f})},
        {"opposite", {0, -1, 0}},
        {"almost opposite", normalize(Float3{1e-4f, -1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion q = Quaternion::shortestArc({0, 1, 0}, c.to);
        expectNear(q.rotate({0, 1, 0}), c.to, 1e-4f);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    }
    // A half turn has no component about y itself.
    EXPECT_FLOAT_EQ(Quaternion::shortestArc({0, 1, 0}, {0, -1, 0}).y, 0.0f);
}

TEST(SceneGraphTest, LookPointsMinusZAtTarget) {
    auto cam = Node::make();
    cam->setPosition({7.4f, 5.2f, 8.8f});
    cam->look({-0.4f, 1.0f, 0});
    const Float3 forward = cam->orientation().rotate({0, 0, -1});
    // The view direction is the target minus the position, here (-7.8, -4.2, -8.8) before
    // normalizing.
    expectNear(forward, normalize(Float3{-0.4f - 7.4f, 1.0f - 5.2f, -8.8f}));
    // Up stays in the vertical plane through the view direction, so the horizon is level.
    const Float3 right = cam->orientation().rotate({1, 0, 0});
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);

    auto down = Node::make();
    down->setPosition({0, 5, 0});
    down->look({0, 0, 0});  // straight down: up is parallel to the view, another up is used
    expectNear(down->orientation().rotate({0, 0, -1}), {0, -1, 0});

    // Looking at its own position gives the node no direction, so the orientation must stay
    // exactly as it was.
    const Quaternion before = down->orientation();
    down->look({0, 5, 0});
    EXPECT_EQ(down->orientation(), before);
}

TEST(SceneGraphTest, WorldTransformComposesParentsAndScale) {
    auto root = Node::make();
    auto car = Node::make();
    auto hinge = Node::make();
    auto panel = Node::make();
    root->addChild(car);
    car->addChild(hinge);
    hinge->addChild(panel);
    car->setPosition({-0.1f, 0, 0.45f});
    hinge->setPosition({-0.98f, 0.85f, -0.78f});
    hinge->setEulerAngles({0, -pi / 2, 0});
    panel->setPosition({0, 0, 0.56f});
    panel->setScale({1, 2, 1});
    // A quarter turn about −y carries the panel's +z offset to −x.
    expectNear(panel->worldPosition(), {-0.1f - 0.98f - 0.56f, 0.85f, 0.45f - 0.78f});
    // The panel's scale doubles the local y of 1, and the hinge's turn about y leaves it alone, so
    // the point sits 2 above the panel: 0.85 + 2 = 2.85.
    expectNear(transformPoint(panel->worldTransform(), {0, 1, 0}), {-1.64f, 2.85f, -0.33f});
}

TEST(SceneGraphTest, ChildrenHaveOneParent) {
    auto a = named("a"), b = named("b"), c = named("c"), d = named("d");
    a->addChild(b);
    a->addChild(c);
    b->addChild(d);

    c->addChild(d);  // moves, not copies
    EXPECT_TRUE(b->children().empty());
    EXPECT_EQ(d->parent(), c.get());

    // By now d is under c, which is under a. The call must change nothing: a stays a root and d
    // stays childless.
    d->addChild(a);  // would make a cycle
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(d->children().empty());
    // A node cannot be its own child either, so a still has just b and c.
    a->addChild(a);
    EXPECT_EQ(a->children().size(), 2u);

    d->removeFromParent();
    EXPECT_EQ(d->parent(), nullptr);
    EXPECT_TRUE(c->children().empty());
    d->removeFromParent();  // harmless twice

    {
        auto orphan = named("orphan");
        auto parent = named("parent");
        parent->addChild(orphan);
        // This drops the last owner of the parent. The child does not keep it alive, and must
        // report null instead of a dangling pointer.
        parent.reset();
        EXPECT_EQ(orphan->parent(), nullptr);
    }
}

TEST(SceneGraphTest, LookupAndWalkFollowChildOrder) {
    auto root = named("root");
    auto a = named("a"), a1 = named("dup"), b = named("b"), b1 = named("dup"), deep = named("deep");
    root->addChild(a);
    a->addChild(a1);
    root->addChild(b);
    b->addChild(b1);
    a1->addChild(deep);

    EXPECT_EQ(root->childNode("dup"), a1);  // depth first: a's subtree before b
    EXPECT_EQ(root->childNode("deep"), deep);
    // With false the search stops at the direct children, and this node is three levels down.
    EXPECT_EQ(root->childNode("deep", false), nullptr);
    EXPECT_EQ(root->childNode("root"), nullptr);  // descendants only

    std::string order;
    root->enumerateHierarchy([&](Node& n) {
        order += n.name + " ";
        return true;
    });
    EXPECT_EQ(order, "root a dup deep b dup ");

    std::string stopped;
    root->enumerateHierarchy([&](Node& n) {
        stopped += n.name + " ";
        // Returning false ends the whole walk, not just this branch, so b and its child are never
        // visited.
        return n.name != "deep";
    });
    EXPECT_EQ(stopped, "root a dup deep ");

    // Hiding b hides b1 without changing b1's own flag, while the branch under a stays visible.
    b->hidden = true;
    EXPECT_FALSE(b1->isVisibleInTree());
    EXPECT_TRUE(deep->isVisibleInTree());
}

TEST(SceneGraphTest, BoxAndCylinderTessellateToTheirShapes) {
    const struct {
        const char* name;
        std::shared_ptr<Geometry> geometry;
        Float3 half;
        // The radius expected in the mesh, not the one asked for: 5 is cut to 0.1, half the
        // shortest side of 0.2.
        float chamfer;
    } cases[] = {
        {"sharp box", Geometry::makeBox(0.05f, 0.01f, 5.2f), {0.025f, 0.005f, 2.6f}, 0},
        {"chamfered box", Geometry::makeBox(7.4f, 0.14f, 7.4f, 0.02f), {3.7f, 0.07f, 3.7f}, 0.02f},
        {"chamfer larger than the box", Geometry::makeBox(1, 0.2f, 1, 5), {0.5f, 0.1f, 0.5f}, 0.1f},
        {"cylinder", Geometry::makeCylinder(0.026f, 1), {0.026f, 0.5f, 0.026f}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData m = c.geometry->triangles();
        ASSERT_TRUE(m.valid());
        ASSERT_FALSE(m.indices.empty());
        // The bounds start inside out, so the first vertex replaces both of them.
        Float3 lo{1e9f, 1e9f, 1e9f}, hi = -lo;
        for (const Float3& p : m.positions) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        expectNear(hi, c.half, 1e-4f);
        expectNear(lo, -c.half, 1e-4f);
        // Every triangle faces outward (the box and cylinder are convex and centred) and its
        // winding agrees with its vertex normals.
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const Float3 p0 = m.positions[m.indices[t]], p1 = m.positions[m.indices[t + 1]],
                         p2 = m.positions[m.indices[t + 2]];
            const Float3 n = cross(p1 - p0, p2 - p0);
            // The cross product's length is twice the triangle's area. One with almost no area has
            // no usable direction, so it is skipped.
            if (length(n) < 1e-12f) continue;
            const Float3 centre = (p0 + p1 + p2) / 3;
            // The shape is centred on the origin, so the triangle's centre also serves as an
            // outward direction. A positive dot product means the corners run counter-clockwise
            // seen from outside.
            ASSERT_GT(dot(n, centre), 0) << "triangle " << t / 3;
            ASSERT_GT(dot(n, m.normals[m.indices[t]]), 0) << "triangle " << t / 3;
        }
        if (c.chamfer > 0) {
            // The corner is rounded: nothing reaches the sharp corner of the box.
            float best = 1e9f;
            for (const Float3& p : m.positions) best = std::min(best, length(p - c.half));
            // The rounded corner is part of a sphere whose centre lies one radius in from each of
            // three faces, so √3 radii from the sharp corner. Its surface is one radius nearer: a
            // chamfer of 0.02 leaves a gap of about 0.0146. The tolerance allows for no vertex
            // lying exactly on the diagonal.
            EXPECT_NEAR(best, (std::sqrt(3.0f) - 1) * c.chamfer, c.chamfer * 0.05f);
        }
    }
}

TEST(SceneGraphTest, VersionChangesWithTheShapeOnly) {
    auto g = Geometry::makeBox(1, 1, 1);
    const auto v0 = g->version();
    // Adding a material leaves the triangles alone, so the version must not move.
    g->materials.push_back(Material::make());
    EXPECT_EQ(g->version(), v0);
    g->setBox({1, 2, 1, 0});
    const auto v1 = g->version();
    EXPECT_NE(v1, v0);
    g->setMesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1, 2}});
    EXPECT_NE(g->version(), v1);
    EXPECT_EQ(g->kind(), GeometryKind::mesh);
    // Versions never repeat across geometries either.
    EXPECT_NE(Geometry::makeBox(1, 1, 1)->version(), Geometry::makeBox(1, 1, 1)->version());
}

TEST(SceneGraphTest, MeshValidityCatchesBadIndicesAndLengths) {
    // With three positions, indices may run from 0 to 2 and must come in threes. Normals may be
    // left out entirely, but one normal for three positions is refused.
    const struct {
        const char* name;
        MeshData mesh;
        bool valid;
    } cases[] = {
        {"triangle", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1, 2}}, true},
        {"index out of range", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1, 3}}, false},
        {"partial triangle", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1}}, false},
        {"short normals", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {}, {}, {0, 1, 2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh.valid(), c.valid);
    }
}
