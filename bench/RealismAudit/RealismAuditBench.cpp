// Frame audits: the photorealism audit of a 1080 × 1920 reel frame, and the full audit of a
// 960 × 680 window frame against the tesseract command-line tool reading the same PNG (the tool
// with its defaults and with OpenMP held to one thread). Prints the ratios at the end.
//
//   build/release/bench/RealismAudit/bench_realism_audit
//   taskset -c 0,1 build/release/bench/RealismAudit/bench_realism_audit

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "Platform/Graphics2D/CairoBitmapContext.h"
#include "Platform/Graphics2D/CairoFontFace.h"
#include "Platform/Graphics2D/PngImageFile.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace {

namespace Gate = zentrel::ZentrelRealismAndOCRGate;
using Clock = std::chrono::steady_clock;

// A reel-sized frame with texture everywhere (a gradient with noise and a few hard edges), in the
// given layout.
std::shared_ptr<const platform::Image> reelFrame(platform::PixelFormat format) {
    std::vector<std::uint8_t> pixels(1080u * 1920u * 4u);
    std::mt19937 random(11);
    for (int y = 0; y < 1920; ++y) {
        for (int x = 0; x < 1080; ++x) {
            const int v = (x / 4 + y / 8 + static_cast<int>(random() % 32)) % 256;
            const auto edge = static_cast<std::uint8_t>(((x / 120 + y / 160) % 2) ? v : 255 - v);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 1080 + x) * 4];
            p[0] = edge, p[1] = static_cast<std::uint8_t>(v), p[2] = static_cast<std::uint8_t>(v / 2),
            p[3] = 255;
        }
    }
    return platform::Image::make(1080, 1920, format,
                                 format == platform::PixelFormat::bgra8 ? platform::AlphaMode::premultiplied
                                                                        : platform::AlphaMode::straight,
                                 std::move(pixels));
}

// A window frame: the app's dark background, a panel, a dozen labels in the interface's fonts.
std::shared_ptr<const platform::Image> windowFrame() {
    auto context = platform::CairoBitmapContext::create(960, 680);
    context->fill({0, 0, 960, 680}, {0.11, 0.14, 0.19, 1});
    context->fill({24, 24, 912, 72}, {0.16, 0.19, 0.25, 1});
    const auto inter = platform::CairoFontFace::load("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
    const auto bold = platform::CairoFontFace::load("/usr/share/fonts/opentype/inter/Inter-SemiBold.otf");
    const char* labels[] = {"Driver Door",       "Liftgate",        "Garage Door",
                            "Charger",           "Bay Width 22 ft", "Steer 12°",
                            "Side Buffer 26 in", "Headroom 14 in",  "2-Car EV Bay",
                            "Shop & Lift",       "Overland Rack",   "Driver Door Open · 26 in Side Buffer"};
    for (int i = 0; i < 12; ++i) {
        const double x = 60 + (i % 4) * 220, y = 50 + (i / 4) * 220;
        context->drawText(labels[i], i < 4 ? **bold : **inter, i < 4 ? 17 : 15, {x, y},
                          {0.92, 0.94, 0.97, 1});
    }
    return context->makeImage();
}

void BM_AuditPhotorealism1080x1920(benchmark::State& state) {
    const auto frame =
        reelFrame(state.range(0) ? platform::PixelFormat::bgra8 : platform::PixelFormat::rgba8);
    for (auto _ : state) benchmark::DoNotOptimize(Gate::auditPhotorealism(*frame, 0.5));
    state.SetLabel(state.range(0) ? "bgra8 premultiplied (Cairo layout)"
                                  : "rgba8 straight (renderer read-back)");
}
BENCHMARK(BM_AuditPhotorealism1080x1920)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor under the audit on this machine at this moment: one copy of the same frame's bytes.
// The audit reads every byte once, so its time over this one says what the work adds to the
// memory traffic, whatever the load.
void BM_CopyFrame1080x1920(benchmark::State& state) {
    const auto frame = reelFrame(platform::PixelFormat::bgra8);
    std::vector<std::uint8_t> copy(frame->pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame->pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrame1080x1920)->Unit(benchmark::kMillisecond);

double fullAuditMs = 0, cliDefaultMs = 0, cliOneThreadMs = 0;

void BM_RunFullAudit960x680(benchmark::State& state) {
    const auto frame = windowFrame();
    (void)Gate::runFullAudit("Vantor 3D", *frame, 0.5);  // the thread's engine is made once, up front
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto report = Gate::runFullAudit("Vantor 3D", *frame, 0.5);
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        benchmark::DoNotOptimize(report);
        if (report.ocr.recognizedTokenCount < 10) state.SkipWithError("the frame's labels were not read");
    }
    fullAuditMs = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RunFullAudit960x680)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// The tool as a user runs it on the saved frame: process start, model load, recognition.
void BM_TesseractTool960x680(benchmark::State& state) {
    const auto png =
        std::filesystem::temp_directory_path() / ("bench-audit-" + std::to_string(::getpid()) + ".png");
    if (!platform::writePngImage(*windowFrame(), png.string())) state.SkipWithError("cannot write the frame");
    const std::string command = std::string(state.range(0) ? "OMP_THREAD_LIMIT=1 " : "") + "tesseract " +
                                png.string() +
                                " - --oem 1 --psm 11 --dpi 96 -c load_system_dawg=0 -c load_freq_dawg=0 "
                                ">/dev/null 2>&1";
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("tesseract failed");
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::filesystem::remove(png);
    (state.range(0) ? cliOneThreadMs : cliDefaultMs) = total / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) ? "OMP_THREAD_LIMIT=1" : "defaults");
}
BENCHMARK(BM_TesseractTool960x680)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fullAuditMs > 0 && cliDefaultMs > 0 && cliOneThreadMs > 0) {
        std::printf("runFullAudit %.1f ms; tesseract tool %.1f ms (defaults), %.1f ms (one OpenMP thread)\n",
                    fullAuditMs, cliDefaultMs, cliOneThreadMs);
        std::printf("ratio to the tool: %.2f (defaults), %.2f (one OpenMP thread); target at most 1.2\n",
                    fullAuditMs / cliDefaultMs, fullAuditMs / cliOneThreadMs);
    }
    return 0;
}
