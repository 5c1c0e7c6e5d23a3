// vantor3d --headless [--frames N] [--size WxH] [--screenshot out.png] [--ui] [--orbit DEG_PER_S]
// [--flat] [--full-quality] [--separate-draws]: the application's frame loop without a window. Each frame the
// renderer calls the scene view's frame callback (which only posts to the main queue), the loop drains the
// main queue (store step and scene sync), then the frame is drawn offscreen through EGL and waited
// for; a frame that would draw the same as the last one shows that one again. Prints one line of
// timings; writes the last frame. Frame N is drawn at N/60 s, as on a 60 Hz display. --ui draws the whole
// window, interface included; --orbit turns the camera around the car at that rate, so every frame is new;
// --flat draws every material as its plain colour with no shadow lookup, the rasteriser's floor for the
// scene; --full-quality draws moving frames as settled ones are (full size, multisampling, shadow filter);
// --separate-draws turns off merging resting items that share a material, so each item is one draw call.
// --sky PHASE lights the garage for a time of day and --fracture bursts shards at the workbench after one
// second; --temporal runs the accumulation pass on every frame and writes its output
// (HeadlessRealism).

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Core/MainQueue.h"
#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/PngFile.h"
#include "Platform/Render/SceneViewRenderer.h"
#include "Platform/UI/App/OffscreenInterface.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/HeadlessRealism.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "Vantor3D/VantorRootView/VantorRootView.h"
#include "Vantor3D/VantorSceneView/VantorSceneView.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {
namespace {

constexpr double kFramesPerSecond = 60.0;

using Clock = std::chrono::steady_clock;

// Taken while the program's statics are set up, before main: the closest we get to process start.
const Clock::time_point kProcessStart = Clock::now();

double millisecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool parseInt(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool parseDouble(std::string_view text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool parseSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    return x != std::string_view::npos && parseInt(text.substr(0, x), width) &&
           parseInt(text.substr(x + 1), height);
}

// The scene under the offscreen interface, drawn into the command's framebuffer.
struct HeadlessScene final : platform::ui::HostedScene {
    HeadlessScene(platform::SceneViewRenderer& renderer, unsigned framebuffer)
        : renderer(renderer), framebuffer(framebuffer) {}
    void frameCallback(double) override {}  // the loop updates the renderer itself
    void render(platform::ui::Rect, int pixelsWide, int pixelsHigh) override {
        renderer.draw(pixelsWide, pixelsHigh, framebuffer);
    }
    platform::SceneViewRenderer& renderer;
    unsigned framebuffer;
};

// The value at rank p (0..1) of sorted samples, nearest rank.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto rank =
        static_cast<std::size_t>(std::max(0.0, std::ceil(p * static_cast<double>(sorted.size())) - 1));
    return sorted[std::min(rank, sorted.size() - 1)];
}

// Fails when PATH cannot be written, before any frame is rendered; leaves no file behind.
platform::Expected<void> checkWritable(const std::string& path) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return platform::fail("cannot write " + path + ": " + std::strerror(errno));
    std::fclose(file);
    if (!existed) std::filesystem::remove(path, ignored);
    return {};
}

