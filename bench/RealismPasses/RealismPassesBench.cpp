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

// The inputs of one pass at the window's size: random positions in front of the camera and a
// random current colour.
struct PassInputs {
    // The floor kernel below takes its size from these constants too, so both benchmarks cover the
    // same 652,800 pixels.
    static constexpr int w = 960, h = 680;
    std::shared_ptr<gpu::Texture> positions, color;

    // The generator starts from a fixed seed, so each run uploads the same bytes and timings can
    // be compared between runs.
    explicit PassInputs(gpu::Device& device) {
        std::mt19937 rng(1);
        std::vector<float> xyzw(static_cast<std::size_t>(w * h * 4));
        for (std::size_t i = 0; i < xyzw.size(); i += 4) {
            // The remainder is 0 to 399, so x and y fall between -2 and 1.99 in steps of 0.01: a
            // draw of 250 gives 0.5. The depth stays at -6, in front of a camera that looks down
            // negative z.
            xyzw[i] = static_cast<float>(rng() % 400) / 100 - 2;
            xyzw[i + 1] = static_cast<float>(rng() % 400) / 100 - 2;
            xyzw[i + 2] = -6;
            xyzw[i + 3] = 1;
        }
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w * h * 4));
        for (auto& c : bgra) c = static_cast<std::uint8_t>(rng());
        positions = device.makeTexture({gpu::PixelFormat::rgba32Float, w, h, gpu::shaderRead});
        // The texture takes bytes, hence the count of floats times four.
        positions->replace({reinterpret_cast<const std::uint8_t*>(xyzw.data()), xyzw.size() * 4});
        color = device.makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, gpu::shaderRead});
        color->replace(bgra);
    }
};

// One pass and its history copy at 960 × 680, waited for; warm (the first dispatch compiles lazily).
void BM_TemporalAccumulate960x680(benchmark::State& state) {
    auto device = gpu::Device::makeHeadless();
    // The return matters as much as the skip, because the setup that follows uses the device.
    if (!device) {
        state.SkipWithError("no OpenGL 4.3 device");
        return;
    }
    auto accumulator = TemporalReSTIRAccumulator::make(device);
    if (!accumulator->isReady()) {
        state.SkipWithError(accumulator->buildError().c_str());
        return;
    }
    const PassInputs in(*device);
    platform::Float4x4 vp;
    // With column vectors, clip w becomes -z and clip z becomes -z - 0.2. For the inputs at z = -6
    // that is w = 6 and z = 5.8, a depth of about 0.967. A point at distance 0.2 would land on
    // depth 0, the near plane.
    vp.columns[2] = {0, 0, -1, -1};
    vp.columns[3] = {0, 0, -0.2f, 0};
    // Each pass needs a command buffer of its own. Waiting inside the lambda puts the execution of
    // the kernel into the measured time; without it the loop would mostly time the encoding and
    // let work pile up.
    const auto pass = [&] {
        auto commands = device->makeCommandBuffer();
        benchmark::DoNotOptimize(
            accumulator->encodeTemporalAccumulate(*commands, in.positions, in.color, vp, 0.2f));
        commands->commit();
        commands->waitUntilCompleted();
    };
    for (int i = 0; i < 3; ++i) pass();
    for (auto _ : state) pass();
}
// Wall time is the measure because this thread mostly waits: its own CPU time would miss what the
// driver's threads do.
BENCHMARK(BM_TemporalAccumulate960x680)->Unit(benchmark::kMillisecond)->UseRealTime();

