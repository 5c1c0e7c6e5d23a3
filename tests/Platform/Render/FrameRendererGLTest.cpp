// Renders small scenes through Mesa's surfaceless EGL and checks coarse facts of the pixels.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/SceneViewRenderer.h"
#include "Platform/Render/StaticBatcher.h"

namespace platform {
namespace {

constexpr int kWidth = 160, kHeight = 120;

// What the scene-realism helper writes for brushed titanium at strength 0.3.
constexpr const char* kMicroDetail =
    "#pragma body\nvec3 wp = (scn_node.modelTransform * vec4(_surface.position, 1.0)).xyz;\n"
    "float g1 = sin(wp.x * 16.0 + cos(wp.z * 13.6)) * 0.5 + 0.5;\n"
    "float g2 = sin((wp.x + wp.y * 1.35) * 33.6 - wp.z * 26.4) * 0.5 + 0.5;\n"
    "float cavity = mix(1.0 - 0.16, 1.0 + 0.055999998, g1 * 0.62 + g2 * 0.38);\n"
    "_surface.diffuse.rgb *= mix(1.0, cavity, 0.3);\n"
    "_surface.roughness = clamp(_surface.roughness + (0.5 - g2) * 0.120000005, 0.08, 0.94);";

// Channels from 0 to 255 without alpha. As ints they print as numbers in a failed check, where
// std::uint8_t would print as a character.
struct Rgb {
    int r, g, b;
};

// One GL context serves the whole suite, while each test gets its own scene, camera and renderer
// from SetUp. Tests change view_ or the nodes and call render() for the resulting picture.
class FrameRendererGLTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (auto made = EglOffscreenContext::create())
            context_ = made->release();
        else
            std::fprintf(stderr, "no EGL context: %s\n", made.error().message.c_str());
    }
    static void TearDownTestSuite() {
        // By now the last fixture is gone, so no renderer_ or target_ outlives the context.
        delete context_;
        context_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(context_, nullptr) << "these tests need Mesa's surfaceless EGL (label gl)";
        view_.scene = Scene::make();
        view_.scene->background = {0, 0, 0, 1};
        view_.antialiasingSamples = 4;
        camera_ = Node::make();
        camera_->camera = Camera::make();
        // With 40 degrees from 5 m away, about 3.64 m of height is visible at the origin, so a
        // metre there covers about 33 of the 120 rows.
        camera_->camera->fieldOfViewDeg = 40;
        camera_->camera->zNear = 0.1f;
        camera_->setPosition({0, 0, 5});
        root()->addChild(camera_);
        view_.pointOfView = camera_;
        renderer_ = std::make_unique<SceneViewRenderer>(view_);
        const auto ready = renderer_->initialize();
        ASSERT_TRUE(ready) << ready.error().message;
    }

    const NodePtr& root() { return view_.scene->rootNode(); }

    static std::shared_ptr<Material> material(LightingModel model, Color diffuse) {
        auto m = Material::make();
        m->lightingModel = model;
        m->diffuse.setColor(diffuse);
        return m;
    }

    // The material is shared, not copied: boxes given the same pointer have one material, and a
    // later edit through it shows on all of them.
    NodePtr addBox(Float3 size, Float3 position, std::shared_ptr<Material> m) {
        auto g = Geometry::makeBox(size.x, size.y, size.z);
        g->materials.push_back(std::move(m));
        auto node = Node::make(g);
        node->setPosition(position);
        root()->addChild(node);
        return node;
    }

    // The target is used for directional lights alone, so ambient lights are added with both
    // vectors left empty.
    NodePtr addLight(LightType type, float intensity, Float3 position, Float3 lookAt) {
        auto node = Node::make();
        node->light = Light::make(type);
        node->light->intensity = intensity;
        node->setPosition(position);
        if (type == LightType::directional) node->look(lookAt);
        root()->addChild(node);
        return node;
    }

