// Composing one 1080 × 1920 reel frame into a pool-sized buffer (target: at most 2 ms median):
// the glow backdrop as exported (glow cached and shifted), the same with the gradient rendered
// every frame (for comparison), and a snapshot zoomed and panned over the frame.
//   build/release/bench/ViralClipExporter/bench_reel_frame --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ZentrelNextKit/ZentrelViralClipExporter/ViralClipFrameComposer.h"

namespace {

constexpr int kWidth = 1080, kHeight = 1920, kFrames = 90;
constexpr std::size_t kStride = kWidth * 4;

std::shared_ptr<const platform::Image> screenshot(int w, int h) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / w), p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 255), p[3] = 255;
        }
    return platform::Image::make(w, h, platform::PixelFormat::rgba8, platform::AlphaMode::straight,
                                 std::move(pixels));
}

void compose(benchmark::State& state, std::shared_ptr<const platform::Image> snapshot,
             zentrel::ViralClipFrameComposer::Glow glow) {
    std::vector<std::uint8_t> buffer(kStride * kHeight);
    zentrel::ViralClipFrameComposer composer(kWidth, kHeight, {0.08, 0.88, 0.78}, std::move(snapshot),
                                             kFrames, glow);
    composer.paint(0, buffer.data(), kStride);  // the glow strip is made once, before the first frame
    std::int64_t i = 0;
    for (auto _ : state) {
        composer.paint(i, buffer.data(), kStride);
        benchmark::DoNotOptimize(buffer.data());
        i = (i + 1) % kFrames;
    }
}

void BM_ReelFrameGlowCached(benchmark::State& state) {
    compose(state, nullptr, zentrel::ViralClipFrameComposer::Glow::cached);
}
void BM_ReelFrameGlowDirect(benchmark::State& state) {
    compose(state, nullptr, zentrel::ViralClipFrameComposer::Glow::direct);
}
void BM_ReelFrameSnapshot960x680(benchmark::State& state) {
    compose(state, screenshot(960, 680), zentrel::ViralClipFrameComposer::Glow::cached);
}
void BM_ReelFrameSnapshot2160x2160(benchmark::State& state) {
    compose(state, screenshot(2160, 2160), zentrel::ViralClipFrameComposer::Glow::cached);
}

BENCHMARK(BM_ReelFrameGlowCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReelFrameGlowDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReelFrameSnapshot960x680)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReelFrameSnapshot2160x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