int runHeadless(const cli::Invocation& call) {
    int frames = 60, width = 960, height = 680;
    if (const auto value = call.value("--frames")) {
        if (!parseInt(*value, frames) || frames < 1 || frames > 1000000)
            return call.usageError("--frames needs a whole number from 1 to 1000000");
    }
    if (const auto value = call.value("--size")) {
        if (!parseSize(*value, width, height) || width < 16 || height < 16 || width > 8192 || height > 8192)
            return call.usageError("--size needs WIDTHxHEIGHT, each from 16 to 8192 pixels");
    }
    double orbitDegPerSec = 0;
    if (const auto value = call.value("--orbit")) {
        if (!parseDouble(*value, orbitDegPerSec) || !std::isfinite(orbitDegPerSec) ||
            std::abs(orbitDegPerSec) > 3600)
            return call.usageError("--orbit needs degrees per second, from -3600 to 3600");
    }
    std::optional<zentrel::ZentrelSkyPhase> sky;
    if (const auto value = call.value("--sky")) {
        sky = zentrel::skyPhaseNamed(*value);
        if (!sky) {
            std::string names;
            for (const auto phase : zentrel::allSkyPhases)
                names += (names.empty() ? "" : ", ") + std::string(zentrel::caseName(phase));
            return call.usageError("--sky takes one of " + names + " (or their display names), not '" +
                                   std::string(*value) + "'");
        }
    }
    HeadlessRealism realism(sky, call.has("--fracture"), call.has("--temporal"));
    const bool flat = call.has("--flat");
    const bool fullQuality = call.has("--full-quality");
    const bool separateDraws = call.has("--separate-draws");
    std::string screenshot;
    if (const auto value = call.value("--screenshot")) {
        if (value->empty()) return call.usageError("--screenshot needs a file name");
        screenshot = std::string(*value);
        if (auto writable = checkWritable(screenshot); !writable)
            return call.failure(writable.error().message);
    }

    // Opening EGL (Mesa loading its driver) takes as long as building the garage: do both at once.
    // (A plain pair crosses the future: GCC 12 misreads an Expected of a unique_ptr moved through it.)
    auto opening = std::async(std::launch::async, [] {
        auto made = platform::EglOffscreenContext::create();
        if (!made)
            return std::make_pair(std::unique_ptr<platform::EglOffscreenContext>(), made.error().message);
        (*made)->releaseCurrent();
        return std::make_pair(std::move(*made), std::string());
    });
    VantorStore store;
    VantorSceneView sceneView(store);
    platform::SceneView view;
    sceneView.makeSceneView(view);
    realism.setUp(store, *view.scene, view.pointOfView.lock().get());
    auto [context, error] = opening.get();
    if (!context || !context->makeCurrent())
        return call.failure("no offscreen OpenGL: " +
                            (error.empty() ? std::string("cannot use the context") : error));
    platform::SceneViewRenderer renderer(view);
    if (auto ready = renderer.initialize(); !ready) return call.failure(ready.error().message);
    renderer.renderer().setFlat(flat);
    renderer.setMotionPath(!fullQuality);
    // The accumulation reprojects every frame's colour by its depth at the full size.
    if (call.has("--temporal")) renderer.setMotionPixelDivisor(1);
    renderer.renderer().setMergeStatic(!separateDraws);
    if (auto started = realism.startTemporal(); !started) return call.failure(started.error().message);
    platform::OffscreenTarget target;
    const unsigned framebuffer = target.framebuffer(width, height);

    // With --ui the whole window: the root screen over the scene, as the application draws it.
    const bool withInterface = call.has("--ui");
    std::unique_ptr<VantorRootView> root;
    std::unique_ptr<platform::ui::OffscreenInterface> interface;
    HeadlessScene hosted(renderer, framebuffer);
    if (withInterface) {
        root = std::make_unique<VantorRootView>(store);
        interface = std::make_unique<platform::ui::OffscreenInterface>();
        if (auto ready = interface->initialize(); !ready) return call.failure(ready.error().message);
    }
    const double clockStart = platform::SceneViewRenderer::clockSeconds();
    double lastClock = clockStart;

    std::vector<double> frameMs;
    frameMs.reserve(static_cast<std::size_t>(frames));
    double firstFrameMs = 0;
    double lastTime = 0;
    int samples = 0;
    const Clock::time_point loopStart = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point frameStart = Clock::now();
        // Frames are timed as a 60 Hz display would show them, not by the wall clock: a frame shown
        // again takes a millisecond, so wall time would leave a short run at the first instant,
        // and every run of the same options draws the same frames.
        const double now = clockStart + i / kFramesPerSecond;
        if (orbitDegPerSec != 0 && i > 0) {
            // The turn for the time since the last frame, as pointer pixels of the camera control.
            const double radians = orbitDegPerSec * std::numbers::pi / 180.0 * (now - lastTime);
            renderer.orbit(static_cast<float>(radians / platform::OrbitCameraController::kRadiansPerPixel),
                           0);
        }
        lastTime = now;
        renderer.update(now);
        const float simBefore = store.simTime();
        platform::MainQueue::main().drain();
        realism.frame(*view.scene, store.simTime(), store.simTime() - simBefore);
        if (withInterface)
            interface->drawFrame([&] { return root->body(); }, &hosted, width, height, framebuffer,
                                 now - lastClock);
        else
            renderer.draw(width, height, framebuffer);
        realism.accumulate(renderer, target);
        lastClock = now;
        glFinish();  // the frame is done when the pixels are, not when the commands are queued
        const Clock::time_point frameEnd = Clock::now();
        frameMs.push_back(millisecondsBetween(frameStart, frameEnd));
        if (i == 0) {
            firstFrameMs = millisecondsBetween(kProcessStart, frameEnd);
            samples = renderer.renderer().sampleCount();  // the first frame is never one in motion
        }
    }
    const double loopMs = millisecondsBetween(loopStart, Clock::now());

    if (!screenshot.empty()) {
        const auto& accumulated = realism.temporalOutput();
        if (auto written = platform::writePng(accumulated ? *accumulated : target.readPixels(), screenshot);
            !written)
            return call.failure(written.error().message);
    }
    // The first frame compiles shaders; it is reported as start-to-first-frame, not as a frame time.
    std::vector<double> sorted(frameMs.size() > 1 ? frameMs.begin() + 1 : frameMs.begin(), frameMs.end());
    std::sort(sorted.begin(), sorted.end());
    const double median = percentile(sorted, 0.5);
    const auto counts = renderer.frameCounts();
    const auto& stats = renderer.renderer().stats();
    char line[400];
    std::snprintf(
        line, sizeof line,
        "headless %d frames at %dx%d, %dx MSAA%s%s: median %.2f ms, p99 %.2f ms (%.1f fps), start to "
        "first frame %.0f ms, loop %.0f ms, %d drawn (%d in motion), %d shown again; last drawn frame: %d "
        "draw calls (%d shadow), %d items merged\n",
        frames, width, height, samples, flat ? ", flat" : "", orbitDegPerSec != 0 ? ", orbiting" : "", median,
        percentile(sorted, 0.99), median > 0 ? 1000.0 / median : 0.0, firstFrameMs, loopMs, counts.drawn,
        counts.inMotion, counts.shownAgain, stats.drawCalls, stats.shadowDraws, stats.mergedItems);
    if (!standard_output::write(line)) return call.failure(standard_output::lastError());
    return 0;
}