    // Each call is one more frame for the same renderer, which carries meshes, programs and shadow
    // maps over from earlier calls. The pixels are read back at once, so the returned image is not
    // touched by the next frame.
    RgbaImage render() {
        renderer_->update(SceneViewRenderer::clockSeconds());
        renderer_->draw(kWidth, kHeight, target_.framebuffer(kWidth, kHeight));
        return target_.readPixels();
    }

    // Row 0 is the top of the picture.
    static Rgb at(const RgbaImage& image, int x, int y) {
        const std::uint8_t* p = image.at(x, y);
        return {p[0], p[1], p[2]};
    }

    static EglOffscreenContext* context_;
    // Declared before renderer_, so it is destroyed after it. The renderer works from this object:
    // a changed sample count or background shows in the next render().
    SceneView view_;
    NodePtr camera_;
    std::unique_ptr<SceneViewRenderer> renderer_;
    OffscreenTarget target_;
};

EglOffscreenContext* FrameRendererGLTest::context_ = nullptr;

TEST_F(FrameRendererGLTest, UnlitMaterialShowsItsColourAndTheBackgroundShowsAround) {
    view_.scene->background = {0.11f, 0.14f, 0.19f, 1};
    addBox({1, 1, 0.1f}, {0, 0, 0}, material(LightingModel::constant, {0.95f, 0.22f, 0.20f, 1}));
    const RgbaImage image = render();
    const Rgb centre = at(image, kWidth / 2, kHeight / 2);
    // An unlit colour reaches the screen without a tone curve: 0.95, 0.22 and 0.20 times 255 are
    // about 242, 56 and 51. The background follows the same rule, 0.11 giving 28.
    EXPECT_NEAR(centre.r, 242, 3);
    EXPECT_NEAR(centre.g, 56, 3);
    EXPECT_NEAR(centre.b, 51, 3);
    const Rgb corner = at(image, 2, 2);
    EXPECT_NEAR(corner.r, 28, 2);
    EXPECT_NEAR(corner.g, 36, 2);
    EXPECT_NEAR(corner.b, 48, 2);
}

TEST_F(FrameRendererGLTest, TranslucentItemsBlendBackToFrontWhateverTheirOrder) {
    // Two unlit half-transparent panels, red in front of blue: over black the result is
    // 0.5 red + 0.25 blue only if blue is drawn first.
    for (bool redFirst : {true, false}) {
        SCOPED_TRACE(redFirst ? "red listed first" : "blue listed first");
        // Called again to start the second round with an empty scene and a new renderer; otherwise
        // the first pair of panels would still be there.
        SetUp();
        auto red = material(LightingModel::constant, {1, 0, 0, 0.5f});
        auto blue = material(LightingModel::constant, {0, 0, 1, 0.5f});
        if (redFirst) {
            addBox({1, 1, 0.01f}, {0, 0, 1}, red);
            addBox({1, 1, 0.01f}, {0, 0, 0}, blue);
        } else {
            addBox({1, 1, 0.01f}, {0, 0, 0}, blue);
            addBox({1, 1, 0.01f}, {0, 0, 1}, red);
        }
        const Rgb c = at(render(), kWidth / 2, kHeight / 2);
        // Blue over black gives 0.5, and red over that halves it: red 127.5, blue 63.75. The wrong
        // order would swap the two numbers.
        EXPECT_NEAR(c.r, 128, 4);
        EXPECT_NEAR(c.b, 64, 4);
        EXPECT_EQ(c.g, 0);
    }
}

