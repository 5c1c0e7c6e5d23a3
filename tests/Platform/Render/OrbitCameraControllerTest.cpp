/*
 * Drives the orbit camera with drags, zooms and pans and checks where its eye and pivot end up.
 * Most tests start from the same eye and pivot, so the expected values follow from that one pose.
 * The later tests add limits, which must be set before the moves they are meant to hold back, and
 * the last one goes through the renderer to check that limits and reset reach the camera it owns.
 */
#include <gtest/gtest.h>

#include "Platform/Render/OrbitCameraController.h"
#include "Platform/Render/SceneViewRenderer.h"

namespace platform {
namespace {

// The eye is (7.8, 4.2, 8.8) away from the pivot, a distance of about 12.49, which the orbit, zoom
// and pan checks compare against.
const Float3 kEye{7.4f, 5.2f, 8.8f};
const Float3 kPivot{-0.4f, 1.0f, 0};

// Compares axis by axis, so it serves for unit directions as well as for points.
void expectWithinAMillimetre(Float3 a, Float3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(OrbitCameraControllerTest, StartsWhereTheCameraIs) {
    const OrbitCameraController control(kEye, kPivot);
    expectWithinAMillimetre(control.eye(), kEye);
    // The transform is camera to world: its last column is the eye, its third the axis pointing
    // backwards out of the view.
    const Float4x4 world = control.cameraTransform();
    expectWithinAMillimetre({world.columns[3].x, world.columns[3].y, world.columns[3].z}, kEye);
    // The camera looks down its -z at the pivot.
    expectWithinAMillimetre({-world.columns[2].x, -world.columns[2].y, -world.columns[2].z},
                            normalize(kPivot - kEye));
}

TEST(OrbitCameraControllerTest, OrbitKeepsTheDistanceAndStopsShortOfThePoles) {
    const struct {
        const char* name;
        float dx, dy;
    } drags[] = {{"sideways", 300, 0},
                 {"up past the pole", 0, 5000},
                 {"down past the pole", 0, -5000},
                 {"diagonal", -120, 45}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        OrbitCameraController control(kEye, kPivot);
        control.orbit(d.dx, d.dy);
        EXPECT_NEAR(distance(control.eye(), kPivot), distance(kEye, kPivot), 1e-3);
        const Float3 dir = normalize(control.eye() - kPivot);
        // The y of a unit vector is the sine of its elevation, so 0.9999 is about 89.2 degrees.
        // Straight above or below the pivot, the view direction would be parallel to the up
        // vector.
        EXPECT_LT(std::abs(dir.y), 0.9999f) << "the up vector would flip";
        expectWithinAMillimetre(control.pivot(), kPivot);
    }
}

TEST(OrbitCameraControllerTest, ZoomMovesAlongTheLineOfSightWithinLimits) {
    OrbitCameraController control(kEye, kPivot);
    const float start = distance(control.eye(), kPivot);
    control.zoom(1);
    // One step keeps nine tenths of the distance, here 12.49 to about 11.24.
    EXPECT_NEAR(distance(control.eye(), kPivot), start * 0.9f, 1e-3);
    expectWithinAMillimetre(normalize(control.eye() - kPivot), normalize(kEye - kPivot));
    // Unclamped, 500 steps would multiply the distance by 0.9 to the power 500, practically zero,
    // so only the limit can explain the result. The opposite zoom then starts from that minimum
    // and must still reach the maximum.
    control.zoom(500);
    EXPECT_NEAR(distance(control.eye(), kPivot), OrbitCameraController::kMinDistance, 1e-4)
        << "never through the pivot";
    control.zoom(-500);
    EXPECT_NEAR(distance(control.eye(), kPivot), OrbitCameraController::kMaxDistance, 1e-2);
}

TEST(OrbitCameraControllerTest, PanMakesTheScenePointFollowThePointer) {
    OrbitCameraController control(kEye, kPivot);
    // The height 680 and the 46 degree field of view must match the projection below, since
    // together they decide how much of the world one pixel covers.
    control.pan(40, -25, 680, 46);
    RenderCamera camera;
    camera.world = control.cameraTransform();
    camera.fieldOfViewDeg = 46;
    // The old pivot was in the middle of the view; after the drag (window pixels, y down) it sits
    // under the pointer.
    const auto p = projectToPixel(camera, kPivot, 960, 680);
    ASSERT_TRUE(p.has_value());
    // The middle of a 960 x 680 view is (480, 340), so the drag of (40, -25) should leave the old
    // pivot at (520, 315).
    EXPECT_NEAR(p->x, 480 + 40, 0.5);
    EXPECT_NEAR(p->y, 340 - 25, 0.5);
    EXPECT_NEAR(distance(control.eye(), control.pivot()), distance(kEye, kPivot), 1e-3)
        << "panning does not zoom";
}

// The calls share one controller, so a bad value kept by an earlier call would still show at the
// end: a NaN coordinate fails EXPECT_NEAR. The finite 3 beside the NaN must be dropped too, or the
// eye would move.
TEST(OrbitCameraControllerTest, IgnoresNonFiniteInput) {
    OrbitCameraController control(kEye, kPivot);
    control.orbit(NAN, 3);
    control.pan(INFINITY, 0, 680, 46);
    control.zoom(NAN);
    expectWithinAMillimetre(control.eye(), kEye);
}

}  // namespace
// A garage's limits: above the floor, within a range of the bay, the pivot inside the room.
OrbitCameraLimits garageLimits() {
    OrbitCameraLimits l;
    l.minDistance = 1.5f;
    l.maxDistance = 24;
    // Radians, about -20 and 83 degrees. The lower one alone would not keep the eye above the
    // floor: 12 away from a pivot at height 1 it allows a height of about 1 - 12 * 0.34 = -3.1, so
    // minEyeY has to hold separately.
    l.minPitchRad = -0.35f;
    l.maxPitchRad = 1.45f;
    l.minEyeY = 0.35f;
    l.pivotMin = {-4.5f, 0, -4.5f};
    l.pivotMax = {4.5f, 2.8f, 4.5f};
    return l;
}

// Each row pushes far beyond a limit, or chains moves so that one limit is met while another is
// already in force. All of the limits are then checked after every row, whichever one it was aimed
// at.
TEST(OrbitCameraControllerTest, LimitsHoldWhateverTheUserDoes) {
    const struct {
        const char* name;
        void (*move)(OrbitCameraController&);
    } moves[] = {
        {"orbit far down", [](OrbitCameraController& c) { c.orbit(0, -5000); }},
        {"orbit far up", [](OrbitCameraController& c) { c.orbit(40, 5000); }},
        {"zoom far out", [](OrbitCameraController& c) { c.zoom(-80); }},
        {"zoom far in", [](OrbitCameraController& c) { c.zoom(80); }},
        {"pan far down, then orbit down",
         [](OrbitCameraController& c) {
             // Dragging up the window pulls the scene up and so lowers the pivot; the orbit then
             // swings down around a pivot that is already low.
             c.pan(0, -100000, 680, 46);
             c.orbit(0, -5000);
         }},
        {"pan far sideways", [](OrbitCameraController& c) { c.pan(100000, 0, 680, 46); }},
        {"zoom out, orbit down, zoom in",
         [](OrbitCameraController& c) {
             // Zooming out first gives the orbit a long arm, which presses the eye hardest against
             // the floor; zooming in then changes the distance from that pose.
             c.zoom(-30);
             c.orbit(0, -5000);
             c.zoom(30);
         }},
    };
    const OrbitCameraLimits limits = garageLimits();
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        OrbitCameraController control(kEye, kPivot);
        control.setLimits(limits);
        // Repeating the move starts it again from a pose already at the limits, where a small
        // drift on each call would add up.
        for (int i = 0; i < 3; ++i) m.move(control);
        const Float3 eye = control.eye(), pivot = control.pivot();
        // The small slack here and below allows for float rounding at the limit itself.
        EXPECT_GE(eye.y, limits.minEyeY - 1e-4f) << "under the floor";
        EXPECT_GE(distance(eye, pivot), limits.minDistance - 1e-3f);
        EXPECT_LE(distance(eye, pivot), limits.maxDistance + 1e-3f);
        EXPECT_TRUE(pivot.x >= -4.5f && pivot.x <= 4.5f && pivot.y >= 0 && pivot.y <= 2.8f &&
                    pivot.z >= -4.5f && pivot.z <= 4.5f)
            << pivot.x << " " << pivot.y << " " << pivot.z;
    }
    // A camera outside the limits is brought inside them at once; the defaults change nothing.
    OrbitCameraController low(Float3{0, -2, 6}, Float3{0, 1, 0});
    // No move follows, so setLimits itself has to lift the eye from -2 to at least 0.35.
    low.setLimits(limits);
    EXPECT_GE(low.eye().y, limits.minEyeY - 1e-4f);
    OrbitCameraController free(kEye, kPivot);
    free.setLimits({});
    expectWithinAMillimetre(free.eye(), kEye);
}

TEST(OrbitCameraControllerTest, TheRendererResetsAndLimitsItsCamera) {
    SceneView view;
    view.allowsCameraControl = true;
    SceneViewRenderer renderer(view);
    renderer.setCameraLimits(garageLimits());
    // Read after the limits are set, so that the pose to return to is one the limits already
    // allow.
    const Float3 start = renderer.cameraPosition();
    renderer.orbit(0, -5000);
    EXPECT_GE(renderer.cameraPosition().y, 0.35f - 1e-4f);
    // Takes the camera further from its start, so the reset has both an orbit and a zoom to undo.
    renderer.zoom(-100);
    renderer.resetCamera();
    expectWithinAMillimetre(renderer.cameraPosition(), start);
}

}  // namespace platform
