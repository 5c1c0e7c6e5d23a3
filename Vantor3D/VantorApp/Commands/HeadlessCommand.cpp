// vantor3d --headless [--frames N] [--size WxH] [--screenshot out.png]: the application's frame loop
// without a window. Each frame the renderer calls the scene view's frame callback (which only posts
// to the main queue), the loop drains the main queue (store step and scene sync), then the frame is
// drawn offscreen through EGL and waited for. Prints one line of timings; writes the last frame.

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
#include <string>
#include <vector>

#include "Platform/Core/MainQueue.h"
#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/PngFile.h"
#include "Platform/Render/SceneViewRenderer.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "Vantor3D/VantorSceneView/VantorSceneView.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {
namespace {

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

bool parseSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    return x != std::string_view::npos && parseInt(text.substr(0, x), width) &&
           parseInt(text.substr(x + 1), height);
}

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
    std::string screenshot;
    if (const auto value = call.value("--screenshot")) {
        if (value->empty()) return call.usageError("--screenshot needs a file name");
        screenshot = std::string(*value);
        if (auto writable = checkWritable(screenshot); !writable)
            return call.failure(writable.error().message);
    }

    // Opening EGL (Mesa loading its driver) takes as long as building the garage: do both at once.
    auto opening = std::async(std::launch::async, [] {
        std::string why;
        auto context = platform::EglOffscreenContext::create(&why);
        if (context) context->releaseCurrent();
        return std::make_pair(std::move(context), why);
    });
    VantorStore store;
    VantorSceneView sceneView(store);
    platform::SceneView view;
    sceneView.makeSceneView(view);
    auto [context, error] = opening.get();
    if (!context || !context->makeCurrent())
        return call.failure("no offscreen OpenGL: " +
                            (error.empty() ? std::string("cannot use the context") : error));
    platform::SceneViewRenderer renderer(view);
    if (!renderer.initialize(&error)) return call.failure(error);
    platform::OffscreenTarget target;
    const unsigned framebuffer = target.framebuffer(width, height);

    std::vector<double> frameMs;
    frameMs.reserve(static_cast<std::size_t>(frames));
    double firstFrameMs = 0;
    const Clock::time_point loopStart = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point frameStart = Clock::now();
        renderer.update(platform::SceneViewRenderer::clockSeconds());
        platform::MainQueue::main().drain();
        renderer.draw(width, height, framebuffer);
        glFinish();  // the frame is done when the pixels are, not when the commands are queued
        const Clock::time_point frameEnd = Clock::now();
        frameMs.push_back(millisecondsBetween(frameStart, frameEnd));
        if (i == 0) firstFrameMs = millisecondsBetween(kProcessStart, frameEnd);
    }
    const double loopMs = millisecondsBetween(loopStart, Clock::now());

    if (!screenshot.empty()) {
        if (!platform::writePng(target.readPixels(), screenshot, &error)) return call.failure(error);
    }
    // The first frame compiles shaders; it is reported as start-to-first-frame, not as a frame time.
    std::vector<double> sorted(frameMs.size() > 1 ? frameMs.begin() + 1 : frameMs.begin(), frameMs.end());
    std::sort(sorted.begin(), sorted.end());
    const double median = percentile(sorted, 0.5);
    char line[256];
    std::snprintf(
        line, sizeof line,
        "headless %d frames at %dx%d, %dx MSAA: median %.2f ms, p99 %.2f ms (%.1f fps), start to first frame "
        "%.0f ms, loop %.0f ms\n",
        frames, width, height, renderer.renderer().sampleCount(), median, percentile(sorted, 0.99),
        median > 0 ? 1000.0 / median : 0.0, firstFrameMs, loopMs);
    if (!standard_output::write(line)) return call.failure(standard_output::lastError());
    return 0;
}

constexpr cli::Option kHeadlessOptions[] = {
    {"--frames", "N", "how many frames to render (default 60)"},
    {"--size", "WxH", "the frame size in pixels (default 960x680)"},
    {"--screenshot", "FILE.png", "write the last frame as a PNG"},
};

}  // namespace

constinit const cli::Command kHeadlessCommand{
    .name = "--headless",
    .summary = "run the frame loop offscreen and print its timings, optionally writing the last frame",
    .options = kHeadlessOptions,
    .example = "vantor3d --headless --frames 120 --screenshot bay.png",
    .run = runHeadless,
};

}  // namespace vantor