TEST_F(FrameRendererGLTest, DirectionalLightCastsASoftShadow) {
    // Each picture is measured on its own: frames changing one after another must not count as motion.
    renderer_->setMotionPath(false);
    camera_->setPosition({0, 6, 0.01f});
    camera_->look({0, 0, 0});
    // The floor is 0.1 thick and centred at -0.05, so its top lies at y = 0, the height of the
    // points projected below.
    addBox({6, 0.1f, 6}, {0, -0.05f, 0}, material(LightingModel::physicallyBased, {0.8f, 0.8f, 0.8f, 1}));
    addBox({0.8f, 0.8f, 0.8f}, {0, 1.5f, 0}, material(LightingModel::physicallyBased, {0.8f, 0.8f, 0.8f, 1}));
    NodePtr sun =
        addLight(LightType::directional, 300, {0, 10, 0.001f}, {0, 0, 0});  // nothing clips to white
    sun->light->castsShadow = true;
    sun->light->shadowRadius = 3;
    addLight(LightType::ambient, 150, {}, {});

    // Seen from above the block hides its own shadow; look along the floor edge instead.
    camera_->setPosition({0, 3, 5});
    camera_->look({0, 0, 0});
    RgbaImage image = render();
    // Taken after render(), as it is the camera of the frame just drawn, and copied, so the points
    // still fit the picture after later frames.
    const RenderCamera view = renderer_->lastFrame().camera;
    const auto under =
        projectToPixel(view, {0, 0, 0.2f}, kWidth, kHeight);  // in the shadow, in front of the block's foot
    // The block reaches 0.4 to each side and the sun stands almost straight above it, so a point
    // 2.2 to the side is well clear of the shadow.
    const auto open = projectToPixel(view, {2.2f, 0, 1.5f}, kWidth, kHeight);  // lit floor
    ASSERT_TRUE(under && open);
    const Rgb shadowed = at(image, static_cast<int>(under->x), static_cast<int>(under->y));
    const Rgb lit = at(image, static_cast<int>(open->x), static_cast<int>(open->y));
    EXPECT_LT(shadowed.g + 40, lit.g) << "floor under the block is in shadow";

    // The edge is a ramp as wide as the light's blur radius: count the in-between pixels on a line
    // across it with a sharp and a wide radius.
    const auto inside = projectToPixel(view, {0, 0, 0.1f}, kWidth, kHeight);
    // The two points lie on one line towards the camera, at z = 0.1 and 1.2, on either side of the
    // shadow's edge near 0.4.
    const auto outside = projectToPixel(view, {0, 0, 1.2f}, kWidth, kHeight);
    ASSERT_TRUE(inside && outside);
    // In-between means clear of both ends by a tenth of the step, whatever the tone curve makes of it.
    const int margin = std::max(2, (lit.g - shadowed.g) / 10);
    // Walks down one column of pixels, from the inside point to the outside one. The outside point
    // is nearer the camera and so lower in the picture, which is why y only grows.
    const auto rampPixels = [&](const RgbaImage& frame) {
        int between = 0;
        for (int y = static_cast<int>(inside->y); y <= static_cast<int>(outside->y); ++y) {
            const int g = at(frame, static_cast<int>(inside->x), y).g;
            if (g > shadowed.g + margin && g < lit.g - margin) ++between;
        }
        return between;
    };
    // Both radii are judged against the shadowed and lit values of the first picture, so their
    // counts can be compared.
    sun->light->shadowRadius = 1;
    const int sharp = rampPixels(render());
    sun->light->shadowRadius = 12;
    const int soft = rampPixels(render());
    EXPECT_GT(soft, sharp + 2) << "a larger radius widens the penumbra";

    // The same pixel brightens once the shadow is off, which shows that the shadow had darkened it
    // and not the angle or the material.
    sun->light->castsShadow = false;
    image = render();
    const Rgb unshadowed = at(image, static_cast<int>(under->x), static_cast<int>(under->y));
    EXPECT_GT(unshadowed.g, shadowed.g + 40);
}

