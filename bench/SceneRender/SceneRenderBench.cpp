// One frame of the application's loop offscreen at 960 x 680 with 4x MSAA and the key light's
// shadow: frame callback, main-queue drain (store step and scene sync), draw, wait for the pixels.
// Mesa's thread count comes from the environment: compare a plain run with LP_NUM_THREADS=2.
// Counters: frames per second, CPU milliseconds per frame (all threads), draw calls per frame (the
// last frame's, main pass and shadow map).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "Platform/Core/MainQueue.h"
#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/OffscreenTarget.h"
#include "Platform/Render/SceneViewRenderer.h"
#include "Vantor3D/VantorSceneView/VantorSceneView.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace {

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct Garage {
    std::unique_ptr<platform::EglOffscreenContext> context;
    vantor::VantorStore store;
    vantor::VantorSceneView sceneView{store};
    platform::SceneView view;
    std::unique_ptr<platform::SceneViewRenderer> renderer;
    platform::OffscreenTarget target;

    platform::Expected<void> open() {
        auto made = platform::EglOffscreenContext::create();
        if (!made) return std::unexpected(made.error());
        context = std::move(*made);
        sceneView.makeSceneView(view);
        renderer = std::make_unique<platform::SceneViewRenderer>(view);
        return renderer->initialize();
    }

    void frame(int width, int height) {
        renderer->update(platform::SceneViewRenderer::clockSeconds());
        platform::MainQueue::main().drain();
        renderer->draw(width, height, target.framebuffer(width, height));
        glFinish();
    }
};

void runFrames(benchmark::State& state, int samples, bool plugged) {
    Garage garage;
    if (auto opened = garage.open(); !opened) {
        state.SkipWithError(("no offscreen OpenGL: " + opened.error().message).c_str());
        return;
    }
    garage.view.antialiasingSamples = samples;
    garage.store.setEvChargerPlugged(plugged);
    for (int i = 0; i < 10; ++i) garage.frame(960, 680);  // shaders compiled, doors settled
    const double cpuStart = processCpuMs();
    for (auto _ : state) garage.frame(960, 680);
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = (processCpuMs() - cpuStart) / frames;
    state.counters["draws"] = garage.renderer->renderer().stats().drawCalls;
    platform::MainQueue::main().drain();
}

// The application's configuration: 4x MSAA, shadows, the cable plugged and swaying.
void BM_GarageFrame(benchmark::State& state) {
    runFrames(state, 4, true);
}
// Where the time goes: without multisampling, and with nothing moving under the shadow map.
void BM_GarageFrameNoMsaa(benchmark::State& state) {
    runFrames(state, 1, true);
}
void BM_GarageFrameCableHolstered(benchmark::State& state) {
    runFrames(state, 4, false);
}

// Orbiting as the user sees it (every frame new, drawn the cheaper way while moving), with resting
// items merged by material (1, the default) or each item drawn on its own (0).
void BM_GarageOrbit(benchmark::State& state) {
    Garage garage;
    if (auto opened = garage.open(); !opened) {
        state.SkipWithError(("no offscreen OpenGL: " + opened.error().message).c_str());
        return;
    }
    garage.renderer->renderer().setMergeStatic(state.range(0) != 0);
    garage.store.setEvChargerPlugged(true);
    for (int i = 0; i < 10; ++i) garage.frame(960, 680);
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        garage.renderer->orbit(4, 0);
        garage.frame(960, 680);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = (processCpuMs() - cpuStart) / frames;
    const auto& stats = garage.renderer->renderer().stats();
    state.counters["draws"] = stats.drawCalls;
    state.counters["main_draws"] = stats.drawCalls - stats.shadowDraws;
    platform::MainQueue::main().drain();
}

BENCHMARK(BM_GarageFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GarageFrameNoMsaa)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GarageFrameCableHolstered)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GarageOrbit)
    ->ArgName("merge")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