constexpr cli::Option kHeadlessOptions[] = {
    {"--frames", "N", "how many frames to render (default 60)"},
    {"--size", "WxH", "the frame size in pixels (default 960x680)"},
    {"--screenshot", "FILE.png", "write the last frame as a PNG"},
    {"--orbit", "DEG_PER_S", "turn the camera around the car at this rate, so every frame is drawn"},
    {"--flat", "", "draw every material as its plain colour with no shadow lookup (the rasteriser's floor)"},
    {"--full-quality", "",
     "draw moving frames as settled ones are: full size, multisampling and shadow filter"},
    {"--separate-draws", "",
     "draw every item on its own, without merging resting items that share a material"},
    {"--ui", "", "draw the whole window, interface included, at its real size"},
    {"--sky", "PHASE", "light the garage for a time of day: dawn, noon, goldenDusk, twilight or stormNight"},
    {"--fracture", "", "burst shards at the workbench after one second"},
    {"--temporal", "",
     "blend every frame with its reprojected history on the GPU; the screenshot is the blend"},
};

}  // namespace

constinit const cli::Command kHeadlessCommand{
    .name = "--headless",
    .summary = "run the frame loop offscreen and print its timings, optionally writing the last frame",
    .options = kHeadlessOptions,
    .example = "vantor3d --headless --ui --frames 120 --screenshot window.png",
    .run = runHeadless,
};

}  // namespace vantor