// The map is patched under casters that move; the result must match a map drawn from scratch,
// with no trace where they were and nothing lost of the casters that stayed.
TEST_F(FrameRendererGLTest, ShadowPatchedUnderMovingCastersMatchesAFreshDraw) {
    renderer_->setMotionPath(false);  // every frame of the motion in full quality, like the fresh one
    camera_->setPosition({0, 5, 4});
    camera_->look({0, 0, 0});
    addBox({6, 0.1f, 6}, {0, -0.05f, 0}, material(LightingModel::physicallyBased, {0.8f, 0.8f, 0.8f, 1}));
    NodePtr still = addBox({0.6f, 0.6f, 0.6f}, {0.6f, 0.3f, 0},
                           material(LightingModel::physicallyBased, {0.8f, 0.2f, 0.2f, 1}));
    NodePtr mover = addBox({0.5f, 0.2f, 0.5f}, {-1.5f, 1.2f, 0.2f},
                           material(LightingModel::physicallyBased, {0.2f, 0.8f, 0.2f, 1}));
    NodePtr sun = addLight(LightType::directional, 300, {1, 10, 0.5f}, {0, 0, 0});
    sun->light->castsShadow = true;
    sun->light->shadowRadius = 2;
    addLight(LightType::ambient, 150, {}, {});
    render();
    // A reference to the live counters: the renders below change what it reads, while `drawn`
    // keeps the count after the first frame.
    const FrameRenderer::Stats& stats = renderer_->renderer().stats();
    const int drawn = stats.shadowMapsDrawn;
    // Across the still block's shadow and back, then the still block moves too.
    for (float x : {-1.0f, -0.4f, 0.2f, 0.8f, 1.4f, 0.5f}) {
        mover->setPosition({x, 1.2f, 0.2f});
        render();
    }
    // This caster had stayed in place through every patch so far, so its old shadow has to go and
    // its new one appear.
    still->setPosition({0.4f, 0.3f, -0.3f});
    render();
    mover->setPosition({-0.2f, 1.2f, 0.1f});
    const RgbaImage patched = render();
    EXPECT_EQ(stats.shadowMapsDrawn, drawn) << "the light's frustum and the casters stayed, so only patches";
    // Eight frames moved a caster: six positions in the loop, the still block once and the mover
    // once more.
    EXPECT_GE(stats.shadowMapsPatched, 8);

    // A second renderer on the same scene has no earlier map to patch, so its picture is the
    // reference. Reusing target_ is fine because the patched picture has already been read back.
    SceneViewRenderer fresh(view_);
    const auto ready = fresh.initialize();
    ASSERT_TRUE(ready) << ready.error().message;
    fresh.update(SceneViewRenderer::clockSeconds());
    fresh.draw(kWidth, kHeight, target_.framebuffer(kWidth, kHeight));
    const RgbaImage drawnFresh = target_.readPixels();
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb a = at(patched, x, y), b = at(drawnFresh, x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
        }
    // No tolerance: a patched map must give exactly the colours of a fresh one in all 19200
    // pixels.
    EXPECT_EQ(differing, 0);
}

TEST_F(FrameRendererGLTest, EmissionGlowsWithoutLightsAndScalesWithIntensity) {
    // The diffuse colour is black and the scene has no light, so whatever shows on the cylinder
    // comes from emission.
    auto m = material(LightingModel::physicallyBased, {0, 0, 0, 1});
    m->emission.setColor({0.04f, 0.72f, 0.5f, 1});
    auto g = Geometry::makeCylinder(0.5f, 2);
    g->materials.push_back(m);
    root()->addChild(Node::make(g));
    const Rgb full = at(render(), kWidth / 2, kHeight / 2);
    // Changes the material already in the scene; the next render() has to pick it up.
    m->emission.intensity = 0.5f;
    const Rgb half = at(render(), kWidth / 2, kHeight / 2);
    EXPECT_GT(full.g, 150);
    EXPECT_LT(full.r, full.g / 4);
    // The bounds are loose on purpose of comparison: half intensity must be clearly dimmer yet
    // still visible, without fixing the exact value after the tone curve.
    EXPECT_LT(half.g, full.g - 30);
    EXPECT_GT(half.g, 60);
}

