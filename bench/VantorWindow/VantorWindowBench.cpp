// Frame time of the real application window at its minimum size (960 × 680): one iteration is one
// turn of the main loop (events, main queue, scene step and sync, scene, blur, interface, swap),
// without the loop's pacing sleep. Reports the median and the 99th percentile of the frames.
// Needs a display (run it under xvfb-run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Vantor3D/VantorApp/VantorApp.h"

namespace {

// Runs `frame` once per iteration after a warm-up (fonts baked, shaders built, caches warm).
template <class Frame>
void measureFrames(benchmark::State& state, Frame&& frame) {
    for (int i = 0; i < 30; ++i) frame();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!frame()) {
            state.SkipWithError("the window closed");
            break;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["frames"] = static_cast<double>(ms.size());
}

// The whole application window: scene and interface.
void BM_WindowFrame(benchmark::State& state) {
    vantor::VantorApp app;
    if (auto opened = app.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    measureFrames(state, [&] { return app.runFrame(); });
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// The interface alone over a plain background: what the panels, their blur and the text cost.
void BM_InterfaceOnlyFrame(benchmark::State& state) {
    vantor::VantorStore store;
    vantor::VantorRootView root(store);
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    options.width = 960;
    options.height = 680;
    platform::ui::SdlApplication window(options);
    if (auto opened = window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    measureFrames(state, [&] { return window.runFrame([&] { return root.body(); }, nullptr); });
}
BENCHMARK(BM_InterfaceOnlyFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// The interface alone with one of the pill's sheets up (the argument is its button).
void BM_InterfaceWithSheetFrame(benchmark::State& state) {
    vantor::VantorStore store;
    vantor::VantorRootView root(store);
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    options.width = 960;
    options.height = 680;
    platform::ui::SdlApplication window(options);
    if (auto opened = window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    root.pill().open(static_cast<zentrel::ZentrelPillSheet>(state.range(0)));
    measureFrames(state, [&] { return window.runFrame([&] { return root.body(); }, nullptr); });
}
BENCHMARK(BM_InterfaceWithSheetFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(300);

// The first frame with a sheet against the frame before it: opening a sheet should not hitch.
void BM_SheetOpeningFrame(benchmark::State& state) {
    vantor::VantorStore store;
    vantor::VantorRootView root(store);
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    options.width = 960;
    options.height = 680;
    platform::ui::SdlApplication window(options);
    if (auto opened = window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    const auto sheet = static_cast<zentrel::ZentrelPillSheet>(state.range(0));
    auto frame = [&] { return window.runFrame([&] { return root.body(); }, nullptr); };
    for (int i = 0; i < 30; ++i) frame();
    std::vector<double> normal, opening;
    auto timed = [&](std::vector<double>& into) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        into.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    for (auto _ : state) {
        timed(normal);
        root.pill().open(sheet);
        timed(opening);
        root.pill().dismiss(sheet);
        for (int i = 0; i < 20; ++i) frame();  // let it slide away
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["normal_median_ms"] = median(normal);
    state.counters["opening_median_ms"] = median(opening);
}
BENCHMARK(BM_SheetOpeningFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
