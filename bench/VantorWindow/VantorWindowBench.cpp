// Frame times of the real application window at its minimum size (960 × 680): one iteration is one
// turn of the main loop (events, main queue, scene step and sync, scene, blur, interface, swap),
// without the loop's pacing sleep. Reports medians and the 99th percentile of the frames.
// Needs a display (run it under xvfb-run).
//
// At rest the window draws nothing, so the interface benchmarks put the screen over a stand-in
// for the 3D view in motion: every turn then builds, lays out, blurs and draws the interface, and
// what a frame costs is the interface's share of it.
//
// The process runs in a fresh profile and temporary folder of its own (exported reels land there),
// and the catalog's web endpoint is a closed loopback port unless ZENTREL_WEB_ENDPOINT names one.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/UI/Presentation.h"
#include "Vantor3D/VantorApp/VantorApp.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

template <class Frame>
double timed(Frame&& frame) {
    const auto t0 = Clock::now();
    frame();
    return msSince(t0);
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A frame's wall time, and the main thread's own CPU time in it added to `cpu`.
template <class Frame>
double timed(Frame&& frame, std::vector<double>& cpu) {
    const double c0 = threadCpuMs();
    const double ms = timed(frame);
    cpu.push_back(threadCpuMs() - c0);
    return ms;
}

// Runs at least `frames` frames for at least `seconds`: fonts baked, shaders built, caches warm
// and every slide or fade finished (they run on the clock, not per frame).
template <class Frame>
void settle(Frame&& frame, double seconds, int frames = 30) {
    const auto t0 = Clock::now();
    for (int i = 0; i < frames || msSince(t0) < seconds * 1000; ++i) frame();
}

// Runs `frame` once per iteration after the window has settled.
template <class Frame>
void measureFrames(benchmark::State& state, Frame&& frame) {
    settle(frame, 0.5);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!frame()) {
            state.SkipWithError("the window closed");
            break;
        }
        ms.push_back(msSince(t0));
    }
    state.counters["median_ms"] = median(ms);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["frames"] = static_cast<double>(ms.size());
}

platform::ui::WindowOptions benchWindowOptions() {
    platform::ui::WindowOptions options;
    options.title = "Vantor 3D";
    options.width = 960;
    options.height = 680;
    return options;
}