TEST_F(FrameRendererGLTest, RepeatWrappedTextureTilesAcrossAFaceUnderItsTransform) {
    renderer_->setMotionPath(false);  // each picture measured on its own, in full quality
    // A 2 x 1 image, black then white, scaled 4 times: eight bands across the face when repeating,
    // a single black-then-white split (stretched edge texels) when clamped.
    std::vector<std::uint8_t> pixels = {0, 0, 0, 255, 255, 255, 255, 255};
    auto sharp = std::make_shared<Image>(*Image::make(2, 1, PixelFormat::rgba8, AlphaMode::straight, pixels));
    sharp->interpolate = false;  // nearest sampling keeps the bands crisp
    auto m = material(LightingModel::constant, Color::white());
    m->diffuse.setImage(sharp);
    // Texture coordinates run from 0 to 4 across the face. Repeating gives four black and white
    // pairs; clamped, the coordinate passes the middle of the image after an eighth of the face
    // and stays white from there.
    m->diffuse.contentsTransform = Float4x4::scale({4, 4, 1});
    const float faceWidth = 2.0f;
    addBox({faceWidth, 1, 0.01f}, {0, 0, 0}, m);

    const auto countBands = [&](const RgbaImage& frame) {
        // The argument has been rendered before this runs, so lastFrame() belongs to the picture
        // being counted.
        const RenderCamera& cam = renderer_->lastFrame().camera;
        // Both ends are moved in by 0.02 so that the samples fall on the face and not on the
        // background beside it.
        const auto left = projectToPixel(cam, {-faceWidth / 2 + 0.02f, 0, 0.01f}, kWidth, kHeight);
        const auto right = projectToPixel(cam, {faceWidth / 2 - 0.02f, 0, 0.01f}, kWidth, kHeight);
        int changes = 0;
        // Starts from the colour of the first pixel, so the start itself is not counted as a
        // change; seven changes then make eight bands.
        bool wasBright = at(frame, static_cast<int>(left->x), kHeight / 2).g > 128;
        for (int x = static_cast<int>(left->x); x <= static_cast<int>(right->x); ++x) {
            const bool bright = at(frame, x, kHeight / 2).g > 128;
            if (bright != wasBright) ++changes;
            wasBright = bright;
        }
        return changes + 1;
    };
    m->diffuse.wrapS = m->diffuse.wrapT = WrapMode::repeat;
    EXPECT_EQ(countBands(render()), 8);
    m->diffuse.wrapS = m->diffuse.wrapT = WrapMode::clamp;
    EXPECT_EQ(countBands(render()), 2);
}

TEST_F(FrameRendererGLTest, MultisamplingSmoothsEdges) {
    auto node = addBox({1, 1, 0.1f}, {0, 0, 0}, material(LightingModel::constant, Color::white()));
    node->setEulerAngles({0, 0, 0.3f});  // slanted edges cross pixels partway
    // Counts partly covered pixels. White on black leaves covered pixels at 255 and empty ones at
    // 0, so a value in between can only come from an edge.
    const auto partial = [](const RgbaImage& image) {
        int count = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const int v = image.at(x, y)[0];
                if (v > 20 && v < 235) ++count;
            }
        return count;
    };
    // With one sample a pixel is either hit or missed. With four, an edge pixel can be a quarter,
    // half or three quarters covered, about 64, 128 or 191, all inside the counted range.
    view_.antialiasingSamples = 1;
    EXPECT_EQ(partial(render()), 0);
    view_.antialiasingSamples = 4;
    EXPECT_GT(partial(render()), 20);
}