// What any pass of this shape costs on the device, to read the figure above against: a kernel with
// the same bindings and 16 × 16 groups that does nothing (Arg 0), or only writes both outputs
// (Arg 1), followed by the same history copy.
void BM_FloorKernel960x680(benchmark::State& state) {
    // The text starts right after the opening parenthesis because #version has to come before any
    // other GLSL statement. The two entry points share one set of bindings, so the pipeline's
    // function name is the one thing that differs between the Args.
    static const char* const kSource = R"(#version 430
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 3, rgba8) writeonly uniform image2D outputTex;
layout(binding = 4, rg16f) writeonly uniform image2D motionTex;
layout(std140, binding = 0) uniform Size { uint width; uint height; } u;
void zt_nothing() {}
void zt_write_outputs() {
    uint width = u.width, height = u.height;
    ivec2 gid = ivec2(gl_GlobalInvocationID.xy);
    if (uint(gid.x) >= width || uint(gid.y) >= height) return;
    imageStore(motionTex, gid, vec4(0.0, 0.0, 0.0, 1.0));
    imageStore(outputTex, gid, vec4(0.5, 0.5, 0.5, 1.0));
}
)";
    auto device = gpu::Device::makeHeadless();
    if (!device) {
        state.SkipWithError("no OpenGL 4.3 device");
        return;
    }
    auto library = device->makeLibrary(kSource);
    auto pipeline =
        device->makeComputePipeline(**library, state.range(0) ? "zt_write_outputs" : "zt_nothing");
    if (!pipeline) {
        state.SkipWithError(pipeline.error().message.c_str());
        return;
    }
    constexpr int w = PassInputs::w, h = PassInputs::h;
    const std::uint32_t usage = gpu::shaderRead | gpu::shaderWrite;
    // History is not bound to the kernel; it is only the destination of the copy that ends each
    // pass.
    auto history = device->makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, usage});
    auto output = device->makeTexture({gpu::PixelFormat::bgra8Unorm, w, h, usage});
    auto motion = device->makeTexture({gpu::PixelFormat::rg16Float, w, h, usage});
    // Two tightly packed 32-bit values match the std140 block: width at offset 0, height at offset
    // 4. Swapping them would make the kernel's bounds test cut off the wrong pixels.
    const std::uint32_t size[2] = {w, h};
    const auto pass = [&] {
        auto commands = device->makeCommandBuffer();
        auto& compute = commands->makeComputeEncoder();
        compute.setPipeline(*pipeline);
        // Slots 3 and 4 have to agree with the binding numbers in the shader text.
        compute.setTexture(output, 3);
        compute.setTexture(motion, 4);
        compute.setBytes({reinterpret_cast<const std::uint8_t*>(size), sizeof size}, 0);
        // Group counts round up so that a partial tile is still covered. 960 / 16 is exactly 60,
        // but 680 / 16 is 42.5 and becomes 43 groups, or 688 rows; the writing kernel returns
        // early for the extra 8.
        compute.dispatchThreadgroups({(w + 15) / 16, (h + 15) / 16, 1}, {16, 16, 1});
        compute.endEncoding();
        auto& blit = commands->makeBlitEncoder();
        blit.copy(output, history);
        blit.endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
    };
    // The same three untimed passes as in the accumulator's benchmark, so the two figures are
    // taken under like conditions.
    for (int i = 0; i < 3; ++i) pass();
    for (auto _ : state) pass();
}
BENCHMARK(BM_FloorKernel960x680)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateCascades(benchmark::State& state) {
    auto atlas = CascadedVirtualShadowAtlas::make(gpu::Device::makeHeadless());
    if (!atlas) {
        state.SkipWithError("no OpenGL 4.3 device");
        return;
    }
    platform::Float3 pos{0, 1.6f, 4};
    for (auto _ : state) {
        // The eye shifts a little each time, so no two successive calls get the same position;
        // 10,000 iterations move it by about one unit.
        pos.x += 1e-4f;
        benchmark::DoNotOptimize(atlas->updateCascades({0.3f, 0.9f, 0.32f}, pos, {0, 0, -1}));
    }
}
BENCHMARK(BM_UpdateCascades)->Unit(benchmark::kNanosecond);

// The burst happens once, outside the loop, and the same 64 shards are then stepped again and
// again.
void BM_FractureStep64Shards(benchmark::State& state) {
    VoronoiFractureController fracture;
    fracture.burstFracture({0, 1, 0}, WeatheringMaterialPreset::pouredConcrete, 64, 0);
    for (auto _ : state) {
        // Keep the shards in flight: a frozen shard costs nothing.
        state.PauseTiming();
        // Age, height and upward speed go back to the same start before each step, while x and z
        // are written back as they were read. This loop runs with the clock stopped, so its cost
        // stays out of the figure.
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
