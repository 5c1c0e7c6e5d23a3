// The default garage scene drawn offscreen through the real frame loop (frame callback -> main
// queue -> step and sync -> draw): coarse facts of its pixels. Set VANTOR_GL_TEST_DUMP to a folder
// to keep the frames as PNG files for a look.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Platform/Core/MainQueue.h"
#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/PngFile.h"
#include "Platform/Render/SceneViewRenderer.h"
#include "Vantor3D/VantorSceneView/VantorSceneView.h"
#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/MetalRealismKit/ZentrelSceneKitRealism.h"

namespace vantor {
namespace {

constexpr int kWidth = 480, kHeight = 340;

struct Rgb {
    int r, g, b;
};

class SceneRenderGLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = platform::EglOffscreenContext::create();
        ASSERT_TRUE(made) << "needs Mesa's surfaceless EGL (label gl): " << made.error().message;
        context_ = std::move(*made);
        sceneView_.makeSceneView(view_);
        renderer_ = std::make_unique<platform::SceneViewRenderer>(view_);
        const auto ready = renderer_->initialize();
        ASSERT_TRUE(ready) << ready.error().message;
        camera_ = view_.pointOfView.lock();
        ASSERT_NE(camera_, nullptr);
    }

    void TearDown() override {
        // Frames still queued for this coordinator must not outlive the test.
        platform::MainQueue::main().drain();
    }

    // The real loop: the renderer's callback posts, the main queue steps and syncs, then the draw.
    platform::RgbaImage runFrames(int frames, const char* dumpName) {
        for (int i = 0; i < frames; ++i) {
            time_ += 1.0 / 60.0;
            renderer_->update(time_);
            platform::MainQueue::main().drain();
            renderer_->draw(kWidth, kHeight, target_.framebuffer(kWidth, kHeight));
        }
        platform::RgbaImage image = target_.readPixels();
        if (const char* dir = std::getenv("VANTOR_GL_TEST_DUMP")) {
            if (auto written = platform::writePng(image, std::string(dir) + "/" + dumpName + ".png");
                !written)
                ADD_FAILURE() << written.error().message;
        }
        return image;
    }

    // Draws the scene as it stands, without a frame step.
    platform::RgbaImage drawOnly() {
        renderer_->draw(kWidth, kHeight, target_.framebuffer(kWidth, kHeight));
        return target_.readPixels();
    }

    // Orbits around the car, one drawn frame a step: every frame is new.
    void orbitAroundTheCar(int frames) {
        const platform::Float3 pivot{-0.4f, 1.0f, 0};
        for (int i = 0; i < frames; ++i) {
            const float a = 0.84f + 0.05f * static_cast<float>(i);
            camera_->setPosition({pivot.x + 11.2f * std::sin(a), 5.2f, pivot.z + 11.2f * std::cos(a)});
            camera_->look(pivot);
            const int drawnBefore = renderer_->frameCounts().drawn;
            runFrames(1, "orbiting");
            EXPECT_EQ(renderer_->frameCounts().drawn, drawnBefore + 1) << "frame " << i << " of the orbit";
        }
    }

    // Frame steps without drawing, for the doors to finish easing.
    void stepWithoutDrawing(int steps) {
        for (int i = 0; i < steps; ++i) {
            time_ += 1.0 / 60.0;
            renderer_->update(time_);
            platform::MainQueue::main().drain();
        }
    }

    // The frame as a renderer that has drawn nothing before draws it, one draw per item.
    platform::RgbaImage drawnStraightforwardly(platform::FrameRenderer::Stats* stats = nullptr) {
        platform::SceneViewRenderer fresh(view_);
        const auto ready = fresh.initialize();
        EXPECT_TRUE(ready) << ready.error().message;
        fresh.renderer().setMergeStatic(false);
        platform::OffscreenTarget freshTarget;
        fresh.draw(kWidth, kHeight, freshTarget.framebuffer(kWidth, kHeight));
        if (stats) *stats = fresh.renderer().stats();
        return freshTarget.readPixels();
    }

    static int differingPixels(const platform::RgbaImage& a, const platform::RgbaImage& b) {
        EXPECT_EQ(a.pixels.size(), b.pixels.size());
        int differing = 0;
        for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); i += 4) {
            if (std::memcmp(&a.pixels[i], &b.pixels[i], 4) != 0) ++differing;
        }
        return differing;
    }

    // Looks down on `target` from just under the ceiling lights.
    void lookDownAt(platform::Float3 target) {
        camera_->setPosition({target.x + 0.2f, 2.9f, target.z + 0.9f});
        camera_->look(target);
    }

    Rgb pixelAt(const platform::RgbaImage& image, platform::Float3 world) {
        const auto p = platform::projectToPixel(renderer_->lastFrame().camera, world, kWidth, kHeight);
        EXPECT_TRUE(p.has_value());
        if (!p) return {};
        const int x = static_cast<int>(p->x), y = static_cast<int>(p->y);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            << "point off screen at " << x << ", " << y;
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return {};
        const std::uint8_t* px = image.at(x, y);
        return {px[0], px[1], px[2]};
    }

    // A point of the door-swing zone away from where the open door hangs over it.
    platform::Float3 doorZonePoint() {
        const auto& suv = sceneView_.coordinator()->suvRoot;
        return platform::transformPoint(suv->worldTransform(), {-1.62f, 0.02f, 0.3f});
    }

    std::unique_ptr<platform::EglOffscreenContext> context_;
    VantorStore store_;
    VantorSceneView sceneView_{store_};
    platform::SceneView view_;
    std::unique_ptr<platform::SceneViewRenderer> renderer_;
    platform::NodePtr camera_;
    platform::OffscreenTarget target_;
    double time_ = 100.0;
};