TEST_F(FrameRendererGLTest, SurfaceModifierCompilesAndChangesTheSurface) {
    addLight(LightType::directional, 1000, {2, 4, 5}, {0, 0, 0});
    addLight(LightType::ambient, 200, {}, {});
    auto m = material(LightingModel::physicallyBased, {0.6f, 0.6f, 0.62f, 1});
    m->metalness.setNumber(0.72f);
    m->roughness.setNumber(0.4f);
    addBox({3, 2, 0.2f}, {0, 0, 0}, m);
    const RgbaImage plain = render();
    // Added to a material that has already been drawn, so the renderer must notice the new source
    // and not go on using the earlier program.
    m->shaderModifiers[ShaderModifierEntryPoint::surface] = kMicroDetail;
    const RgbaImage detailed = render();
    EXPECT_EQ(renderer_->renderer().lastShaderError(), "");
    int differing = 0;
    for (int x = 20; x < kWidth - 20; ++x) {
        // A difference of up to 2 is taken as rounding, not as the pattern.
        if (std::abs(at(plain, x, kHeight / 2).g - at(detailed, x, kHeight / 2).g) > 2) ++differing;
    }
    EXPECT_GT(differing, 20) << "the micro-detail pattern varies the surface across the face";
}

TEST_F(FrameRendererGLTest, EachPipelineStateDrawsWithAProgramOfItsOwn) {
    // The same unlit material opaque and translucent, then the same frame single-sampled: four
    // programs, so that Mesa's shader cache finds each one's compiled code on the next start.
    addBox({1, 1, 0.01f}, {-0.6f, 0, 0}, material(LightingModel::constant, {1, 0, 0, 1}));
    // The same colour as the other box; the alpha of 0.5 alone makes it a blended item with a
    // program of its own.
    addBox({1, 1, 0.01f}, {0.6f, 0, 0}, material(LightingModel::constant, {1, 0, 0, 0.5f}));
    const FrameRenderer::Stats& stats = renderer_->renderer().stats();
    const RgbaImage multisampled = render();
    EXPECT_EQ(stats.programsBuilt, 2) << "opaque and blended";
    view_.antialiasingSamples = 1;
    render();
    // Programs depend on both blending and sample count, two times two. Going back to 4 samples
    // below finds the first two still there.
    EXPECT_EQ(stats.programsBuilt, 4) << "both again, single-sampled";
    view_.antialiasingSamples = 4;
    const RgbaImage again = render();
    EXPECT_EQ(stats.programsBuilt, 4) << "every state's program is kept";
    // Same scene, same programs: the picture must come out identical after the detour through
    // single sampling.
    EXPECT_EQ(again.pixels, multisampled.pixels);
}

TEST_F(FrameRendererGLTest, ModifierThatDoesNotCompileIsReportedAndTheMaterialStillDraws) {
    auto m = material(LightingModel::constant, {0.2f, 0.9f, 0.3f, 1});
    m->shaderModifiers[ShaderModifierEntryPoint::surface] = "#pragma body\n_surface.nonsense = 1.0;";
    addBox({1, 1, 0.1f}, {0, 0, 0}, m);
    // The modifier is compiled while drawing, so the error can be read only after render().
    const Rgb c = at(render(), kWidth / 2, kHeight / 2);
    EXPECT_NE(renderer_->renderer().lastShaderError(), "");
    // The box's own green is 0.9, about 230, so a bright centre shows that the material was drawn
    // without its broken modifier.
    EXPECT_GT(c.g, 200);
}

TEST_F(FrameRendererGLTest, GeometryBuffersAreCachedUntilTheShapeChanges) {
    auto node = addBox({1, 1, 1}, {0, 0, 0}, material(LightingModel::constant, Color::white()));
    auto twin = Node::make(node->geometry);  // the same geometry on a second node
    twin->setPosition({1.2f, 0, 0});
    root()->addChild(twin);
    render();
    // Copied as a number, because stats() goes on counting.
    const int built = renderer_->renderer().stats().meshesBuilt;
    render();
    EXPECT_EQ(renderer_->renderer().stats().meshesBuilt, built) << "nothing changed";
    // Reshapes the geometry in place. Both nodes use it, yet only one mesh is built again, since
    // buffers belong to the geometry and not to the node.
    node->geometry->setBox({0.5f, 0.5f, 0.5f, 0.1f});
    render();
    EXPECT_EQ(renderer_->renderer().stats().meshesBuilt, built + 1);
    EXPECT_EQ(built, 1) << "two nodes share one geometry's buffers";
}

