/*
 * Adds up to three optional effects to the headless frame loop, each doing nothing unless its
 * option was given. Scene changes come first: setUp runs once on the finished garage, then frame
 * advances the shards before each draw. The accumulation has its own start, startTemporal, which
 * needs a current GL context and creates the device that accumulate uses later. After each draw,
 * accumulate reads colour and depth back, rebuilds world positions on the CPU, runs the GPU pass
 * and keeps the result as the latest output.
 */
#include "Vantor3D/VantorApp/Commands/HeadlessRealism.h"

#include "Platform/Render/FrameRenderer.h"
#include "Platform/Render/RenderMath.h"

namespace vantor {

namespace {

// Simulated seconds, not wall time: a run whose simulated time ends sooner never bursts.
constexpr float kBurstAfterSec = 1.0f;
constexpr std::int64_t kShards = 24;
// The accumulation pass's share of the new frame.
constexpr float kTemporalBlend = 0.2f;

}  // namespace

void HeadlessRealism::setUp(VantorStore& store, platform::Scene& scene, platform::Node* cameraNode) {
    if (sky_) {
        // The sun reaches into the bay through the overhead door.
        if (!store.garageDoorOpen()) store.toggleGarageDoor();
        // The light is found by its node name; if no node has that name, the door is still opened
        // but the sky is not applied.
        const platform::NodePtr sun = scene.rootNode()->childNode("keyLight");
        platform::Camera* camera = cameraNode ? cameraNode->camera.get() : nullptr;
        if (sun) zentrel::ZentrelFilmicSkyLighting::apply(*sky_, scene, *sun, camera);
    }
    // The shards' root joins the scene before there are any shards, so frame only has to burst and
    // step.
    if (fracture_) scene.rootNode()->addChild(fractureController_.rootNode());
}

void HeadlessRealism::frame(platform::Scene& scene, float simTimeSec, float dtSec) {
    if (!fracture_) return;
    // Simulated time moves in steps and may jump past the exact second, hence >= with a flag that
    // lets the burst happen once.
    if (!burst_ && simTimeSec >= kBurstAfterSec) {
        burst_ = true;
        const platform::NodePtr bench = scene.rootNode()->childNode("workbench");
        // The burst starts 1.1 above the bench's origin. The fallback is the same point for a
        // bench at (-2.6, 0, -3.2).
        const platform::Float3 at = bench ? bench->worldPosition() + platform::Float3{0, 1.1f, 0}
                                          : platform::Float3{-2.6f, 1.1f, -3.2f};
        fractureController_.burstFracture(at, zentrel::WeatheringMaterialPreset::pouredConcrete, kShards,
                                          0.0f);
    }
    fractureController_.step(dtSec);
}

// Without --temporal this succeeds and leaves accumulator_ null, which is how accumulate knows to
// return at once.
platform::Expected<void> HeadlessRealism::startTemporal() {
    if (!temporal_) return {};
    device_ = platform::gpu::Device::makeForCurrentContext();
    accumulator_ = zentrel::TemporalReSTIRAccumulator::make(device_);
    if (!accumulator_) return platform::fail("--temporal needs OpenGL 4.3 compute, which this context lacks");
    if (!accumulator_->isReady())
        return platform::fail("the accumulation kernel did not build: " + accumulator_->buildError());
    return {};
}

void HeadlessRealism::accumulate(platform::SceneViewRenderer& renderer,
                                 const platform::OffscreenTarget& target) {
    if (!accumulator_) return;
    namespace gpu = platform::gpu;
    const platform::RgbaImage color = target.readPixels();
    const std::vector<float> depth = renderer.renderer().readDepth();
    const int w = color.width, h = color.height;
    // Colour and depth share one pixel index below, so their sizes must match. On a mismatch the
    // frame is skipped and the previous output stays.
    if (w <= 0 || h <= 0 || depth.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return;

    const platform::Float4x4 viewProj = platform::FrameRenderer::viewProjection(
        renderer.lastFrame().camera, static_cast<float>(w) / static_cast<float>(h));
    const auto unproject = platform::inverse(viewProj);
    if (!unproject) return;

    // Rows from the top, as the colour and the pass's coordinates run; depth comes bottom up.
    std::vector<float> positions(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::vector<std::uint8_t> bgra(color.pixels.size());
    for (int y = 0; y < h; ++y) {
        // For a height of 680, image row 0 takes depth row 679.
        const float* depthRow = &depth[static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w)];
        for (int x = 0; x < w; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            const float z = depthRow[x];
            float* p = &positions[i * 4];
            // Depth 1 is the far plane, where nothing was drawn. Those pixels keep the zeros the
            // vector was filled with, so their fourth component is 0 instead of 1.
            if (z < 1.0f) {
                // Samples the pixel's centre and maps it to -1..1. At 960 wide, x = 0 gives about
                // -0.999 and x = 959 about 0.999; y is negated because rows run downwards.
                const platform::Float4 ndc{2 * (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 1,
                                           1 - 2 * (static_cast<float>(y) + 0.5f) / static_cast<float>(h),
                                           2 * z - 1, 1};
                // The inverse projection leaves a homogeneous point, so x, y and z must be divided
                // by w to be world coordinates.
                const platform::Float4 world = *unproject * ndc;
                p[0] = world.x / world.w;
                p[1] = world.y / world.w;
                p[2] = world.z / world.w;
                p[3] = 1;
            }
            const std::uint8_t* c = &color.pixels[i * 4];
            std::uint8_t* b = &bgra[i * 4];
            // Red and blue trade places to suit the bgra8Unorm texture; the loop after the pass
            // swaps them back.
            b[0] = c[2];
            b[1] = c[1];
            b[2] = c[0];
            b[3] = c[3];
        }
    }
    const std::uint32_t usage = gpu::shaderRead | gpu::shaderWrite;
    auto positionTex = device_->makeTexture({gpu::PixelFormat::rgba32Float, w, h, usage});
    auto colorTex = device_->makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, usage});
    positionTex->replace(
        {reinterpret_cast<const std::uint8_t*>(positions.data()), positions.size() * sizeof(float)});
    colorTex->replace(bgra);
    auto commands = device_->makeCommandBuffer();
    const auto shown =
        accumulator_->encodeTemporalAccumulate(*commands, positionTex, colorTex, viewProj, kTemporalBlend);
    commands->commit();
    // commit only submits the work, so the result must not be read until it has completed.
    commands->waitUntilCompleted();

    const std::vector<std::uint8_t> out = shown->readBytes();
    platform::RgbaImage image{w, h, std::vector<std::uint8_t>(out.size())};
    for (std::size_t i = 0; i < out.size(); i += 4) {
        image.pixels[i] = out[i + 2];
        image.pixels[i + 1] = out[i + 1];
        image.pixels[i + 2] = out[i];
        image.pixels[i + 3] = out[i + 3];
    }
    temporalOutput_ = std::move(image);
}

}  // namespace vantor
