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

void BM_WindowFrame(benchmark::State& state) {
    vantor::VantorApp app;
    if (auto problem = app.open()) {
        state.SkipWithError(problem->c_str());
        return;
    }
    for (int i = 0; i < 30; ++i) app.runFrame();  // fonts baked, caches warm
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!app.runFrame()) {
            state.SkipWithError("the window closed");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["frames"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