TEST_F(FrameRendererGLTest, DrawsIntoARectangleOfALargerFramebuffer) {
    // As a window places the scene view: the rest of the framebuffer is left alone.
    addBox({10, 10, 0.1f}, {0, 0, 0}, material(LightingModel::constant, {0, 1, 0, 1}));
    for (int samples : {4, 1}) {
        SCOPED_TRACE(samples);
        view_.antialiasingSamples = samples;
        OffscreenTarget big;
        const unsigned fbo = big.framebuffer(kWidth + 60, kHeight + 40);
        // Magenta is painted first as a marker: a pixel the renderer leaves alone keeps red 255
        // and green 0, the opposite of the green box.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The framebuffer is 220 x 160. The view takes columns 40 to 199 and GL rows 10 to 129,
        // which are rows 30 to 149 when counted from the top, so rows 5 and 155 lie outside and
        // row 80 inside.
        renderer_->draw(kWidth, kHeight, fbo, 40, 10);  // lower-left corner, GL's y up
        const RgbaImage image = big.readPixels();
        const auto rgb = [&](int x, int y) { return at(image, x, y); };
        EXPECT_EQ(rgb(20, 20).g, 0) << "left of the rectangle";
        EXPECT_EQ(rgb(20, 20).r, 255);
        EXPECT_EQ(rgb(100, image.height - 5).r, 255) << "below it (rows are top first)";
        EXPECT_EQ(rgb(100, 5).r, 255) << "above it";
        EXPECT_EQ(rgb(100, 80).g, 255) << "inside it";
        EXPECT_EQ(rgb(100, 80).r, 0);
    }
}

TEST_F(FrameRendererGLTest, HiddenSubtreesAreNotDrawn) {
    auto parent = Node::make();
    root()->addChild(parent);
    auto child = addBox({1, 1, 0.1f}, {0, 0, 0}, material(LightingModel::constant, Color::white()));
    // addBox has placed the child under the root; this moves it below `parent`. The black pixel at
    // the end depends on it no longer being drawn from the root.
    parent->addChild(child);
    EXPECT_GT(at(render(), kWidth / 2, kHeight / 2).r, 200);
    parent->hidden = true;
    EXPECT_EQ(at(render(), kWidth / 2, kHeight / 2).r, 0);
}

