// The kit's realism passes: the temporal accumulation kernel at the window's size on the GPU
// device (llvmpipe here), fitting the shadow cascades, and one fracture step.
#include <benchmark/benchmark.h>

#include <random>

#include "ZentrelNextKit/MetalRealismKit/CascadedVirtualShadowAtlas.h"
#include "ZentrelNextKit/MetalRealismKit/TemporalReSTIRAccumulator.h"
#include "ZentrelNextKit/MetalRealismKit/VoronoiFractureController.h"

namespace {

namespace gpu = platform::gpu;
using namespace zentrel;

// One pass and its history copy at 960 × 680, waited for; warm (the first dispatch compiles lazily).
void BM_TemporalAccumulate960x680(benchmark::State& state) {
    auto device = gpu::Device::makeHeadless();
    if (!device) {
        state.SkipWithError("no OpenGL 4.3 device");
        return;
    }
    auto accumulator = TemporalReSTIRAccumulator::make(device);
    if (!accumulator->isReady()) {
        state.SkipWithError(accumulator->buildError().c_str());
        return;
    }
    constexpr int w = 960, h = 680;
    std::mt19937 rng(1);
    std::vector<float> positions(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < positions.size(); i += 4) {
        positions[i] = static_cast<float>(rng() % 400) / 100 - 2;
        positions[i + 1] = static_cast<float>(rng() % 400) / 100 - 2;
        positions[i + 2] = -6;
        positions[i + 3] = 1;
    }
    std::vector<std::uint8_t> color(static_cast<std::size_t>(w * h * 4));
    for (auto& c : color) c = static_cast<std::uint8_t>(rng());
    auto pos = device->makeTexture({gpu::PixelFormat::rgba32Float, w, h, gpu::shaderRead});
    pos->replace({reinterpret_cast<const std::uint8_t*>(positions.data()), positions.size() * 4});
    auto cur = device->makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, gpu::shaderRead});
    cur->replace(color);
    platform::Float4x4 vp;
    vp.columns[2] = {0, 0, -1, -1};
    vp.columns[3] = {0, 0, -0.2f, 0};
    const auto pass = [&] {
        auto commands = device->makeCommandBuffer();
        benchmark::DoNotOptimize(accumulator->encodeTemporalAccumulate(*commands, pos, cur, vp, 0.2f));
        commands->commit();
        commands->waitUntilCompleted();
    };
    for (int i = 0; i < 3; ++i) pass();
    for (auto _ : state) pass();
}
BENCHMARK(BM_TemporalAccumulate960x680)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateCascades(benchmark::State& state) {
    auto atlas = CascadedVirtualShadowAtlas::make(gpu::Device::makeHeadless());
    if (!atlas) {
        state.SkipWithError("no OpenGL 4.3 device");
        return;
    }
    platform::Float3 pos{0, 1.6f, 4};
    for (auto _ : state) {
        pos.x += 1e-4f;
        benchmark::DoNotOptimize(atlas->updateCascades({0.3f, 0.9f, 0.32f}, pos, {0, 0, -1}));
    }
}
BENCHMARK(BM_UpdateCascades)->Unit(benchmark::kNanosecond);

void BM_FractureStep64Shards(benchmark::State& state) {
    VoronoiFractureController fracture;
    fracture.burstFracture({0, 1, 0}, WeatheringMaterialPreset::pouredConcrete, 64, 0);
    for (auto _ : state) {
        // Keep the shards in flight: a frozen shard costs nothing.
        state.PauseTiming();
        for (auto& shard : fracture.shards()) {
            shard.age = 0;
            shard.node->setPosition({shard.node->position().x, 1, shard.node->position().z});
            shard.vel.y = 2;
        }
        state.ResumeTiming();
        fracture.step(1.0f / 60);
    }
}
BENCHMARK(BM_FractureStep64Shards)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