// The 3D view in motion, without its cost: a new picture every turn (a plain clear), so the window
// draws the interface and blurs what lies under its panels every frame, as while the user orbits.
class MovingBackdrop final : public platform::ui::HostedScene {
  public:
    void frameCallback(double) override {}
    bool needsRender(int, int) override { return true; }
    void render(platform::ui::Rect, int, int) override {
        glClearColor(0.10f, 0.11f, 0.13f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The root screen in a window of its own over the moving stand-in.
struct InterfaceWindow {
    vantor::VantorStore store;
    vantor::VantorRootView root{store};
    platform::ui::SdlApplication window{benchWindowOptions()};
    MovingBackdrop backdrop;

    InterfaceWindow() { window.prepareFonts(zentrel::ZentrelNextControlPill::sheetFonts()); }
    bool frame() {
        return window.runFrame([this] { return root.body(); }, &backdrop);
    }
};

// The whole application window: scene and interface, at rest.
void BM_WindowFrame(benchmark::State& state) {
    vantor::VantorApp app;
    if (auto opened = app.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    measureFrames(state, [&] { return app.runFrame(); });
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// The interface alone: what the panels, their blur and the text cost.
void BM_InterfaceOnlyFrame(benchmark::State& state) {
    InterfaceWindow w;
    if (auto opened = w.window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    measureFrames(state, [&] { return w.frame(); });
}
BENCHMARK(BM_InterfaceOnlyFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// The interface with one of the pill's sheets up (the argument is its button).
void BM_InterfaceWithSheetFrame(benchmark::State& state) {
    InterfaceWindow w;
    if (auto opened = w.window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    w.root.pill().open(static_cast<zentrel::ZentrelPillSheet>(state.range(0)));
    measureFrames(state, [&] { return w.frame(); });
}
BENCHMARK(BM_InterfaceWithSheetFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(300);

// Opening a sheet against the frame before it: what pressing its button runs plus the first frame
// with the sheet ("opening"), and the frames of its slide in ("slide_slowest" is each opening's
// slowest, median over the openings). The window bakes the sheets' fonts in the background after its
// first frame; the first opening ("first_opening_ms") comes after the settling half second.
void BM_SheetOpeningFrame(benchmark::State& state) {
    InterfaceWindow w;
    if (auto opened = w.window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    const auto sheet = static_cast<zentrel::ZentrelPillSheet>(state.range(0));
    auto frame = [&] { return w.frame(); };
    settle(frame, 0.5);
    std::vector<double> normal, opening, sliding, slowest;
    double first = -1;
    for (auto _ : state) {
        settle(frame, platform::ui::kSheetAnimationSeconds + 0.15, 5);  // the last one has slid away
        normal.push_back(timed(frame));
        const auto t0 = Clock::now();
        w.root.pill().open(sheet);
        frame();
        opening.push_back(msSince(t0));
        if (first < 0) first = opening.back();
        double slowestSlide = 0;
        const auto opened = Clock::now();
        while (msSince(opened) < platform::ui::kSheetAnimationSeconds * 1000 + 50) {
            sliding.push_back(timed(frame));
            slowestSlide = std::max(slowestSlide, sliding.back());
        }
        slowest.push_back(slowestSlide);
        w.root.pill().dismiss(sheet);
    }
    state.counters["normal_median_ms"] = median(normal);
    state.counters["opening_median_ms"] = median(opening);
    state.counters["opening_ratio"] = median(opening) / std::max(1e-6, median(normal));
    state.counters["slide_median_ms"] = median(sliding);
    state.counters["slide_slowest_ms"] = median(slowest);
    state.counters["first_opening_ms"] = first;
}
BENCHMARK(BM_SheetOpeningFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(20);

// Presses the button tagged `tag` on the screen as it is now, as a click on it would; false when
// there is no such button or it is disabled.
bool press(vantor::VantorRootView& root, std::string_view tag) {
    platform::ui::View screen = root.body();
    const platform::ui::View* b = screen.find(tag);
    if (!b || !b->action || b->disabledValue) return false;
    b->action();
    return true;
}

// The reel sheet disables its render button while its export runs.
bool reelEncoding(vantor::VantorRootView& root) {
    platform::ui::View screen = root.body();
    const platform::ui::View* b = screen.find("reel.render");
    return b && b->disabledValue;
}

// Frame times with the reel sheet up: 120 frames with no export, then every frame while the
// export its "Render 9:16 Reel Now" button starts runs. One iteration is one export.
template <class Frame>
void measureWhileEncoding(benchmark::State& state, vantor::VantorRootView& root, Frame&& frame) {
    root.pill().open(zentrel::ZentrelPillSheet::viralReel);
    settle(frame, 0.5);
    std::vector<double> quiet, encoding, quietCpu, encodingCpu;
    double exportSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 120; ++i) quiet.push_back(timed(frame, quietCpu));
        if (!press(root, "reel.render")) {
            state.SkipWithError("no render button to press");
            return;
        }
        const auto started = Clock::now();
        while (reelEncoding(root)) {  // asked between frames, outside their times
            encoding.push_back(timed(frame, encodingCpu));
            if (msSince(started) > 600'000) {
                state.SkipWithError("the export did not finish within 10 minutes");
                return;
            }
        }
        exportSeconds += msSince(started) / 1000;
        settle(frame, 0.3, 10);  // the receipt panel comes in
    }
    const double quietMedian = median(quiet), encodingMedian = median(encoding);
    state.counters["quiet_median_ms"] = quietMedian;
    state.counters["encoding_median_ms"] = encodingMedian;
    state.counters["encoding_p90_ms"] = percentile(encoding, 0.9);
    // The main thread's own work in a frame; the rest of a frame is waiting for the rasterizer.
    state.counters["quiet_main_cpu_ms"] = median(quietCpu);
    state.counters["encoding_main_cpu_ms"] = median(encodingCpu);
    state.counters["rise_percent"] = (encodingMedian / std::max(1e-6, quietMedian) - 1) * 100;
    state.counters["export_s"] =
        exportSeconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

// The whole window while the camera turns (every frame drawn, scene included), with and without
// a reel export running.
void BM_WindowFrameWhileReelEncodes(benchmark::State& state) {
    vantor::VantorApp app;
    if (auto opened = app.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    measureWhileEncoding(state, app.root(), [&] {
        app.orbitCamera(3, 0);
        return app.runFrame();
    });
}
BENCHMARK(BM_WindowFrameWhileReelEncodes)->Unit(benchmark::kMillisecond)->Iterations(2);

// The interface alone over the moving stand-in, with and without a reel export running.
void BM_InterfaceFrameWhileReelEncodes(benchmark::State& state) {
    InterfaceWindow w;
    if (auto opened = w.window.open(); !opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    measureWhileEncoding(state, w.root, [&] { return w.frame(); });
}
BENCHMARK(BM_InterfaceFrameWhileReelEncodes)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/vantor_window_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_vantor_window: cannot make a temporary folder");
        return 1;
    }
    const std::filesystem::path root = folder;
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("TMPDIR", folder, 1);
    setenv("ZENTREL_WEB_ENDPOINT", "http://127.0.0.1:9", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