TEST_F(FrameRendererGLTest, RestingItemsOfOneMaterialAreOneDrawRebuiltOnlyWhenTheirSetChanges) {
    addLight(LightType::directional, 1000, {1, 3, 2}, {0, 0, 0})->light->castsShadow = true;
    addLight(LightType::ambient, 200, {}, {});
    auto painted = material(LightingModel::physicallyBased, {0.8f, 0.4f, 0.2f, 1});
    painted->shaderModifiers[ShaderModifierEntryPoint::surface] = kMicroDetail;
    std::vector<NodePtr> boxes;
    for (int i = 0; i < 6; ++i) {
        // The boxes stand at x = -1.5, -0.9, -0.3, 0.3, 0.9 and 1.5, each 0.4 wide, so they do not
        // overlap; every second one is raised by 0.3.
        const float x = -1.5f + 0.6f * static_cast<float>(i);
        boxes.push_back(addBox({0.4f, 0.4f, 0.4f}, {x, 0.3f * static_cast<float>(i % 2), 0}, painted));
    }
    addBox({4, 0.1f, 3}, {0, -0.6f, 0}, material(LightingModel::physicallyBased, {0.5f, 0.5f, 0.5f, 1}));

    FrameRenderer merged, separate;
    ASSERT_TRUE(merged.initialize());
    ASSERT_TRUE(separate.initialize());
    // The second renderer draws each item on its own and serves as the reference for the merged
    // picture.
    separate.setMergeStatic(false);
    OffscreenTarget mergedTarget, separateTarget;
    RenderFrame frame;
    // Collects the scene into `frame`, which `separate` and the projection below use as well, and
    // returns a copy of the counters so that values of one frame are not changed by the next.
    const auto draw = [&] {
        collectRenderFrame(*view_.scene, camera_.get(), frame);
        merged.render(frame, kWidth, kHeight, mergedTarget.framebuffer(kWidth, kHeight));
        return merged.stats();
    };
    // The light casts shadows, so the total includes draws into the shadow map; these are taken
    // off to leave the visible pass.
    const auto mainDraws = [](const FrameRenderer::Stats& s) { return s.drawCalls - s.shadowDraws; };

    FrameRenderer::Stats s = draw();
    // Six boxes and the floor, each drawn alone.
    EXPECT_EQ(mainDraws(s), 7) << "nothing has rested yet";
    for (int i = 0; i < StaticBatcher::kRestFrames; ++i) s = draw();
    EXPECT_EQ(mainDraws(s), 2) << "six boxes as one draw, the floor on its own";
    EXPECT_EQ(s.mergedItems, 6);
    EXPECT_EQ(s.mergedBuffersBuilt, 1);
    // Draws the very frame `merged` drew last, so the two pictures can be compared pixel by pixel.
    separate.render(frame, kWidth, kHeight, separateTarget.framebuffer(kWidth, kHeight));
    EXPECT_EQ(mainDraws(separate.stats()), 7);
    const RgbaImage a = mergedTarget.readPixels(), b = separateTarget.readPixels();
    int differing = 0;
    // Four bytes make a pixel. The comparison looks at red, green and blue and adds at most 1 for
    // each pixel, so 16 means 16 pixels out of 19200.
    for (std::size_t i = 0; i < a.pixels.size(); i += 4)
        differing += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] ||
                     a.pixels[i + 2] != b.pixels[i + 2];
    EXPECT_LE(differing, 16) << "only edges where merged geometry rounds differently";

    // A material value is a uniform, not part of the merged buffer: it shows without a rebuild.
    painted->diffuse.setColor({0.2f, 0.3f, 0.9f, 1});
    s = draw();
    EXPECT_EQ(s.mergedBuffersBuilt, 1);
    // This is the third box: x = -1.5 + 0.6 * 2 = -0.3, not raised because its index is even, and
    // z = 0.2 is its front face.
    const auto projected = projectToPixel(frame.camera, {-1.5f + 0.6f * 2, 0, 0.2f}, kWidth, kHeight);
    ASSERT_TRUE(projected.has_value());
    const Rgb blue =
        at(mergedTarget.readPixels(), static_cast<int>(projected->x), static_cast<int>(projected->y));
    // The old colour had far more red than blue, so blue ahead of red can only be the new one.
    EXPECT_GT(blue.b, blue.r) << "the merged boxes show the new colour";

    // One box moves: it leaves the merged buffer (one rebuild) and draws on its own while it moves.
    for (int i = 0; i < 5; ++i) {
        // The box rises by 0.05 each frame, so it never rests. The three draws are the five
        // remaining boxes as one, this box and the floor.
        boxes[2]->setPosition({-0.3f, 0.05f * static_cast<float>(i + 1), 0});
        s = draw();
        EXPECT_EQ(mainDraws(s), 3) << "frame " << i;
        EXPECT_EQ(s.mergedItems, 5);
    }
    // Five frames of motion cost a single rebuild, the one at the first step when the set of
    // merged items changed.
    EXPECT_EQ(s.mergedBuffersBuilt, 2);
    // It stops, rests, and joins again.
    for (int i = 0; i <= StaticBatcher::kRestFrames; ++i) s = draw();
    EXPECT_EQ(mainDraws(s), 2);
    // The box coming back changes the set once more, which is the third build after the first
    // merge and its departure.
    EXPECT_EQ(s.mergedBuffersBuilt, 3);
    for (int i = 0; i < 3; ++i) s = draw();
    EXPECT_EQ(s.mergedBuffersBuilt, 3) << "an unchanged set is not rebuilt";
}

}  // namespace
}  // namespace platform
