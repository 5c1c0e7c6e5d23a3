/*
 * Checks the matrix inverse and the projection from world points to window pixels. The projection
 * test relies on the inverse to turn a lookAt view into a camera pose, so a broken inverse would
 * make both fail. Expected values come from identities and from the geometry of the view rather
 * than from stored results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Render/RenderMath.h"
#include "Platform/Render/SceneViewRenderer.h"

namespace platform {
namespace {

void expectNear(const Float4x4& a, const Float4x4& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.at(r, c), b.at(r, c), tolerance) << "row " << r << " col " << c;
}

// Multiplying on both sides checks the inverse as a left and a right one. The scaled case matters
// because its axes are not all of unit length, so transposing the rotation part would not invert
// it.
TEST(RenderMathTest, InverseUndoesRigidAndScaledTransforms) {
    const struct {
        const char* name;
        Float4x4 m;
    } cases[] = {
        {"identity", Float4x4{}},
        {"translation", Float4x4::translation({1, -2, 3.5f})},
        {"rotation", Float4x4::rotationX(0.3f) * Float4x4::rotationY(-1.1f) * Float4x4::rotationZ(2.0f)},
        {"scaled node", Float4x4::translation({-0.1f, 0, 0.45f}) * Float4x4::rotationY(-0.19f) *
                            Float4x4::scale({1, 0.37f, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inv = inverse(c.m);
        ASSERT_TRUE(inv.has_value());
        expectNear(*inv * c.m, Float4x4{});
        expectNear(c.m * *inv, Float4x4{});
    }
}

TEST(RenderMathTest, SingularMatrixHasNoInverse) {
    // A zero scale in y flattens space onto a plane, so the determinant is 0 and no matrix can
    // restore the lost height.
    EXPECT_FALSE(inverse(Float4x4::scale({1, 0, 1})).has_value());
}

TEST(RenderMathTest, ProjectToPixelPutsTheLookedAtPointInTheMiddle) {
    RenderCamera camera;
    // lookAt maps world to camera while RenderCamera holds camera to world, hence the inverse. It
    // exists because the eye and target differ and the view is not parallel to the up vector.
    camera.world = *inverse(lookAt({7.4f, 5.2f, 8.8f}, {-0.4f, 1.0f, 0}, {0, 1, 0}));
    camera.fieldOfViewDeg = 46;
    const auto centre = projectToPixel(camera, {-0.4f, 1.0f, 0}, 960, 680);
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->x, 480, 0.01);
    EXPECT_NEAR(centre->y, 340, 0.01);

    // Up in the world is up on screen (smaller y); the camera's right is +x on screen.
    const auto above = projectToPixel(camera, {-0.4f, 2.0f, 0}, 960, 680);
    ASSERT_TRUE(above.has_value());
    EXPECT_LT(above->y, 340);
    const Float3 right{camera.world.columns[0].x, camera.world.columns[0].y, camera.world.columns[0].z};
    const auto toRight = projectToPixel(camera, Float3{-0.4f, 1.0f, 0} + right, 960, 680);
    ASSERT_TRUE(toRight.has_value());
    EXPECT_GT(toRight->x, 480);

    // From the eye this point lies at (12.6, 6.8, 15.2), while the view runs along (-7.8, -4.2,
    // -8.8). Their dot product is about -261, so the point is behind, where a plain perspective
    // divide would still give a pixel, only mirrored.
    EXPECT_FALSE(projectToPixel(camera, {20, 12, 24}, 960, 680).has_value()) << "behind the camera";
}

}  // namespace
}  // namespace platform