TEST_F(SceneRenderGLTest, DoorZoneIsGreenAt22FeetAndRedAt14) {
    ASSERT_TRUE(store_.carDoorOpen());
    store_.setEvChargerPlugged(false);  // the cable hangs across the zone; keep it out of the way
    const struct {
        const char* name;
        double bayWidthFt;
        bool green;
    } cases[] = {{"22 ft", 22, true}, {"14 ft", 14, false}, {"22 ft again", 22, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_.setBayWidthFt(c.bayWidthFt);
        lookDownAt(doorZonePoint());
        const platform::RgbaImage image = runFrames(3, c.green ? "door_zone_green" : "door_zone_red");
        const Rgb zone = pixelAt(image, doorZonePoint());
        if (c.green) {
            EXPECT_GT(zone.g, zone.r + 35) << zone.r << " " << zone.g << " " << zone.b;
        } else {
            EXPECT_GT(zone.r, zone.g + 35) << zone.r << " " << zone.g << " " << zone.b;
        }
    }
}

TEST_F(SceneRenderGLTest, CableShowsWhenPluggedAndNotWhenHolstered) {
    ASSERT_TRUE(store_.evChargerPlugged());
    runFrames(2, "cable_settle");
    const auto& links = sceneView_.coordinator()->cableLinks;
    ASSERT_EQ(links.size(), 13u);
    // The middle of the cable hangs in the open between charger and car.
    const platform::Float3 middle = links[6]->worldPosition();
    lookDownAt(middle);
    platform::RgbaImage image = runFrames(1, "cable_plugged");
    const platform::Float3 now = links[6]->worldPosition();
    const Rgb plugged = pixelAt(image, now);
    EXPECT_GT(plugged.g, 150) << "the glowing cable: " << plugged.r << " " << plugged.g << " " << plugged.b;
    EXPECT_GT(plugged.g, plugged.r + 80);

    store_.toggleEVCharger();
    ASSERT_FALSE(store_.evChargerPlugged());
    image = runFrames(2, "cable_holstered");
    const Rgb holstered = pixelAt(image, now);
    EXPECT_LT(holstered.g, plugged.g - 40)
        << "no cable where it hung: " << holstered.r << " " << holstered.g << " " << holstered.b;
}

TEST_F(SceneRenderGLTest, MicroDetailOnEveryPhysicallyBasedMaterialCompilesAndShows) {
    const auto changedPixels = [](const platform::RgbaImage& a, const platform::RgbaImage& b) {
        int changed = 0;
        for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
            if (std::abs(int(a.pixels[i + 1]) - int(b.pixels[i + 1])) > 2) ++changed;
        }
        return changed;
    };
    runFrames(2, "micro_detail_off");
    // Without a step in between, the pictures differ only by the detail.
    const platform::RgbaImage plain = drawOnly();
    EXPECT_EQ(changedPixels(plain, drawOnly()), 0) << "drawing is repeatable";
    zentrel::ZentrelSceneKitRealism::enhanceHierarchy(
        *view_.scene->rootNode(), zentrel::WeatheringMaterialPreset::brushedTitanium, 0.3f);
    const platform::RgbaImage detailed = drawOnly();
    EXPECT_EQ(renderer_->renderer().lastShaderError(), "") << "the fragment compiles as the helper writes it";
    const int changed = changedPixels(plain, detailed);
    EXPECT_GT(changed, 500) << "the detail scales colours by a few per cent: visible, not loud";
}

TEST_F(SceneRenderGLTest, ASettledFrameIsShownAgainAndIsTheFrameDrawnFromScratch) {
    // Merged draws round edges their own way (the next test); this one holds the motion path exact.
    renderer_->renderer().setMergeStatic(false);
    // Orbit around the car: every frame is new and drawn, the shadow map patched as things move.
    orbitAroundTheCar(12);
    EXPECT_GE(renderer_->frameCounts().inMotion, 10) << "an orbit is drawn the cheaper way";
    EXPECT_EQ(renderer_->renderer().pixelDivisor(), 2) << "a frame in motion is drawn at half size";
    const platform::RgbaImage moving = target_.readPixels();
    // Motion stops: the doors finish easing (steps without drawing). The next frame is drawn in
    // motion if it still changed, as the one before it did; the one after, unchanged, is the
    // settled frame, drawn in full quality.
    stepWithoutDrawing(360);
    drawOnly();
    const int inMotion = renderer_->frameCounts().inMotion;
    const platform::RgbaImage settled = drawOnly();
    EXPECT_EQ(renderer_->frameCounts().inMotion, inMotion) << "the settled frame is not a motion frame";
    EXPECT_EQ(renderer_->renderer().pixelDivisor(), 1);
    // The same view drawn both ways (the camera stopped where the orbit ended): the cheaper frame is
    // stretched over the whole view, so it differs from the settled one only in detail, mostly
    // along edges and in shadows' soft edges.
    int far = 0;
    for (std::size_t i = 0; i < moving.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(moving.pixels[i + c]) - int(settled.pixels[i + c])) > 40) {
                ++far;
                break;
            }
    EXPECT_GT(differingPixels(moving, settled), 0) << "the motion frame is the cheaper one";
    EXPECT_LT(far, kWidth * kHeight / 20) << "the motion frame covers the view as the settled one does";

    // The straightforward way: a renderer that has drawn nothing before, with no kept shadow map.
    const platform::RgbaImage straightforward = drawnStraightforwardly();
    EXPECT_EQ(differingPixels(settled, straightforward), 0) << "the settled frame is the full-quality frame";
    if (const char* dir = std::getenv("VANTOR_GL_TEST_DUMP")) {
        (void)platform::writePng(moving, std::string(dir) + "/moving.png");
        (void)platform::writePng(settled, std::string(dir) + "/settled.png");
        (void)platform::writePng(straightforward, std::string(dir) + "/straightforward.png");
    }

    // Nothing changes: the next frame is the same picture, shown again rather than drawn.
    const auto before = renderer_->frameCounts();
    const platform::RgbaImage again = drawOnly();
    EXPECT_EQ(renderer_->frameCounts().drawn, before.drawn);
    EXPECT_EQ(renderer_->frameCounts().shownAgain, before.shownAgain + 1);
    EXPECT_TRUE(again.pixels == settled.pixels);

    // A fading wall is a change: drawn, and it shows.
    const auto wall = view_.scene->rootNode()->childNode("backWall");
    ASSERT_NE(wall, nullptr);
    wall->geometry->firstMaterial()->diffuse.setColor({0.26f, 0.30f, 0.36f, 0.3f});
    const platform::RgbaImage faded = drawOnly();
    EXPECT_EQ(renderer_->frameCounts().drawn, before.drawn + 1);
    EXPECT_FALSE(faded.pixels == settled.pixels);
}

TEST_F(SceneRenderGLTest, MergingRestingDrawsKeepsTheSettledFrameButForAFewEdgePixels) {
    // Merging on (the default): what rests through the orbit is drawn merged by material.
    orbitAroundTheCar(12);
    const platform::FrameRenderer::Stats orbiting = renderer_->renderer().stats();
    EXPECT_GT(orbiting.mergedItems, 40) << "the garage's resting items are merged";
    stepWithoutDrawing(360);
    drawOnly();
    const platform::RgbaImage settled = drawOnly();
    const platform::FrameRenderer::Stats merged = renderer_->renderer().stats();

    platform::FrameRenderer::Stats separate;
    const platform::RgbaImage straightforward = drawnStraightforwardly(&separate);
    EXPECT_EQ(separate.mergedItems, 0);
    const auto mainDraws = [](const platform::FrameRenderer::Stats& s) {
        return s.drawCalls - s.shadowDraws;
    };
    std::printf("main-pass draw calls: orbiting %d (%d items merged), settled %d, separate %d\n",
                mainDraws(orbiting), orbiting.mergedItems, mainDraws(merged), mainDraws(separate));
    // Measured 57 against 144 (105 items merged): the store starts at rest, so the car and doors
    // merge too; what touches the car's glass (shoulder, roof, pillars) draws on its own.
    EXPECT_LT(mainDraws(orbiting), mainDraws(separate) * 3 / 4)
        << "merging saves a quarter of the draws at least";
    // Geometry transformed on the CPU rounds a little differently from the same geometry
    // transformed in the vertex shader, which may move an edge across a pixel's sample; measured
    // 6 of 163 200 pixels at 480 x 340, all single pixels on edges. Anything more is a merged
    // buffer drawn wrongly (merged paint under the car's glass once hid the glass's bottom face
    // over a 550-pixel patch of the side windows).
    const int differing = differingPixels(settled, straightforward);
    std::printf("settled frame, merged (%d draw calls) vs separate (%d): %d of %d pixels differ\n",
                merged.drawCalls, separate.drawCalls, differing, kWidth * kHeight);
    EXPECT_LE(differing, 60);
    if (const char* dir = std::getenv("VANTOR_GL_TEST_DUMP")) {
        (void)platform::writePng(settled, std::string(dir) + "/settled_merged.png");
        (void)platform::writePng(straightforward, std::string(dir) + "/settled_separate.png");
    }
}

}  // namespace
}  // namespace vantor
